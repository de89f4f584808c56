#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "XTestInjector.h"
#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "platform/linux/XcbHotkeyRegistrar.h"
#include "support/FakePasteboard.h"
#include "support/FakeSoundPlayer.h"
#include "support/KeyStrokes.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "support/QuickWindowHost.h"
#include "support/TabWalk.h"
#include "support/TemporarySettings.h"
#include "support/TextFieldProcess.h"
#include "support/VirtualScheduler.h"
#include "views/SheetHost.h"
#include "views/settings/GeneralSettingsView.h"

namespace {

QList<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name)
{
    QList<QQuickItem*> found;
    if (!item)
        return found;
    if (item->objectName() == name && item->isVisible())
        found.append(item);
    for (QQuickItem* child : item->childItems())
        found += itemsNamed(child, name);
    return found;
}

// The shortcut editor opened from the General page's shortcuts sheet on the test session's X
// server: keys held through XTest reach it through the real key monitor, clicks are XTest
// clicks, and the editor's two-second check runs on a virtual clock.
class ShortcutEditorX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        // The keys are the editor's service's alone. The shared service that earlier tests of
        // this process leave running keeps its own chord grabs (Right Ctrl+Space), which would
        // take the chord from the editor while it records.
        KeyboardShortcutService::shared().stopMonitoring();
        keyboard.shortcuts.onShortcutTriggered = [this](ShortcutAction action) { calls.append(rawValue(action)); };
        keyboard.shortcuts.onPushToTalkStart = [this] { calls.append("start"); };
        keyboard.shortcuts.onPushToTalkEnd = [this] { calls.append("end"); };
        keyboard.shortcuts.startMonitoring();
        page = std::make_unique<QuickWindowHost>(QStringLiteral("views/settings/GeneralSettingsView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(&model)}}, QSize(640, 300));
        ASSERT_TRUE(page->root()) << page->error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page->window, 10000));
        openShortcutsSheet();
    }
    void openShortcutsSheet()
    {
        click(page->find(QStringLiteral("shortcutsRow"))->findChild<QQuickItem*>(QStringLiteral("changeButton")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheets() && sheets()->window() && sheets()->window()->isExposed(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return content(); }, 10000));
    }
    void TearDown() override { page.reset(); }

    SheetHost* sheets() const { return page->findObject<SheetHost>(QStringLiteral("shortcutsSheet")); }
    QQuickItem* content() const
    {
        return sheets()->window() ? QuickWindowHost::find(sheets()->window()->contentItem(), QStringLiteral("keyboardShortcutsSheet"))
                                  : nullptr;
    }
    SheetHost* editorHost() const { return content()->findChild<SheetHost*>(QStringLiteral("shortcutEditorSheet")); }
    QQuickWindow* editorWindow() const { return editorHost()->window(); }
    QQuickItem* inEditor(const QString& name) const
    {
        return editorWindow() ? QuickWindowHost::find(editorWindow()->contentItem(), name) : nullptr;
    }
    QStringList chips() const
    {
        QStringList labels;
        for (QQuickItem* chip : itemsNamed(editorWindow() ? editorWindow()->contentItem() : nullptr, QStringLiteral("keyChip")))
            labels.append(chip->property("text").toString());
        return labels;
    }
    // The space between each chip and the next, as drawn.
    QList<qreal> chipGaps() const
    {
        const QList<QQuickItem*> shown = itemsNamed(editorWindow()->contentItem(), QStringLiteral("keyChip"));
        QList<qreal> gaps;
        for (qsizetype i = 1; i < shown.size(); ++i)
            gaps.append(shown[i]->mapToScene({0, 0}).x() - shown[i - 1]->mapToScene({shown[i - 1]->width(), 0}).x());
        return gaps;
    }
    bool waitForChips(const QStringList& expected) const
    {
        return QTest::qWaitFor([&] { return chips() == expected; }, 10000);
    }

    // Opens the editor for a new binding of `action` as a keyboard user does: Tab to the "+" of
    // its section in the shortcuts sheet, Space. Gives that "+".
    QQuickItem* addByKeyboard(const char* action)
    {
        sheets()->window()->requestActivate();
        if (!QTest::qWaitForWindowActive(sheets()->window(), 10000))
            return nullptr;
        QQuickItem* section = QuickWindowHost::find(content(), QStringLiteral("section_") + QString::fromLatin1(action));
        QQuickItem* plus = QuickWindowHost::find(section, QStringLiteral("addShortcutButton"));
        if (!plus || !hand.tabTo(plus))
            return nullptr;
        hand.keys().hold({XK_space}, 150);
        const bool opened = QTest::qWaitFor([&] { return editorWindow() && QGuiApplication::focusWindow() == editorWindow(); }, 10000);
        return opened ? plus : nullptr;
    }
    // Opens the editor for a new binding of `action`, active, and starts a recording with a click.
    void addAndRecord(const char* action)
    {
        QMetaObject::invokeMethod(content()->property("viewModel").value<QObject*>(), "add",
                                  Q_ARG(QString, QString::fromLatin1(action)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return editorWindow() && editorWindow()->isExposed() && inEditor(QStringLiteral("recordingArea")); }, 10000));
        editorWindow()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editorWindow(), 10000));
        click(inEditor(QStringLiteral("recordingArea")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.shortcuts.isRecording(); }, 10000));
    }
    // Presses `keysyms` in order and holds them as a hand does, until the editor shows `expected`.
    void holdUntilShown(const QList<xcb_keysym_t>& keysyms, const QStringList& expected)
    {
        for (xcb_keysym_t keysym : keysyms)
            pointer.press(keysym);
        pointer.sync();
        EXPECT_TRUE(waitForChips(expected)) << chips().join(", ").toStdString();
        QTest::qWait(120);
    }
    void releaseAll(const QList<xcb_keysym_t>& keysyms)
    {
        for (auto it = keysyms.crbegin(); it != keysyms.crend(); ++it)
            pointer.release(*it);
        pointer.sync();
        // The releases are handled once the held-key set is empty again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.shortcuts.currentlyPressedKeys().isEmpty(); }, 10000));
    }
    void afterTheCheck() { scheduler->advance(ShortcutEditorSheet::checkDelayMs); }
    // Right Ctrl held alone as a person taps it; what it fired.
    QStringList rightCtrlTapped()
    {
        pointer.hold({XK_Control_R}, 150);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            scheduler->runPending();
            return !calls.isEmpty();
        }, 10000));
        return calls;
    }
    bool editorGone() const { return QTest::qWaitFor([&] { return !editorWindow(); }, 10000); }
    QList<CustomKeyboardShortcut> bindingsOf(ShortcutAction action) const { return local.settings.shortcutsForAction(action); }

    static QPoint onScreen(QQuickItem* target)
    {
        return target->window()->mapToGlobal(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        const QPoint at = onScreen(target);
        pointer.click(at.x(), at.y());
    }

    ScopedScheduler scheduler;
    TemporarySettings local;
    X11KeyboardBundle keyboard{local.settings, local.center};
    AccessibilityService& accessibility = keyboard.startAccessibility();
    GeneralSettingsView model{local.settings, accessibility, keyboard.shortcuts, [] { return QList<AudioDevice>(); }};
    std::unique_ptr<QuickWindowHost> page;
    XTestInjector pointer;
    KeyStrokes hand;
    QStringList calls;
};

