// What a blind user hears of the focus reader: Orca, the desktop's screen reader, runs on the
// test session beside the reader window and says the article as it is asked to by its own keys.
#include <QFile>
#include <QSocketNotifier>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <termios.h>
#include <unistd.h>

#include "support/AccessibilityBus.h"
#include "support/ReaderScreenFixture.h"

namespace {

// Orca started on the session's accessibility bus, writing what it says to its debug file: each
// utterance a line "SPEECH OUTPUT: '...'", each line of a say-all "SAY ALL: ... '...'" as it is
// spoken. It runs with a home of its own, so no settings of an earlier run apply.
//
// Orca writes its debug file through a block buffer, which would hold the last utterances back
// until it has more to say; a terminal gets its lines at once, so the file is a pseudo-terminal
// read as the lines come.
class OrcaSpeech {
public:
    OrcaSpeech() : m_terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios raw{};
        if (m_terminal < 0 || ::grantpt(m_terminal) != 0 || ::unlockpt(m_terminal) != 0 ||
            ::tcgetattr(m_terminal, &raw) != 0)
            return;
        ::cfmakeraw(&raw);
        ::tcsetattr(m_terminal, TCSANOW, &raw);
        m_reader.emplace(m_terminal, QSocketNotifier::Read);
        QObject::connect(&*m_reader, &QSocketNotifier::activated, [this] { drain(); });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_orca.setProcessEnvironment(environment);
        m_orca.setStandardOutputFile(QProcess::nullDevice());
        m_orca.setStandardErrorFile(m_home.filePath(QStringLiteral("orca.err")));
        m_orca.start(QStringLiteral("orca"), {QStringLiteral("--replace"),
                                              QStringLiteral("--debug-file=") + QString::fromLocal8Bit(::ptsname(m_terminal))});
    }
    ~OrcaSpeech()
    {
        m_orca.terminate();
        if (!m_orca.waitForFinished(10000)) {
            m_orca.kill();
            m_orca.waitForFinished(10000);
        }
        m_reader.reset();
        if (m_terminal >= 0)
            ::close(m_terminal);
    }
    OrcaSpeech(const OrcaSpeech&) = delete;
    OrcaSpeech& operator=(const OrcaSpeech&) = delete;

    // Everything said since the last forget(), in order.
    QStringList heard() const
    {
        // An utterance can hold line breaks: it ends where the line's own words go on (the voice
        // after a spoken text, the offsets after a line of a say-all).
        static const QRegularExpression spoken(
            QStringLiteral("(?:SPEECH OUTPUT: |SAY ALL: [^\n]*? )'(.*?)'(?:\\{| voice=| \\(\\d+-\\d+, current|\n)"),
            QRegularExpression::DotMatchesEverythingOption);
        QStringList said;
        for (auto match = spoken.globalMatch(QString::fromUtf8(m_log.mid(m_forgotten))); match.hasNext();)
            said.append(match.next().captured(1).trimmed());
        return said;
    }
    void forget() { m_forgotten = m_log.size(); }
    // Until Orca has said `utterance` (a whole one); false after `timeoutMs`. The wait serves this
    // process's windows, which Orca asks about as it speaks.
    bool waitToHear(const QString& utterance, int timeoutMs = 60000) const
    {
        return QTest::qWaitFor([&] { return heard().contains(utterance); }, timeoutMs);
    }
    QString errors() const
    {
        QFile file(m_home.filePath(QStringLiteral("orca.err")));
        return QStringLiteral("log %1 bytes, ends: ").arg(m_log.size()) + QString::fromUtf8(m_log.right(1500)) +
               QStringLiteral("\nerrors: ") +
               (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(2000)) : QString());
    }

private:
    void drain()
    {
        char buffer[65536];
        for (ssize_t got; (got = ::read(m_terminal, buffer, sizeof buffer)) > 0;)
            m_log.append(buffer, got);
    }

    QTemporaryDir m_home;
    int m_terminal;
    std::optional<QSocketNotifier> m_reader;
    QProcess m_orca;
    QByteArray m_log;
    qsizetype m_forgotten = 0;
};

class ReaderScreenReaderTest : public ReaderScreenFixture {
protected:
    static void SetUpTestSuite() { bus = new AccessibilityBus; }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ReaderScreenFixture::SetUp());
        ASSERT_FALSE(bus->address().isEmpty()) << "the accessibility bus did not start";
    }

    static AccessibilityBus* bus;
};

AccessibilityBus* ReaderScreenReaderTest::bus = nullptr;

// Say-all (the keypad's plus) on the article reads it through from its title, a paragraph or a
// heading at a time, in the order of the text.
TEST_F(ReaderScreenReaderTest, SayAllReadsTheArticleInOrder)
{
    OrcaSpeech orca;
    // Orca takes its time on a busy machine: 20 s to start, seconds for each utterance, seen.
    ASSERT_TRUE(orca.waitToHear(QStringLiteral("Screen reader on."), 60000)) << qPrintable(orca.errors());

    ASSERT_NO_FATAL_FAILURE(showText(reader, QStringLiteral("Notes on Calm Reading"),
                                     QStringLiteral("A calm page to read slowly.\n\nWhy It Helps\n\n"
                                                    "The eyes rest between the lines."),
                                     source));
    settle();
    readerWindow()->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == readerWindow(); }, 10000));
    // The keys are with the text. A user who has heard only the window's name goes to the next
    // stop (the theme swatches) and back; Orca names the text as it comes into focus.
    orca.forget();
    pointer.hold({XK_Tab}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return orca.heard().join(' ').contains(QStringLiteral("theme")); }, 60000))
        << qPrintable(orca.heard().join('\n'));
    orca.forget();
    pointer.hold({XK_Shift_L, XK_Tab}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return orca.heard().join(' ').contains(QStringLiteral("Notes on Calm Reading"));
    }, 60000)) << qPrintable(orca.heard().join('\n'));

    orca.forget();
    pointer.hold({XK_KP_Add}, 150);
    ASSERT_TRUE(orca.waitToHear(QStringLiteral("The eyes rest between the lines."))) << qPrintable(orca.heard().join('\n'));
    const QStringList said = orca.heard();
    const QStringList article{QStringLiteral("Notes on Calm Reading"), QStringLiteral("A calm page to read slowly."),
                              QStringLiteral("Why It Helps"), QStringLiteral("The eyes rest between the lines.")};
    qsizetype at = 0;
    for (const QString& line : article) {
        at = said.indexOf(line, at);
        EXPECT_GE(at, 0) << "not heard in its place: " << qPrintable(line) << "\nheard:\n" << qPrintable(said.join('\n'));
        if (at < 0)
            break;
    }
}

} // namespace
