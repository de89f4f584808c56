#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "app/QmlModule.h"
#include "platform/XTestInjector.h"
#include "platform/linux/XcbConnection.h"
#include "support/ButtonReleaseCounter.h"
#include "support/FlickUp.h"
#include "support/KeyStrokes.h"
#include "support/QuickWindowHost.h"
#include "views/SheetHost.h"

// Sheets and single-key views on the test session's desktop, clicked and typed into through
// XTest as a user would. (Here rather than with the other views: they need the X server.)
namespace {

bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 10000);
}

class X11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        registerKelvoraQmlModule();
    }
    // Shows `window` and gives it the keyboard focus, as a click on it would.
    static bool focus(QQuickWindow& window)
    {
        window.show();
        window.requestActivate();
        return waitFor([&] { return QGuiApplication::focusWindow() == &window && window.isExposed(); });
    }
    // The window made by `qml`, shown with the keyboard focus; null when it cannot be made.
    QQuickWindow* load(const QByteArray& qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        window->setPosition(100, 100);
        return focus(*window) ? window.get() : nullptr;
    }

    XTestInjector user;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

// A sheet whose content leaves room between a label and a button; the button counts its
// presses.
class DismissableSheetX11Test : public X11Test {
protected:
    virtual QByteArray sheetContent() const
    {
        return R"(
            import QtQuick
            import QtQuick.Controls
            Item {
                property int presses: 0
                implicitWidth: 300
                implicitHeight: 200
                Text { objectName: "label"; text: "Some words"; x: 0; y: 0 }
                Button { objectName: "button"; text: "Press"; x: 200; y: 160; width: 100; height: 40
                         onClicked: parent.presses++ }
            })";
    }

    void SetUp() override
    {
        X11Test::SetUp();
        if (IsSkipped())
            return;
        content.setData(sheetContent(), QUrl());
        ASSERT_TRUE(content.isReady()) << content.errorString().toStdString();
        QQmlEngine::setContextForObject(&host, engine.rootContext());
        host.setSheet(&content);
        host.setParentWindow(&parent);
        // Under the sheet wherever it opens: every click lands on a window of ours.
        parent.setGeometry(QGuiApplication::primaryScreen()->geometry());
        ASSERT_TRUE(focus(parent));
        // The presenter forgets its sheet only later, as a view's binding does.
        QObject::connect(&host, &SheetHost::dismissed, [this] {
            ++cleanUps;
            QMetaObject::invokeMethod(&host, [this] { host.setPresented(false); }, Qt::QueuedConnection);
        });
    }

    // The sheet's window, shown, and its content.
    std::pair<QQuickWindow*, QQuickItem*> open()
    {
        host.setPresented(true);
        QQuickWindow* window = host.window();
        if (!window || !QTest::qWaitForWindowExposed(window))
            return {};
        QQuickItem* loader = QuickWindowHost::find(window->contentItem(), "sheetContent");
        return {window, loader ? loader->property("item").value<QQuickItem*>() : nullptr};
    }
    // Clicks at `point` of the sheet's window and waits until the click has been handled.
    bool click(QQuickWindow* window, QPoint point, int holdMs = 120)
    {
        const int before = releases.count;
        const QPoint at = window->mapToGlobal(point);
        user.click(at.x(), at.y(), holdMs);
        return waitFor([&] { return releases.count > before; });
    }

    ButtonReleaseCounter releases;
    QQmlComponent content{&engine};
    QQuickWindow parent;
    SheetHost host;
    int cleanUps = 0;
};

