#include <QSignalSpy>
#include <gtest/gtest.h>

#include "services/KeyboardShortcutService.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

namespace {

using Keys = QList<KeyCode>;

// The service over the default bindings, monitoring, with every callback recorded by name.
class KeyboardShortcutServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service.onShortcutTriggered = [this](ShortcutAction action) { calls.append(rawValue(action)); };
        service.onPushToTalkStart = [this] { calls.append("start"); };
        service.onPushToTalkEnd = [this] { calls.append("end"); };
        service.startMonitoring();
        log.clear();
    }

    // The callbacks run on a later turn of the main loop: none has run yet when a handler returns.
    QStringList callsAfterThisTurn()
    {
        EXPECT_TRUE(calls.isEmpty()) << "a callback ran inside the handler";
        scheduler->runPending();
        return std::exchange(calls, {});
    }

    void bind(const QList<std::pair<Keys, ShortcutAction>>& bindings)
    {
        QList<CustomKeyboardShortcut> shortcuts;
        for (const auto& [keys, action] : bindings)
            shortcuts.append({QUuid::createUuid(), keys, action});
        settings.setShortcuts(shortcuts);
    }

    QStringList shortcutLog() const { return log.withPrefix("[Shortcuts]"); }

    ScopedScheduler scheduler;
    TemporarySettings store;
    AppSettings& settings = store.settings;
    FakeKeyboardBundle parts{settings, store.center};
    FakeKeyEventMonitor& keyboard = parts.monitors;
    FakeDesktopAccessibility& desktop = parts.desktop;
    KeyboardShortcutService& service = parts.shortcuts;
    QStringList calls;
    LogCapture log;
};

TEST_F(KeyboardShortcutServiceTest, AFnTapIsHandsFreeAndSpaceWhileFnIsHeldIsPushToTalk)
{
    keyboard.press(KeyCode::Fn);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});
    EXPECT_TRUE(service.fnKeyHeld());
    keyboard.release(KeyCode::Fn);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"hands_free"});

    keyboard.press(KeyCode::Fn);
    keyboard.press(KeyCode::Space);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"start"});
    keyboard.repeat(KeyCode::Space);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});
    keyboard.release(KeyCode::Space);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"end"});
    keyboard.press(KeyCode::Space);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"start"});
    // fn's release ends push-to-talk and is no tap; Space's later release ends nothing more.
    keyboard.release(KeyCode::Fn);
    keyboard.release(KeyCode::Space);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"end"});
    EXPECT_FALSE(service.fnKeyHeld());
    EXPECT_TRUE(service.currentlyPressedKeys().isEmpty());

    EXPECT_EQ(shortcutLog(), QStringList({"[Shortcuts] fn → Hands-free triggered",
                                          "[Shortcuts] fn+Space → Push-to-talk started",
                                          "[Shortcuts] Push-to-talk ended (space released)",
                                          "[Shortcuts] fn+Space → Push-to-talk started",
                                          "[Shortcuts] Push-to-talk ended"}));
}

// Right Ctrl is fn, and also the Control of the user's chords in other applications.
TEST_F(KeyboardShortcutServiceTest, AChordWithFnIsNoTap)
{
    const struct {
        const char* label;
        QList<KeyCode> before; // held before fn, let go after it
        QList<KeyCode> during; // pressed and let go while fn is held
        QStringList fired;
    } cases[] = {
        {"fn+C", {}, {KeyCode::C}, {}},
        {"fn+V twice", {}, {KeyCode::V, KeyCode::V}, {}},
        {"fn+Shift+Z", {}, {KeyCode::Shift, KeyCode::Z}, {}},
        {"fn+Alt", {}, {KeyCode::Option}, {}},
        {"Shift held, then fn", {KeyCode::Shift}, {}, {"hands_free"}},
        {"A held, then fn", {KeyCode::A}, {}, {"hands_free"}},
        {"A held, then fn+C", {KeyCode::A}, {KeyCode::C}, {}},
    };
    for (const auto& c : cases) {
        for (KeyCode key : c.before)
            keyboard.press(key);
        keyboard.press(KeyCode::Fn);
        for (KeyCode key : c.during) {
            keyboard.press(key);
            keyboard.release(key);
        }
        keyboard.release(KeyCode::Fn);
        for (KeyCode key : c.before)
            keyboard.release(key);
        EXPECT_EQ(callsAfterThisTurn(), c.fired) << c.label;
        EXPECT_TRUE(service.currentlyPressedKeys().isEmpty()) << c.label;
    }
}

