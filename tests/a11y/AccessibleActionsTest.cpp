// What switch access and voice control do with the program's controls: they press them through
// the desktop's accessibility interface (AT-SPI's action "Press"), and read whether a control
// can be pressed now from its state. Each press is checked by what it changed on the screen,
// not by the answer to the call.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/MainViewFixture.h"
#include "support/OpenSheet.h"
#include "support/SupportPage.h"
#include "views/AppLayout.h"
#include "views/DictationView.h"
#include "views/LoginView.h"

namespace {

class AccessibleActionsTest : public MainViewFixture {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        ASSERT_NO_FATAL_FAILURE(MainViewFixture::SetUp());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window, 10000));
    }
    static AccessibilityBus& bus() { return AccessibilityBus::forThisProgram(); }

    // The shown control named `name`, as the bus lists it.
    static std::optional<AccessibleNode> control(const QString& name)
    {
        const std::optional<QList<AccessibleNode>> nodes = walkOwnAccessibleTree(bus().address());
        for (const AccessibleNode& node : nodes.value_or(QList<AccessibleNode>())) {
            if (node.name == name && isControlRole(node.role))
                return node;
        }
        return std::nullopt;
    }
    static ::testing::AssertionResult press(const QString& name)
    {
        const std::optional<AccessibleNode> node = control(name);
        if (!node)
            return ::testing::AssertionFailure() << "no control is named \"" << qPrintable(name) << '"';
        if (!doFirstAction(bus().address(), *node))
            return ::testing::AssertionFailure() << "\"" << qPrintable(name) << "\" did not take the action";
        return ::testing::AssertionSuccess();
    }
    // Whether the control named `name` is reported as one that can be used now; nothing when
    // there is none.
    static std::optional<bool> usable(const QString& name)
    {
        const std::optional<AccessibleNode> node = control(name);
        if (!node)
            return std::nullopt;
        EXPECT_EQ(node->has(AccessibleNode::enabled), node->has(AccessibleNode::sensitive)) << qPrintable(node->where());
        return node->has(AccessibleNode::enabled);
    }
};

// Each control's press does what its click does: the screen moves on.
TEST_F(AccessibleActionsTest, PressingDoesWhatAClickDoes)
{
    waitUntilReady();
    ASSERT_FALSE(signIn().isEmpty());
    ASSERT_TRUE(shows(Screen::Onboarding));
    auto* onboarding = host->findObject<OnboardingViewModel>(QStringLiteral("onboardingViewModel"));
    ASSERT_TRUE(onboarding);
    const auto step = [&] { return onboarding->currentStep(); };
    ASSERT_TRUE(press("Continue"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return step() == 1; }, 5000)) << "the onboarding is on page " << step() + 1;
    onboarding->setCurrentStep(2);
    ASSERT_TRUE(press("Back"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return step() == 1; }, 5000)) << "the onboarding is on page " << step() + 1;

    ASSERT_TRUE(finishOnboarding());
    ASSERT_TRUE(shows(Screen::MainLayout));
    DictationHistoryItem dictation;
    dictation.id = QUuid::createUuid();
    dictation.polishedText = dictation.rawTranscript = QStringLiteral("A dictated sentence");
    dictation.createdAt = clock->now().addSecs(-60);
    history->addItem(dictation);
    auto* layout = find("appLayout")->property("layoutModel").value<AppLayout*>();
    ASSERT_TRUE(layout);
    using Tab = MainView::SidebarTab;

    const struct {
        const char* control;
        std::function<void()> before;
        std::function<bool()> happened;
    } presses[] = {
        {"Collapse Sidebar", [] {}, [&] { return control(QStringLiteral("Expand Sidebar")).has_value(); }},
        {"Notifications", [] {}, [&] { return layout->showNotifications(); }},
        {"Dictate", [&] { layout->setShowNotifications(false); model->setCurrentView(Tab::Home); },
         [&] { return model->currentView() == Tab::Dictation; }},
        // The history changes on the program's clock.
        {"Delete", [] {}, [&] {
             clock->runPending();
             return history->items().isEmpty();
         }},
        {"Vocabulary", [] {},
         [&] { return find("subTabBar") && find("subTabBar")->property("currentIndex").toInt() == 1; }},
        {"Add URL", [&] { model->setCurrentView(Tab::Library); },
         [&] { return sheetHost(host->root(), QStringLiteral("addURLSheetHost"))->window() != nullptr; }},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.control);
        press.before();
        ASSERT_TRUE(this->press(QString::fromLatin1(press.control)));
        EXPECT_TRUE(QTest::qWaitFor(press.happened, 5000)) << "nothing happened";
    }
    closeSheet(host->root(), QStringLiteral("addURLSheetHost"));
}

// A control that cannot be used now is reported so (a screen reader says "dimmed"), and reported
// usable again once it can be.
TEST_F(AccessibleActionsTest, DisabledControlsAreReportedDimmed)
{
    waitUntilReady();
    ASSERT_TRUE(shows(Screen::SignIn));
    auto* login = host->findObject<LoginView>(QStringLiteral("loginViewModel"));
    ASSERT_TRUE(login);
    EXPECT_EQ(usable("Continue"), false) << "with no address";
    login->setEmail(QStringLiteral("ada@example.org"));
    EXPECT_EQ(usable("Continue"), true) << "with an address";
    login->sendCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->showOTPInput() && !login->isLoading(); }, 10000));
    login->setOtpCode(QStringLiteral("123"));
    EXPECT_EQ(usable("Verify"), false) << "with three digits of six";

    ASSERT_FALSE(signIn().isEmpty());
    const std::unique_ptr<QuickWindowHost> settings = settingsWindow();
    ASSERT_TRUE(settings->root()) << settings->error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings->window, 10000));
    QQuickWindow* modes = openSheet(&settings->window, QStringLiteral("modesSheet"));
    ASSERT_TRUE(modes);
    ASSERT_TRUE(openSheet(modes, QStringLiteral("modeEditorSheet")));
    EXPECT_EQ(usable("Create"), false) << "a mode with no name";
    ASSERT_TRUE(closeSheet(modes, QStringLiteral("modeEditorSheet")));
    ASSERT_TRUE(closeSheet(&settings->window, QStringLiteral("modesSheet")));

    QQuickWindow* shortcuts = openSheet(&settings->window, QStringLiteral("shortcutsSheet"));
    ASSERT_TRUE(shortcuts);
    ASSERT_TRUE(openSheet(shortcuts, QStringLiteral("shortcutEditorSheet")));
    EXPECT_EQ(usable("Add"), false) << "a shortcut with no key";
    ASSERT_TRUE(closeSheet(shortcuts, QStringLiteral("shortcutEditorSheet")));
    ASSERT_TRUE(closeSheet(&settings->window, QStringLiteral("shortcutsSheet")));
}

// The support address is pressed as it is clicked: the mail handler opens.
TEST_F(AccessibleActionsTest, PressingTheSupportAddressOpensTheMail)
{
    SupportPage page;
    ASSERT_TRUE(page.shown()) << page.host.error.toStdString();
    ASSERT_TRUE(press("support@kelvora.ai"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.opener.opened == QList<QUrl>({QUrl("mailto:support@kelvora.ai")}); }, 5000));
}

} // namespace
