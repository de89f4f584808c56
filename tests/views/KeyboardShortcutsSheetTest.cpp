/*
 * Tests the keyboard shortcuts sheet, first as a bare view model and then as the window a user
 * clicks. Both fixtures run it on temporary settings and a keyboard bundle made of fakes, so key
 * presses and the permission state come from the test. A change to the settings must show in the
 * sheet's sections, and a click in the window must land in the settings. The window tests start on
 * the General page and open each further sheet from the one before it, so a lookup inside a sheet
 * works only while that sheet is open.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "support/FakeDesktopAccessibility.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakePasteboard.h"
#include "support/FakeSyntheticKeyboard.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "views/settings/KeyboardShortcutsSheet.h"

namespace {

using Keyboard = KeyboardBundle<FakeKeyEventMonitor, FakeDesktopAccessibility, FakeSyntheticKeyboard, FakePasteboard>;

// A key has two names: the sheet's label and the stored one. KeyCode::Fn is "Right Ctrl" here
// while displayName() keeps its own text, so changing one must leave the other alone.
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

// Members are built in this order and destroyed in reverse: the settings come before the keyboard
// that takes them, and both before the sheet.
class KeyboardShortcutsSheetTest : public ::testing::Test {
protected:
    // Reads the sheet afresh on each call, so a test sees the state after its last change. The
    // index must be in range; at() does not report a bad one as a test failure.
    QVariantMap section(int index) const { return sheet.sections().at(index).toMap(); }
    QVariantList bindings(int index) const { return section(index)["bindings"].toList(); }
    // A map without "keys" gives an empty list too, the same as a binding with no keys.
    QStringList keys(int section, int binding) const
    {
        return bindings(section).at(binding).toMap()["keys"].toStringList();
    }

    ScopedScheduler scheduler;
    TemporarySettings local;
    Keyboard keyboard{local.settings, local.center};
    KeyboardShortcutsSheet sheet{local.settings, keyboard.shortcuts, keyboard.startAccessibility(), *scheduler};
};

TEST_F(KeyboardShortcutsSheetTest, DefaultsShowInTheFixedSectionOrderWithLinuxLabels)
{
    // Stored order differs from the section order on purpose.
    QList<CustomKeyboardShortcut> stored = AppSettings::defaultShortcuts();
    std::reverse(stored.begin(), stored.end());
    // The sheet already exists when the reversed list is stored, so it has to take up the change
    // and still put the sections in its own order.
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
    // Fatal on a mismatch, because the loop below reads sections 0 to 3 by index.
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

    // Each row is flattened to "title: key+key", so one comparison covers the titles, the keys and
    // the order of the rows.
    QStringList readOnly;
    for (const QVariant& row : KeyboardShortcutsSheet::readOnlyRows())
        readOnly.append(row.toMap()["title"].toString() + ": " + row.toMap()["keys"].toStringList().join('+'));
    EXPECT_EQ(readOnly, (QStringList{"Instant Read: Super+Shift+E", "Universal Menu: Super+E",
                                     "Pause / Resume: Super+Shift+Space"}));
}

// The note names what keeps Right Ctrl from working, as the desktop reports it.
TEST_F(KeyboardShortcutsSheetTest, TheNoteNamesWhatIsMissing)
{
    using Problem = DesktopAccessibility::TrustProblem;
    // Only the Wayland row expects a hint; for the two X extensions the title has to say it all.
    const struct {
        bool trusted;
        Problem problem;
        const char* title;
        bool hint;
    } cases[] = {
        {true, Problem::None, "Right Ctrl is ready", false},
        {false, Problem::WaylandSession, "Right Ctrl needs an X11 session", true},
        {false, Problem::NoXTest, "Right Ctrl needs the X server's XTest extension", false},
        {false, Problem::NoXInput2, "Right Ctrl needs the X server's XInput2 extension", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        keyboard.desktop.trusted = c.trusted;
        keyboard.desktop.problem = c.problem;
        // The fake's answers have just been swapped, so the sheet is asked to look again before
        // its note is read.
        sheet.checkPermission();
        EXPECT_EQ(sheet.hasPermission(), c.trusted);
        EXPECT_EQ(sheet.noteTitle(), c.title);
        EXPECT_EQ(!sheet.noteHint().isEmpty(), c.hint);
    }
}

TEST_F(KeyboardShortcutsSheetTest, CraftedBindingsDeleteAndReset)
{
    const QUuid empty = QUuid::createUuid();
    const QUuid five = QUuid::createUuid();
    QList<CustomKeyboardShortcut> stored = AppSettings::defaultShortcuts();
    // Both extra bindings go after the defaults, so each becomes binding 1 of its section:
    // HandsFree is section 0 and PasteLastTranscript section 3.
    stored.append({empty, {}, ShortcutAction::HandsFree});
    stored.append({five, {KeyCode::Fn, KeyCode::Shift, KeyCode::A, KeyCode::B, KeyCode::C}, ShortcutAction::PasteLastTranscript});
    local.settings.setShortcuts(stored);
    local.settings.setCommandModeProvider(AIProvider::Claude);

    EXPECT_TRUE(keys(0, 1).isEmpty()) << "shown as not set";
    EXPECT_EQ(keys(3, 1).size(), 5);
    // With a second binding beside it, even the default one may now be deleted.
    EXPECT_TRUE(bindings(0).at(0).toMap()["canDelete"].toBool());
    EXPECT_EQ(sheet.providerName(), "Claude");
    EXPECT_EQ(sheet.providerSymbol(), "brain");

    // Created after the setup, so the spy counts the removal alone.
    QSignalSpy changed(&sheet, &KeyboardShortcutsSheet::sectionsChanged);
    sheet.removeShortcut(empty.toString(QUuid::WithoutBraces));
    EXPECT_EQ(bindings(0).size(), 1);
    EXPECT_FALSE(bindings(0).at(0).toMap()["canDelete"].toBool());
    // Four defaults plus two added, less the one removed, leaves five.
    EXPECT_EQ(local.settings.shortcuts().size(), 5);
    EXPECT_EQ(changed.size(), 1);

    // Reset: the four defaults with new ids, one configuration change heard, the provider kept.
    keyboard.shortcuts.startMonitoring();
    const QList<CustomKeyboardShortcut> before = local.settings.shortcuts();
    // Capturing starts only here, so the changes made earlier in the test are not counted.
    LogCapture log;
    sheet.resetToDefaults();
    const QList<CustomKeyboardShortcut> after = local.settings.shortcuts();
    ASSERT_EQ(after.size(), 4);
    // Compares each new id with each old one, 4 x 5 pairs, because a default that was merely kept
    // would still carry its old id.
    for (const CustomKeyboardShortcut& shortcut : after)
        for (const CustomKeyboardShortcut& old : before)
            EXPECT_NE(shortcut.id, old.id);
    // count() matches whole lines, so a line with more text after these words would not be
    // counted.
    EXPECT_EQ(log.lines().count(QStringLiteral("[Shortcuts] Configuration changed")), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(local.settings.commandModeProvider(), AIProvider::Claude);
}

} // namespace

#include "platform/SettingsPane.h"
#include "support/QuickWindowHost.h"
#include "views/SheetHost.h"
#include "views/settings/GeneralSettingsView.h"

namespace {

// Counts the requests instead of opening anything. `exists` is read on each call, so a test can
// flip it midway.
struct FakeSettingsPane final : SettingsPane {
    bool hasKeyboardSettings() const override { return exists; }
    void openKeyboardSettings() override { ++openings; }
    bool exists = true;
    int openings = 0;
};

// The sheet opened from the General page, clicked as a user clicks.
class KeyboardShortcutsSheetWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyboard.shortcuts.startMonitoring();
        // Set before the page is built, so the QML first meets the model with its pane in place.
        model.setSettingsPane(&settingsPane);
        page = std::make_unique<QuickWindowHost>(QStringLiteral("views/settings/GeneralSettingsView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(&model)}}, QSize(640, 300));
        ASSERT_TRUE(page->root()) << page->error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page->window));
        // Looked up inside its row, so the button's name need not be unique on the page.
        auto* button = page->find(QStringLiteral("shortcutsRow"))->findChild<QQuickItem*>(QStringLiteral("changeButton"));
        QTest::mouseClick(&page->window, Qt::LeftButton, {}, centre(button));
        // Waits until the sheet has a window, the window is on screen and the first section is
        // built. The order matters: item() dereferences sheet(), so the null check has to come
        // first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() && sheet()->isExposed() && item("section_hands_free"); }, 10000));
    }
    // Gives the middle of an item in scene coordinates, which are those QTest clicks in. An item
    // of 40 x 20 whose corner is at (100, 50) gives (120, 60).
    static QPoint centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
    // Without a window the host is sought on the General page. With one it takes two steps, first
    // the sheet's root item in that window and then the host among its QObject descendants.
    SheetHost* host(const char* name, QQuickWindow* in = nullptr) const
    {
        if (!in)
            return page->findObject<SheetHost>(QString::fromLatin1(name));
        QQuickItem* content = QuickWindowHost::find(in->contentItem(), QStringLiteral("keyboardShortcutsSheet"));
        return content ? content->findChild<SheetHost*>(QString::fromLatin1(name)) : nullptr;
    }
    // Looked up anew on each call instead of being stored, so no test holds a window pointer that
    // closing the sheet has made stale.
    QQuickWindow* sheet() const { return host("shortcutsSheet") ? host("shortcutsSheet")->window() : nullptr; }
    QQuickWindow* inner(const char* name) const
    {
        SheetHost* h = sheet() ? host(name, sheet()) : nullptr;
        return h ? h->window() : nullptr;
    }
    // Follows a path such as "section_hands_free/bindingRow_0", seeking each name inside the item
    // found before it. That tells apart the rows called bindingRow_0, which occur in all four
    // sections. A missing name gives null, but the window itself, or the open sheet when none is
    // passed, must exist.
    QQuickItem* item(const QString& path, QQuickWindow* window = nullptr) const
    {
        QQuickItem* found = (window ? window : sheet())->contentItem();
        for (const QString& name : path.split(u'/'))
            found = found ? QuickWindowHost::find(found, name) : nullptr;
        return found;
    }
    // The key caps of a row, in order; a Repeater's items are reached through the item tree.
    static void collectBadges(QQuickItem* under, QStringList& labels)
    {
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == "keyBadge")
                labels.append(child->property("text").toString());
            // Descending right after the check keeps the labels in the order of the children,
            // whatever layout items lie between the row and its caps.
            collectBadges(child, labels);
        }
    }
    // The row must exist, as collectBadges() dereferences it at once.
    QStringList badges(const QString& row) const
    {
        QStringList labels;
        collectBadges(item(row), labels);
        return labels;
    }
    // Scrolls the sheet's body so that `target` shows.
    void scrollTo(QQuickItem* target)
    {
        // There are two levels of contentItem: the body's is the flickable, and the flickable's is
        // the item that moves, against which the target's position has to be measured.
        auto* flickable = qobject_cast<QQuickItem*>(item("shortcutsBody")->property("contentItem").value<QObject*>());
        auto* content = qobject_cast<QQuickItem*>(flickable->property("contentItem").value<QObject*>());
        // Leaves 100 pixels above the target without scrolling past the top: a target at y 400
        // gives 300, one at y 60 gives 0 instead of -40.
        flickable->setProperty("contentY", std::max(0.0, target->mapToItem(content, QPointF(0, 0)).y() - 100));
    }
    // A failed ASSERT leaves only this helper; the calling test records it and goes on.
    void click(QQuickWindow* window, QQuickItem* target)
    {
        ASSERT_TRUE(target);
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(target));
    }
    void hover(const QString& row)
    {
        // Two moves, so that the pointer really travels even if it already stood on the row's
        // centre.
        QTest::mouseMove(sheet(), centre(item(row)) - QPoint(3, 3));
        QTest::mouseMove(sheet(), centre(item(row)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return item(row)->property("hovered").toBool(); }, 5000));
    }

    ScopedScheduler scheduler;
    TemporarySettings local;
    Keyboard keyboard{local.settings, local.center};
    FakeSettingsPane settingsPane;
    GeneralSettingsView model{local.settings, keyboard.startAccessibility(), keyboard.shortcuts, [] { return QList<AudioDevice>(); }};
    // Declared last so that it is destroyed first, while the model its QML is bound to still
    // exists.
    std::unique_ptr<QuickWindowHost> page;
};

TEST_F(KeyboardShortcutsSheetWindowTest, BadgesHoverTrashResetAndTheProviderChip)
{
    const struct {
        const char* row;
        QStringList keys;
    } defaults[] = {
        {"section_hands_free/bindingRow_0", {"Right Ctrl"}},
        {"section_push_to_talk/bindingRow_0", {"Right Ctrl", "Space"}},
        {"section_command_mode/bindingRow_0", {"Right Ctrl", "Left Ctrl"}},
        {"section_paste_transcript/bindingRow_0", {"Left Ctrl", "Super", "V"}},
    };
    for (const auto& d : defaults)
        EXPECT_EQ(badges(QString::fromLatin1(d.row)), d.keys) << d.row;

    // A lone binding offers the pencil alone; with two, the trash too, and it removes.
    hover("section_hands_free/bindingRow_0");
    EXPECT_TRUE(item("section_hands_free/bindingRow_0/editButton")->isVisible());
    EXPECT_FALSE(item("section_hands_free/bindingRow_0/deleteButton")->isVisible());
    // A false result means the shortcut was stored, as the second row that appears next confirms.
    ASSERT_FALSE(local.settings.addShortcut({QUuid::createUuid(), {KeyCode::Option, KeyCode::H}, ShortcutAction::HandsFree}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("section_hands_free/bindingRow_1"); }));
    hover("section_hands_free/bindingRow_1");
    EXPECT_TRUE(item("section_hands_free/bindingRow_1/deleteButton")->isVisible());
    // The row lays the trash out beside the pencil before it can be clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return item("section_hands_free/bindingRow_1/deleteButton")->x() > item("section_hands_free/bindingRow_1/editButton")->x();
    }));
    click(sheet(), item("section_hands_free/bindingRow_1/deleteButton"));
    // No wait is needed: the removal has reached the settings by the time mouseClick() returns.
    EXPECT_EQ(local.settings.shortcutsForAction(ShortcutAction::HandsFree).size(), 1);

    // Reset: new ids, one configuration change heard.
    const QList<CustomKeyboardShortcut> before = local.settings.shortcuts();
    LogCapture log;
    QQuickItem* reset = item("resetButton");
    // Clicks go to window coordinates, so the button has to be scrolled into view or the click
    // would miss it.
    scrollTo(reset);
    click(sheet(), reset);
    EXPECT_EQ(log.lines().count(QStringLiteral("[Shortcuts] Configuration changed")), 1) << log.lines().join('\n').toStdString();
    // The extra binding is gone again by now, so the stored keys equal the defaults before and
    // after. A new id is what shows that the reset took place.
    EXPECT_NE(local.settings.shortcuts().first().id, before.first().id);

    // The chip opens the chooser; a choice shows in the section at once and closes the chooser.
    scrollTo(item("section_command_mode"));
    click(sheet(), item("section_command_mode/providerChip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inner("aiProviderSheet") && inner("aiProviderSheet")->isExposed(); }, 10000));
    click(inner("aiProviderSheet"), item("providerRow_Claude", inner("aiProviderSheet")));
    EXPECT_EQ(local.settings.commandModeProvider(), AIProvider::Claude);
    EXPECT_EQ(item("section_command_mode/sectionDescription")->property("text").toString(), "Select text and ask Claude");
    EXPECT_EQ(item("section_command_mode/providerName")->property("text").toString(), "Claude");
    // The chooser closes in its own time, unlike the setting and the texts above, which are
    // checked straight after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inner("aiProviderSheet"); }, 10000));
    EXPECT_TRUE(sheet());
}

// The desktop's keyboard settings open from the note where the desktop has them; a sheet
// without them has no button.
TEST_F(KeyboardShortcutsSheetWindowTest, KeyboardSettingsButtonOpensTheDesktopsSettings)
{
    click(sheet(), item("keyboardSettingsButton"));
    EXPECT_EQ(settingsPane.openings, 1);
    settingsPane.exists = false;
    // Built directly on the same pane, which now reports no settings. Calling
    // openKeyboardSettings() all the same must do nothing, so the count stays at 1.
    KeyboardShortcutsSheet without(local.settings, keyboard.shortcuts, keyboard.startAccessibility(), *scheduler, &settingsPane);
    EXPECT_FALSE(without.canOpenKeyboardSettings());
    without.openKeyboardSettings();
    EXPECT_EQ(settingsPane.openings, 1);
}

// The editor from "Add shortcut": chips appear as keys go down, and Escape leaves the service
// idle so the dictation keys work at once.
TEST_F(KeyboardShortcutsSheetWindowTest, EditorRecordsLiveAndEscapeEndsTheRecording)
{
    scrollTo(item("section_push_to_talk/addShortcutButton"));
    click(sheet(), item("section_push_to_talk/addShortcutButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inner("shortcutEditorSheet") && inner("shortcutEditorSheet")->isExposed(); }, 10000));
    // Valid only while the editor is open; once it has closed, ask inner() again.
    QQuickWindow* editor = inner("shortcutEditorSheet");
    EXPECT_EQ(item("editorTitle", editor)->property("text").toString(), "Add Shortcut");
    EXPECT_FALSE(item("confirmButton", editor)->isEnabled());
    click(editor, item("recordingArea", editor));
    EXPECT_TRUE(keyboard.shortcuts.isRecording());
    // The keys go through the fake monitor, where the shortcuts service listens, and not to the
    // editor's window as Qt key events.
    keyboard.monitors.press(KeyCode::Option);
    keyboard.monitors.press(KeyCode::K);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("keyChip", editor); }));
    // Both keys are still held, so the prompt stays, yet the two recorded keys are already enough
    // to confirm.
    EXPECT_EQ(item("statusText", editor)->property("text").toString(), "Press keys...");
    EXPECT_TRUE(item("confirmButton", editor)->isEnabled());

    editor->requestActivate();
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inner("shortcutEditorSheet"); }, 10000));
    EXPECT_FALSE(keyboard.shortcuts.isRecording());
    // The one binding left is the default Right Ctrl + Space.
    EXPECT_EQ(local.settings.shortcutsForAction(ShortcutAction::PushToTalk).size(), 1) << "nothing stored";
    keyboard.monitors.release(KeyCode::K);
    keyboard.monitors.release(KeyCode::Option);
    // Lets the editor's check delay run out after it has closed, so that a check left behind would
    // show itself here.
    scheduler->advance(ShortcutEditorSheet::checkDelayMs);
    EXPECT_TRUE(sheet());
}

} // namespace