TEST_F(DismissableSheetX11Test, OnlyAClickInTheEmptyAreaClosesTheSheet)
{
    const struct {
        const char* where;
        QPoint point; // in the sheet window (380 x 280: the content 300 x 200 inset by 40)
        int presses;
        bool closes;
    } cases[] = {
        {"the margin", {10, 10}, 0, false},
        {"the margin beside the button", {365, 260}, 0, false},
        {"the label", {40 + 12, 40 + 6}, 0, false},
        {"the button", {40 + 250, 40 + 180}, 1, false},
        {"the gap", {40 + 150, 40 + 100}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const auto [window, sheet] = open();
        ASSERT_TRUE(window && sheet);
        ASSERT_EQ(window->size(), QSize(380, 280));
        const int before = cleanUps;
        // A closed sheet's content goes with its window.
        const QPointer<QQuickItem> content(sheet);
        ASSERT_TRUE(click(window, c.point));
        EXPECT_EQ(host.window() == nullptr, c.closes);
        EXPECT_EQ(cleanUps - before, c.closes ? 1 : 0);
        if (!c.closes) {
            EXPECT_EQ(content->property("presses").toInt(), c.presses);
        }
        // Closed as its presenter would, before the next case.
        if (host.window())
            host.dismiss();
        ASSERT_TRUE(waitFor([&] { return !host.isPresented(); }));
    }
}

TEST_F(DismissableSheetX11Test, ADoubleClickInTheGapRunsTheCleanUpOnce)
{
    const auto [window, sheet] = open();
    ASSERT_TRUE(window && sheet);
    const QPoint gap = window->mapToGlobal(QPoint(40 + 150, 40 + 100));
    const int before = releases.count;
    user.click(gap.x(), gap.y(), 40);
    user.click(gap.x(), gap.y(), 40);
    // Both clicks have been handled, wherever the second one landed.
    ASSERT_TRUE(waitFor([&] { return releases.count >= before + 2; }));
    EXPECT_FALSE(host.window());
    EXPECT_EQ(cleanUps, 1);
}

// A sheet that is all scroll area, as the microphone and shortcuts sheets are below their
// titles: rows of buttons (counting their presses) 30 px in from the left, 10 px apart, taller
// than the area, beside a scroll bar that always shows. A popup lies over the rows' left margin;
// a menu waits to be opened.
class ScrollingSheetX11Test : public DismissableSheetX11Test {
protected:
    QByteArray sheetContent() const override
    {
        return R"(
            import QtQuick
            import QtQuick.Controls
            Item {
                id: sheet
                property int presses: 0
                implicitWidth: 300
                implicitHeight: 200
                ScrollView {
                    objectName: "rows"
                    anchors.fill: parent
                    contentWidth: availableWidth
                    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                    Column {
                        spacing: 10
                        Repeater {
                            model: 8
                            Button { x: 30; width: 200; height: 30; text: "Row " + index; onClicked: sheet.presses++ }
                        }
                    }
                }
                Popup { x: 0; y: 150; width: 25; height: 40; visible: true; closePolicy: Popup.NoAutoClose }
                Menu { objectName: "menu"; x: 100; y: 0; MenuItem { text: "An item" } }
            })";
    }
};