TEST_F(ShortcutEditorX11Test, ChipsAppearLiveAndTheCheckEndsTheRecording)
{
    ASSERT_NO_FATAL_FAILURE(addAndRecord("paste_transcript"));
    holdUntilShown({XK_Control_L}, {"Left Ctrl"});
    holdUntilShown({XK_Alt_L, XK_p}, {"Left Ctrl", "Alt", "P"});
    afterTheCheck();
    EXPECT_FALSE(keyboard.shortcuts.isRecording());
    releaseAll({XK_Control_L, XK_Alt_L, XK_p});
    EXPECT_EQ(chips(), (QStringList{"Left Ctrl", "Alt", "P"}));
    EXPECT_EQ(chipGaps(), (QList<qreal>{8, 8})) << "the chips sit 8 px apart";
    EXPECT_TRUE(inEditor(QStringLiteral("confirmButton"))->isEnabled());

    click(inEditor(QStringLiteral("confirmButton")));
    ASSERT_TRUE(editorGone());
    EXPECT_EQ(bindingsOf(ShortcutAction::PasteLastTranscript).last().keys, (QList<KeyCode>{KeyCode::Control, KeyCode::Option, KeyCode::P}));
}

TEST_F(ShortcutEditorX11Test, FourKeysAreRefusedUntilTheCheckKeepsThree)
{
    ASSERT_NO_FATAL_FAILURE(addAndRecord("hands_free"));
    holdUntilShown({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_k}, {"Left Ctrl", "Alt", "Shift", "K"});
    EXPECT_TRUE(inEditor(QStringLiteral("errorRow"))->isVisible());
    EXPECT_EQ(inEditor(QStringLiteral("errorRow"))->property("text").toString(), "Maximum 3 keys allowed");
    EXPECT_FALSE(inEditor(QStringLiteral("confirmButton"))->isEnabled());
    afterTheCheck();
    releaseAll({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_k});
    EXPECT_EQ(chips(), (QStringList{"Left Ctrl", "Alt", "Shift"}));
    EXPECT_TRUE(inEditor(QStringLiteral("confirmButton"))->isEnabled());
}

