// What a blind user hears of the shortcut editor's errors: Orca listens to the editor while the
// keys recorded are refused, once for a clash and once for too many.
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "support/AccessibilityBus.h"
#include "support/FakeDesktopAccessibility.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakePasteboard.h"
#include "support/FakeSyntheticKeyboard.h"
#include "support/KeyboardBundle.h"
#include "support/QuickWindowHost.h"
#include "support/ScreenReader.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "views/settings/ShortcutEditorSheet.h"

namespace {

using Keyboard = KeyboardBundle<FakeKeyEventMonitor, FakeDesktopAccessibility, FakeSyntheticKeyboard, FakePasteboard>;

// The editor of a new push-to-talk binding in a window of its own, in front; the keys held come
// through the shortcut service's monitor.
class ShortcutEditorScreenReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        keyboard.shortcuts.startMonitoring();
        reader.emplace();
        ASSERT_TRUE(reader->isOn()) << qPrintable(reader->diagnostics());
        editor = std::make_unique<ShortcutEditorSheet>(local.settings, keyboard.shortcuts, *scheduler,
                                                       ShortcutAction::PushToTalk, std::nullopt);
        host = std::make_unique<QuickWindowHost>(QStringLiteral("views/settings/ShortcutEditorSheet.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(editor.get())}},
                                                 QSize(420, 440));
        ASSERT_TRUE(host->root()) << host->error.toStdString();
        host->window.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host->window, 10000));
    }
    void TearDown() override
    {
        // The reader goes first: the window's going is reported to no one.
        reader.reset();
        host.reset();
    }

    void record(std::initializer_list<KeyCode> keys)
    {
        editor->startRecording();
        for (KeyCode key : keys)
            keyboard.monitors.press(key);
        scheduler->advance(ShortcutEditorSheet::checkDelayMs);
        for (KeyCode key : keys)
            keyboard.monitors.release(key);
    }

    ScopedScheduler scheduler;
    TemporarySettings local;
    Keyboard keyboard{local.settings, local.center};
    std::optional<ScreenReader> reader;
    std::unique_ptr<ShortcutEditorSheet> editor;
    std::unique_ptr<QuickWindowHost> host;
};

// The editor opens saying the action it binds, what the action does and the keys' limit. Each
// message is said as it shows: the clash that Add refuses, the limit as a fourth key goes down,
// and the clash that then replaces the limit's message in place.
TEST_F(ShortcutEditorScreenReaderTest, ItsActionAndErrorsAreSaidAsTheyAppear)
{
    EXPECT_TRUE(reader->hears(QStringLiteral("Push to talk dialog Hold to record, release to transcribe. Maximum 3 keys")));
    record({KeyCode::Fn});
    qsizetype from = reader->mark();
    ASSERT_FALSE(editor->confirm());
    EXPECT_TRUE(reader->hears(QStringLiteral("This shortcut is already used for Hands-free mode"), from));

    // Ctrl, Super, V and X: the check keeps the first three, "Paste last transcript"'s keys.
    const std::initializer_list<KeyCode> four{KeyCode::Control, KeyCode::Command, KeyCode::V, KeyCode::X};
    from = reader->mark();
    editor->startRecording();
    for (KeyCode key : four)
        keyboard.monitors.press(key);
    EXPECT_TRUE(reader->hears(QStringLiteral("Maximum 3 keys allowed"), from));
    scheduler->advance(ShortcutEditorSheet::checkDelayMs);
    for (KeyCode key : four)
        keyboard.monitors.release(key);
    ASSERT_EQ(editor->keys().size(), 3);

    from = reader->mark();
    ASSERT_FALSE(editor->confirm());
    EXPECT_TRUE(reader->hears(QStringLiteral("This shortcut is already used for Paste last transcript"), from));
}

} // namespace
