/*
 * Runs the shortcut editor against stored settings while the keyboard, the desktop and the clock
 * are fakes under the test's control. A typical test opens an editor, starts a recording, presses
 * keys, moves the clock to the check and confirms, then reads the bindings back from the settings.
 * The editor, the service and the assertions share one settings object, so a saved binding is
 * visible to all three. The check runs when a test moves the clock, so whatever is held down at
 * that moment decides what is recorded.
 */
#include <gtest/gtest.h>

#include "support/FakeDesktopAccessibility.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakePasteboard.h"
#include "support/FakeSyntheticKeyboard.h"
#include "support/KeyboardBundle.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "views/settings/ShortcutEditorSheet.h"

namespace {

using Keyboard = KeyboardBundle<FakeKeyEventMonitor, FakeDesktopAccessibility, FakeSyntheticKeyboard, FakePasteboard>;
using Keys = QList<KeyCode>;

// The editor over the real shortcut service, fed keys by a fake monitor, its checks on a
// virtual clock.
class ShortcutEditorSheetTest : public ::testing::Test {
protected:
    // The service listens before the test body begins, so a test has only to press keys.
    void SetUp() override { keyboard.shortcuts.startMonitoring(); }

    // The caller owns the editor, and letting go of the pointer destroys it, which one test uses
    // as a way of closing. Without `existing` the editor adds a binding; with an id it opens on
    // the keys of that binding.
    std::unique_ptr<ShortcutEditorSheet> editor(ShortcutAction action, std::optional<QUuid> existing = std::nullopt)
    {
        return std::make_unique<ShortcutEditorSheet>(local.settings, keyboard.shortcuts, *scheduler, action, existing);
    }
    // Keys go down one after another and stay down until release() names them. The order counts:
    // Control, Option, P pressed in that order is stored in that order.
    void press(std::initializer_list<KeyCode> keys)
    {
        for (KeyCode key : keys)
            keyboard.monitors.press(key);
    }
    // The tests name the keys in the reverse of their press order, so the key pressed last goes up
    // first.
    void release(std::initializer_list<KeyCode> keys)
    {
        for (KeyCode key : keys)
            keyboard.monitors.release(key);
    }
    // Moves the clock by one whole check delay. The keys to be kept must still be down when this
    // is called, because a check that finds none held leaves the recording running.
    void afterTheCheck() { scheduler->advance(ShortcutEditorSheet::checkDelayMs); }
    QList<CustomKeyboardShortcut> bindingsOf(ShortcutAction action) const { return local.settings.shortcutsForAction(action); }

