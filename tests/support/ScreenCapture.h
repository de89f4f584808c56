#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "models/AppSettings.h"
#include "models/ThemeMode.h"

// What the X server shows: pixels read back from the root window, so that a compositor's blend,
// a shape mask and whatever lies below a window are in the picture as a person would see them.
namespace ScreenCapture {

enum class Appearance { Light, Dark };

inline const char* nameOf(Appearance appearance)
{
    return appearance == Appearance::Dark ? "dark" : "light";
}

// Switches every window to `appearance` through the setting the theme follows.
inline void setAppearance(Appearance appearance)
{
    AppSettings::shared().setThemeMode(appearance == Appearance::Dark ? ThemeMode::Dark : ThemeMode::Light);
}

inline QImage grabRoot(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// `window` has drawn a frame since now.
inline bool waitForFrame(QQuickWindow& window)
{
    QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
    window.update();
    return drawn.wait(10000);
}

// `area` once it has stopped changing: two reads in a row alike, so that a fade or a colour
// change in flight is not caught half way. A null image when it keeps moving for 5 s.
inline QImage settledGrab(const QRect& area)
{
    QImage previous = grabRoot(area);
    QImage latest;
    const bool settled = QTest::qWaitFor([&] {
        latest = grabRoot(area);
        if (latest == previous)
            return true;
        previous = latest;
        return false;
    }, 5000);
    return settled ? latest : QImage();
}

// `area` once it has stayed the same for `steadyMs` of real time: a busy machine can leave two
// quick grabs alike in the middle of a fade or a resize.
inline QImage steadyGrab(const QRect& area, int steadyMs = 500)
{
    QImage previous = grabRoot(area);
    QElapsedTimer unchanged;
    unchanged.start();
    const bool steady = QTest::qWaitFor([&] {
        QImage latest = grabRoot(area);
        if (latest != previous) {
            previous = std::move(latest);
            unchanged.restart();
        }
        return !previous.isNull() && unchanged.elapsed() >= steadyMs;
    }, 20000);
    return steady ? previous : QImage();
}

// `window`'s frame on the screen, drawn and settled.
inline QImage grabWindow(QQuickWindow& window)
{
    if (!waitForFrame(window))
        return {};
    return settledGrab(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()));
}

// The folder that keeps the pictures: $KELVORA_SCREENS_DIR, else artifacts/screens.
inline QString folder()
{
    const QString named = qEnvironmentVariable("KELVORA_SCREENS_DIR");
    const QString path = named.isEmpty() ? QStringLiteral("artifacts/screens") : named;
    QDir().mkpath(path);
    return path;
}

// Keeps `image` as <name>.png in the folder; false when there is nothing to keep.
inline bool keep(const QImage& image, const QString& name)
{
    return !image.isNull() && image.save(folder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Keeps <name>-light<variant>.png and <name>-dark<variant>.png of what `grab` returns in each
// appearance.
template <typename Grab>
void keepBoth(const QString& name, Grab grab, const QString& variant = {})
{
    for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        setAppearance(appearance);
        const QString file = name + QLatin1Char('-') + QLatin1String(nameOf(appearance)) + variant;
        EXPECT_TRUE(keep(grab(), file)) << qPrintable(file);
    }
}

inline void keepBoth(QQuickWindow& window, const QString& name)
{
    keepBoth(name, [&] { return grabWindow(window); });
}

} // namespace ScreenCapture
