#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <vector>

#include "EventLoop.h"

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

// A page of the program's module (`file`, a path inside it) built with `properties` in a shown
// window of `size`, round after round, each from its creation to its first frame on screen; the
// rounds' milliseconds, or nothing (and the benchmark's error) when a round failed.
inline std::optional<std::vector<double>> pageToFirstFrame(benchmark::State& state, QQmlEngine& engine,
                                                           const QString& file, const QVariantMap& properties,
                                                           QSize size)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/") + file));
    QQuickWindow window;
    window.resize(size);
    window.show();
    runEventLoopUntil([&] { return window.isExposed(); }, 5000, 0);
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        if (!page) {
            state.SkipWithError("the page did not build");
            return std::nullopt;
        }
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(size));
        if (!waitForFrame(&window)) {
            state.SkipWithError("no frame");
            return std::nullopt;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
        page.reset();
        runEventLoopUntil([] { return false; }, 20, 0);
    }
    return samples;
}
