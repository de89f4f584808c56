/*
 * Times how long a settings screen, or one of its tab pages, takes to reach the display, with a
 * frameSwapped signal as the end point. Two benchmarks go through runOpenings, which builds and
 * destroys an OpenedWindow each round on one engine, while the tab benchmark keeps a single window
 * and clicks through it. Each round reports its own clock reading, so the registrations at the
 * bottom need UseManualTime. A step that fails ends the run with an error rather than a time.
 */
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

#include "support/FindItem.h"
#include "models/AppSettings.h"
#include "services/AuthService.h"

namespace {

const QByteArray bareWindowContent = "import QtQuick\nRectangle { color: \"white\" }\n";
const QString settingsView = QStringLiteral("qrc:/qt-project.org/imports/Kelvora/views/settings/SettingsView.qml");

// A shown window with `file`'s content, timed from the start of its creation to its first frame
// on screen. The engine lives on between windows, as the program's does.
struct OpenedWindow {
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    // Stays negative when the content could not be created or no frame came within 10 s; callers
    // test for that before using it.
    double seconds = -1;

    OpenedWindow(QQmlEngine& engine, const QUrl& file, const QVariantMap& properties)
    {
        QElapsedTimer clock;
        clock.start();
        // Connected before show(), so that the first swap cannot slip by unseen.
        QSignalSpy frames(window.get(), &QQuickWindow::frameSwapped);
        QQmlComponent component(&engine);
        // The yardstick's "bare:" URL has another scheme and so falls through to the inline
        // rectangle.
        if (file.scheme() == u"qrc")
            component.loadUrl(file);
        else
            component.setData(bareWindowContent, QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        if (!root)
            return;
        // This sets the visual parent only: the unique_ptr still owns the item, hence the
        // destructor releases it before the window.
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(800, 600));
        window->resize(800, 600);
        window->show();
        if (frames.wait(10000))
            seconds = double(clock.nsecsElapsed()) / 1e9;
    }
    ~OpenedWindow()
    {
        root.reset();
        window.reset();
    }
};

QVariantMap settingsProperties()
{
    return {{"auth", QVariant::fromValue(&AuthService::shared())}, {"settings", QVariant::fromValue(&AppSettings::shared())}};
}

void runOpenings(benchmark::State& state, const QUrl& file, const QVariantMap& properties)
{
    QQmlEngine engine;
    for (auto _ : state) {
        OpenedWindow opened(engine, file, properties);
        if (opened.seconds < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        // The reading was taken in the constructor, so destroying the window at the end of the
        // round is not counted.
        state.SetIterationTime(opened.seconds);
    }
}

// The yardstick: a bare Qt Quick window's first frame on the same display.
void BM_BareQuickWindowToFirstFrame(benchmark::State& state)
{
    runOpenings(state, QUrl(QStringLiteral("bare:")), {});
}

// What the "Settings…" command does: a new settings screen on General, shown.
void BM_SettingsCommandToFirstFrame(benchmark::State& state)
{
    runOpenings(state, QUrl(settingsView), settingsProperties());
}

// A click on a tab row to the frame that shows its page, through every tab in turn.
void BM_TabClickToFirstFrame(benchmark::State& state)
{
    QQmlEngine engine;
    OpenedWindow opened(engine, QUrl(settingsView), settingsProperties());
    if (opened.seconds < 0) {
        state.SkipWithError("no first frame");
        return;
    }
    // General comes last because the screen opens on it: the first click must change the page.
    const QStringList tabs{"System", "Data & Privacy", "Your account", "Support", "General"};
    int next = 0;
    for (auto _ : state) {
        QQuickItem* row = findItem(opened.root.get(), "tabRow_" + tabs[next]);
        if (!row) {
            state.SkipWithError("no tab row");
            return;
        }
        // Wraps from index 4 to 0, so 50 iterations click each of the five tabs ten times.
        next = (next + 1) % tabs.size();
        QSignalSpy frames(opened.window.get(), &QQuickWindow::frameSwapped);
        // Started after the row lookup, which therefore stays out of the measured time.
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(opened.window.get(), Qt::LeftButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        if (!frames.wait(10000)) {
            state.SkipWithError("no frame after the click");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

} // namespace

BENCHMARK(BM_BareQuickWindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SettingsCommandToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TabClickToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