    // Members are built in this order and destroyed in reverse. The keyboard is built from the
    // settings and the center inside `local`, so it has to come after it.
    ScopedScheduler scheduler;
    TemporarySettings local;
    Keyboard keyboard{local.settings, local.center};
};

TEST_F(ShortcutEditorSheetTest, RecordsHeldKeysLiveAndAddsThemAtTheCheck)
{
    auto add = editor(ShortcutAction::PasteLastTranscript);
    EXPECT_EQ(add->title(), "Add Shortcut");
    EXPECT_EQ(add->confirmTitle(), "Add");
    EXPECT_FALSE(add->canConfirm());

    add->startRecording();
    press({KeyCode::Control});
    EXPECT_EQ(add->keyLabels(), QStringList{"Left Ctrl"}) << "chips appear as keys go down";
    press({KeyCode::Option, KeyCode::P});
    EXPECT_EQ(add->keyLabels(), (QStringList{"Left Ctrl", "Alt", "P"}));
    EXPECT_TRUE(add->isRecording());
    // The keys are still down here. The check ends the recording in the editor and in the service
    // together, which is why the releases that follow cannot change the chips.
    afterTheCheck();
    EXPECT_FALSE(add->isRecording());
    EXPECT_FALSE(keyboard.shortcuts.isRecording());
    release({KeyCode::P, KeyCode::Option, KeyCode::Control});
    EXPECT_EQ(add->keyLabels(), (QStringList{"Left Ctrl", "Alt", "P"})) << "an idle editor ignores keys";

    ASSERT_TRUE(add->confirm());
    const QList<CustomKeyboardShortcut> paste = bindingsOf(ShortcutAction::PasteLastTranscript);
    // This action already has one binding in fresh settings, so the added one makes two and stands
    // last.
    ASSERT_EQ(paste.size(), 2);
    EXPECT_EQ(paste.last().keys, (Keys{KeyCode::Control, KeyCode::Option, KeyCode::P}));
}

TEST_F(ShortcutEditorSheetTest, FourKeysAreRefusedUntilTheCheckKeepsThree)
{
    auto add = editor(ShortcutAction::HandsFree);
    add->startRecording();
    // Four keys are one over the limit. No check has run yet, so the refusal below comes from the
    // keys as they are held live.
    press({KeyCode::Control, KeyCode::Option, KeyCode::Shift, KeyCode::K});
    EXPECT_TRUE(add->hasTooManyKeys());
    EXPECT_EQ(add->errorMessage(), "Maximum 3 keys allowed");
    EXPECT_FALSE(add->canConfirm());
    EXPECT_FALSE(add->confirm());
    afterTheCheck();
    // The check cuts the four held keys to three, and that alone makes the shortcut confirmable
    // again, whatever the message still says.
    EXPECT_EQ(add->keys().size(), 3);
    EXPECT_TRUE(add->canConfirm());
    EXPECT_EQ(add->errorMessage(), "Maximum 3 keys allowed") << "the message stays until the next recording";
    add->startRecording();
    EXPECT_EQ(add->errorMessage(), "");
}

TEST_F(ShortcutEditorSheetTest, AClashShowsItsTextAndKeepsTheEditorOpen)
{
    auto add = editor(ShortcutAction::PasteLastTranscript);
    add->startRecording();
    // Hands-free starts out with a single binding, which the editor labels Right Ctrl, and a lone
    // Fn collides with it. The refused confirm() must store nothing, so the paste action stays at
    // its one binding.
    press({KeyCode::Fn});
    afterTheCheck();
    release({KeyCode::Fn});
    EXPECT_FALSE(add->confirm());
    EXPECT_EQ(add->errorMessage(), "This shortcut is already used for Hands-free mode");
    EXPECT_EQ(bindingsOf(ShortcutAction::PasteLastTranscript).size(), 1);
}

TEST_F(ShortcutEditorSheetTest, EditingReplacesKeysAndABindingGoneMeanwhileIsAddedAnew)
{
    const CustomKeyboardShortcut handsFree = bindingsOf(ShortcutAction::HandsFree).first();
    auto edit = editor(ShortcutAction::HandsFree, handsFree.id);
    EXPECT_EQ(edit->title(), "Edit Shortcut");
    EXPECT_EQ(edit->keyLabels(), QStringList{"Right Ctrl"});
    // The keys of the existing binding count as a valid shortcut, so an edit can be confirmed
    // before anything is recorded.
    EXPECT_TRUE(edit->canConfirm());
    edit->startRecording();
    press({KeyCode::Option, KeyCode::H});
    afterTheCheck();
    release({KeyCode::H, KeyCode::Option});
    ASSERT_TRUE(edit->confirm());
    // The binding keeps its id and gets new keys. Comparing the whole list also shows that no
    // second binding was left beside it.
    EXPECT_EQ(bindingsOf(ShortcutAction::HandsFree), (QList<CustomKeyboardShortcut>{{handsFree.id, {KeyCode::Option, KeyCode::H}, ShortcutAction::HandsFree}}));

    // The binding is removed while its editor is open: saving adds the keys as a new binding.
    auto stale = editor(ShortcutAction::HandsFree, handsFree.id);
    local.settings.removeShortcut(handsFree.id);
    stale->startRecording();
    press({KeyCode::Option, KeyCode::J});
    afterTheCheck();
    release({KeyCode::J, KeyCode::Option});
    ASSERT_TRUE(stale->confirm());
    const QList<CustomKeyboardShortcut> now = bindingsOf(ShortcutAction::HandsFree);
    ASSERT_EQ(now.size(), 1);
    // A different id shows that the keys were added as a new binding and the removed one was not
    // brought back.
    EXPECT_NE(now.first().id, handsFree.id);
    EXPECT_EQ(now.first().keys, (Keys{KeyCode::Option, KeyCode::J}));
}

// Return confirms during a recording too, with the keys recorded before it: the press that
// confirms is no key of the shortcut, whether the recording caught it first or not. A Return
// held through the check is a recorded key, which a later Return confirms.
TEST_F(ShortcutEditorSheetTest, ReturnConfirmsWithTheKeysRecordedBeforeIt)
{
    auto caught = editor(ShortcutAction::CommandMode);
    caught->startRecording();
    press({KeyCode::Option});
    // Letting go of the last key before the check does not end the recording. The next press
    // starts a new set of keys, so the chips then show Enter alone and not Alt with Enter.
    release({KeyCode::Option});
    press({KeyCode::Return});
    EXPECT_EQ(caught->keyLabels(), (QStringList{"Enter"}));
    // No check has run, so the Return just caught is dropped and the earlier Option is what gets
    // saved. The recording ends with it.
    EXPECT_TRUE(caught->confirmOnReturn());
    EXPECT_EQ(bindingsOf(ShortcutAction::CommandMode).last().keys, (Keys{KeyCode::Option}));
    EXPECT_FALSE(keyboard.shortcuts.isRecording());
    release({KeyCode::Return});

    auto alone = editor(ShortcutAction::PushToTalk);
    alone->startRecording();
    press({KeyCode::Return});
    EXPECT_FALSE(alone->confirmOnReturn()) << "nothing was recorded before it";
    release({KeyCode::Return});
    // The three editors of this test share one service, so this one is closed to leave it idle for
    // the next.
    alone->closed();

    auto held = editor(ShortcutAction::HandsFree);
    held->startRecording();
    press({KeyCode::Control, KeyCode::Return});
    afterTheCheck();
    release({KeyCode::Return, KeyCode::Control});
    // Return was held together with Control when the check ran, so it belongs to the shortcut.
    // This call therefore saves both keys and drops neither.
    EXPECT_TRUE(held->confirmOnReturn());
    EXPECT_EQ(bindingsOf(ShortcutAction::HandsFree).last().keys, (Keys{KeyCode::Control, KeyCode::Return}));
}

// Closing in the middle of a recording, by cancel or by the editor going with its window:
// the service is idle at once, and a check due later changes nothing.
TEST_F(ShortcutEditorSheetTest, EveryWayOutEndsTheRecording)
{
    auto cancelled = editor(ShortcutAction::HandsFree);
    cancelled->startRecording();
    press({KeyCode::Option});
    cancelled->closed();
    EXPECT_FALSE(keyboard.shortcuts.isRecording());
    release({KeyCode::Option});

    auto dropped = editor(ShortcutAction::HandsFree);
    dropped->startRecording();
    press({KeyCode::Option});
    // No closed() call comes first: destroying the editor has to end the recording by itself.
    dropped.reset();
    EXPECT_FALSE(keyboard.shortcuts.isRecording());
    // The clock has stood still since both recordings began, so this passes the time at which the
    // check of either editor would have been due. One of the two editors no longer exists by then.
    afterTheCheck();
    release({KeyCode::Option});
    EXPECT_EQ(bindingsOf(ShortcutAction::HandsFree).size(), 1);

    // A check that finds no key held leaves the recording on.
    auto waiting = editor(ShortcutAction::HandsFree);
    waiting->startRecording();
    afterTheCheck();
    EXPECT_TRUE(waiting->isRecording());
    EXPECT_TRUE(keyboard.shortcuts.isRecording());
}

} // namespace

