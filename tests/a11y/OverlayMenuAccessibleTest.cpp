// What a screen reader finds in the Super+E menu: the menu read over the desktop's accessibility
// bus while it floats over another application and takes the keys a person presses.
#include <QGuiApplication>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "app/QmlModule.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/OverlayMenuModel.h"
#include "panels/UniversalOverlayController.h"
#include "platform/XTestInjector.h"
#include "platform/linux/X11KeyboardGrab.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/TextFieldProcess.h"
#include "support/VirtualScheduler.h"
#include "support/VirtualWait.h"

namespace {

class OverlayMenuAccessibleTest : public ::testing::Test {
protected:
    // On the bus before the panel's window: Qt looks for it once.
    static void SetUpTestSuite() { bus = &AccessibilityBus::forThisProgram(); }
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        ASSERT_TRUE(field.isReady());
    }
    void TearDown() override
    {
        overlay.hide();
        clock.advance(1000);
    }

    // The menu's objects as the walk finds them, once `ready` holds for them.
    QList<AccessibleNode> menuOnceItShows(const std::function<bool(const QList<AccessibleNode>&)>& ready)
    {
        QList<AccessibleNode> nodes;
        QTest::qWaitFor([&] {
            nodes = menuNodes();
            return ready(nodes);
        }, 10000);
        return nodes;
    }
    QList<AccessibleNode> menuNodes() const
    {
        QList<AccessibleNode> inMenu;
        for (const AccessibleNode& node : walkOwnAccessibleTree(bus->address()).value_or(QList<AccessibleNode>())) {
            if (!node.ancestors.isEmpty() && node.ancestors.first().contains(QStringLiteral("Kelvora Actions")))
                inMenu.append(node);
        }
        return inMenu;
    }
    static std::optional<AccessibleNode> named(const QList<AccessibleNode>& nodes, const QString& name)
    {
        for (const AccessibleNode& node : nodes) {
            if (node.name == name)
                return node;
        }
        return std::nullopt;
    }
    static QString described(const QList<AccessibleNode>& nodes)
    {
        QStringList lines;
        for (const AccessibleNode& node : nodes)
            lines.append(node.where() + QStringLiteral(" \"") + node.name + QStringLiteral("\" states ") +
                         QString::number(node.states, 2));
        return lines.join(u'\n');
    }
    // The menu's row `title` is the one Return runs: selected and focused, as Orca asks.
    static bool isCurrent(const QList<AccessibleNode>& nodes, const QString& title)
    {
        const std::optional<AccessibleNode> row = named(nodes, title);
        return row && row->has(AccessibleNode::selected) && row->has(AccessibleNode::focused);
    }

    static AccessibilityBus* bus;
    VirtualScheduler clock;
    UniversalOverlayController overlay{UniversalOverlayController::Collaborators{
        clock, [](OverlayMenuModel& menu) { return UniversalOverlayController::makePanel(applicationQmlEngine(), menu); },
        nullptr, {}, &X11KeyboardGrab::instance()}};
    TextFieldProcess field;
    XTestInjector user;
};

AccessibilityBus* OverlayMenuAccessibleTest::bus = nullptr;

