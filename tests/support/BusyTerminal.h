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
#include "support/ScreenCapture.h"

// A real terminal (xterm) over the whole screen with every line full of text, black on white: the
// busiest window a panel may float over. It is ready once the text stands still. `clear` blanks
// it, so that the same screen can be seen with and without the text.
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
        m_process.start(QStringLiteral("xterm"), {"-geometry", geometry, "-bg", QColor(background).name(), "-fg", "black", "-e", "sh", "-c", job});
        m_ready = QTest::qWaitFor([&] { return !topLevelWindowsOf(m_x, m_process.processId()).isEmpty() && hasText(); }, 20000)
                  && !ScreenCapture::settledGrab(screen).isNull();
    }
    ~BusyTerminal()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool isReady() const { return m_ready; }
    // What shows through a panel at `frame` on the screen with corners rounded by `radius` (see
    // `seenThrough`) and the picture of the frame over the text; -1 levels when the terminal
    // never blanked or the screen never settled.
    struct Through {
        int levels = -1;
        QImage overText;
    };
    Through seenThroughPanel(const QRect& frame, int radius)
    {
        // Until a compositor has drawn the panel's first frame, the terminal shows there.
        Through through;
        QTest::qWaitFor([&] {
            through.overText = ScreenCapture::steadyGrab(frame);
            return !through.overText.isNull() && PixelMeasure::dominant(through.overText, through.overText.rect()) != background;
        }, 20000);
        if (!clear())
            return through;
        const QImage overBlank = ScreenCapture::steadyGrab(frame);
        if (!through.overText.isNull() && !overBlank.isNull())
            through.levels = seenThrough(through.overText, overBlank, QRect(QPoint(), frame.size()), radius);
        return through;
    }
    // Blanks the terminal; true once the screen shows it blank.
    bool clear()
    {
        QFile(flagFile()).open(QIODevice::WriteOnly);
        return QTest::qWaitFor([&] { return isOneColour(grabScreen(probe())); }, 20000);
    }

private:
    static constexpr QRgb background = 0xffffffff;

    QString flagFile() const { return m_folder.filePath(QStringLiteral("clear")); }
    // A band across the top of the screen, clear of the cursor at the top left and of the panels
    // (the HUD at the bottom, the permission card in the middle, the menu beside the pointer).
    static QRect probe()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QRect(screen.left() + 100, screen.top() + 40, screen.width() - 200, 30);
    }
    static bool hasText() { return !isOneColour(grabScreen(probe())); }

    QTemporaryDir m_folder;
    XcbConnection m_x;
    QProcess m_process;
    bool m_ready = false;
};
