// What switch access and voice control do with the program's controls: they press them through
// the desktop's accessibility interface (AT-SPI's action "Press"), and read whether a control
// can be pressed now from its state. Each press is checked by what it changed on the screen,
// not by the answer to the call.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUuid>
#include <QHash>
#include <QSet>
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
#include "views/settings/SettingsView.h"

namespace {

// Finds controls by name in the program's own tree as the bus gives it, and presses them there,
// while the tests read the outcome from the view models and windows inside the same process.
class AccessibleActionsTest : public MainViewFixture {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        // A fatal failure leaves only the function it happens in. The wrapper ends this set-up as
        // well, before the next line uses a host that may not have been made.
        ASSERT_NO_FATAL_FAILURE(MainViewFixture::SetUp());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window, 10000));
    }
    static AccessibilityBus& bus() { return AccessibilityBus::forThisProgram(); }

    // The shown control named `name`, as the bus lists it.
    // The shown control named `name`, of the role `role` when one is given.
    static std::optional<AccessibleNode> control(const QString& name, const QString& role = {})
    {
        // The tree is walked anew on each call, so the answer is the screen as it is now. A walk
        // that fails counts as an empty tree, and callers then see a missing control.
        const std::optional<QList<AccessibleNode>> nodes = walkOwnAccessibleTree(bus().address());
        for (const AccessibleNode& node : nodes.value_or(QList<AccessibleNode>())) {
            // A name can also belong to something that is no control, or to several controls. The
            // role filter drops the former, the optional role tells the latter apart, and
            // otherwise the first match in walk order wins.
            if (node.name == name && isControlRole(node.role) && (role.isEmpty() || node.role == role))
                return node;
        }
        return std::nullopt;
    }
    static ::testing::AssertionResult press(const QString& name, const QString& role = {})
    {
        const std::optional<AccessibleNode> node = control(name, role);
        if (!node)
            return ::testing::AssertionFailure() << "no control is named \"" << qPrintable(name) << '"';
        // Success says only that the action was accepted. What it changes may come later, so
        // callers wait for the effect.
        if (!doFirstAction(bus().address(), *node))
            return ::testing::AssertionFailure() << "\"" << qPrintable(name) << "\" did not take the action";
        return ::testing::AssertionSuccess();
    }
    // Whether the control named `name` is reported as one that can be used now; nothing when
    // there is none.
    // Whether the main window's page `page` is the one shown, the others faded out.
    bool onlyPageShown(int page)
    {
        // Counts the visible page loaders under the window. In a cross-fade two are visible, so
        // the count is 2 and the answer false; it turns true when one is left, it has the index
        // asked for and it is fully opaque.
        int shown = 0;
        bool chosen = false;
        QList<QQuickItem*> items{host->window.contentItem()};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeLast();
            // Children are queued before the item is filtered, so loaders nested in items of other
            // kinds are reached too.
            items.append(item->childItems());
            // An undeclared property reads as an invalid QVariant, which sets the page loaders,
            // with their "current", apart from other loaders.
            if (!item->inherits("QQuickLoader") || !item->property("current").isValid() || !item->isVisible())
                continue;
            ++shown;
            chosen = chosen || (item->property("index").toInt() == page && item->opacity() == 1);
        }
        return shown == 1 && chosen;
    }
    static std::optional<bool> usable(const QString& name)
    {
        // A missing control gives nullopt, which equals neither true nor false, so a comparison
        // with false fails when the control is not found instead of passing as dimmed.
        const std::optional<AccessibleNode> node = control(name);
        if (!node)
            return std::nullopt;
        // The bus reports the two states separately and they must agree. EXPECT records a mismatch
        // and still lets the caller have its answer.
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
    // The page is set by hand to 2, so that arriving at 1 can only be the work of Back. Pages
    // count from 0 here and from 1 in the messages.
    onboarding->setCurrentStep(2);
    ASSERT_TRUE(press("Back"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return step() == 1; }, 5000)) << "the onboarding is on page " << step() + 1;

    ASSERT_TRUE(finishOnboarding());
    ASSERT_TRUE(shows(Screen::MainLayout));
    DictationHistoryItem dictation;
    dictation.id = QUuid::createUuid();
    dictation.polishedText = dictation.rawTranscript = QStringLiteral("A dictated sentence");
    // A minute before the program's clock makes the row read "1 minute ago", which is part of the
    // name of the Delete button pressed below.
    dictation.createdAt = clock->now().addSecs(-60);
    history->addItem(dictation);
    auto* layout = find("appLayout")->property("layoutModel").value<AppLayout*>();
    ASSERT_TRUE(layout);
    using Tab = MainView::SidebarTab;

    // Each row names a control, what to set up before the press and what must become true after
    // it. The rows run in order and build on each other: Dictate closes the notifications the row
    // before opened, and Delete and Vocabulary are pressed on the page Dictate leads to.
    const struct {
        const char* control;
        std::function<void()> before;
        std::function<bool()> happened;
        // Left empty, the role lets a control of any role match; the tab rows give one so that no
        // other control of that name is pressed.
        const char* role = "";
    } presses[] = {
        // A tab is chosen, not only given the keyboard.
        {"Dictation", [&] { model->setCurrentView(Tab::Home); }, [&] { return model->currentView() == Tab::Dictation; }, "page tab"},
        {"Library", [] {}, [&] { return model->currentView() == Tab::Library; }, "page tab"},
        {"Collapse Sidebar", [] {}, [&] { return control(QStringLiteral("Expand Sidebar")).has_value(); }},
        {"Notifications", [] {}, [&] { return layout->showNotifications(); }},
        {"Dictate", [&] { layout->setShowNotifications(false); model->setCurrentView(Tab::Home); },
         [&] { return model->currentView() == Tab::Dictation; }},
        // The history changes on the program's clock.
        {"Delete, A dictated sentence, 1 minute ago", [] {}, [&] {
             // The wait calls this over and over, and each call first runs what is due on the
             // test's clock, so the polling itself carries the deletion through.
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
        // The loop variable hides the fixture's method of the same name, hence the explicit this.
        ASSERT_TRUE(this->press(QString::fromLatin1(press.control), QString::fromLatin1(press.role)));
        EXPECT_TRUE(QTest::qWaitFor(press.happened, 5000)) << "nothing happened";
    }
    // The last row leaves its sheet open. It is closed before the settings are searched, since
    // controls are looked up by name across the whole program.
    closeSheet(host->root(), QStringLiteral("addURLSheetHost"));

    const std::unique_ptr<QuickWindowHost> settings = settingsWindow();
    ASSERT_TRUE(settings->root()) << settings->error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings->window, 10000));
    auto* tabs = settings->findObject<SettingsView>(QStringLiteral("settingsViewModel"));
    ASSERT_TRUE(tabs);
    for (const auto tab : {SettingsView::SettingsTab::System, SettingsView::SettingsTab::Support}) {
        // The tab's raw value serves as its name on the bus, so a changed title fails at the press
        // and not at the wait.
        const QString title = rawValue(tab);
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(press(title, QStringLiteral("page tab")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->selectedTab() == tab; }, 5000)) << "the page stayed";
    }
}

