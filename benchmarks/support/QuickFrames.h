#pragma once

#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

// Runs the event loop until `window` has put a new frame on screen; false after 10 s. A loop of
// its own rather than a polling wait, whose naps would be counted as frame time.
inline bool waitForFrame(QQuickWindow* window)
{
    QEventLoop loop;
    bool swapped = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return swapped;
}

// Frames are measured on the real display only.
inline bool onDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}
