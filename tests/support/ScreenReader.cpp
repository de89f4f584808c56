#include "support/ScreenReader.h"

#include "support/AccessibilityBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// Orca ends itself ("TIMEOUT: something has hung") when a step of its start takes over ten
// seconds, which a busy machine can take with nothing hung. Python's start-up hook, in a folder
// put on this Orca's path only, widens the check once Orca's settings are loaded. The folder.
QString ScreenReader::widenHangCheck() const
{
    const QString folder = m_home.filePath(QStringLiteral("python"));
    QDir().mkpath(folder);
    QFile hook(folder + QStringLiteral("/sitecustomize.py"));
    if (hook.open(QIODevice::WriteOnly))
        hook.write(R"(import importlib.abc, importlib.machinery, sys

class WiderHangCheck(importlib.abc.MetaPathFinder):
    def find_spec(self, name, path, target=None):
        if name != "orca.settings":
            return None
        sys.meta_path.remove(self)
        spec = importlib.machinery.PathFinder.find_spec(name, path)
        load = spec.loader.exec_module
        def exec_module(module):
            load(module)
            module.timeoutTime = 120
        spec.loader.exec_module = exec_module
        return spec

sys.meta_path.insert(0, WiderHangCheck())
)");
    return folder;
}

ScreenReader::ScreenReader() : m_terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK))
{
    termios raw{};
    if (m_terminal < 0 || ::grantpt(m_terminal) != 0 || ::unlockpt(m_terminal) != 0 || ::tcgetattr(m_terminal, &raw) != 0)
        return;
    ::cfmakeraw(&raw);
    ::tcsetattr(m_terminal, TCSANOW, &raw);
    m_reader.emplace(m_terminal, QSocketNotifier::Read);
    QObject::connect(&*m_reader, &QSocketNotifier::activated, [this] { drain(); });

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), widenHangCheck());
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    m_orca.setProcessEnvironment(environment);
    m_orca.setStandardOutputFile(m_home.filePath(QStringLiteral("orca.err")));
    m_orca.setStandardErrorFile(m_home.filePath(QStringLiteral("orca.err")), QIODevice::Append);
    // Orca's first process is the namespace's first: when it ends, the speech server it spawned
    // ends with it.
    m_orca.start(QStringLiteral("unshare"),
                 {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                  QStringLiteral("--kill-child"), QStringLiteral("orca"),
                  QStringLiteral("--debug-file=") + QString::fromLocal8Bit(::ptsname(m_terminal))});
    if (!m_orca.waitForStarted(10000))
        return;
    // 20 s and more to start on a busy machine.
    m_on = waitToHear(QStringLiteral("Screen reader on."), 0, 120000);
}

ScreenReader::~ScreenReader()
{
    if (m_orca.state() != QProcess::NotRunning) {
        m_orca.terminate();
        if (!m_orca.waitForFinished(10000)) {
            m_orca.kill();
            m_orca.waitForFinished(10000);
        }
        waitUntilListenersGone();
    }
    m_reader.reset();
    if (m_terminal >= 0)
        ::close(m_terminal);
}

void ScreenReader::waitUntilListenersGone() const
{
    const QString address = AccessibilityBus::forThisProgram().address();
    if (address.isEmpty())
        return;
    // Until the registry has dropped what Orca listened to, Qt keeps reporting to it: a test that
    // goes on to the next reader would hear the last one's events counted twice.
    const QString name = QStringLiteral("screen-reader-listeners");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        const QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("GetRegisteredEvents"));
        (void)QTest::qWaitFor([&] {
            const QDBusMessage reply = bus.call(ask, QDBus::Block, 2000);
            return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                   reply.arguments().constFirst().value<QDBusArgument>().atEnd();
        }, 10000);
    }
    QDBusConnection::disconnectFromBus(name);
}

void ScreenReader::drain()
{
    char buffer[65536];
    for (ssize_t got; (got = ::read(m_terminal, buffer, sizeof buffer)) > 0;)
        m_log.append(buffer, got);
}

QStringList ScreenReader::heard() const
{
    // "SPEECH OUTPUT: 'Continue push button.'{'established': False}", a key's echo with a blank
    // before the voice ("'return ' {"), the voice's settings also as " voice=..." or "[{...}]"; a
    // line of a say-all "SAY ALL: ... 'text' (12-40, current ...".
    // An utterance can hold line breaks: it ends where the line's own words go on.
    static const QRegularExpression spoken(
        QStringLiteral("(?:SPEECH OUTPUT: |SAY ALL: [^\n]*? )'(.*?)'(?: ?\\{|\\[\\{| voice=| \\(\\d+-\\d+, current|\\s*\n)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression opener(QStringLiteral("SPEECH OUTPUT: |SAY ALL: "));
    // The debug file grows by thousands of lines a minute: it is read on from where the last look
    // stopped, up to its last whole line. An utterance begun but not ended is read again.
    const QString unread = QString::fromUtf8(m_log.mid(m_readUpTo, m_log.lastIndexOf('\n') + 1 - m_readUpTo));
    qsizetype matchedTo = 0;
    for (auto match = spoken.globalMatch(unread); match.hasNext();) {
        const QRegularExpressionMatch utterance = match.next();
        m_heard.append(utterance.captured(1).trimmed());
        matchedTo = utterance.capturedEnd(0);
    }
    const qsizetype unended = unread.indexOf(opener, matchedTo);
    m_readUpTo += (unended < 0 ? unread : unread.left(unended)).toUtf8().size();
    return m_heard;
}

bool ScreenReader::waitToHear(const QString& words, qsizetype from, int ms) const
{
    return QTest::qWaitFor([&] {
        const QStringList said = heard();
        for (qsizetype i = from; i < said.size(); ++i) {
            if (said[i].contains(words))
                return true;
        }
        return false;
    }, ms);
}

::testing::AssertionResult ScreenReader::hears(const QString& words, qsizetype from) const
{
    if (waitToHear(words, from))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << qPrintable(words) << "\" was not heard; heard "
                                         << qPrintable(heardSince(from));
}

QString ScreenReader::heardSince(qsizetype from) const
{
    const QStringList said = heard().mid(from);
    return said.isEmpty() ? QStringLiteral("(nothing)") : QLatin1Char('"') + said.join(QStringLiteral("\", \"")) + QLatin1Char('"');
}

QString ScreenReader::diagnostics() const
{
    QFile errors(m_home.filePath(QStringLiteral("orca.err")));
    return QStringLiteral("debug file %1 bytes, ends: ").arg(m_log.size()) + QString::fromUtf8(m_log.right(1500)) +
           QStringLiteral("\nerrors: ") + (errors.open(QIODevice::ReadOnly) ? QString::fromUtf8(errors.readAll().right(2000)) : QString());
}