namespace {

// Bindings made in the editor without Right Ctrl: a hands-free binding fires on each press (the
// second press is what stops a dictation), and a push-to-talk binding ends when let go.
TEST_F(ShortcutEditorSheetTest, BindingsWithoutRightCtrlStartAndStop)
{
    // One list takes the calls of all three callbacks, so the comparisons below check their order
    // and number together.
    QStringList calls;
    keyboard.shortcuts.onShortcutTriggered = [&](ShortcutAction action) { calls.append(rawValue(action)); };
    keyboard.shortcuts.onPushToTalkStart = [&] { calls.append("start"); };
    keyboard.shortcuts.onPushToTalkEnd = [&] { calls.append("end"); };
    // Records and saves one binding in an editor that lives only for this call. The ASSERT leaves
    // the lambda and not the test, so a failed save is reported and the test runs on.
    const auto record = [&](ShortcutAction action, std::initializer_list<KeyCode> keys) {
        auto add = editor(action);
        add->startRecording();
        press(keys);
        afterTheCheck();
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
            keyboard.monitors.release(*key);
        ASSERT_TRUE(add->confirm());
    };
    record(ShortcutAction::HandsFree, {KeyCode::Option, KeyCode::H});
    record(ShortcutAction::PushToTalk, {KeyCode::Option, KeyCode::K});
    // Work still queued from the recordings runs first and whatever it logged is dropped, so the
    // lists below hold only the calls of the new bindings.
    scheduler->runPending();
    calls.clear();

    // Each round is a full press and release, so two rounds must log two entries: one per press
    // and none for the release.
    for (int i = 0; i < 2; ++i) {
        press({KeyCode::Option, KeyCode::H});
        release({KeyCode::H, KeyCode::Option});
        scheduler->runPending();
    }
    EXPECT_EQ(calls, (QStringList{"hands_free", "hands_free"}));

    calls.clear();
    press({KeyCode::Option, KeyCode::K});
    scheduler->runPending();
    // K goes up while Option is still held. The list must hold exactly one end after both
    // releases, so letting go of the second key may not add another.
    release({KeyCode::K});
    scheduler->runPending();
    release({KeyCode::Option});
    scheduler->runPending();
    EXPECT_EQ(calls, (QStringList{"start", "end"}));
}

} // namespace
