// From the moment a sign-in completes to the onboarding's first frame on screen, in the main
// window's content on the session's X server. The desktop's default-browser look-up is a
// stand-in xdg-settings that takes 0.9 s to answer: a first frame that waited for it would show.
// Beside it, the same window's first frame of a bare Qt Quick content, for a ratio.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "models/AppSettings.h"
#include "services/AuthService.h"
#include "services/DictationStore.h"
#include "support/EventLoop.h"
#include "support/LocalBackendAuth.h"
#include "support/Samples.h"
#include "support/QuickWindowHost.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TaskOutcome.h"

namespace {

bool shows(QQuickItem* root, const char* name)
{
    return QuickWindowHost::find(root, QString::fromLatin1(name)) != nullptr;
}

// A default-browser look-up that answers only after 0.9 s, first on the PATH.
struct SlowXdgSettings {
    SlowXdgSettings()
    {
        QFile script(bin.filePath(QStringLiteral("xdg-settings")));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nsleep 0.9\necho firefox.desktop\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    QTemporaryDir bin;
    ScopedEnvironmentVariable path{"PATH", (bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8()};
};

// The main window's content in a shown window, signed out.
struct MainWindowContent : LocalBackendAuth<> {
    MainWindowContent()
    {
        // Connected before the window's router, so that the clock starts before it acts.
        QObject::connect(&auth, &AuthService::isLoggedInChanged, [this] {
            if (auth.isLoggedIn())
                signedInAt.start();
        });
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/views/MainView.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"auth", QVariant::fromValue(&auth)},
             {"settings", QVariant::fromValue(&AppSettings::shared())},
             {"dictationStore", QVariant::fromValue(&DictationStore::shared())}})));
        if (!root)
            return;
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1200, 800));
        window.resize(1200, 800);
        window.show();
        runEventLoopUntil([&] { return window.isExposed() && shows(root.get(), "loginView"); });
    }
    // Milliseconds from the completed sign-in to the first frame that shows the onboarding; -1
    // when none came.
    double signInToFirstFrame(int round)
    {
        const QString email = QStringLiteral("onboarding-%1@example.org").arg(round);
        finish(auth.sendOTP(email));
        const QString code = backend.lastSignInCode();
        signedInAt.invalidate();
        double ms = -1;
        // A frame counts when it began after the onboarding was there; the render thread's
        // signal comes over to this thread.
        bool began = false;
        const auto starts = QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
            began = began || (signedInAt.isValid() && shows(root.get(), "onboardingView"));
        });
        const auto frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            if (ms < 0 && began)
                ms = double(signedInAt.nsecsElapsed()) / 1e6;
        });
        finish(auth.verifyOTP(email, code));
        runEventLoopUntil([&] { return ms >= 0; }, 10000, 0);
        QObject::disconnect(starts);
        QObject::disconnect(frames);
        finish(auth.signOut());
        runEventLoopUntil([&] { return shows(root.get(), "loginView"); });
        return ms;
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QElapsedTimer signedInAt;
};

void BM_SignInToOnboardingFirstFrame(benchmark::State& state)
{
    SlowXdgSettings slowLookUp;
    MainWindowContent content;
    if (!content.root || !content.window.isExposed()) {
        state.SkipWithError("no main window; run inside scripts/test-session.sh");
        return;
    }
    // The first sign-in also builds the onboarding's types; a user meets that once.
    int round = 0;
    const double first = content.signInToFirstFrame(round++);
    std::vector<double> samples;
    for (auto _ : state) {
        const double ms = content.signInToFirstFrame(round++);
        if (ms < 0 || first < 0) {
            state.SkipWithError("the onboarding showed no frame");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
    }
    state.counters["first_ms"] = first;
    state.counters["median_ms"] = median(samples);
    state.counters["p90_ms"] = percentile(samples, 0.9);
}
BENCHMARK(BM_SignInToOnboardingFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The same window's first frame of a bare Rectangle put in as its content.
void BM_BareContentFirstFrame(benchmark::State& state)
{
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(1200, 800);
    window.show();
    runEventLoopUntil([&] { return window.isExposed(); });
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bool began = false;
        bool swapped = false;
        std::unique_ptr<QQuickItem> root;
        const auto starts = QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] { began = began || root; });
        const auto frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = swapped || began; });
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nRectangle { color: \"white\"; Text { text: \"Welcome\" } }\n", QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1200, 800));
        if (!runEventLoopUntil([&] { return swapped; }, 10000, 0)) {
            state.SkipWithError("no frame");
            return;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        QObject::disconnect(starts);
        QObject::disconnect(frames);
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        root.reset();
        runEventLoopUntil([&] { return false; }, 20, 0);
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_BareContentFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
