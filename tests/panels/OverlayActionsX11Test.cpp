// The overlay's menu driven by the keyboard runs its action against the local backend.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "app/QmlModule.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/OverlayMenuModel.h"
#include "panels/UniversalOverlayController.h"
#include "platform/XTestInjector.h"
#include "platform/linux/X11KeyboardGrab.h"
#include "platform/linux/XInputButtonListener.h"
#include "support/TextFieldProcess.h"
#include "support/UniversalActionFixture.h"
#include "support/VirtualWait.h"

namespace {

const QUrl article(QStringLiteral("https://journal.example.net/notes/calm-reading"));

// The fixture adds the overlay, a separate text-field process and injected key presses to the
// shared backend fixture. `clicks` is declared before `overlay`, which gets its address, so the
// overlay is destroyed first.
class OverlayActionsX11Test : public UniversalActionFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        UniversalActionFixture::SetUp();
        overlay = std::make_unique<UniversalOverlayController>(UniversalOverlayController::Collaborators{
            *clock,
            [](OverlayMenuModel& menu) { return UniversalOverlayController::makePanel(applicationQmlEngine(), menu); },
            service.get(), {}, &X11KeyboardGrab::instance(), &clicks});
        ASSERT_TRUE(field.isReady());
    }
    // Runs even after SetUp skipped, when no overlay was built yet, hence the null check.
    void TearDown() override
    {
        if (overlay)
            overlay->hide();
    }
    bool waitFor(const std::function<bool()>& done)
    {
        // Steps virtual time by the grab's retry interval, so a keyboard not granted at first is
        // asked for again while the test waits.
        return waitAdvancing(*clock, UniversalOverlayController::grabRetryMs, done, 15000);
    }

    XInputButtonListener clicks;
    std::unique_ptr<UniversalOverlayController> overlay;
    TextFieldProcess field;
    XTestInjector user;
};

// Listen, Read, Save: Down, Down and Return save the article; the application in front gets none
// of those keys.
TEST_F(OverlayActionsX11Test, DownDownReturnSavesTheArticle)
{
    AppContext context;
    context.frontmostApp = {"Firefox", "org.mozilla.firefox"};
    context.browserURL = article;
    context.contextType = ContextType::browserPage(article);
    overlay->show(context);
    ASSERT_TRUE(waitFor([&] { return overlay->hasKeyboard(); }));
    ASSERT_EQ(overlay->menu().items().at(2).id, "save-article");
    user.hold({XK_Down}, 120);
    user.hold({XK_Down}, 120);
    // Return must not be pressed before the second Down has arrived, or it would run another row.
    ASSERT_TRUE(waitFor([&] { return overlay->menu().selectedIndex() == 2; }));
    user.hold({XK_Return}, 120);
    ASSERT_TRUE(waitFor([&] { return !overlay->hasKeyboard(); }));
    // The request is awaited before the end of processing: `isProcessing()` may still be false
    // before the action starts, and checking it alone could end the wait too early.
    ASSERT_TRUE(waitFor([&] { return !backend.journal("/api/content/fetch").isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return !service->isProcessing(); }));
    const QJsonArray fetches = backend.journal("/api/content/fetch");
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(fetches[0]["body"].toString().toUtf8())["url"].toString(), article.toString());
    EXPECT_EQ(store->content().size(), 1);
    // The key list is checked as well as the text, since a stray Down would leave the text
    // unchanged.
    EXPECT_TRUE(field.keys().isEmpty());
    EXPECT_EQ(field.text(), "");
}

} // namespace