// Inside a scroll area, a click beside a row or in the gap under it is beside the content; the
// rows, the scroll bar, a popup and a flick keep their clicks and the sheet.
TEST_F(ScrollingSheetX11Test, AClickBesideTheRowsClosesTheSheetAndTheRowsKeepTheirs)
{
    enum class Hand { Click, Flick, ClickWithMenuOpen };
    const struct {
        const char* where;
        Hand hand;
        QPoint point; // in the content (300 x 200, inset by 40 in the window)
        int presses;
        bool scrolls; // a scroll view follows drags of the touch screen only, not of the mouse
        bool closes;
    } cases[] = {
        {"beside the first row", Hand::Click, {15, 15}, 0, false, true},
        {"in the gap under the first row", Hand::Click, {130, 35}, 0, false, true},
        {"beside the rows, right of them", Hand::Click, {260, 55}, 0, false, true},
        {"the first row", Hand::Click, {130, 15}, 1, false, false},
        {"the scroll bar's track", Hand::Click, {-1, 190}, 0, true, false},
        {"the popup over the margin", Hand::Click, {12, 170}, 0, false, false},
        {"a flick of a row", Hand::Flick, {130, 55}, 0, false, false},
        {"a flick from beside the rows", Hand::Flick, {15, 130}, 0, false, false},
        {"beside the rows while a menu is open", Hand::ClickWithMenuOpen, {15, 15}, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const auto [window, sheet] = open();
        ASSERT_TRUE(window && sheet);
        ASSERT_EQ(window->size(), QSize(380, 280));
        QQuickItem* rows = QuickWindowHost::find(sheet, "rows");
        ASSERT_TRUE(rows);
        auto* flickable = rows->property("contentItem").value<QQuickItem*>();
        QQuickItem* bar = nullptr;
        for (QQuickItem* child : rows->childItems()) {
            if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Vertical)
                bar = child;
        }
        ASSERT_TRUE(flickable && bar);
        ASSERT_TRUE(waitFor([&] { return bar->isVisible() && bar->width() > 0; }));
        QPoint point = c.point;
        if (point.x() < 0)
            point.setX(qRound(bar->mapToItem(sheet, QPointF(bar->width() / 2, 0)).x()));
        const QPoint inWindow = point + QPoint(40, 40);
        const int before = cleanUps;
        const QPointer<QQuickItem> content(sheet);
        QObject* menu = sheet->findChild<QObject*>(QStringLiteral("menu"));
        if (c.hand == Hand::ClickWithMenuOpen) {
            QMetaObject::invokeMethod(menu, "open");
            ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
        }
        if (c.hand == Hand::Flick)
            ASSERT_TRUE(flickUp(user, releases, window->mapToGlobal(inWindow), 80));
        else
            ASSERT_TRUE(click(window, inWindow));
        EXPECT_EQ(host.window() == nullptr, c.closes);
        EXPECT_EQ(cleanUps - before, c.closes ? 1 : 0);
        if (!c.closes) {
            EXPECT_EQ(content->property("presses").toInt(), c.presses);
            EXPECT_TRUE(waitFor([&] { return !flickable->property("moving").toBool(); }));
            EXPECT_EQ(flickable->property("contentY").toReal() > 0, c.scrolls);
            EXPECT_FALSE(menu->property("visible").toBool());
        }
        if (host.window())
            host.dismiss();
        ASSERT_TRUE(waitFor([&] { return !host.isPresented(); }));
    }
}

// A window whose focused item sits inside a KeyPressHandler set up by `handlerProperties`;
// keys the handler lets through are noted by the item around it, and the window has shortcuts
// of its own for the keys the handlers listen to.
class KeyPressHandlerX11Test : public X11Test {
protected:
    QQuickWindow* load(const QString& handlerProperties)
    {
        return X11Test::load(QStringLiteral(R"(
            import QtQuick
            import Kelvora
            Window {
                id: root
                width: 300
                height: 200
                property int first: 0
                property int second: 0
                property int shortcuts: 0
                property int others: 0
                property var passed: []
                FocusScope {
                    anchors.fill: parent
                    focus: true
                    Keys.onPressed: event => root.passed = root.passed.concat([event.key])
                    KeyPressHandler {
                        anchors.fill: parent
                        focus: true
                        %1
                        Item { anchors.fill: parent; focus: true }
                    }
                }
                Shortcut {
                    sequences: ["Escape", "Return", "Space", "Down", "Left"]
                    onActivated: root.shortcuts++
                }
                Shortcut {
                    sequence: "Tab"
                    onActivated: root.others++
                }
            })").arg(handlerProperties).toUtf8());
    }
    int count(const char* name) const { return window->property(name).toInt(); }
    QList<int> passed() const
    {
        QList<int> keys;
        for (const QVariant& key : window->property("passed").toList())
            keys.append(key.toInt());
        return keys;
    }
    // Holds the key as a person does and waits until the window has seen its release.
    bool press(xcb_keysym_t keysym, int holdMs = 150)
    {
        ReleaseFilter filter(window.get());
        user.hold({keysym}, holdMs);
        return waitFor([&] { return filter.released; });
    }

    struct ReleaseFilter : QObject {
        explicit ReleaseFilter(QWindow* window) : window(window) { window->installEventFilter(this); }
        QWindow* window;
        bool released = false;
        int presses = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
                released = true;
            if (event->type() == QEvent::KeyPress)
                ++presses;
            return false;
        }
    };
};