// Keys typed into a lock screen, or while another client holds the keyboard, start nothing.
TEST_F(KeyboardShortcutServiceTest, NothingFiresWhileTheSessionIsLockedOrTheKeyboardGrabbed)
{
    for (bool* locked : {&desktop.locked, &desktop.grabbed}) {
        *locked = true;
        keyboard.press(KeyCode::Fn);
        keyboard.release(KeyCode::Fn);
        keyboard.press(KeyCode::Fn);
        keyboard.press(KeyCode::Space);
        keyboard.release(KeyCode::Space);
        keyboard.release(KeyCode::Fn);
        keyboard.press(KeyCode::Control);
        keyboard.press(KeyCode::Command);
        keyboard.press(KeyCode::V);
        keyboard.release(KeyCode::V);
        keyboard.release(KeyCode::Command);
        keyboard.release(KeyCode::Control);
        EXPECT_EQ(callsAfterThisTurn(), QStringList{});
        *locked = false;
        keyboard.press(KeyCode::Fn);
        keyboard.release(KeyCode::Fn);
        EXPECT_EQ(callsAfterThisTurn(), QStringList{"hands_free"});
    }

    // A push-to-talk that began before the lock still ends.
    keyboard.press(KeyCode::Fn);
    keyboard.press(KeyCode::Space);
    desktop.locked = true;
    keyboard.release(KeyCode::Space);
    keyboard.release(KeyCode::Fn);
    EXPECT_EQ(callsAfterThisTurn(), QStringList({"start", "end"}));
}

TEST_F(KeyboardShortcutServiceTest, CustomBindingsEndAndToggleOnTheirOwnKeys)
{
    // Shift held before fn does not spoil the tap, and push-to-talk keeps hands-free quiet
    // until fn has been released once.
    bind({{{KeyCode::Fn}, ShortcutAction::HandsFree},
          {{KeyCode::Control, KeyCode::Option, KeyCode::P}, ShortcutAction::PushToTalk},
          {{KeyCode::Option, KeyCode::H}, ShortcutAction::HandsFree}});
    keyboard.press(KeyCode::Control);
    keyboard.press(KeyCode::Option);
    keyboard.press(KeyCode::P);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"start"});
    // Push-to-talk without Space or fn ends when one of its own keys is let go.
    keyboard.release(KeyCode::P);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"end"});
    keyboard.press(KeyCode::P);
    keyboard.release(KeyCode::Control);
    EXPECT_EQ(callsAfterThisTurn(), QStringList({"start", "end"}));
    keyboard.release(KeyCode::P);
    keyboard.release(KeyCode::Option);
    keyboard.press(KeyCode::Fn);
    keyboard.release(KeyCode::Fn);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});

    // A hands-free binding without fn toggles on every fresh press: the second stops the
    // recording the first started.
    keyboard.press(KeyCode::Option);
    for (int i = 0; i < 2; ++i) {
        keyboard.press(KeyCode::H);
        keyboard.repeat(KeyCode::H);
        keyboard.release(KeyCode::H);
    }
    EXPECT_EQ(callsAfterThisTurn(), QStringList({"hands_free", "hands_free"}));
    keyboard.release(KeyCode::Option);
    keyboard.press(KeyCode::Fn);
    keyboard.release(KeyCode::Fn);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"hands_free"});
}

