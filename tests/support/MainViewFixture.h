#pragma once

#include "views/onboarding/OnboardingViewModel.h"
#include <QJsonDocument>
#include <QJsonValue>
#include <QQuickItem>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

#include "services/APIService.h"
#include "services/AccessibilityService.h"
#include "services/AudioPlayerService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/DictationStore.h"
#include "services/InstantTTSService.h"
#include "services/UpdateService.h"
#include "support/FakeActivationSource.h"
#include "support/FakeMediaPlayer.h"
#include "support/FakeReadAloud.h"
#include "support/OpenSheet.h"
#include "support/QuickWindowHost.h"
#include "support/SignInFixture.h"
#include "support/VirtualWait.h"
#include "views/MainView.h"
#include "theme/Theme.h"

// The main window's content in a shown window, over a real session, the local backend's
// library and a read-aloud service nothing plays from.
class MainViewFixture : public SignInFixture {
protected:
    using Screen = MainView::Screen;

    void SetUp() override
    {
        SignInFixture::SetUp();
        api = std::make_unique<APIService>(network, *auth, backend.baseUrl());
        store = std::make_unique<ContentStore>(*api, tagger, &activation);
        player = std::make_unique<AudioPlayerService>(*api, players.factory());
        ASSERT_NO_FATAL_FAILURE(makeHost());
    }
    void makeHost()
    {
        history = std::make_unique<DictationStore>(local.defaults, local.center, *auth, local.settings, *api);
        host = std::make_unique<QuickWindowHost>(
            QStringLiteral("views/MainView.qml"),
            QVariantMap{{"auth", QVariant::fromValue(auth.get())},
                        {"settings", QVariant::fromValue(&local.settings)},
                        {"dictationStore", QVariant::fromValue(history.get())},
                        {"contentStore", QVariant::fromValue(store.get())},
                        {"api", QVariant::fromValue(api.get())},
                        {"audioPlayer", QVariant::fromValue(player.get())},
                        {"readAloud", QVariant::fromValue(&tts)},
                        {"accessibility", QVariant::fromValue(accessibility)}},
            QSize(1200, 800));
        ASSERT_TRUE(host->root()) << host->error.toStdString();
        host->root()->setHeight(800);
        model = host->findObject<MainView>(QStringLiteral("mainViewModel"));
        ASSERT_TRUE(model);
    }
    void TearDown() override
    {
        host.reset();
        history.reset();
        AppSettings::shared().setThemeMode(ThemeMode::System);
    }

    // The settings window over this session, shown at 800 by 600.
    std::unique_ptr<QuickWindowHost> settingsWindow(UpdateService* updates = nullptr)
    {
        auto settings = std::make_unique<QuickWindowHost>(
            QStringLiteral("views/settings/SettingsView.qml"),
            QVariantMap{{"auth", QVariant::fromValue(auth.get())},
                        {"settings", QVariant::fromValue(&local.settings)},
                        {"updateService", QVariant::fromValue(updates)}},
            QSize(800, 600));
        if (settings->root())
            settings->root()->setHeight(600);
        return settings;
    }
    QQuickItem* find(const char* name) { return host->find(QString::fromLatin1(name)); }
    // What the window shows once the session's change has been handled.
    bool shows(Screen screen)
    {
        return QTest::qWaitFor([&] { return model->screen() == screen; }, 10000);
    }
    QString shownItem() { return find("rootContent")->property("item").value<QQuickItem*>()->objectName(); }
    void signInAndWait(const QString& email)
    {
        ASSERT_FALSE(signIn(email).isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->screen() >= Screen::Onboarding; }, 10000));
    }
    void signOutAndWait()
    {
        finish(auth->signOut());
        ASSERT_TRUE(shows(Screen::SignIn));
    }
    // Lets the store's running loads end. Their requests take turns through the program's clock
    // while a large reply is read: what is due now runs.
    void settleStore()
    {
        ASSERT_TRUE(waitAdvancing(*clock, 0, [&] {
            return !store->isLoadingContent() && !store->isLoadingEpisodes() && !store->isLoadingPodcasts();
        }, 10000));
    }
    std::optional<bool> storedFlag(const QString& key) { return local.defaults.boolean(key); }
    // Walks to the onboarding's last page and presses "Get Started".
    bool finishOnboarding()
    {
        auto* onboarding = host->findObject<OnboardingViewModel>(QStringLiteral("onboardingViewModel"));
        if (!onboarding)
            return false;
        onboarding->setCurrentStep(4);
        return host->click(QStringLiteral("primaryButton"));
    }
    // Signed in, past the onboarding, on the layout.
    void toMainLayout()
    {
        waitUntilReady();
        ASSERT_FALSE(signIn().isEmpty());
        ASSERT_TRUE(shows(Screen::Onboarding));
        ASSERT_TRUE(finishOnboarding());
        ASSERT_EQ(model->screen(), Screen::MainLayout);
        settleStore();
    }
    QObject* alert() { return host->root()->findChild<QObject*>(QStringLiteral("errorAlert")); }
    // An episode of one saved text, listed on the Podcasts page, and its sheet, open with its
    // detail loaded; null when it does not come.
    QQuickWindow* openEpisodeSheet()
    {
        const auto source = finish(api->saveTextContent("Tides rise twice a day.", "Tides", "text", std::nullopt));
        if (!source.succeeded() || !finish(api->createEpisode(QStringLiteral("Tides explained"), {source.value->id})).succeeded())
            return nullptr;
        finish(store->loadEpisodes(true));
        model->setCurrentView(MainView::SidebarTab::Podcasts);
        QQuickItem* page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = host->find(QStringLiteral("podcastsPage"))) && host->find(QStringLiteral("episodeRow_0")); }, 10000))
            return nullptr;
        QMetaObject::invokeMethod(page->property("viewModel").value<QObject*>(), "selectEpisode", Q_ARG(int, 0));
        SheetHost* sheet = sheetHost(host->root(), QStringLiteral("episodeDetailSheetHost"));
        QQuickWindow* window = nullptr;
        const bool loaded = QTest::qWaitFor([&] {
            window = sheet ? sheet->window() : nullptr;
            QQuickItem* scroll = window && window->isExposed() && sheetSettled(window)
                                     ? QuickWindowHost::find(window->contentItem(), QStringLiteral("detailScroll")) : nullptr;
            return scroll && scroll->isVisible();
        }, 10000);
        return loaded ? window : nullptr;
    }
    // Whether the backend is asked for the audio of item `id` within ten seconds.
    bool audioAskedFor(const QString& id)
    {
        return QTest::qWaitFor([&] {
            for (const QJsonValue& request : backend.journal("/api/audio")) {
                if (QUrlQuery(request["query"].toString()).queryItemValue("contentId") == id)
                    return true;
            }
            return false;
        }, 10000);
    }
    // The addresses the backend was asked to fetch, in order.
    QStringList fetchedAddresses() { return backend.sentTexts("/api/content/fetch", "url"); }

    FakeActivationSource activation;
    AutoTaggingService tagger;
    FakeMediaPlayers players;
    // Reads answer at once on fake outputs; a read starts on a later turn of the test's clock.
    FakeReadAloud readAloud;
    InstantTTSService& tts = readAloud.engine;
    std::unique_ptr<APIService> api;
    std::unique_ptr<ContentStore> store;
    std::unique_ptr<AudioPlayerService> player;
    std::unique_ptr<DictationStore> history;
    std::unique_ptr<QuickWindowHost> host;
    MainView* model = nullptr;
    // Set before SetUp to have the window ignore that service's own pastes.
    AccessibilityService* accessibility = nullptr;
};
