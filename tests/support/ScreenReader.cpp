#include "support/ScreenReader.h"

#include "support/AccessibilityBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

ScreenReader::ScreenReader()
{
    m_orca.setProcessChannelMode(QProcess::MergedChannels);
    m_orca.setStandardOutputFile(m_folder.filePath(QStringLiteral("orca.out")));
    // Not "--replace": that kills every Orca of this user, those of other test sessions too.
    // Orca writes its debug file through a buffer that an idle reader never flushes: what it
    // said last would stay unread. It runs here with that one file written a line at a time.
    const QString log = m_folder.filePath(QStringLiteral("orca.log"));
    static const char* lineBuffered = R"(
import builtins, sys
log = sys.argv[1]
plain_open = builtins.open
def open_log_by_lines(file, mode="r", *args, **kwargs):
    if file == log and "w" in mode:
        return plain_open(file, mode, 1)
    return plain_open(file, mode, *args, **kwargs)
builtins.open = open_log_by_lines
sys.argv = ["orca", "--debug-file=" + log]
exec(compile(plain_open("/usr/bin/orca").read(), "/usr/bin/orca", "exec"))
)";
    m_orca.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(lineBuffered), log});
    if (!m_orca.waitForStarted(10000))
        return;
    m_on = waitToHear(QStringLiteral("Screen reader on."), 0, 60000);
}

ScreenReader::~ScreenReader()
{
    if (m_orca.state() == QProcess::NotRunning)
        return;
    m_orca.terminate();
    if (!m_orca.waitForFinished(10000)) {
        m_orca.kill();
        m_orca.waitForFinished(10000);
    }
    // Until the registry has dropped what Orca listened to, Qt keeps reporting to it, and Qt 6.4
    // crashes reporting on the items of a window being destroyed: the caller's windows may go
    // once this returns.
    const QString name = QStringLiteral("screen-reader-listeners");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(AccessibilityBus::forThisProgram().address(), name);
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                          QStringLiteral("/org/a11y/atspi/registry"),
                                                          QStringLiteral("org.a11y.atspi.Registry"),
                                                          QStringLiteral("GetRegisteredEvents"));
        (void)QTest::qWaitFor([&] {
            const QDBusMessage reply = bus.call(ask, QDBus::Block, 2000);
            return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                   reply.arguments().constFirst().value<QDBusArgument>().atEnd();
        }, 10000);
    }
    QDBusConnection::disconnectFromBus(name);
}

QStringList ScreenReader::heard() const
{
    // "12:00:00.000000 - SPEECH OUTPUT: 'Continue push button.'{'established': False}", the voice's
    // settings also as "[{...}]" or after a blank.
    static const QRegularExpression utterance(QStringLiteral("SPEECH OUTPUT: '(.*)'\\s*(\\[?\\{.*\\}\\]?)?\\s*$"));
    QFile log(m_folder.filePath(QStringLiteral("orca.log")));
    if (!log.open(QIODevice::ReadOnly) || !log.seek(m_readUpTo))
        return m_heard;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine();
        // A line still being written is read whole on the next look.
        if (!line.endsWith('\n'))
            break;
        m_readUpTo += line.size();
        const QRegularExpressionMatch match = utterance.match(QString::fromUtf8(line));
        if (match.hasMatch())
            m_heard.append(match.captured(1).trimmed());
    }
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

QString ScreenReader::heardSince(qsizetype from) const
{
    const QStringList said = heard().mid(from);
    return said.isEmpty() ? QStringLiteral("(nothing)") : QLatin1Char('"') + said.join(QStringLiteral("\", \"")) + QLatin1Char('"');
}