TEST_F(KeyboardShortcutServiceTest, PasteFiresOnEveryFreshPressOfV)
{
    keyboard.press(KeyCode::Control);
    keyboard.press(KeyCode::Command);
    for (int i = 0; i < 3; ++i) {
        keyboard.press(KeyCode::V);
        keyboard.repeat(KeyCode::V);
        keyboard.release(KeyCode::V);
    }
    EXPECT_EQ(callsAfterThisTurn(), QStringList(3, "paste_transcript"));
    EXPECT_EQ(shortcutLog(), QStringList(3, "[Shortcuts] Paste transcript triggered"));
    // The V key alone, or with one modifier, is no binding.
    keyboard.release(KeyCode::Command);
    keyboard.press(KeyCode::V);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});
}

// Bindings made only of modifiers fire on the modifier press that completes them; that press
// is no tap of fn.
TEST_F(KeyboardShortcutServiceTest, ModifierOnlyBindingsFireWhenTheirLastModifierGoesDown)
{
    keyboard.press(KeyCode::Fn);
    keyboard.press(KeyCode::Control);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"command_mode"});
    keyboard.release(KeyCode::Control);
    keyboard.press(KeyCode::Control);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"command_mode"});
    keyboard.release(KeyCode::Control);
    keyboard.release(KeyCode::Fn);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});

    // Control first: fn completes command mode, which takes the place of fn's hands-free.
    keyboard.press(KeyCode::Control);
    keyboard.press(KeyCode::Fn);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"command_mode"});
    keyboard.release(KeyCode::Fn);
    keyboard.release(KeyCode::Control);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});

    // fn alone for another action fires on the tap too; push-to-talk of modifiers ends when
    // one of its keys is let go.
    bind({{{KeyCode::Fn}, ShortcutAction::CommandMode}, {{KeyCode::Fn, KeyCode::Shift}, ShortcutAction::PushToTalk}});
    log.clear();
    keyboard.press(KeyCode::Fn);
    keyboard.release(KeyCode::Fn);
    keyboard.press(KeyCode::Fn);
    keyboard.press(KeyCode::Shift);
    keyboard.release(KeyCode::Shift);
    keyboard.press(KeyCode::Shift);
    keyboard.release(KeyCode::Fn);
    keyboard.release(KeyCode::Shift);
    EXPECT_EQ(callsAfterThisTurn(), QStringList({"command_mode", "start", "end", "start", "end"}));
    EXPECT_EQ(shortcutLog(), QStringList({"[Shortcuts] Command mode triggered",
                                          "[Shortcuts] fn+⇧ Shift → Push-to-talk started",
                                          "[Shortcuts] Push-to-talk ended",
                                          "[Shortcuts] fn+⇧ Shift → Push-to-talk started",
                                          "[Shortcuts] Push-to-talk ended"}));
}