TEST_F(ShortcutEditorX11Test, AClashShowsItsTextAndStoresNothing)
{
    const QList<CustomKeyboardShortcut> before = local.settings.shortcuts();
    ASSERT_NO_FATAL_FAILURE(addAndRecord("hands_free"));
    holdUntilShown({XK_Control_L, XK_Super_L, XK_v}, {"Left Ctrl", "Super", "V"});
    afterTheCheck();
    releaseAll({XK_Control_L, XK_Super_L, XK_v});
    click(inEditor(QStringLiteral("confirmButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inEditor(QStringLiteral("errorRow"))->isVisible(); }, 10000));
    EXPECT_EQ(inEditor(QStringLiteral("errorRow"))->property("text").toString(), "This shortcut is already used for Paste last transcript");
    EXPECT_TRUE(inEditor(QStringLiteral("errorIcon"))->isVisible()) << "the row leads with its warning sign";
    QDir().mkpath(QStringLiteral("artifacts"));
    editorWindow()->grabWindow().save(QStringLiteral("artifacts/shortcutEditor-clash.png"));
    EXPECT_TRUE(editorWindow()) << "the editor stays open";
    EXPECT_EQ(local.settings.shortcuts(), before);
}

// Return confirms during a recording, with the keys recorded before it: the Return that the
// key monitor may see first is the confirm key, not one of the keys.
TEST_F(ShortcutEditorX11Test, ReturnConfirmsARecordingWithTheKeysBeforeIt)
{
    ASSERT_NO_FATAL_FAILURE(addAndRecord("command_mode"));
    holdUntilShown({XK_Alt_L, XK_p}, {"Alt", "P"});
    // Two short chips leave the box room to spare: they stay 8 px apart, centred in it.
    EXPECT_EQ(chipGaps(), (QList<qreal>{8})) << "the chips sit 8 px apart";
    QQuickItem* area = inEditor(QStringLiteral("recordingArea"));
    QQuickItem* row = inEditor(QStringLiteral("chipRow"));
    ASSERT_TRUE(row);
    EXPECT_NEAR(row->mapToItem(area, {row->width() / 2, 0}).x(), area->width() / 2, 1.0) << "centred in the box";
    releaseAll({XK_Alt_L, XK_p});
    ASSERT_TRUE(keyboard.shortcuts.isRecording());
    pointer.hold({XK_Return}, 150);
    ASSERT_TRUE(editorGone());
    EXPECT_FALSE(keyboard.shortcuts.isRecording());
    EXPECT_EQ(bindingsOf(ShortcutAction::CommandMode).last().keys, (QList<KeyCode>{KeyCode::Option, KeyCode::P}));
}

// The editor by keyboard alone: Tab walks it with the focus seen, Space or Return on the
// recording area starts a recording that does not catch the key that started it, the chord
// held shows as it is held, and the sheet ends as a keyboard user ends it. A screen reader
// hears the area's keys and whether it records.
TEST_F(ShortcutEditorX11Test, TheEditorIsUsedByKeyboardAlone)
{
    const struct {
        const char* action;
        xcb_keysym_t startKey;
        QList<xcb_keysym_t> chord;
        QStringList labels;
        QList<KeyCode> keys;
        // How the sheet ends: "add" (Tab to "Add", Space), "return" or "escape".
        const char* end;
    } cases[] = {
        {"hands_free", XK_space, {XK_Control_L, XK_Shift_L, XK_d}, {"Left Ctrl", "Shift", "D"},
         {KeyCode::Control, KeyCode::Shift, KeyCode::D}, "add"},
        {"push_to_talk", XK_Return, {XK_Control_R, XK_space}, {"Right Ctrl", "Space"}, {KeyCode::Fn, KeyCode::Space}, "return"},
        {"command_mode", XK_Return, {XK_Alt_L, XK_k}, {"Alt", "K"}, {}, "escape"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.end);
        const QList<CustomKeyboardShortcut> before = local.settings.shortcuts();
        QQuickItem* plus = addByKeyboard(each.action);
        ASSERT_TRUE(plus);
        QQuickItem* area = inEditor(QStringLiteral("recordingArea"));
        const QList<TabWalk::Stop> stops = TabWalk::walk(hand);
        EXPECT_EQ(TabWalk::faultsOf(stops).toStdString(), "") << qPrintable(TabWalk::labelsOf(stops).join('\n'));
        // "Add" is no stop while it is disabled, as nothing is recorded yet.
        for (const char* name : {"closeButton", "recordingArea", "cancelButton"})
            EXPECT_TRUE(TabWalk::reaches(stops, inEditor(QString::fromLatin1(name)))) << name;

        ASSERT_TRUE(hand.tabTo(area));
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(area);
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->text(QAccessible::Name), "Click here, then press your shortcut");
        EXPECT_FALSE(heard->state().checked);
        LogCapture log;
        ASSERT_TRUE(hand.press({each.startKey}, 250));
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.shortcuts.isRecording(); }, 10000));
        EXPECT_TRUE(keyboard.shortcuts.recordedKeys().isEmpty()) << "the key that started the recording is not in it";
        EXPECT_TRUE(chips().isEmpty()) << chips().join(", ").toStdString();
        EXPECT_TRUE(heard->state().checked) << "recording";
        EXPECT_EQ(heard->text(QAccessible::Description), "Press keys...");

        holdUntilShown(each.chord, each.labels);
        QDir().mkpath(QStringLiteral("artifacts"));
        editorWindow()->grabWindow().save(QStringLiteral("artifacts/shortcutEditor-keyboard-%1.png").arg(each.end));
        // Held past the check, the chord ends the recording: Tab and Space are then no keys of it.
        if (std::string_view(each.end) == "add")
            afterTheCheck();
        releaseAll(each.chord);
        EXPECT_EQ(chips(), each.labels);
        EXPECT_EQ(heard->text(QAccessible::Name), each.labels.join(' '));
        const std::string_view end = each.end;
        // A recording that stopped by itself hands the keyboard on to "Add".
        EXPECT_TRUE((end == "add" ? inEditor(QStringLiteral("confirmButton")) : area)->hasActiveFocus());
        EXPECT_EQ(log.lines().count(QStringLiteral("[Shortcuts] Started recording")), 1) << "a Space in the chord starts nothing over";
        if (end == "add") {
            hand.keys().hold({XK_space}, 150);
        } else {
            hand.keys().hold({end == "return" ? XK_Return : XK_Escape}, 150);
        }
        ASSERT_TRUE(editorGone());
        EXPECT_FALSE(keyboard.shortcuts.isRecording());
        if (each.keys.isEmpty())
            EXPECT_EQ(local.settings.shortcuts(), before);
        else
            EXPECT_EQ(bindingsOf(fromRawValue<ShortcutAction>(QString::fromLatin1(each.action)).value()).last().keys, each.keys);
        // The shortcuts sheet gets the keyboard back from the editor, with no window manager here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return plus->hasActiveFocus(); }, 10000)) << "the focus goes back to the \"+\"" << qPrintable(TabWalk::labelOf(sheets()->window()->activeFocusItem()));
    }
}