TEST_F(KeyPressHandlerX11Test, TheHandlersKeyRunsItsActionOnceAndGoesNoFurther)
{
    const QString first = QStringLiteral("action: () => root.first++");
    const struct {
        const char* what;
        QString properties;
        xcb_keysym_t key;
        int first;
        int second;
        QList<int> passed;
        int others = 0;
    } cases[] = {
        {"Escape by its code", "keyCode: 53; " + first, XK_Escape, 1, 0, {}},
        {"Return", "keyCode: 36; " + first, XK_Return, 1, 0, {}},
        {"an arrow", "keyCode: 125; " + first, XK_Down, 1, 0, {}},
        {"another key goes on", "keyCode: 53; " + first, XK_a, 0, 0, {Qt::Key_A}},
        {"a code missing from the table listens to Space", "keyCode: 0; " + first, XK_space, 1, 0, {}},
        {"...and not to its own key", "keyCode: 0; " + first, XK_a, 0, 0, {Qt::Key_A}},
        {"the window's shortcuts for other keys still fire", "keyCode: 53; " + first, XK_Tab, 0, 0, {}, 1},
        {"the first of two handlers for one key wins",
         "handlers: [{keyCode: 53, action: () => root.first++}, {keyCode: 53, action: () => root.second++}]",
         XK_Escape, 1, 0, {}},
        {"several keys each reach their own",
         "handlers: [{keyCode: 53, action: () => root.first++}, {keyCode: 123, action: () => root.second++}]", XK_Left,
         0, 1, {}},
        {"a key without an action is taken all the same", "handlers: [{keyCode: 36}]", XK_Return, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(load(c.properties));
        ASSERT_TRUE(press(c.key));
        EXPECT_EQ(count("first"), c.first);
        EXPECT_EQ(count("second"), c.second);
        EXPECT_EQ(passed(), c.passed);
        // The window's own shortcut for the key never fires while a handler takes it.
        EXPECT_EQ(count("shortcuts"), 0);
        EXPECT_EQ(count("others"), c.others);
    }
}

TEST_F(KeyPressHandlerX11Test, AHeldKeyRunsTheActionForEveryRepeat)
{
    ASSERT_TRUE(load(QStringLiteral("keyCode: 125; action: () => root.first++")));
    ReleaseFilter filter(window.get());
    // Long enough for the keyboard to start repeating.
    user.hold({XK_Down}, 1200);
    ASSERT_TRUE(waitFor([&] { return filter.released; }));
    EXPECT_GT(filter.presses, 1);
    EXPECT_EQ(count("first"), filter.presses);
}

// A screen with a main button for Return and one control of each kind, each noting its presses
// by name; an alert of the settings waits to be opened.
class ReturnKeyX11Test : public X11Test {
protected:
    QQuickWindow* load()
    {
        return X11Test::load(R"(
            import QtQuick
            import QtQuick.Controls
            import Kelvora
            Window {
                id: root
                width: 460
                height: 420
                property var pressed: []
                function note(name) { root.pressed = root.pressed.concat([name]) }
                ReturnKeyButton { button: main }
                Column {
                    Button { id: main; objectName: "main"; text: "Main"; highlighted: true; onClicked: root.note("main") }
                    Button { objectName: "plain"; text: "Plain"; onClicked: root.note("plain") }
                    Button { objectName: "flat"; text: "Flat"; flat: true; onClicked: root.note("flat") }
                    ToolButton { objectName: "tool"; text: "Tool"; onClicked: root.note("tool") }
                    AbstractButton {
                        objectName: "link"
                        focusPolicy: Qt.TabFocus
                        contentItem: Text { text: "A link" }
                        onClicked: root.note("link")
                    }
                    AbstractButton {
                        objectName: "keeper"
                        readonly property bool keepsReturn: true
                        focusPolicy: Qt.TabFocus
                        contentItem: Text { text: "Keeps Return" }
                        Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Return
                        Keys.onReturnPressed: root.note("keeper's own")
                        onClicked: root.note("keeper")
                    }
                    CheckBox { objectName: "check"; text: "Check"; onClicked: root.note("check") }
                    TextField { objectName: "field"; width: 200 }
                    TextArea { objectName: "area"; width: 200; height: 60 }
                }
                SettingsAlert {
                    objectName: "alert"
                    title: "Turn On Privacy Mode?"
                    buttons: ["Cancel", "Keep Server Data", "Delete Server Data"]
                    destructive: ["Delete Server Data"]
                    onAnswered: button => root.note(button)
                }
            })");
    }
    QQuickItem* item(const char* name) const { return QuickWindowHost::find(window->contentItem(), name); }
    QStringList pressed() const { return window->property("pressed").toStringList(); }

    KeyStrokes hand;
};

TEST_F(ReturnKeyX11Test, ReturnPressesTheButtonWithTheKeyboardElseTheScreensMainButton)
{
    const struct {
        const char* focused;
        xcb_keysym_t key;
        QStringList pressed;
        bool byTab = true;
    } cases[] = {
        {"main", XK_Return, {"main"}},
        {"plain", XK_Return, {"plain"}},
        {"plain", XK_KP_Enter, {"plain"}},
        {"flat", XK_Return, {"flat"}},
        {"tool", XK_KP_Enter, {"tool"}},
        {"link", XK_Return, {"link"}},
        {"keeper", XK_Return, {"keeper's own"}},
        // Not buttons: the screen's main button takes Return.
        {"field", XK_Return, {"main"}},
        {"field", XK_KP_Enter, {"main"}},
        {"check", XK_Return, {"main"}},
        // A text box of several lines takes Return for a new line.
        {"area", XK_Return, {}},
        // The focus a sheet opened by a click gives its first button shows no ring: Return is
        // the main button's.
        {"plain", XK_Return, {"main"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.focused) + (c.key == XK_Return ? " Return" : " keypad Enter") + (c.byTab ? "" : " unringed"));
        ASSERT_TRUE(load());
        if (c.byTab)
            ASSERT_TRUE(hand.tabTo(item(c.focused)));
        else
            item(c.focused)->forceActiveFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(hand.press({c.key}));
        EXPECT_EQ(pressed(), c.pressed);
        EXPECT_FALSE(item("check")->property("checked").toBool());
    }
}

TEST_F(ReturnKeyX11Test, AHeldReturnPressesTheButtonOnce)
{
    ASSERT_TRUE(load());
    ASSERT_TRUE(hand.tabTo(item("plain")));
    // Long enough for the keyboard to start repeating.
    ASSERT_TRUE(hand.press({XK_Return}, 1200));
    EXPECT_EQ(pressed(), QStringList{"plain"});
}

// An alert opens with the keyboard on its default button; Return or Enter answer with the button
// that has the keyboard, whichever it is.
TEST_F(ReturnKeyX11Test, ReturnAndEnterAnswerAnAlertWithTheFocusedButton)
{
    const struct {
        xcb_keysym_t key;
        int tabs;
        QString answer;
    } cases[] = {
        {XK_Return, 0, "Keep Server Data"},
        {XK_KP_Enter, 0, "Keep Server Data"},
        {XK_Return, 1, "Delete Server Data"},
        {XK_KP_Enter, 2, "Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        ASSERT_TRUE(load());
        QObject* alert = window->findChild<QObject*>(QStringLiteral("alert"));
        ASSERT_TRUE(alert);
        QMetaObject::invokeMethod(alert, "open");
        ASSERT_TRUE(waitFor([&] { return alert->property("opened").toBool(); }));
        for (int i = 0; i < c.tabs; ++i)
            ASSERT_TRUE(hand.press({XK_Tab}));
        ASSERT_TRUE(hand.press({c.key}));
        EXPECT_EQ(pressed(), QStringList{c.answer});
        EXPECT_FALSE(alert->property("visible").toBool());
    }
}

} // namespace
