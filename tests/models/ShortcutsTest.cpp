/*
 * Checks the keyboard shortcuts kept by the settings: how the stored list is migrated, loaded or
 * replaced by defaults at startup, which edits are accepted, and how keys and bindings are written
 * as text. Tests that concern storage open the settings over a file, sometimes seeded first, and
 * open them again to see what lasts. Two stored keys work together: the schema version decides
 * whether the list is looked at, and the list then has to decode completely and hold something.
 * Helpers turn bindings into comparable pairs or into the stored bytes.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "AppSettingsFixture.h"

namespace {

using Keys = QList<KeyCode>;

// Leaves out the ids, so a list can be compared with the fixed defaults without knowing which ids
// its bindings were given.
QList<std::pair<Keys, ShortcutAction>> bindingsOf(const QList<CustomKeyboardShortcut>& shortcuts)
{
    QList<std::pair<Keys, ShortcutAction>> bindings;
    for (const CustomKeyboardShortcut& shortcut : shortcuts)
        bindings.append({shortcut.keys, shortcut.action});
    return bindings;
}

// The order of the list counts in comparisons, and so does the order of keys inside a binding. The
// edit table below also refers to these entries by index, 0 for hands-free to 3 for paste.
const QList<std::pair<Keys, ShortcutAction>> defaultBindings{
    {{KeyCode::Fn}, ShortcutAction::HandsFree},
    {{KeyCode::Fn, KeyCode::Space}, ShortcutAction::PushToTalk},
    {{KeyCode::Fn, KeyCode::Control}, ShortcutAction::CommandMode},
    {{KeyCode::Control, KeyCode::Command, KeyCode::V}, ShortcutAction::PasteLastTranscript},
};

// Builds the same bytes as the settings store, so it serves both to seed a list and to compare a
// saved one exactly.
QByteArray encode(const QList<CustomKeyboardShortcut>& shortcuts)
{
    QJsonArray array;
    for (const CustomKeyboardShortcut& shortcut : shortcuts)
        array.append(shortcut.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

using ShortcutsTest = AppSettingsFixture;


TEST_F(ShortcutsTest, FreshInstallationMigratesAndWritesTheDefaultsThatLoadAtTheNextStart)
{
    LogCapture log;
    // Copies the list, because the second open() below destroys the settings it came from.
    const QList<CustomKeyboardShortcut> first = open().shortcuts();

    EXPECT_EQ(bindingsOf(first), defaultBindings);
    // A store without a version key counts as version 0, which is older than 4 and so triggers the
    // reset.
    EXPECT_EQ(log.withPrefix("[AppSettings]"),
              QStringList({"[AppSettings] Shortcuts schema updated (v0 -> v4), resetting to defaults",
                           "[AppSettings] Default shortcuts: fn=handsFree, fn+space=pushToTalk, fn+ctrl=commandMode"}));
    EXPECT_EQ(onDisk().integer("keyboardShortcutsVersion"), 4);

    log.clear();
    // Compares whole bindings this time, not just keys and actions: the second start has to load
    // what the first one saved.
    EXPECT_EQ(open().shortcuts(), first);
    EXPECT_EQ(log.withPrefix("[AppSettings]"),
              QStringList({"[AppSettings] Loaded 4 shortcuts from storage",
                           "[AppSettings] - Hands-free mode: 🌐 fn",
                           "[AppSettings] - Push to talk: 🌐 fn+Space",
                           "[AppSettings] - Command Mode: 🌐 fn+⌃ Ctrl",
                           "[AppSettings] - Paste last transcript: ⌃ Ctrl+⌘ Cmd+V"}));
}

// The reset of an older schema must last: its list may still decode, and would come back.
TEST_F(ShortcutsTest, AnOlderSchemasListIsReplacedForGood)
{
    // A single binding that still decodes and is not among the defaults. If it returned, the list
    // would have one entry instead of four.
    const CustomKeyboardShortcut old{QUuid::createUuid(), {KeyCode::F5}, ShortcutAction::HandsFree};
    seed([&](UserDefaults& d) {
        d.setInteger("keyboardShortcutsVersion", 3);
        d.setData("keyboardShortcuts", encode({old}));
    });
    LogCapture log;
    EXPECT_EQ(bindingsOf(open().shortcuts()), defaultBindings);
    EXPECT_TRUE(log.contains("[AppSettings] Shortcuts schema updated (v3 -> v4), resetting to defaults"));

    // The second start finds version 4 and trusts the stored list. Had the reset raised the
    // version without also replacing the list, the F5 binding would come back here.
    EXPECT_EQ(bindingsOf(open().shortcuts()), defaultBindings);
}

TEST_F(ShortcutsTest, AStoredListThatIsEmptyOrUnreadableGivesTheDefaultsAndIsLeftAsItIs)
{
    // The stored form has no braces and uses capitals, while QUuid writes lower case. With a
    // proper id, each entry below fails for its intended reason alone.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // From the top: an empty list, no JSON, an object instead of an array, an unknown action, a
    // key in the wrong case, keys as plain text, keys missing, an id in braces, an id that is no
    // UUID, and a good binding followed by a number. The last shows that one bad element discards
    // the whole list.
    const QByteArray stored[] = {
        "[]",
        "not json",
        R"({"id":")" + id.toUtf8() + R"(","keys":["fn"],"action":"hands_free"})",
        R"([{"id":")" + id.toUtf8() + R"(","keys":["fn"],"action":"toggle"}])",
        R"([{"id":")" + id.toUtf8() + R"(","keys":["Fn"],"action":"hands_free"}])",
        R"([{"id":")" + id.toUtf8() + R"(","keys":"fn","action":"hands_free"}])",
        R"([{"id":")" + id.toUtf8() + R"(","action":"hands_free"}])",
        R"([{"id":"{)" + id.toUtf8() + R"(}","keys":["fn"],"action":"hands_free"}])",
        R"([{"id":"not-a-uuid","keys":["fn"],"action":"hands_free"}])",
        R"([{"id":")" + id.toUtf8() + R"(","keys":["fn"],"action":"hands_free"}, 7])",
    };
    for (const QByteArray& data : stored) {
        seed([&](UserDefaults& d) {
            // Marks the list as current. With an older version the migration would overwrite it,
            // and the checks below would test the reset instead of the loading.
            d.setInteger("keyboardShortcutsVersion", 4);
            d.setData("keyboardShortcuts", data);
        });
        LogCapture log;
        EXPECT_EQ(bindingsOf(open().shortcuts()), defaultBindings) << data.toStdString();
        EXPECT_EQ(log.withPrefix("[AppSettings]"), QStringList{"[AppSettings] Using default shortcuts"});
        // Falling back to the defaults happens in memory. The stored bytes stay untouched, unlike
        // in a migration.
        EXPECT_EQ(onDisk().data("keyboardShortcuts"), data);
    }
}

TEST_F(ShortcutsTest, ABindingIsStoredWithItsIdInUpperCaseAndReadBackWhole)
{
    const CustomKeyboardShortcut shortcut{QUuid::createUuid(), {KeyCode::Option, KeyCode::Nine, KeyCode::F12},
                                          ShortcutAction::PasteLastTranscript};
    const QJsonObject json = shortcut.toJson();
    EXPECT_EQ(json.keys(), QStringList({"action", "id", "keys"}));
    EXPECT_EQ(json["id"].toString(), shortcut.id.toString(QUuid::WithoutBraces).toUpper());
    // Keys are stored by their raw value, which for some includes a symbol, as for Option here.
    // Changing such a text would make stored lists undecodable.
    EXPECT_EQ(json["keys"].toArray(), QJsonArray({"⌥ Opt", "9", "F12"}));
    EXPECT_EQ(json["action"].toString(), "paste_transcript");
    EXPECT_EQ(CustomKeyboardShortcut::fromJson(json), shortcut);

    AppSettings& s = open();
    s.setShortcuts({shortcut});
    // Opening again destroys the settings behind s, so this list can come from the file alone.
    EXPECT_EQ(open().shortcuts(), QList<CustomKeyboardShortcut>{shortcut});
}

// Every edit against the four defaults: what it answers, and whether the list was saved and
// announced.
TEST_F(ShortcutsTest, EditsFollowTheClashRules)
{
    enum class Op { Add, Update, Remove };
    // Unchanged covers refused edits as well as ids that are not in the list. Whether something
    // was announced is a separate column, since removing an unknown id changes nothing but still
    // announces.
    enum class Outcome { Appended, Replaced, Removed, Unchanged };
    // The rows show two kinds of clash. Against bindings of another action the key order matters:
    // fn+Space is refused for hands-free, Space+fn is accepted. Against the global hotkeys it does
    // not: Space+Command+Shift still clashes with pause. Repeating keys for the same action is
    // allowed, so fn can be added twice for hands-free. A binding needs one to three keys.
    // Updating an unknown id gives no error and does nothing.
    const struct {
        const char* name;
        Op op;
        int target; // index of the default binding whose id is used; -1 for a new id
        Keys keys;
        ShortcutAction action;
        std::optional<ShortcutError> error;
        Outcome outcome;
        bool announced;
    } cases[] = {
        {"add the push-to-talk keys for hands-free", Op::Add, -1, {KeyCode::Fn, KeyCode::Space}, ShortcutAction::HandsFree,
         ShortcutError::alreadyInUse(ShortcutAction::PushToTalk), Outcome::Unchanged, false},
        {"add them in another order", Op::Add, -1, {KeyCode::Space, KeyCode::Fn}, ShortcutAction::HandsFree,
         std::nullopt, Outcome::Appended, true},
        {"add the read hotkey's keys for hands-free", Op::Add, -1, {KeyCode::Command, KeyCode::Shift, KeyCode::E},
         ShortcutAction::HandsFree, ShortcutError::alreadyInUse(GlobalHotkey::InstantRead), Outcome::Unchanged, false},
        {"add the pause hotkey's keys in another order", Op::Add, -1, {KeyCode::Space, KeyCode::Command, KeyCode::Shift},
         ShortcutAction::PushToTalk, ShortcutError::alreadyInUse(GlobalHotkey::PauseResume), Outcome::Unchanged, false},
        {"add the menu hotkey's key with another modifier", Op::Add, -1, {KeyCode::Option, KeyCode::E},
         ShortcutAction::CommandMode, std::nullopt, Outcome::Appended, true},
        {"add fn again for hands-free", Op::Add, -1, {KeyCode::Fn}, ShortcutAction::HandsFree, std::nullopt,
         Outcome::Appended, true},
        {"add no keys", Op::Add, -1, {}, ShortcutAction::HandsFree, ShortcutError::empty(), Outcome::Unchanged, false},
        {"add four keys", Op::Add, -1, {KeyCode::Control, KeyCode::Option, KeyCode::Command, KeyCode::A},
         ShortcutAction::CommandMode, ShortcutError::tooManyKeys(), Outcome::Unchanged, false},
        {"move hands-free onto push-to-talk", Op::Update, 0, {KeyCode::Fn, KeyCode::Space}, ShortcutAction::HandsFree,
         ShortcutError::alreadyInUse(ShortcutAction::PushToTalk), Outcome::Unchanged, false},
        {"move paste onto the menu hotkey's keys", Op::Update, 3, {KeyCode::E, KeyCode::Command},
         ShortcutAction::PasteLastTranscript, ShortcutError::alreadyInUse(GlobalHotkey::UniversalMenu),
         Outcome::Unchanged, false},
        {"move paste onto command mode's keys", Op::Update, 3, {KeyCode::Fn, KeyCode::Control},
         ShortcutAction::PasteLastTranscript, ShortcutError::alreadyInUse(ShortcutAction::CommandMode),
         Outcome::Unchanged, false},
        {"keep hands-free's own keys", Op::Update, 0, {KeyCode::Fn}, ShortcutAction::HandsFree, std::nullopt,
         Outcome::Replaced, true},
        {"give hands-free new keys", Op::Update, 0, {KeyCode::Option, KeyCode::H}, ShortcutAction::HandsFree,
         std::nullopt, Outcome::Replaced, true},
        {"update with no keys", Op::Update, 0, {}, ShortcutAction::HandsFree, ShortcutError::empty(),
         Outcome::Unchanged, false},
        {"update an id not in the list", Op::Update, -1, {KeyCode::F5}, ShortcutAction::HandsFree, std::nullopt,
         Outcome::Unchanged, false},
        {"remove push-to-talk", Op::Remove, 1, {}, ShortcutAction::PushToTalk, std::nullopt, Outcome::Removed, true},
        {"remove an id not in the list", Op::Remove, -1, {}, ShortcutAction::PushToTalk, std::nullopt,
         Outcome::Unchanged, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the previous case's file lets open() start from the four defaults again, which
        // the target indexes depend on.
        QFile::remove(path());
        AppSettings& s = open();
        const QList<CustomKeyboardShortcut> before = s.shortcuts();
        // Taken after open(), so it includes the list written by the migration. An edit that is
        // not announced must leave exactly these bytes.
        const QByteArray storedBefore = onDisk().data("keyboardShortcuts").value_or(QByteArray());
        // Created after open() so that it counts posts made by the edit, not by startup.
        NotificationRecorder announced(center, AppSettings::shortcutsDidChange);

        // An update or removal finds its binding by id. A fresh UUID therefore stands for a new
        // binding when adding, and for an unknown one when updating or removing.
        const CustomKeyboardShortcut edit{c.target >= 0 ? before.at(c.target).id : QUuid::createUuid(), c.keys,
                                          c.action};
        std::optional<ShortcutError> error;
        if (c.op == Op::Add)
            error = s.addShortcut(edit);
        else if (c.op == Op::Update)
            error = s.updateShortcut(edit);
        else
            s.removeShortcut(edit.id);

        // Removal returns no error to compare, so the value stays empty there, as its rows expect.
        EXPECT_EQ(error, c.error);
        QList<CustomKeyboardShortcut> expected = before;
        // An added binding goes to the end, and a replaced one keeps its position instead of
        // moving.
        if (c.outcome == Outcome::Appended)
            expected.append(edit);
        else if (c.outcome == Outcome::Replaced)
            expected[c.target] = edit;
        else if (c.outcome == Outcome::Removed)
            expected.removeAt(c.target);
        EXPECT_EQ(s.shortcuts(), expected);
        EXPECT_EQ(announced.posts.size(), c.announced ? 1 : 0);
        // Saving and announcing go together. For the removal of an unknown id, the saved list is
        // the same as before.
        EXPECT_EQ(onDisk().data("keyboardShortcuts"), c.announced ? encode(expected) : storedBefore);
    }
}

TEST_F(ShortcutsTest, ErrorsReadAsTheEditorShowsThem)
{
    // The message names the holder of the keys, not the action being edited. The holder may be
    // another shortcut action or a global hotkey, and both give the same sentence.
    EXPECT_EQ(ShortcutError::alreadyInUse(ShortcutAction::PushToTalk).message(),
              "This shortcut is already used for Push to talk");
    EXPECT_EQ(ShortcutError::alreadyInUse(ShortcutAction::CommandMode).message(),
              "This shortcut is already used for Command Mode");
    EXPECT_EQ(ShortcutError::alreadyInUse(GlobalHotkey::InstantRead).message(),
              "This shortcut is already used for Instant Read");
    EXPECT_EQ(ShortcutError::alreadyInUse(GlobalHotkey::UniversalMenu).message(),
              "This shortcut is already used for Universal Menu");
    EXPECT_EQ(ShortcutError::alreadyInUse(GlobalHotkey::PauseResume).message(),
              "This shortcut is already used for Pause / Resume");
    EXPECT_EQ(ShortcutError::empty().message(), "Shortcut cannot be empty");
    EXPECT_EQ(ShortcutError::tooManyKeys().message(), "Maximum 3 keys allowed");
}

TEST_F(ShortcutsTest, BindingsOfOneActionKeepTheirOrder)
{
    AppSettings& s = open();
    const CustomKeyboardShortcut second{QUuid::createUuid(), {KeyCode::F1}, ShortcutAction::HandsFree};
    // The result is an optional error, so an empty one, which tests as false, means the binding
    // was added.
    ASSERT_FALSE(s.addShortcut(second));
    const QList<CustomKeyboardShortcut> handsFree = s.shortcutsForAction(ShortcutAction::HandsFree);
    ASSERT_EQ(handsFree.size(), 2);
    EXPECT_EQ(handsFree.first().keys, Keys{KeyCode::Fn});
    EXPECT_EQ(handsFree.last(), second);
    s.setShortcuts({second});
    // The assignment replaces the whole list, defaults included, so an action without a binding
    // gives an empty list and no fallback.
    EXPECT_TRUE(s.shortcutsForAction(ShortcutAction::CommandMode).isEmpty());
}

TEST(KeyCodeTest, VirtualKeyCodesAndLabels)
{
    EXPECT_EQ(keyCodeForVirtualKeyCode(9), KeyCode::V);
    EXPECT_EQ(keyCodeForVirtualKeyCode(122), KeyCode::F1);
    EXPECT_EQ(keyCodeForVirtualKeyCode(49), KeyCode::Space);
    // Code 0 is a real key, so zero must not be used to mean that there is no key. Unassigned
    // codes such as 10 give an empty optional.
    EXPECT_EQ(keyCodeForVirtualKeyCode(0), KeyCode::A);
    EXPECT_EQ(keyCodeForVirtualKeyCode(10), std::nullopt);
    EXPECT_EQ(keyCodeForVirtualKeyCode(0xffff), std::nullopt);

    const QList<KeyCode> keys = allCases<KeyCode>();
    EXPECT_EQ(keys.size(), 58);
    QSet<QString> texts;
    for (KeyCode key : keys) {
        texts.insert(rawValue(key));
        // A key either is a modifier or has a virtual key code, never both and never neither.
        EXPECT_EQ(isModifier(key), !virtualKeyCode(key).has_value()) << rawValue(key).toStdString();
        if (const std::optional<quint16> code = virtualKeyCode(key)) {
            // Looking the code up again must return the same key, which would fail for one of two
            // keys that shared a code.
            EXPECT_EQ(keyCodeForVirtualKeyCode(*code), key);
        }
    }
    // The set drops duplicates, so 58 texts for 58 keys means that no two share a raw value.
    // Stored bindings depend on this to be read back as the right key.
    EXPECT_EQ(texts.size(), 58);
    EXPECT_EQ(displayName(KeyCode::Fn), "🌐 fn");
    EXPECT_EQ(displayName(KeyCode::Command), "⌘ Cmd");
    EXPECT_EQ(displayName(KeyCode::Escape), "Esc");
    EXPECT_EQ(rawValue(ShortcutAction::PasteLastTranscript), "paste_transcript");
}

} // namespace