// A recording the keyboard started and the two-second check ended: the keyboard is on "Add" with
// its ring, so Return adds the keys held and Tab walks on; neither starts a recording again.
TEST_F(ShortcutEditorX11Test, AfterTheCheckTheKeyboardIsOnAddWithItsRing)
{
    for (const xcb_keysym_t after : {XK_Return, XK_Tab}) {
        SCOPED_TRACE(after == XK_Return ? "Return" : "Tab");
        ASSERT_TRUE(addByKeyboard("hands_free"));
        QQuickItem* area = inEditor(QStringLiteral("recordingArea"));
        QQuickItem* add = inEditor(QStringLiteral("confirmButton"));
        ASSERT_TRUE(hand.tabTo(area));
        ASSERT_TRUE(hand.press({XK_space}, 200));
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.shortcuts.isRecording(); }, 10000));
        holdUntilShown({XK_Control_L, XK_Alt_L, XK_g}, {"Left Ctrl", "Alt", "G"});
        const QImage before = TabWalk::grabFocusWindow();
        afterTheCheck();
        releaseAll({XK_Control_L, XK_Alt_L, XK_g});
        ASSERT_TRUE(QTest::qWaitFor([&] { return add->hasActiveFocus(); }, 10000))
            << "the keyboard is on " << qPrintable(TabWalk::labelOf(editorWindow()->activeFocusItem()));
        EXPECT_EQ(TabWalk::faultsAt(add, before, {}).join(", ").toStdString(), "");

        pointer.hold({after}, 150);
        if (after == XK_Return) {
            ASSERT_TRUE(editorGone());
            EXPECT_EQ(bindingsOf(ShortcutAction::HandsFree).last().keys,
                      (QList<KeyCode>{KeyCode::Control, KeyCode::Option, KeyCode::G}));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !add->hasActiveFocus(); }, 10000));
            EXPECT_FALSE(keyboard.shortcuts.isRecording());
            EXPECT_EQ(chips(), (QStringList{"Left Ctrl", "Alt", "G"})) << "Tab is no key of the shortcut";
            pointer.hold({XK_Escape}, 150);
            ASSERT_TRUE(editorGone());
        }
    }
}

