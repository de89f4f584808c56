#pragma once

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "platform/linux/XcbConnection.h"
#include "theme/Theme.h"

// The session's compositor (xcompmgr) while it lives: started by `start`, running once it owns
// the screen's compositing selection, and gone when `stop` returns or it is destroyed.
class ScopedCompositor {
public:
    explicit ScopedCompositor(const XcbConnection& x) : m_x(x) {}
    ~ScopedCompositor() { stop(); }

    bool runs() const
    {
        const xcb_atom_t selection = m_x.atom(QStringLiteral("_NET_WM_CM_S%1").arg(m_x.screenNumber()).toLatin1());
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(m_x.get(), xcb_get_selection_owner(m_x.get(), selection), nullptr), &std::free);
        return owner && owner->owner != XCB_NONE;
    }
    // Running, and the screen painted again: a compositor that has just started shows black
    // until it has redrawn the windows below.
    bool start()
    {
        m_corner = grabCorner();
        m_process.start(QStringLiteral("xcompmgr"), {});
        return m_process.waitForStarted() && QTest::qWaitFor([&] { return runs() && grabCorner() == m_corner; }, 10000);
    }
    // Gone, and the windows below painted again by themselves.
    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        m_process.terminate();
        return m_process.waitForFinished() &&
               QTest::qWaitFor([&] { return !runs() && grabCorner() == m_corner; }, 10000);
    }

private:
    // The screen's bottom-right corner, away from the panels and the text cursor.
    static QImage grabCorner()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, screen.right() - 99, screen.bottom() - 99, 100, 100)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    const XcbConnection& m_x;
    QProcess m_process;
    QImage m_corner;
};

// The screen in `rect`, as the X server shows it.
// Keeps a panel test's picture as `fileName` in $KELVORA_SCREENSHOT_DIR, when that is set.
inline void keepScreenshot(const QImage& shot, const QString& fileName)
{
    if (const QByteArray folder = qgetenv("KELVORA_SCREENSHOT_DIR"); !folder.isEmpty())
        shot.save(QDir(QString::fromUtf8(folder)).filePath(fileName));
}

inline QImage grabScreen(const QRect& rect)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

// The application below covers the screen in one colour once it has drawn itself: until then,
// or until it has painted again where a compositor that stopped left the spot, the screen there
// is no background to compare with.
inline bool isOneColour(const QImage& image)
{
    for (int py = 0; py < image.height(); ++py) {
        for (int px = 0; px < image.width(); ++px) {
            if (image.pixel(px, py) != image.pixel(0, 0))
                return false;
        }
    }
    return !image.isNull();
}

inline bool colorsClose(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < tolerance;
}

// Pixels of a square panel drawn without a compositor that look wrong at its edge: in `shot` of
// the screen's `area`, those around the panel's `frame` that differ from `before` (the same area
// without the panel), and those of its outermost ring that are not the drawn `edge` (a black
// outline, a corner cut in steps).
inline int strayEdgePixels(const QImage& shot, const QImage& before, const QRect& area, const QRect& frame,
                           const QColor& edge)
{
    int stray = 0;
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    for (int py = 0; py < area.height(); ++py) {
        for (int px = 0; px < area.width(); ++px) {
            const QPoint p = area.topLeft() + QPoint(px, py);
            if (inner.contains(p))
                continue;
            if (!colorsClose(shot.pixelColor(px, py), frame.contains(p) ? edge : before.pixelColor(px, py), 12))
                ++stray;
        }
    }
    return stray;
}

// How much darker than `before` the screen is 3 pixels below the middle of `frame`, where its
// shadow falls.
inline int shadowBelow(const QImage& shot, const QImage& before, const QRect& area, const QRect& frame)
{
    const QPoint below = QPoint(frame.center().x(), frame.bottom() + 3) - area.topLeft();
    return before.pixelColor(below).lightness() - shot.pixelColor(below).lightness();
}

// Waits, with the test's own `waitFor`, until the screen's `area` shows a panel at `frame` whole
// and keeps the last picture in `shot`: without a compositor no stray edge pixel against
// `before`, with one its shadow darkening what lies below.
template <typename Wait>
::testing::AssertionResult panelEdgesShown(Wait waitFor, const QRect& area, const QImage& before, const QRect& frame,
                                           bool compositing, QImage& shot)
{
    const QColor edge = Theme::shared().materialEdge();
    const bool shown = waitFor([&] {
        shot = grabScreen(area);
        return compositing ? shadowBelow(shot, before, area, frame) > 6 : strayEdgePixels(shot, before, area, frame, edge) == 0;
    });
    if (shown)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (compositing ? "no shadow below the panel"
                                                         : "stray edge pixels: " + std::to_string(strayEdgePixels(shot, before, area, frame, edge)));
}

