#pragma once

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "platform/XTestInjector.h"
#include "platform/linux/XcbConnection.h"
#include "support/ProcessWindows.h"

// A real terminal emulator, started by its program name at the top left of the screen, whose
// job writes whatever reaches its input to a file and never echoes it. A ^C ends the job and
// with it the terminal; a ^V would show in the input. Its first line is one word to select.
class TerminalJob {
public:
    static constexpr const char* word = "Wanderlust";

    explicit TerminalJob(const QString& program)
    {
        const QString job = QStringLiteral("printf '%1\\n'; stty -icanon -echo; exec cat > '%2'").arg(word, inputFile());
        m_process.setStandardErrorFile(m_folder.filePath("errors"));
        m_process.start(program, {"-geometry", "80x10+0+0", "-e", "sh", "-c", job});
        // The job's file exists once the terminal is set up for it.
        m_ready = QTest::qWaitFor(
            [&] {
                m_window = findWindow().value_or(XCB_NONE);
                return QFile::exists(inputFile()) && m_window != XCB_NONE;
            },
            10000);
    }
    ~TerminalJob()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    bool isReady() const { return m_ready; }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // How the terminal ended, and what it said on its way out.
    std::string howItEnded() const
    {
        QFile errors(m_folder.filePath("errors"));
        const QByteArray said = errors.open(QIODevice::ReadOnly) ? errors.readAll() : QByteArray();
        const QString how = m_process.exitStatus() == QProcess::CrashExit
                                ? QStringLiteral("crashed")
                                : QStringLiteral("exited with %1").arg(m_process.exitCode());
        return QStringLiteral("the terminal %1: %2").arg(how, QString::fromLocal8Bit(said)).toStdString();
    }
    xcb_window_t window() const { return m_window; }
    QByteArray input() const
    {
        QFile file(inputFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // No window manager runs in the test session: the keyboard focus is set as one would set it.
    void focus() const
    {
        xcb_set_input_focus(m_connection.get(), XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        m_connection.sync();
    }
    // A double-click on the word, as a person selects it; true once PRIMARY holds the word. Both
    // terminals draw the word within the first 80 pixels of the first line (urxvt behind its
    // scroll bar). As a person would, it clicks again when the terminal took the clicks for two
    // (a loaded machine may space them wider than the double-click time) or had not shown the
    // word yet.
    bool selectWord() const
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            XTestInjector pointer;
            pointer.click(40, 9, 60);
            pointer.click(40, 9, 60);
            if (QTest::qWaitFor([] { return QGuiApplication::clipboard()->text(QClipboard::Selection) == word; }, 2000))
                return true;
        }
        return false;
    }

private:
    QString inputFile() const { return m_folder.filePath("input"); }

    std::optional<xcb_window_t> findWindow() const
    {
        const QList<xcb_window_t> windows = topLevelWindowsOf(m_connection, m_process.processId());
        return windows.isEmpty() ? std::nullopt : std::optional(windows.first());
    }

    QTemporaryDir m_folder;
    QProcess m_process;
    XcbConnection m_connection;
    xcb_window_t m_window = XCB_NONE;
    bool m_ready = false;
};