// The push-to-talk line names the binding that fired, whichever key completed it.
TEST_F(KeyboardShortcutServiceTest, PushToTalkLogsItsBinding)
{
    const struct {
        Keys keys;
        Keys pressed;
        const char* line;
    } cases[] = {
        {{KeyCode::Fn, KeyCode::Space}, {KeyCode::Fn, KeyCode::Space}, "[Shortcuts] fn+Space → Push-to-talk started"},
        {{KeyCode::Control, KeyCode::Option}, {KeyCode::Control, KeyCode::Option}, "[Shortcuts] ⌃ Ctrl+⌥ Opt → Push-to-talk started"},
        {{KeyCode::K, KeyCode::Option}, {KeyCode::Option, KeyCode::K}, "[Shortcuts] ⌥ Opt+K → Push-to-talk started"},
        {{KeyCode::Fn, KeyCode::Shift, KeyCode::Space}, {KeyCode::Fn, KeyCode::Shift, KeyCode::Space},
         "[Shortcuts] fn+⇧ Shift+Space → Push-to-talk started"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        bind({{c.keys, ShortcutAction::PushToTalk}});
        log.clear();
        for (KeyCode key : c.pressed)
            keyboard.press(key);
        EXPECT_EQ(callsAfterThisTurn(), QStringList{"start"});
        EXPECT_EQ(shortcutLog().value(0).toStdString(), c.line);
        for (KeyCode key : c.pressed)
            keyboard.release(key);
        callsAfterThisTurn();
    }
}

TEST_F(KeyboardShortcutServiceTest, OfTwoBindingsWithTheSameKeysOnlyTheFirstFires)
{
    bind({{{KeyCode::Command, KeyCode::K}, ShortcutAction::CommandMode},
          {{KeyCode::K, KeyCode::Command}, ShortcutAction::PasteLastTranscript}});
    keyboard.press(KeyCode::Command);
    keyboard.press(KeyCode::K);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"command_mode"});
}

TEST_F(KeyboardShortcutServiceTest, WithDictationShortcutsOffAnEventChangesNothing)
{
    settings.setDictationHotkeyEnabled(false);
    keyboard.press(KeyCode::Control);
    keyboard.press(KeyCode::Fn);
    keyboard.press(KeyCode::Space);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});
    EXPECT_TRUE(service.currentlyPressedKeys().isEmpty());
    EXPECT_FALSE(service.fnKeyHeld());

    // fn was never seen going down, so with the setting back on its next changes are edges.
    settings.setDictationHotkeyEnabled(true);
    keyboard.send({KeyEvent::Type::FlagsChanged, 0, false, ModifierFlag::Function});
    keyboard.send({KeyEvent::Type::FlagsChanged, 0, false, {}});
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"hands_free"});
}

TEST_F(KeyboardShortcutServiceTest, SavingTheBindingsClearsTheGuardsWithoutEndingPushToTalk)
{
    keyboard.press(KeyCode::Fn);
    keyboard.press(KeyCode::Space);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"start"});
    log.clear();
    settings.setShortcuts(settings.shortcuts());
    EXPECT_EQ(shortcutLog(), QStringList{"[Shortcuts] Configuration changed"});
    keyboard.release(KeyCode::Space);
    keyboard.release(KeyCode::Fn);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});
}

TEST_F(KeyboardShortcutServiceTest, CallbacksAreReadWhenTheyRunAndSkippedWhenMissing)
{
    keyboard.press(KeyCode::Fn);
    keyboard.release(KeyCode::Fn);
    service.onShortcutTriggered = nullptr;
    scheduler->runPending();
    EXPECT_TRUE(shortcutLog().contains("[Shortcuts] fn → Hands-free triggered"));
    keyboard.press(KeyCode::Fn);
    keyboard.press(KeyCode::Space);
    service.onPushToTalkStart = [this] { calls.append("late start"); };
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"late start"});
}

TEST_F(KeyboardShortcutServiceTest, RecordingListsTheHeldKeysModifiersFirstAndFiresNothing)
{
    QSignalSpy recorded(&service, &KeyboardShortcutService::recordedKeysChanged);
    service.startRecording();
    keyboard.press(KeyCode::V);
    keyboard.press(KeyCode::Shift); // a modifier change keeps only the modifiers held
    keyboard.press(KeyCode::V);
    keyboard.press(KeyCode::Command);
    keyboard.press(KeyCode::Fn);
    keyboard.press(KeyCode::Space);
    EXPECT_EQ(service.recordedKeys(), Keys({KeyCode::Fn, KeyCode::Command, KeyCode::Shift, KeyCode::Space}));
    EXPECT_GT(recorded.count(), 1);
    EXPECT_EQ(service.stopRecording(), Keys({KeyCode::Fn, KeyCode::Command, KeyCode::Shift, KeyCode::Space}));
    EXPECT_TRUE(service.recordedKeys().isEmpty());
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});
    EXPECT_EQ(shortcutLog(), QStringList({"[Shortcuts] Started recording",
                                          R"([Shortcuts] Stopped recording: ["🌐 fn", "⌘ Cmd", "⇧ Shift", "Space"])"}));

    service.startRecording();
    service.cancelRecording();
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(shortcutLog().last(), "[Shortcuts] Cancelled recording");
}

