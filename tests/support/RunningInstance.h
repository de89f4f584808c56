#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "BuildOutputs.h"

// The program itself, started on its own and run until its main window's first frame, with
// what it logs kept from its start.
class RunningInstance {
public:
    // `environment`: variables set for the program on top of this process's own.
    explicit RunningInstance(const QProcessEnvironment& environment = {})
    {
        QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        own.insert("KELVORA_REPORT_FIRST_FRAME", "1");
        own.insert(environment);
        process.setProcessEnvironment(own);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this] { m_log += QString::fromUtf8(process.readAllStandardError()); });
    }
    ~RunningInstance()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    RunningInstance(const RunningInstance&) = delete;
    RunningInstance& operator=(const RunningInstance&) = delete;

    // False (with the program's output) when no first frame came.
    ::testing::AssertionResult start(const QStringList& arguments = {})
    {
        QSignalSpy output(&process, &QProcess::readyReadStandardOutput);
        process.start(KELVORA_BINARY, arguments);
        while (!process.readAllStandardOutput().contains("first-frame") && finished.isEmpty()) {
            if (!output.wait(20000))
                return ::testing::AssertionFailure() << "no first frame";
        }
        if (!finished.isEmpty())
            return ::testing::AssertionFailure() << qPrintable(logLines().join(u'\n'));
        return ::testing::AssertionSuccess();
    }
    bool isRunning() const { return finished.isEmpty(); }
    QStringList logLines()
    {
        m_log += QString::fromUtf8(process.readAllStandardError());
        return m_log.split(u'\n');
    }
    // Waits until the program has logged `line` (a whole line) or has ended.
    bool waitForLine(const QString& line, int ms = 20000)
    {
        QTest::qWaitFor([&] { return logLines().contains(line) || !isRunning(); }, ms);
        return logLines().contains(line);
    }
    // Ends the program at once, as a crash would: SIGKILL, nothing of it runs after.
    void kill()
    {
        process.kill();
        process.waitForFinished();
    }

    QProcess process;
    QSignalSpy finished{&process, &QProcess::finished};

private:
    QString m_log;
};

// The program on a home of its own (`home`), with nothing leaving the machine: no service answers
// where it looks. Its accessibility is on, as a screen reader running on the desktop turns it on.
inline QProcessEnvironment offlineAccessibleEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment;
    for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(folder, home.filePath(folder));
    for (const char* service : {"KELVORA_API_URL", "KELVORA_AUTH_URL", "KELVORA_ANALYTICS_URL"})
        environment.insert(service, "http://127.0.0.1:9");
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    return environment;
}