// Right Ctrl + Space held in the editor until its check ends the recording, then let go, and the
// keyboard user goes on with Shift+Tab twice and Space: none of it starts a dictation. Right Ctrl
// tapped after the editor has closed starts one again.
TEST_F(ShortcutEditorX11Test, KeysHeldForTheEditorStartNoDictation)
{
    ASSERT_TRUE(addByKeyboard("hands_free"));
    ASSERT_TRUE(hand.tabTo(inEditor(QStringLiteral("recordingArea"))));
    ASSERT_TRUE(hand.press({XK_space}, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.shortcuts.isRecording(); }, 10000));
    QList<KeyEvent> seen;
    const std::optional<KeyEventMonitor::Token> watch =
        keyboard.monitors.addGlobalMonitor([&](const KeyEvent& event) { seen.append(event); });
    ASSERT_TRUE(watch);
    holdUntilShown({XK_Control_R, XK_space}, {"Right Ctrl", "Space"});
    afterTheCheck();
    ASSERT_FALSE(keyboard.shortcuts.isRecording());
    releaseAll({XK_Control_R, XK_space});
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(hand.press({XK_Shift_L, XK_Tab}));
    ASSERT_TRUE(hand.press({XK_space}, 200));
    // The service has handled each key once a monitor installed after it has seen the last one.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !seen.isEmpty() && seen.last().type == KeyEvent::Type::KeyUp &&
               seen.last().virtualKeyCode == virtualKeyCode(KeyCode::Space);
    }, 10000));
    keyboard.monitors.removeMonitor(*watch);
    scheduler->runPending();
    EXPECT_EQ(calls, QStringList{});

    pointer.hold({XK_Escape}, 150);
    ASSERT_TRUE(editorGone());
    EXPECT_EQ(rightCtrlTapped(), QStringList{"hands_free"});
}