// fn held as a recording starts and released during it is known to be up afterwards: the next
// tap of it is a tap.
TEST_F(KeyboardShortcutServiceTest, AFnReleaseDuringARecordingIsSeen)
{
    keyboard.press(KeyCode::Fn);
    service.startRecording();
    keyboard.release(KeyCode::Fn);
    EXPECT_FALSE(service.fnKeyHeld());
    service.cancelRecording();
    EXPECT_TRUE(service.currentlyPressedKeys().isEmpty());
    keyboard.press(KeyCode::Fn);
    keyboard.release(KeyCode::Fn);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"hands_free"});
}

// Keys held for the shortcut editor start nothing, also once its recording has stopped under
// them: letting them go, pressing more keys while one is still held, or pressing keys that make
// a binding with one left over from the recording. Once let go, they work again.
TEST_F(KeyboardShortcutServiceTest, KeysHeldForTheEditorStartNothing)
{
    const auto recordAndStopHolding = [&](const Keys& held) {
        service.startRecording();
        for (KeyCode key : held)
            keyboard.press(key);
        service.stopRecording();
    };
    // Right Ctrl + Space held past the editor's stop, let go, then Shift+Tab twice and Space.
    recordAndStopHolding({KeyCode::Fn, KeyCode::Space});
    keyboard.release(KeyCode::Space);
    keyboard.release(KeyCode::Fn);
    EXPECT_TRUE(service.currentlyPressedKeys().isEmpty());
    for (int i = 0; i < 2; ++i) {
        keyboard.press(KeyCode::Shift);
        keyboard.press(KeyCode::Tab);
        keyboard.release(KeyCode::Tab);
        keyboard.release(KeyCode::Shift);
    }
    keyboard.press(KeyCode::Space);
    keyboard.release(KeyCode::Space);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});

    // Right Ctrl still held from the recording: Space again is no push-to-talk, and the release
    // of Right Ctrl is no tap.
    recordAndStopHolding({KeyCode::Fn, KeyCode::Space});
    keyboard.release(KeyCode::Space);
    keyboard.press(KeyCode::Space);
    keyboard.release(KeyCode::Space);
    keyboard.release(KeyCode::Fn);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});

    // A binding's chord held through the recording's cancel: its key again starts nothing.
    bind({{{KeyCode::Option, KeyCode::K}, ShortcutAction::HandsFree}});
    service.startRecording();
    keyboard.press(KeyCode::Option);
    keyboard.press(KeyCode::K);
    service.cancelRecording();
    keyboard.release(KeyCode::K);
    keyboard.press(KeyCode::K);
    keyboard.release(KeyCode::K);
    keyboard.release(KeyCode::Option);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{});

    keyboard.press(KeyCode::Option);
    keyboard.press(KeyCode::K);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"hands_free"});
    settings.setShortcuts(AppSettings::defaultShortcuts());
    keyboard.release(KeyCode::K);
    keyboard.release(KeyCode::Option);
    keyboard.press(KeyCode::Fn);
    keyboard.press(KeyCode::Space);
    EXPECT_EQ(callsAfterThisTurn(), QStringList{"start"});
}

