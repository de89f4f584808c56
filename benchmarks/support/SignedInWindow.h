#pragma once

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <memory>

#include "services/APIService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/DictationStore.h"
#include "EventLoop.h"
#include "FindItem.h"
#include "LocalBackendAuth.h"
#include "views/AppLayout.h"
#include "views/MainView.h"

// The main window's content on the session's display over a real session on the local backend,
// signed in and past the onboarding once `ready`.
struct SignedInWindow : LocalBackendAuth<TemporarySettings> {
    SignedInWindow() : LocalBackendAuth(QStringLiteral(".benchmark.layout"))
    {
        // Before any page observes the history, so that it starts before they redraw.
        QObject::connect(&history, &DictationStore::itemsChanged, [this] { historyPublished.start(); });
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/views/MainView.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"auth", QVariant::fromValue(&auth)},
             {"settings", QVariant::fromValue(&local.settings)},
             {"dictationStore", QVariant::fromValue(&history)},
             {"contentStore", QVariant::fromValue(&content)},
             {"api", QVariant::fromValue(&api)}})));
        if (!root)
            return;
        window.resize(1200, 800);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1200, 800));
        window.show();
        model = root->findChild<MainView*>(QStringLiteral("mainViewModel"));
        // The first sign-in walks through the onboarding once; later ones go straight in.
        if (!signIn(email) || !runEventLoopUntil([&] { return model->screen() == MainView::Screen::Onboarding; }))
            return;
        local.settings.setHasCompletedOnboarding(true);
        model->completeOnboarding();
        ready = runEventLoopUntil([&] { return model->screen() == MainView::Screen::MainLayout; });
    }

    // Waits for the next frame the window puts on screen; seconds since `clock` started, or -1.
    double nextFrame(const QElapsedTimer& clock)
    {
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        window.update();
        return frames.wait(10000) ? double(clock.nsecsElapsed()) / 1e9 : -1;
    }
    AppLayout* layout() const
    {
        QQuickItem* item = findItem(root.get(), QStringLiteral("appLayout"));
        return item ? item->property("layoutModel").value<AppLayout*>() : nullptr;
    }

    const QString email = QStringLiteral("layout-bench@example.org");
    APIService api{network, auth, backend.baseUrl()};
    DictationStore history{local.defaults, local.center, auth, local.settings, api};
    AutoTaggingService tagger;
    ContentStore content{api, tagger, nullptr};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    MainView* model = nullptr;
    bool ready = false;
    // Started each time the history publishes its items.
    QElapsedTimer historyPublished;
};

