#pragma once

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "platform/linux/XcbConnection.h"
#include "support/PanelEdges.h"
#include "support/ProcessWindows.h"

// A real terminal (xterm) over the whole screen with every line full of text, black on white: the
// busiest window a panel may float over. `clear` blanks it, so that the same screen can be seen
// with and without the text.
class BusyTerminal {
public:
    BusyTerminal()
    {
        const QString job = QStringLiteral("yes 'The quick brown fox jumps over the lazy dog, 0123456789.' | head -n 3000 | tr '\\n' ' ';"
                                           " while [ ! -e '%1' ]; do sleep 0.05; done; clear; exec sleep 100000")
                                 .arg(flagFile());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // xterm's own font is 6 by 13 pixels: enough cells to reach past the screen's edges.
        const QString geometry = QStringLiteral("%1x%2+0+0").arg(screen.width() / 6 + 1).arg(screen.height() / 13 + 1);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("xterm"), {"-geometry", geometry, "-bg", "white", "-fg", "black", "-e", "sh", "-c", job});
        m_ready = QTest::qWaitFor([&] { return !topLevelWindowsOf(m_x, m_process.processId()).isEmpty() && hasText(); }, 20000);
    }
    ~BusyTerminal()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool isReady() const { return m_ready; }
    // Blanks the terminal; true once the screen shows it blank.
    bool clear()
    {
        QFile(flagFile()).open(QIODevice::WriteOnly);
        return QTest::qWaitFor([&] { return isOneColour(grabScreen(probe())); }, 20000);
    }

private:
    QString flagFile() const { return m_folder.filePath(QStringLiteral("clear")); }
    // A band across the middle of the screen, clear of the cursor at the top left.
    static QRect probe()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QRect(screen.left() + 100, screen.center().y(), screen.width() - 200, 40);
    }
    static bool hasText() { return !isOneColour(grabScreen(probe())); }

    QTemporaryDir m_folder;
    XcbConnection m_x;
    QProcess m_process;
    bool m_ready = false;
};
