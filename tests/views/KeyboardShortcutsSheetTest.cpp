#include <QSignalSpy>
#include <gtest/gtest.h>

#include "support/FakeDesktopAccessibility.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakePasteboard.h"
#include "support/FakeSyntheticKeyboard.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "views/settings/KeyboardShortcutsSheet.h"

namespace {

using Keyboard = KeyboardBundle<FakeKeyEventMonitor, FakeDesktopAccessibility, FakeSyntheticKeyboard, FakePasteboard>;

TEST(KeyboardShortcutsRules, KeysAreLabelledAsThisDesktopNamesThem)
{
    const std::pair<KeyCode, const char*> cases[] = {
        {KeyCode::Fn, "Right Ctrl"}, {KeyCode::Control, "Left Ctrl"}, {KeyCode::Option, "Alt"},
        {KeyCode::Command, "Super"},  {KeyCode::Shift, "Shift"},       {KeyCode::Delete, "Backspace"},
        {KeyCode::Return, "Enter"},   {KeyCode::Space, "Space"},       {KeyCode::Escape, "Esc"},
        {KeyCode::V, "V"},            {KeyCode::Seven, "7"},           {KeyCode::F12, "F12"},
    };
    for (const auto& [key, label] : cases)
        EXPECT_EQ(KeyboardShortcutsSheet::keyLabel(key), label) << label;
    EXPECT_EQ(displayName(KeyCode::Fn), "🌐 fn") << "log lines keep the stored name";
}

class KeyboardShortcutsSheetTest : public ::testing::Test {
protected:
    QVariantMap section(int index) const { return sheet.sections().at(index).toMap(); }
    QVariantList bindings(int index) const { return section(index)["bindings"].toList(); }
    QStringList keys(int section, int binding) const
    {
        return bindings(section).at(binding).toMap()["keys"].toStringList();
    }

    TemporarySettings local;
    Keyboard keyboard{local.settings, local.center};
    KeyboardShortcutsSheet sheet{local.settings};
};

TEST_F(KeyboardShortcutsSheetTest, DefaultsShowInTheFixedSectionOrderWithLinuxLabels)
{
    // Stored order differs from the section order on purpose.
    QList<CustomKeyboardShortcut> stored = AppSettings::defaultShortcuts();
    std::reverse(stored.begin(), stored.end());
    local.settings.setShortcuts(stored);

    const struct {
        const char* action;
        const char* title;
        QStringList keys;
    } expected[] = {
        {"hands_free", "Hands-free mode", {"Right Ctrl"}},
        {"push_to_talk", "Push to talk", {"Right Ctrl", "Space"}},
        {"command_mode", "Command Mode", {"Right Ctrl", "Left Ctrl"}},
        {"paste_transcript", "Paste last transcript", {"Left Ctrl", "Super", "V"}},
    };
    ASSERT_EQ(sheet.sections().size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(section(i)["action"], expected[i].action);
        EXPECT_EQ(section(i)["title"], expected[i].title);
        ASSERT_EQ(bindings(i).size(), 1);
        EXPECT_EQ(keys(i, 0), expected[i].keys);
        EXPECT_FALSE(bindings(i).at(0).toMap()["canDelete"].toBool()) << "a lone binding has no trash";
    }
    EXPECT_EQ(sheet.commandModeDescription(), "Select text and ask ChatGPT");

    QStringList readOnly;
    for (const QVariant& row : KeyboardShortcutsSheet::readOnlyRows())
        readOnly.append(row.toMap()["keys"].toStringList().join('+'));
    EXPECT_EQ(readOnly, (QStringList{"Super+Shift+E", "Super+E", "Super+Shift+Space"}));
}

TEST_F(KeyboardShortcutsSheetTest, CraftedBindingsDeleteAndReset)
{
    const QUuid empty = QUuid::createUuid();
    const QUuid five = QUuid::createUuid();
    QList<CustomKeyboardShortcut> stored = AppSettings::defaultShortcuts();
    stored.append({empty, {}, ShortcutAction::HandsFree});
    stored.append({five, {KeyCode::Fn, KeyCode::Shift, KeyCode::A, KeyCode::B, KeyCode::C}, ShortcutAction::PasteLastTranscript});
    local.settings.setShortcuts(stored);
    local.settings.setCommandModeProvider(AIProvider::Claude);

    EXPECT_TRUE(keys(0, 1).isEmpty()) << "shown as not set";
    EXPECT_EQ(keys(3, 1).size(), 5);
    EXPECT_TRUE(bindings(0).at(0).toMap()["canDelete"].toBool());
    EXPECT_EQ(sheet.providerName(), "Claude");
    EXPECT_EQ(sheet.providerSymbol(), "brain");

    QSignalSpy changed(&sheet, &KeyboardShortcutsSheet::sectionsChanged);
    sheet.removeShortcut(empty.toString(QUuid::WithoutBraces));
    EXPECT_EQ(bindings(0).size(), 1);
    EXPECT_FALSE(bindings(0).at(0).toMap()["canDelete"].toBool());
    EXPECT_EQ(local.settings.shortcuts().size(), 5);
    EXPECT_EQ(changed.size(), 1);

    // Reset: the four defaults with new ids, one configuration change heard, the provider kept.
    keyboard.shortcuts.startMonitoring();
    const QList<CustomKeyboardShortcut> before = local.settings.shortcuts();
    LogCapture log;
    sheet.resetToDefaults();
    const QList<CustomKeyboardShortcut> after = local.settings.shortcuts();
    ASSERT_EQ(after.size(), 4);
    for (const CustomKeyboardShortcut& shortcut : after)
        for (const CustomKeyboardShortcut& old : before)
            EXPECT_NE(shortcut.id, old.id);
    EXPECT_EQ(log.lines().count(QStringLiteral("[Shortcuts] Configuration changed")), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(local.settings.commandModeProvider(), AIProvider::Claude);
}

} // namespace
