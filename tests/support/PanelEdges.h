#pragma once

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include <xcb/shape.h>

#include "panels/FloatingPanelWindow.h"
#include "platform/linux/XcbConnection.h"
#include "support/PixelMeasure.h"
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
    // until it has redrawn the windows below. What lies below may still change meanwhile (a
    // window of the last test going away), so a corner that holds still, and is not that black,
    // counts as painted too.
    bool start()
    {
        const QImage before = grabCorner();
        const bool blackBefore = isBlack(before);
        m_process.start(QStringLiteral("xcompmgr"), {});
        QImage last;
        const bool painted = m_process.waitForStarted() && QTest::qWaitFor([&] {
            if (!runs())
                return false;
            const QImage now = grabCorner();
            const bool settled = now == before || ((blackBefore || !isBlack(now)) && now == last);
            last = now;
            return settled;
        }, 10000);
        m_corner = last;
        return painted;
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
    static bool isBlack(const QImage& image)
    {
        for (int py = 0; py < image.height(); ++py) {
            for (int px = 0; px < image.width(); ++px) {
                if (qGray(image.pixel(px, py)) > 8)
                    return false;
            }
        }
        return true;
    }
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

// What the X server shows of `window`, on the screen at `origin`: its bounding shape, or its
// whole rectangle where it has none.
inline QRegion boundingShape(const XcbConnection& x, xcb_window_t window, QPoint origin)
{
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
        xcb_shape_get_rectangles_reply(x.get(), xcb_shape_get_rectangles(x.get(), window, XCB_SHAPE_SK_BOUNDING), nullptr),
        &std::free);
    QRegion shape;
    if (!reply)
        return shape;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        shape += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    return shape.translated(origin);
}

// The outermost pixels of `shape`: those beside a pixel outside it, to the side or above or below.
inline QRegion rimOf(const QRegion& shape)
{
    return shape - (shape & shape.translated(1, 0) & shape.translated(-1, 0) & shape.translated(0, 1) & shape.translated(0, -1));
}

// The pixels of `frame` that a panel with corners rounded by `radius` leaves out, clear of the
// curve's smoothing: further than `radius` + 1.5 from the centre of a corner's circle.
inline QRegion cutCorners(const QRect& frame, int radius)
{
    QRegion cut;
    for (int dy = 0; dy < radius; ++dy) {
        for (int dx = 0; dx < radius; ++dx) {
            if (std::hypot(radius - dx - 0.5, radius - dy - 0.5) <= radius + 1.5)
                continue;
            cut += QRect(frame.left() + dx, frame.top() + dy, 1, 1);
            cut += QRect(frame.right() - dx, frame.top() + dy, 1, 1);
            cut += QRect(frame.left() + dx, frame.bottom() - dy, 1, 1);
            cut += QRect(frame.right() - dx, frame.bottom() - dy, 1, 1);
        }
    }
    return cut;
}

// Pixels that look wrong at the edge of a panel drawn without a compositor, whose window the X
// server shows as `shape`: in `shot` of the screen's `area`, those outside the shape that differ
// from `before` (the same area without the panel: black or a square corner shows there), and
// those of the shape's rim that are not the drawn `edge` (a black or blended outline).
inline int strayEdgePixels(const QImage& shot, const QImage& before, const QRect& area, const QRegion& shape,
                           const QColor& edge)
{
    int stray = 0;
    const QRegion rim = rimOf(shape);
    for (int py = 0; py < area.height(); ++py) {
        for (int px = 0; px < area.width(); ++px) {
            const QPoint p = area.topLeft() + QPoint(px, py);
            if (shape.contains(p) && !rim.contains(p))
                continue;
            if (!colorsClose(shot.pixelColor(px, py), shape.contains(p) ? edge : before.pixelColor(px, py), 12))
                ++stray;
        }
    }
    return stray;
}