// The chords of the bindings (modifiers with one other key) are kept from other applications
// while the global monitor runs, dictation shortcuts are on and the editor is not recording;
// fn alone, fn with a modifier, and keys without a modifier are not.
TEST_F(KeyboardShortcutServiceTest, TheBindingsChordsAreKeptWhileTheGlobalMonitorRuns)
{
    using Chords = QList<QSet<KeyCode>>;
    EXPECT_EQ(keyboard.keptChords, (Chords{{KeyCode::Fn, KeyCode::Space}, {KeyCode::Control, KeyCode::Command, KeyCode::V}}));
    bind({{{KeyCode::Option, KeyCode::K}, ShortcutAction::HandsFree},
          {{KeyCode::Fn}, ShortcutAction::HandsFree},
          {{KeyCode::Fn, KeyCode::Control}, ShortcutAction::CommandMode},
          {{KeyCode::F5}, ShortcutAction::CommandMode},
          {{KeyCode::Control, KeyCode::A, KeyCode::B}, ShortcutAction::CommandMode},
          {{KeyCode::Control, KeyCode::Command, KeyCode::V}, ShortcutAction::PasteLastTranscript},
          {{KeyCode::K, KeyCode::Option}, ShortcutAction::PushToTalk}});
    const Chords kept{{KeyCode::Option, KeyCode::K}, {KeyCode::Control, KeyCode::Command, KeyCode::V}};
    EXPECT_EQ(keyboard.keptChords, kept);

    // The editor gets the keys it records, and gives them back however it ends.
    service.startRecording();
    EXPECT_EQ(keyboard.keptChords, Chords{});
    service.stopRecording();
    EXPECT_EQ(keyboard.keptChords, kept);
    service.startRecording();
    service.cancelRecording();
    EXPECT_EQ(keyboard.keptChords, kept);

    settings.setDictationHotkeyEnabled(false);
    EXPECT_EQ(keyboard.keptChords, Chords{});
    settings.setDictationHotkeyEnabled(true);
    EXPECT_EQ(keyboard.keptChords, kept);
    service.stopMonitoring();
    EXPECT_EQ(keyboard.keptChords, Chords{});
    desktop.trusted = false;
    service.startMonitoring();
    EXPECT_EQ(keyboard.keptChords, Chords{}) << "no chord is kept for the local monitor alone";
}

TEST_F(KeyboardShortcutServiceTest, MonitoringFollowsTrust)
{
    EXPECT_EQ(keyboard.localHandlers.size(), 1);
    EXPECT_EQ(keyboard.globalHandlers.size(), 1);
    service.startMonitoring();
    EXPECT_EQ(shortcutLog(), QStringList{"[Shortcuts] Already monitoring"});

    service.stopMonitoring();
    EXPECT_TRUE(keyboard.localHandlers.isEmpty() && keyboard.globalHandlers.isEmpty());
    desktop.trusted = false;
    log.clear();
    service.startMonitoring();
    service.startMonitoring();
    const QStringList untrusted{"[Shortcuts] Starting keyboard monitoring...",
                                "[Shortcuts] Accessibility permission: NOT GRANTED",
                                "[Shortcuts] ⚠️ No Accessibility permission - global shortcuts won't work",
                                "[Shortcuts] User needs to grant Accessibility in System Settings"};
    EXPECT_EQ(shortcutLog(), untrusted + QStringList{"[Shortcuts] ✓ Local monitor active"} + untrusted);
    EXPECT_EQ(keyboard.localHandlers.size(), 1);
    EXPECT_FALSE(service.hasAccessibilityPermission());

    desktop.trusted = true;
    log.clear();
    service.startMonitoring();
    EXPECT_EQ(shortcutLog(), QStringList({"[Shortcuts] Starting keyboard monitoring...",
                                          "[Shortcuts] Accessibility permission: GRANTED",
                                          "[Shortcuts] ✓ Global monitor active (Accessibility permission)",
                                          "[Shortcuts] ✓ Keyboard monitoring active - fn key shortcuts will work!"}));
    EXPECT_EQ(keyboard.localHandlers.size(), 1);
    EXPECT_EQ(keyboard.globalHandlers.size(), 1);
}

} // namespace