// A binding's pencil and bin by keys: Tab reaches both (the bin shows while it has the keyboard),
// each is named for its keys, an edit stored by Return leaves the keyboard on the same pencil,
// and the bin removes the binding.
TEST_F(ShortcutEditorX11Test, ABindingIsEditedAndRemovedByKeys)
{
    ASSERT_FALSE(local.settings.addShortcut({QUuid::createUuid(), {KeyCode::Option, KeyCode::H}, ShortcutAction::HandsFree}));
    const auto inRow = [&](const char* part) {
        QQuickItem* row = QuickWindowHost::find(QuickWindowHost::find(content(), QStringLiteral("section_hands_free")),
                                                QStringLiteral("bindingRow_1"));
        return row ? QuickWindowHost::find(row, QString::fromLatin1(part)) : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return inRow("deleteButton") != nullptr; }, 10000));
    sheets()->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheets()->window(), 10000));
    QQuickItem* pencil = inRow("editButton");
    ASSERT_TRUE(hand.tabTo(pencil, 60));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pencil)->text(QAccessible::Name), "Edit Alt H");
    const QList<TabWalk::Stop> stops = TabWalk::walk(hand, {.most = 1});
    ASSERT_EQ(stops.size(), 1);
    EXPECT_EQ(stops.first().item, inRow("deleteButton")) << qPrintable(stops.first().label);
    EXPECT_EQ(TabWalk::faultsOf(stops).toStdString(), "");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(inRow("deleteButton"))->text(QAccessible::Name), "Delete Alt H");

    ASSERT_TRUE(hand.press({XK_Shift_L, XK_Tab}));
    ASSERT_TRUE(pencil->hasActiveFocus());
    hand.keys().hold({XK_space}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorWindow() && QGuiApplication::focusWindow() == editorWindow(); }, 10000));
    ASSERT_TRUE(hand.tabTo(inEditor(QStringLiteral("recordingArea"))));
    ASSERT_TRUE(hand.press({XK_Return}, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.shortcuts.isRecording(); }, 10000));
    holdUntilShown({XK_Alt_L, XK_j}, {"Alt", "J"});
    releaseAll({XK_Alt_L, XK_j});
    hand.keys().hold({XK_Return}, 150);
    ASSERT_TRUE(editorGone());
    EXPECT_EQ(bindingsOf(ShortcutAction::HandsFree).last().keys, (QList<KeyCode>{KeyCode::Option, KeyCode::J}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pencil->hasActiveFocus(); }, 10000))
        << "the keyboard stays on the pencil, not on " << qPrintable(TabWalk::labelOf(sheets()->window()->activeFocusItem()));

    ASSERT_TRUE(hand.press({XK_Tab}));
    ASSERT_TRUE(hand.press({XK_space}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bindingsOf(ShortcutAction::HandsFree).size() == 1; }, 10000));
}

TEST_F(ShortcutEditorX11Test, EscapeCancels)
{
    const QList<CustomKeyboardShortcut> before = local.settings.shortcuts();
    ASSERT_NO_FATAL_FAILURE(addAndRecord("hands_free"));
    holdUntilShown({XK_Alt_L}, {"Alt"});
    pointer.release(XK_Alt_L);
    pointer.hold({XK_Escape}, 150);
    ASSERT_TRUE(editorGone());
    EXPECT_FALSE(keyboard.shortcuts.isRecording());
    afterTheCheck();
    EXPECT_EQ(local.settings.shortcuts(), before);
    EXPECT_TRUE(sheets()->window()) << "only the editor closes";
}

// However the editor closes after a recording that has ended, the shortcut service is told once
// that the recording is cancelled: by the close button, by Cancel, and by a stored Add.
TEST_F(ShortcutEditorX11Test, EveryCloseAfterAFinishedRecordingCancelsItOnce)
{
    LogCapture log;
    const auto cancels = [&] { return log.lines().count(QStringLiteral("[Shortcuts] Cancelled recording")); };
    for (const char* closer : {"closeButton", "cancelButton", "confirmButton"}) {
        SCOPED_TRACE(closer);
        ASSERT_NO_FATAL_FAILURE(addAndRecord("command_mode"));
        holdUntilShown({XK_Alt_L, XK_j}, {"Alt", "J"});
        afterTheCheck();
        releaseAll({XK_Alt_L, XK_j});
        ASSERT_TRUE(log.contains(QStringLiteral("[Shortcuts] Stopped recording: [\"⌥ Opt\", \"J\"]")));
        const int before = cancels();
        click(inEditor(QString::fromLatin1(closer)));
        ASSERT_TRUE(editorGone());
        EXPECT_EQ(cancels(), before + 1);
        log.clear();
    }
    EXPECT_EQ(bindingsOf(ShortcutAction::CommandMode).last().keys, (QList<KeyCode>{KeyCode::Option, KeyCode::J}));
}

// A click beside the editor closes it mid-recording: the dictation keys work again at once.
TEST_F(ShortcutEditorX11Test, AClickBesideTheEditorLeavesRightCtrlWorking)
{
    ASSERT_NO_FATAL_FAILURE(addAndRecord("hands_free"));
    holdUntilShown({XK_Alt_L}, {"Alt"});
    releaseAll({XK_Alt_L});
    // The user widens the sheet's window, which leaves an empty area beside the editor.
    QQuickItem* editor = inEditor(QStringLiteral("shortcutEditorSheetContent"));
    editorWindow()->resize(editorWindow()->width() + 200, editorWindow()->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->mapToScene(QPointF(0, 0)).x() >= SheetHost::margin + 100; }, 10000));
    const QPoint beside = editorWindow()->mapToGlobal(QPoint(SheetHost::margin + 40, editorWindow()->height() / 2));
    pointer.click(beside.x(), beside.y());
    ASSERT_TRUE(editorGone());
    EXPECT_FALSE(keyboard.shortcuts.isRecording());

    EXPECT_EQ(rightCtrlTapped(), QStringList{"hands_free"});
}

} // namespace

