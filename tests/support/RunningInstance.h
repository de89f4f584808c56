#pragma once

#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

// The program itself, started on its own (with `environment`, the test's by default) and run
// until its main window's first frame.
class RunningInstance {
public:
    explicit RunningInstance(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
    {
        environment.insert("KELVORA_REPORT_FIRST_FRAME", "1");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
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
            return ::testing::AssertionFailure() << process.readAllStandardError().toStdString();
        return ::testing::AssertionSuccess();
    }
    bool isRunning() const { return finished.isEmpty(); }
    QStringList logLines() { return QString::fromUtf8(process.readAllStandardError()).split(u'\n'); }

    QProcess process;
    QSignalSpy finished{&process, &QProcess::finished};
};
