#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "models/AppSettings.h"
#include "services/APIService.h"
#include "services/DictationStore.h"
#include "services/InstantTTSService.h"
#include "support/FakeReadAloud.h"
#include "support/SignInFixture.h"
#include "views/LoginView.h"
#include "views/Theme.h"

namespace {

const QUrl mainView(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/views/MainView.qml"));

// The main window's content in a window of its own, over a real session.
class MainViewTest : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        QQmlComponent component(&engine, mainView);
        api = std::make_unique<APIService>(network, *auth, backend.baseUrl());
        store = std::make_unique<DictationStore>(local.defaults, local.center, *auth, AppSettings::shared(), *api);
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"auth", QVariant::fromValue(auth.get())},
             {"settings", QVariant::fromValue(&AppSettings::shared())},
             {"dictationStore", QVariant::fromValue(store.get())}})));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1200, 800));
    }
    void TearDown() override
    {
        root.reset();
        AppSettings::shared().setThemeMode(ThemeMode::System);
    }

    template <typename T = QQuickItem>
    T* find(const char* name)
    {
        return root->findChild<T*>(QString::fromLatin1(name));
    }
    // What the window shows: "splashView", "loginView" or "signedInPage".
    QString screen() { return find("rootContent")->property("item").value<QQuickItem*>()->objectName(); }

    // The surface follows every change of appearance at once.
    void expectSurfaceFollowsTheAppearance(const char* item)
    {
        SCOPED_TRACE(item);
        AppSettings::shared().setThemeMode(ThemeMode::Dark);
        EXPECT_EQ(find(item)->property("color").value<QColor>(), Theme::adaptiveSurfaceColor(Theme::Scheme::Dark));
        AppSettings::shared().setThemeMode(ThemeMode::Light);
        EXPECT_EQ(find(item)->property("color").value<QColor>(), Theme::adaptiveSurfaceColor(Theme::Scheme::Light));
    }

    std::unique_ptr<APIService> api;
    std::unique_ptr<DictationStore> store;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(MainViewTest, SplashThenSignInThenTheSignedInPageAndBackToAFreshSignIn)
{
    ASSERT_FALSE(auth->isReady());
    EXPECT_EQ(screen(), "splashView");
    expectSurfaceFollowsTheAppearance("splashView");

    waitUntilReady();
    EXPECT_EQ(screen(), "loginView");
    expectSurfaceFollowsTheAppearance("loginBackground");

    auto* model = find<LoginView>("loginViewModel");
    ASSERT_TRUE(model);
    EXPECT_FALSE(find("continueButton")->isEnabled());
    model->setEmail(QStringLiteral("ada@example.org"));
    EXPECT_TRUE(find("continueButton")->isEnabled());
    QMetaObject::invokeMethod(find("continueButton"), "clicked");
    EXPECT_FALSE(find("emailField")->isEnabled());
    settle();
    EXPECT_FALSE(find("emailStep")->isVisible());
    EXPECT_TRUE(find("codeStep")->isVisible());
    EXPECT_TRUE(find("useDifferentEmailButton")->isVisible());
    EXPECT_FALSE(find("errorRow")->isVisible());

    find("codeField")->setProperty("text", QStringLiteral("000"));
    QMetaObject::invokeMethod(find("codeField"), "textEdited");
    EXPECT_EQ(model->otpCode(), "000");
    EXPECT_FALSE(find("verifyButton")->isEnabled());
    const QString code = backend.lastSignInCode();
    model->setOtpCode(code);
    EXPECT_EQ(find("codeField")->property("text").toString(), code);
    settle();
    EXPECT_EQ(screen(), "signedInPage");
    // The signed-in page is the Dictation page over the user's history.
    EXPECT_TRUE(find("dictationView"));
    EXPECT_TRUE(find("emptyState")->isVisible());

    // Read-aloud can be stopped from the window, for desktops that show no tray.
    FakeReadAloud fake;
    InstantTTSService& readAloud = fake.engine;
    root->setProperty("readAloud", QVariant::fromValue(&readAloud));
    EXPECT_FALSE(find("stopReadingButton")->isVisible());
    readAloud.speak(QStringLiteral("Some text to read."));
    clock->runPending();
    EXPECT_TRUE(find("stopReadingButton")->isVisible());
    QMetaObject::invokeMethod(find("stopReadingButton"), "clicked");
    EXPECT_FALSE(readAloud.isSpeaking());
    EXPECT_FALSE(find("stopReadingButton")->isVisible());
    root->setProperty("readAloud", QVariant::fromValue<QObject*>(nullptr));

    QMetaObject::invokeMethod(find("signOutButton"), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !auth->isLoggedIn(); }, 10000));
    EXPECT_EQ(screen(), "loginView");
    EXPECT_EQ(find<LoginView>("loginViewModel")->email(), "");
    EXPECT_TRUE(find("emailStep")->isVisible());
}

TEST_F(MainViewTest, TheErrorRowShowsTheMessageAndTheHintItsButton)
{
    waitUntilReady();
    auto* model = find<LoginView>("loginViewModel");
    model->setEmail(QStringLiteral("ada@example.org"));
    model->sendCode();
    settle();
    const QString wrongCode = backend.lastSignInCode() == "999999" ? QStringLiteral("999998") : QStringLiteral("999999");
    model->setOtpCode(wrongCode);
    settle();
    EXPECT_TRUE(find("errorRow")->isVisible());
    EXPECT_EQ(find("errorMessage")->property("text").toString(), "Invalid verification code");

    EXPECT_FALSE(find("slowEmailHint")->isVisible());
    clock->advance(LoginView::slowEmailHintDelayMs);
    EXPECT_TRUE(find("slowEmailHint")->isVisible());
    QMetaObject::invokeMethod(find("sendNewCodeButton"), "clicked");
    EXPECT_FALSE(find("slowEmailHint")->isVisible());
    EXPECT_FALSE(find("errorRow")->isVisible());
    settle();

    QMetaObject::invokeMethod(find("useDifferentEmailButton"), "clicked");
    EXPECT_TRUE(find("emailStep")->isVisible());
    EXPECT_EQ(find("emailField")->property("text").toString(), "ada@example.org");
}

} // namespace