namespace {

// The editor goes with what holds it: the shortcuts sheet closing under it, or the whole window
// going (as on quitting, or signing out, which replaces the window's content). Either way the
// recording ends at once and a check due later changes nothing.
TEST_F(ShortcutEditorX11Test, ARecordingEndsWhenWhatHoldsTheEditorGoes)
{
    const QList<CustomKeyboardShortcut> before = local.settings.shortcuts();
    ASSERT_NO_FATAL_FAILURE(addAndRecord("hands_free"));
    holdUntilShown({XK_Alt_L}, {"Alt"});
    sheets()->setPresented(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keyboard.shortcuts.isRecording(); }, 10000));
    releaseAll({XK_Alt_L});

    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheets()->window(); }, 10000));
    openShortcutsSheet();
    ASSERT_NO_FATAL_FAILURE(addAndRecord("hands_free"));
    holdUntilShown({XK_Alt_L}, {"Alt"});
    page.reset();
    EXPECT_FALSE(keyboard.shortcuts.isRecording());
    afterTheCheck();
    releaseAll({XK_Alt_L});
    EXPECT_EQ(local.settings.shortcuts(), before);
}

} // namespace

namespace {

// Bindings without Right Ctrl, recorded in the editor and then used in another application's
// window: push-to-talk starts when its keys are down and ends when one is let go; hands-free
// starts on one press and stops on the next.
TEST_F(ShortcutEditorX11Test, RecordedBindingsWorkInAnotherWindow)
{
    const auto record = [&](const char* action, const QList<xcb_keysym_t>& keysyms, const QStringList& labels) {
        ASSERT_NO_FATAL_FAILURE(addAndRecord(action));
        holdUntilShown(keysyms, labels);
        afterTheCheck();
        releaseAll(keysyms);
        click(inEditor(QStringLiteral("confirmButton")));
        ASSERT_TRUE(editorGone());
    };
    record("push_to_talk", {XK_Alt_L, XK_k}, {"Alt", "K"});
    record("hands_free", {XK_Alt_L, XK_h}, {"Alt", "H"});
    page.reset();
    scheduler->runPending();
    calls.clear();
    LogCapture log;

    TextFieldProcess field;
    ASSERT_TRUE(field.isReady());
    const auto callsReach = [&](const QStringList& expected) {
        return QTest::qWaitFor([&] {
            scheduler->runPending();
            return calls == expected;
        }, 10000);
    };
    pointer.press(XK_Alt_L);
    pointer.press(XK_k);
    pointer.sync();
    EXPECT_TRUE(callsReach({"start"})) << calls.join(", ").toStdString();
    EXPECT_TRUE(log.contains("[Shortcuts] ⌥ Opt+K → Push-to-talk started"))
        << log.withPrefix("[Shortcuts]").join(" | ").toStdString();
    QTest::qWait(150);
    pointer.release(XK_k);
    pointer.sync();
    EXPECT_TRUE(callsReach({"start", "end"})) << calls.join(", ").toStdString();
    releaseAll({XK_Alt_L});

    calls.clear();
    pointer.hold({XK_Alt_L, XK_h}, 150);
    EXPECT_TRUE(callsReach({"hands_free"})) << calls.join(", ").toStdString();
    pointer.hold({XK_Alt_L, XK_h}, 150);
    EXPECT_TRUE(callsReach({"hands_free", "hands_free"})) << calls.join(", ").toStdString();
}

} // namespace

namespace {

// The editor beside the program's global hotkeys, taken on the test session's X server as the
// program takes them.
class ShortcutEditorHotkeysX11Test : public ShortcutEditorX11Test {
protected:
    void SetUp() override
    {
        ShortcutEditorX11Test::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        delegate.setupGlobalHotkeys();
        ASSERT_EQ(log.withPrefix("[Hotkey]").filter("registered").size(), 3) << "another client holds a hotkey";
    }
    void TearDown() override
    {
        delegate.unregisterGlobalHotkeys();
        ShortcutEditorX11Test::TearDown();
    }

