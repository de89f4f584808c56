#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <benchmark/benchmark.h>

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

// The yardstick of the reader's and the library's frames: a white Qt Quick view of `size`, drawn
// by the software renderer as theirs are, from its creation to its first frame on screen.
// `flags` only where the measured window has flags of its own.
inline void runBareQuickViewToFirstFrame(benchmark::State& state, QSize size, Qt::WindowFlags flags = {})
{
    if (!onDisplay())
        return state.SkipWithError("needs an X server");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QQuickView view;
        if (flags)
            view.setFlags(flags);
        view.resize(size);
        view.setColor(Qt::white);
        view.show();
        if (!waitForFrame(&view))
            return state.SkipWithError("no frame");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