// The first action of every control of every screen is what a click on it does: switch access
// and voice control run an object's first action. A text field's click puts the cursor there.
TEST_F(AccessibleActionsTest, EveryControlsFirstActionIsWhatAClickDoes)
{
    // Maps a role to the names its first action may have; where two are listed, either will do.
    // Roles missing here are passed over and not counted, so a new kind of control needs an entry
    // to be checked.
    static const QHash<QString, QStringList> clickActions{
        {QStringLiteral("push button"), {QStringLiteral("Press")}},
        {QStringLiteral("toggle button"), {QStringLiteral("Press"), QStringLiteral("Toggle")}},
        {QStringLiteral("check box"), {QStringLiteral("Toggle")}},
        {QStringLiteral("switch"), {QStringLiteral("Toggle")}},
        {QStringLiteral("radio button"), {QStringLiteral("Toggle"), QStringLiteral("Press")}},
        {QStringLiteral("combo box"), {QStringLiteral("Press")}},
        {QStringLiteral("page tab"), {QStringLiteral("Press")}},
        {QStringLiteral("menu item"), {QStringLiteral("Press")}},
        {QStringLiteral("link"), {QStringLiteral("Press")}},
        {QStringLiteral("list item"), {QStringLiteral("Press")}},
        {QStringLiteral("slider"), {QStringLiteral("Increase")}},
        {QStringLiteral("spin button"), {QStringLiteral("Increase")}},
        {QStringLiteral("text"), {QStringLiteral("SetFocus")}},
        {QStringLiteral("entry"), {QStringLiteral("SetFocus")}},
        {QStringLiteral("password text"), {QStringLiteral("SetFocus")}},
    };
    // A row that a click does nothing to (a digest's, whose buttons act) may offer no action.
    static const QSet<QString> mayOfferNone{QStringLiteral("list item"), QStringLiteral("text"),
                                            QStringLiteral("entry"), QStringLiteral("password text")};
    // Mismatches are gathered over all screens and reported together at the end, so one run shows
    // the whole list.
    QStringList wrong;
    qsizetype checked = 0;
    // ASSERT inside the lambda returns from the lambda alone, so each call is wrapped to end the
    // test as well.
    const auto checkScreen = [&](const QString& screen) {
        const std::optional<QList<AccessibleNode>> nodes = walkOwnAccessibleTree(bus().address());
        ASSERT_TRUE(nodes) << "the accessibility registry does not list this program";
        for (const AccessibleNode& node : *nodes) {
            if (!clickActions.contains(node.role))
                continue;
            ++checked;
            const QStringList names = actionNames(bus().address(), node);
            // A push button with no action is wrong, and a list item with none passes. Being
            // allowed none does not excuse a wrong one: a list item whose first action is
            // "SetFocus" is still reported.
            if (names.isEmpty() ? !mayOfferNone.contains(node.role) : !clickActions[node.role].contains(names.first()))
                wrong.append(QStringLiteral("%1: \"%2\" %3 offers [%4]").arg(screen, node.name, node.where(), names.join(", ")));
        }
    };

    waitUntilReady();
    ASSERT_TRUE(shows(Screen::SignIn));
    ASSERT_NO_FATAL_FAILURE(checkScreen(QStringLiteral("sign-in")));
    ASSERT_FALSE(signIn().isEmpty());
    ASSERT_TRUE(shows(Screen::Onboarding));
    ASSERT_NO_FATAL_FAILURE(checkScreen(QStringLiteral("onboarding")));
    ASSERT_TRUE(finishOnboarding());
    ASSERT_TRUE(shows(Screen::MainLayout));
    ASSERT_TRUE(finish(api->saveTextContent("Notes on tides.", "Tides", "text", std::nullopt)).succeeded());
    // The text was saved through the API and not through the store, so the store is emptied and
    // loaded again before the pages are walked.
    store->reset();
    store->loadInitialData();
    ASSERT_NO_FATAL_FAILURE(settleStore());
    DictationHistoryItem dictation;
    dictation.id = QUuid::createUuid();
    dictation.polishedText = dictation.rawTranscript = QStringLiteral("A dictated sentence");
    dictation.createdAt = clock->now().addSecs(-60);
    // The entry gives the history a row, so that the controls of a row are checked too.
    history->addItem(dictation);

    using Tab = MainView::SidebarTab;
    for (const Tab page : {Tab::Home, Tab::Dictation, Tab::Saved, Tab::Library, Tab::Digests, Tab::Podcasts}) {
        model->setCurrentView(page);
        // Pages cross-fade: the one chosen alone is shown once the fade ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return onlyPageShown(int(page)); }, 5000));
        ASSERT_NO_FATAL_FAILURE(checkScreen(QStringLiteral("page %1").arg(int(page))));
    }
    // The walk takes in the whole program. Hiding the main window keeps its controls from being
    // counted again under the names of the settings pages.
    host->window.hide();
    const std::unique_ptr<QuickWindowHost> settings = settingsWindow();
    ASSERT_TRUE(settings->root()) << settings->error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings->window, 10000));
    auto* tabs = settings->findObject<SettingsView>(QStringLiteral("settingsViewModel"));
    ASSERT_TRUE(tabs);
    // The tabs come from the view model's own list, so one added there is checked without a change
    // here. Each entry is a map that holds the enum value as a number.
    for (const QVariant& tab : tabs->tabs()) {
        const auto chosen = SettingsView::SettingsTab(tab.toMap().value(QStringLiteral("tab")).toInt());
        tabs->setSelectedTab(chosen);
        ASSERT_NO_FATAL_FAILURE(checkScreen(QStringLiteral("settings ") + rawValue(chosen)));
    }
    // A walk that met nothing would leave the list of mismatches empty and pass; this floor on the
    // count rules that out.
    EXPECT_GT(checked, 100) << "the walk met few controls";
    EXPECT_TRUE(wrong.isEmpty()) << "controls whose first action is not a click's:\n" << wrong.join(u'\n').toStdString();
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
    // Waiting for the loading to end as well leaves the short code as the reason for the dimmed
    // Verify, and not the request still under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->showOTPInput() && !login->isLoading(); }, 10000));
    login->setOtpCode(QStringLiteral("123"));
    EXPECT_EQ(usable("Verify"), false) << "with three digits of six";

    ASSERT_FALSE(signIn().isEmpty());
    const std::unique_ptr<QuickWindowHost> settings = settingsWindow();
    ASSERT_TRUE(settings->root()) << settings->error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings->window, 10000));
    QQuickWindow* modes = openSheet(&settings->window, QStringLiteral("modesSheet"));
    ASSERT_TRUE(modes);
    // The editor opens from the modes sheet's own window, not from the settings window, so the two
    // are closed again from the inside out.
    ASSERT_TRUE(openSheet(modes, QStringLiteral("modeEditorSheet")));
    EXPECT_EQ(usable("Create"), false) << "a mode with no name";
    ASSERT_TRUE(closeSheet(modes, QStringLiteral("modeEditorSheet")));
    ASSERT_TRUE(closeSheet(&settings->window, QStringLiteral("modesSheet")));

    // The modes sheets are closed by now, so the search for "Add" cannot land on one of their
    // controls.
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
    // The whole list of opened addresses is compared, so a press that opens nothing, or something
    // else besides the mail address, does not pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.opener.opened == QList<QUrl>({QUrl("mailto:support@kelvora.ai")}); }, 5000));
}

} // namespace