    AppServices services()
    {
        AppServices services = AppServices::shared();
        services.shortcuts = [this]() -> KeyboardShortcutService& { return keyboard.shortcuts; };
        return services;
    }
    // Whether another program could take the chord now: only while no grab of ours holds it.
    static bool isFree(int key, HotkeyRegistrar::Modifiers modifiers)
    {
        XcbHotkeyRegistrar otherProgram;
        return otherProgram.install() && otherProgram.registerHotkey(1, key, modifiers);
    }
    QStringList triggered()
    {
        scheduler->runPending();
        return log.withPrefix("[Hotkey]").filter("triggered");
    }

    LogCapture log;
    FakePasteboard pasteboard;
    XcbHotkeyRegistrar hotkeys;
    FakeSoundPlayer sounds;
    NotificationCenter center;
    AppDelegate delegate{Desktop{pasteboard, hotkeys, sounds}, center, services()};
    NotificationRecorder reads{center, NotificationName::readSelectedText};
};

// Add shortcut for hands-free, Tab, Space, then the hotkeys held as a hand holds them: the editor
// gets their keys and neither reads the clipboard aloud nor opens the menu. Once the recording
// has ended the hotkeys are the program's again, and Return shows that the keys are the read
// hotkey's and stores nothing.
TEST_F(ShortcutEditorHotkeysX11Test, HotkeysHeldWhileTheEditorRecordsActNotAndAreRefused)
{
    using M = HotkeyRegistrar::Modifier;
    pasteboard.setString(QStringLiteral("on the clipboard"));
    const QList<CustomKeyboardShortcut> before = local.settings.shortcuts();
    ASSERT_TRUE(addByKeyboard("hands_free"));
    ASSERT_TRUE(hand.tabTo(inEditor(QStringLiteral("recordingArea"))));
    ASSERT_TRUE(hand.press({XK_space}, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.shortcuts.isRecording(); }, 10000));
    EXPECT_TRUE(isFree(Qt::Key_E, M::Super | M::Shift)) << "a grab takes the read hotkey's keys from the editor";

    holdUntilShown({XK_Super_L, XK_e}, {"Super", "E"});
    releaseAll({XK_Super_L, XK_e});
    holdUntilShown({XK_Super_L, XK_Shift_L, XK_space}, {"Super", "Shift", "Space"});
    releaseAll({XK_Super_L, XK_Shift_L, XK_space});
    // Held until the check ends the recording: the hotkeys are taken again under the held keys,
    // which start nothing.
    holdUntilShown({XK_Super_L, XK_Shift_L, XK_e}, {"Super", "Shift", "E"});
    afterTheCheck();
    ASSERT_FALSE(keyboard.shortcuts.isRecording());
    EXPECT_FALSE(isFree(Qt::Key_E, M::Super | M::Shift)) << "the recording is over";
    releaseAll({XK_Super_L, XK_Shift_L, XK_e});
    EXPECT_EQ(triggered(), QStringList{});
    EXPECT_TRUE(reads.posts.isEmpty());
    EXPECT_TRUE(sounds.played.isEmpty());

    // The keyboard is on "Add".
    pointer.hold({XK_Return}, 150);
    const auto refused = [&] {
        QQuickItem* row = inEditor(QStringLiteral("errorRow"));
        return row && row->isVisible();
    };
    ASSERT_TRUE(QTest::qWaitFor(refused, 10000)) << "the keys were stored";
    EXPECT_EQ(inEditor(QStringLiteral("errorRow"))->property("text").toString(),
              "This shortcut is already used for Instant Read");
    EXPECT_EQ(chips(), (QStringList{"Super", "Shift", "E"}));
    QDir().mkpath(QStringLiteral("artifacts"));
    editorWindow()->grabWindow().save(QStringLiteral("artifacts/shortcutEditor-hotkeyClash.png"));
    EXPECT_EQ(local.settings.shortcuts(), before);

    pointer.hold({XK_Escape}, 150);
    ASSERT_TRUE(editorGone());
    pointer.hold({XK_Super_L, XK_Shift_L, XK_space}, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !triggered().isEmpty(); }, 10000));
    EXPECT_EQ(triggered(), QStringList{"[Hotkey] Cmd+Shift+Space triggered!"});
}

} // namespace
