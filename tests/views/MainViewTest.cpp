#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "services/APIService.h"
#include "services/AudioPlayerService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/DictationStore.h"
#include "services/InstantTTSService.h"
#include "support/FakeActivationSource.h"
#include "support/FakeMediaPlayer.h"
#include "support/LogCapture.h"
#include "support/QuickWindowHost.h"
#include "support/SignInFixture.h"
#include "views/LoginView.h"
#include "views/MainView.h"
#include "views/SheetHost.h"
#include "views/Theme.h"

namespace {

using Screen = MainView::Screen;

// The main window's content in a shown window, over a real session, the local backend's
// library and a read-aloud service nothing plays from.
class MainViewTest : public SignInFixture {
protected:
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
                        {"readAloud", QVariant::fromValue(&tts)}},
            QSize(1200, 800));
        ASSERT_TRUE(host->root()) << host->error.toStdString();
        model = host->findObject<MainView>(QStringLiteral("mainViewModel"));
        ASSERT_TRUE(model);
    }
    void TearDown() override
    {
        host.reset();
        history.reset();
        AppSettings::shared().setThemeMode(ThemeMode::System);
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
    // Lets the store's running loads end.
    void settleStore()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !store->isLoadingContent() && !store->isLoadingEpisodes() && !store->isLoadingPodcasts();
        }, 10000));
    }
    std::optional<bool> storedFlag(const QString& key) { return local.defaults.boolean(key); }

    FakeActivationSource activation;
    AutoTaggingService tagger;
    FakeMediaPlayers players;
    InstantTTSService tts;
    std::unique_ptr<APIService> api;
    std::unique_ptr<ContentStore> store;
    std::unique_ptr<AudioPlayerService> player;
    std::unique_ptr<DictationStore> history;
    std::unique_ptr<QuickWindowHost> host;
    MainView* model = nullptr;
};

TEST_F(MainViewTest, EachUserMeetsTheOnboardingUntilTheyFinishIt)
{
    EXPECT_EQ(model->screen(), Screen::Splash);
    EXPECT_EQ(shownItem(), "splashView");
    waitUntilReady();
    ASSERT_TRUE(shows(Screen::SignIn));
    EXPECT_EQ(shownItem(), "loginView");
    EXPECT_TRUE(backend.journal("/api/content").isEmpty());

    // Ada is new: the onboarding, never a frame of the layout.
    QList<Screen> seen;
    QObject::connect(model, &MainView::screenChanged, [&] { seen.append(model->screen()); });
    ASSERT_NO_FATAL_FAILURE(signInAndWait("ada@example.org"));
    EXPECT_EQ(seen, QList<Screen>{Screen::Onboarding});
    EXPECT_EQ(shownItem(), "onboardingView");
    const QString ada = auth->user()->id;
    settleStore();
    EXPECT_EQ(backend.journal("/api/content").size(), 1);

    ASSERT_TRUE(host->click("getStartedButton"));
    EXPECT_EQ(model->screen(), Screen::MainLayout);
    EXPECT_EQ(shownItem(), "mainLayout");
    EXPECT_EQ(storedFlag("hasCompletedOnboarding_" + ada), true);
    model->setCurrentView(MainView::SidebarTab::Digests);
    model->setShowLibrary(false);

    // A change of the flag elsewhere does not move the window.
    local.settings.setHasCompletedOnboarding(false);
    EXPECT_EQ(model->screen(), Screen::MainLayout);
    local.settings.setHasCompletedOnboarding(true);

    // Ada's sign-out leaves her flag; the false lands on nobody's key.
    ASSERT_NO_FATAL_FAILURE(signOutAndWait());
    EXPECT_EQ(storedFlag("hasCompletedOnboarding_" + ada), true);
    EXPECT_EQ(storedFlag("hasCompletedOnboarding"), false);
    EXPECT_TRUE(store->content().isEmpty());

    // Bob is new too.
    seen.clear();
    ASSERT_NO_FATAL_FAILURE(signInAndWait("bob@example.org"));
    EXPECT_EQ(seen, QList<Screen>{Screen::Onboarding});
    const QString bob = auth->user()->id;
    ASSERT_NO_FATAL_FAILURE(signOutAndWait());
    EXPECT_NE(storedFlag("hasCompletedOnboarding_" + bob), true);

    // Ada comes back straight to her layout, on the page she left.
    seen.clear();
    ASSERT_NO_FATAL_FAILURE(signInAndWait("ada@example.org"));
    EXPECT_EQ(seen, QList<Screen>{Screen::MainLayout});
    EXPECT_EQ(model->currentView(), MainView::SidebarTab::Digests);
    EXPECT_FALSE(model->showLibrary());
    settleStore();
}

TEST_F(MainViewTest, ARestoredSessionLoadsOnceAndSignOutDuringTheLoadLeavesTheStoreEmpty)
{
    waitUntilReady();
    const QString ada = signIn();
    ASSERT_TRUE(shows(Screen::Onboarding));
    ASSERT_TRUE(host->click("getStartedButton"));
    ASSERT_TRUE(shows(Screen::MainLayout));
    settleStore();
    EXPECT_EQ(backend.journal("/api/content").size(), 1);
    host.reset();
    history.reset();
    player.reset();
    store.reset();
    api.reset();
    // The same keychain, a new session: it is restored at launch.
    auth = std::make_unique<AuthService>(client, analytics, local.center);
    api = std::make_unique<APIService>(network, *auth, backend.baseUrl());
    store = std::make_unique<ContentStore>(*api, tagger, &activation);
    player = std::make_unique<AudioPlayerService>(*api, players.factory());
    ASSERT_NO_FATAL_FAILURE(makeHost());
    model = host->findObject<MainView>(QStringLiteral("mainViewModel"));
    ASSERT_TRUE(shows(Screen::MainLayout));
    settleStore();
    EXPECT_EQ(backend.journal("/api/content").size(), 2);

    // Sign-out while the first page is on its way.
    store->reset();
    backend.script({{"method", "GET"}, {"path", "/api/content"}, {"delayMs", 300}});
    store->loadInitialData();
    ASSERT_TRUE(store->isLoadingContent());
    ASSERT_NO_FATAL_FAILURE(signOutAndWait());
    settleStore();
    EXPECT_TRUE(store->content().isEmpty());
    EXPECT_EQ(storedFlag("hasCompletedOnboarding_" + ada), true);
}

} // namespace
