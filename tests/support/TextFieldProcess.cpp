/*
 * Runs a helper window as a child process and turns the lines it prints into state that a test can
 * poll. Both constructors go through start(), which waits until the helper says it is ready or is
 * no longer running. From then on readLines() adds keys, clicks and text as output arrives, so a
 * test has to let the event loop turn, as waitFor() does, to see anything new.
 */
#include "support/TextFieldProcess.h"

#include <QTest>
#include <csignal>

#include "BuildOutputs.h"

TextFieldProcess::TextFieldProcess(const Options& options)
{
    QStringList arguments{QStringLiteral("--class"), options.windowClass, QStringLiteral("--text"), options.text};
    if (options.select)
        arguments.append(QStringLiteral("--select"));
    if (options.fill)
        arguments.append(QStringLiteral("--fill"));
    if (!options.copiedWithAnImage.isEmpty())
        arguments << QStringLiteral("--copy-with-image") << options.copiedWithAnImage;
    // Stands as the field's text until the helper's first "text " line replaces it.
    m_text = options.text;
    start(QStringLiteral(KELVORA_TEST_FIELD_BINARY), arguments);
}

TextFieldProcess::TextFieldProcess(const QString& program, const QStringList& arguments)
{
    start(program, arguments);
}

void TextFieldProcess::start(const QString& program, const QStringList& arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    m_process.start(program, arguments);
    // A program that fails to start or exits early ends the wait at once, leaving isReady() false.
    waitFor([this] { return m_ready || m_process.state() == QProcess::NotRunning; });
}

TextFieldProcess::~TextFieldProcess()
{
    m_process.kill();
    m_process.waitForFinished();
}

// A process id of 0 would signal this whole process group.
void TextFieldProcess::pause()
{
    if (m_process.processId() > 0)
        ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void TextFieldProcess::resume()
{
    if (m_process.processId() > 0)
        ::kill(pid_t(m_process.processId()), SIGCONT);
}

bool TextFieldProcess::waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 10000);
}

void TextFieldProcess::readLines()
{
    // Output comes in arbitrary pieces: "key Ct" stays pending until "rl+V" and its newline
    // complete it.
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        if (line == QLatin1String("ready"))
            m_ready = true;
        else if (line.startsWith(QLatin1String("key ")))
            m_keys.append(line.mid(4));
        else if (line.startsWith(QLatin1String("text ")))
            m_text = line.mid(5);
        else if (line.startsWith(QLatin1String("click "))) {
            // "click 40 9" gives QPoint(40, 9); a missing or non-numeric coordinate counts as 0.
            const QStringList at = line.mid(6).split(' ');
            m_clicks.append(QPoint(at.value(0).toInt(), at.value(1).toInt()));
        }
    }
}