// Pixels that look wrong at the rounded edge of a panel a compositor blends, with `surface` its
// colour: in the corners it leaves out, anything but what lies below with at most its shadow
// over it (a black square corner, a light fringe); on the rim of its rounded shape, anything
// outside the colours between the surface and what lies below (a dark or light halo).
inline int haloPixels(const QImage& shot, const QImage& before, const QRect& area, const QRect& frame, int radius,
                      const QColor& surface)
{
    // The most a panel's shadow darkens what lies below, and a margin for its faint outline.
    constexpr double shadow = 0.25;
    constexpr int tolerance = 16;
    const auto shadowed = [](const QColor& c) {
        return QColor::fromRgbF(c.redF() * (1 - shadow), c.greenF() * (1 - shadow), c.blueF() * (1 - shadow));
    };
    // Each channel of `seen` between those of the `colours`, give or take the tolerance.
    const auto between = [](const QColor& seen, std::initializer_list<QColor> colours) {
        const auto channel = [&](int (QColor::*of)() const) {
            int low = 255, high = 0;
            for (const QColor& c : colours) {
                low = std::min(low, (c.*of)());
                high = std::max(high, (c.*of)());
            }
            return (seen.*of)() >= low - tolerance && (seen.*of)() <= high + tolerance;
        };
        return channel(&QColor::red) && channel(&QColor::green) && channel(&QColor::blue);
    };
    const QRegion corners = cutCorners(frame, radius);
    const QRegion rim = rimOf(FloatingPanelWindow::roundedRegion(frame, radius)) - corners;
    int stray = 0;
    for (int py = 0; py < area.height(); ++py) {
        for (int px = 0; px < area.width(); ++px) {
            const QPoint p = area.topLeft() + QPoint(px, py);
            const QColor seen = shot.pixelColor(px, py);
            const QColor below = before.pixelColor(px, py);
            if ((corners.contains(p) && !between(seen, {below, shadowed(below)}))
                || (rim.contains(p) && !between(seen, {below, shadowed(below), surface})))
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

// Waits, with the test's own `waitFor`, until the screen's `area` shows a panel at `frame` with
// corners rounded by `radius` whole, and keeps the last picture in `shot`. Without a compositor
// the window's shape (`shapeNow`, what the X server shows, on the screen) leaves the corners out
// and no edge pixel strays against `before`; with one the panel's shadow darkens what lies below
// and no corner or rim pixel shows black or a halo.
template <typename Wait, typename Shape>
::testing::AssertionResult panelEdgesShown(Wait waitFor, Shape shapeNow, const QRect& area, const QImage& before,
                                           const QRect& frame, int radius, bool compositing, QImage& shot)
{
    const QColor edge = Theme::shared().materialEdge();
    bool rounded = true;
    int stray = 0;
    const bool shown = waitFor([&] {
        shot = grabScreen(area).convertToFormat(QImage::Format_RGB32);
        if (compositing) {
            const QColor surface = PixelMeasure::dominant(shot, frame.translated(-area.topLeft()).adjusted(radius, radius, -radius, -radius));
            stray = haloPixels(shot, before, area, frame, radius, surface);
            return shadowBelow(shot, before, area, frame) > 6 && stray == 0;
        }
        const QRegion shape = shapeNow();
        rounded = !shape.isEmpty() && (shape & cutCorners(frame, radius)).isEmpty();
        stray = strayEdgePixels(shot, before, area, shape, edge);
        return rounded && stray == 0;
    });
    if (shown)
        return ::testing::AssertionSuccess();
    if (!rounded)
        return ::testing::AssertionFailure() << "the window's shape keeps the square corners";
    if (compositing && shadowBelow(shot, before, area, frame) <= 6)
        return ::testing::AssertionFailure() << "no shadow below the panel";
    return ::testing::AssertionFailure() << (compositing ? "halo pixels: " : "stray edge pixels: ") << stray;
}

// The shape the X server shows of `panel`'s window, on the screen.
inline QRegion windowShape(const XcbConnection& x, const FloatingPanelWindow& panel)
{
    const int margin = panel.margin();
    return boundingShape(x, xcb_window_t(panel.quickWindow()->winId()), panel.windowFrame().topLeft() - QPoint(margin, margin));
}

// How much of the window below shows through a panel at `frame` with corners rounded by `radius`:
// the largest difference of one channel, inside its smoothed outline, between pictures over a
// window full of text (`overText`) and over the same window blank (`overBlank`). Text behind a
// pane that lets more than a few levels through can be read.
inline int seenThrough(const QImage& overText, const QImage& overBlank, const QRect& frame, int radius)
{
    const QRegion inside = FloatingPanelWindow::roundedRegion(frame.adjusted(3, 3, -3, -3), radius - 3);
    int most = 0;
    for (const QRect& rect : inside) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                most = std::max(most, PixelMeasure::distance(overText.pixelColor(x, y), overBlank.pixelColor(x, y)));
        }
    }
    return most;
}