// A search page: a hint first (dimmed, not to be chosen), the one action, a divider, "Open
// Kelvora"; the header names the page. Down, held as a hand holds it, moves the selection, and
// the row it lands on is the one reported selected and focused.
TEST_F(OverlayMenuAccessibleTest, RowsSayWhichOneReturnRunsWhichAreDimmedAndWhatTheMenuIsAbout)
{
    AppContext context;
    context.frontmostApp = {"Firefox", "org.mozilla.firefox"};
    context.browserURL = QUrl("https://www.google.com/search?q=calm+reading");
    context.contextType = ContextType::browserPage(*context.browserURL);
    overlay.show(context);
    ASSERT_TRUE(waitAdvancing(clock, UniversalOverlayController::grabRetryMs, [&] { return overlay.hasKeyboard(); }, 10000));
    const QString header = overlay.menu().contextLabel();
    ASSERT_EQ(header, "www.google.com · Search");

    QList<AccessibleNode> nodes = menuOnceItShows([](const QList<AccessibleNode>& found) {
        return named(found, QStringLiteral("Open Kelvora")).has_value();
    });
    ASSERT_FALSE(nodes.isEmpty()) << "no window \"Kelvora Actions\" on the bus";

    const std::optional<AccessibleNode> label = named(nodes, header);
    ASSERT_TRUE(label) << "the header is not there:\n" << qPrintable(described(nodes));
    EXPECT_EQ(label->role, "label");

    const std::optional<AccessibleNode> hint = named(nodes, QStringLiteral("Select text to read aloud"));
    ASSERT_TRUE(hint) << qPrintable(described(nodes));
    EXPECT_EQ(hint->role, "menu item");
    EXPECT_FALSE(hint->has(AccessibleNode::enabled) || hint->has(AccessibleNode::sensitive)) << "the hint is not dimmed";
    for (const char* title : {"Try to extract text anyway", "Open Kelvora"}) {
        const std::optional<AccessibleNode> row = named(nodes, QString::fromUtf8(title));
        ASSERT_TRUE(row) << title;
        EXPECT_EQ(row->role, "menu item") << title;
        EXPECT_TRUE(row->has(AccessibleNode::enabled) && row->has(AccessibleNode::focusable)) << title;
    }

    QList<AccessibleNode> dividers;
    for (const AccessibleNode& node : nodes) {
        if (node.role == QLatin1String("separator"))
            dividers.append(node);
        EXPECT_FALSE(node.role == QLatin1String("menu item") && node.name.isEmpty()) << "an unnamed row: " << qPrintable(node.where());
    }
    ASSERT_EQ(dividers.size(), 1) << qPrintable(described(nodes));
    EXPECT_FALSE(dividers.first().has(AccessibleNode::focusable));
    EXPECT_FALSE(doFirstAction(bus->address(), dividers.first())) << "the divider can be pressed";

    // From the hint, Down goes to the first row that can be chosen, then on.
    for (const char* title : {"Try to extract text anyway", "Open Kelvora"}) {
        SCOPED_TRACE(title);
        user.hold({XK_Down}, 150);
        nodes = menuOnceItShows([&](const QList<AccessibleNode>& found) { return isCurrent(found, QString::fromUtf8(title)); });
        EXPECT_TRUE(isCurrent(nodes, QString::fromUtf8(title))) << qPrintable(described(nodes));
        int current = 0;
        for (const AccessibleNode& node : nodes)
            current += node.has(AccessibleNode::selected) || node.has(AccessibleNode::focused);
        EXPECT_EQ(current, 1) << "one row alone is current:\n" << qPrintable(described(nodes));
    }
}

// Nothing detected: the disabled hint the selection starts on is the row a screen reader is
// told of (focused, selected, dimmed), so that the menu is said whole. Every row's first action
// is its press, as switch access runs it: a hint's runs nothing, "Open Kelvora" runs and closes
// the menu as a click does.
TEST_F(OverlayMenuAccessibleTest, AHintFirstIsSaidAndEachRowsFirstActionIsItsPress)
{
    overlay.show(AppContext{});
    ASSERT_TRUE(waitAdvancing(clock, UniversalOverlayController::grabRetryMs, [&] { return overlay.hasKeyboard(); }, 10000));
    const QString hintTitle = QStringLiteral("Select text or open a webpage");
    QList<AccessibleNode> nodes = menuOnceItShows([&](const QList<AccessibleNode>& found) { return isCurrent(found, hintTitle); });
    ASSERT_TRUE(isCurrent(nodes, hintTitle)) << qPrintable(described(nodes));
    const std::optional<AccessibleNode> hint = named(nodes, hintTitle);
    EXPECT_FALSE(hint->has(AccessibleNode::enabled) || hint->has(AccessibleNode::sensitive)) << "the hint is not dimmed";

    for (const AccessibleNode& node : nodes) {
        if (node.role == QLatin1String("menu item"))
            EXPECT_EQ(actionNames(bus->address(), node).value(0), "Press") << qPrintable(node.where() + ' ' + node.name);
    }
    ASSERT_TRUE(doFirstAction(bus->address(), *hint));
    clock.advance(1000);
    EXPECT_TRUE(overlay.isVisible()) << "the hint ran something";
    const std::optional<AccessibleNode> open = named(nodes, QStringLiteral("Open Kelvora"));
    ASSERT_TRUE(open);
    ASSERT_TRUE(doFirstAction(bus->address(), *open));
    EXPECT_TRUE(waitAdvancing(clock, 100, [&] { return !overlay.isVisible(); }, 10000)) << "Open Kelvora did not run";
}

} // namespace
