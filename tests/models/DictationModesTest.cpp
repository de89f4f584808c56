/*
 * Checks how the settings manage the list of dictation modes and the id of the active one. Edits
 * go through the settings, and the tests look at the resulting list, the mode the active id
 * resolves to, the announcements and the stored key.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"

namespace {

class DictationModesTest : public ::testing::Test {
protected:
    DictationMode mode(const QString& id, const QString& name = QStringLiteral("Mine"))
    {
        return DictationMode{id, name, QStringLiteral("Be brief."), false};
    }
    QStringList ids() const
    {
        QStringList result;
        for (const DictationMode& m : settings.dictationModes())
            result.append(m.id);
        return result;
    }

    // Declaration order matters: the store needs the directory's path, and the settings take the
    // store and the center. Destruction runs in reverse, so the settings go first.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.json")};
    NotificationCenter center;
    AppSettings settings{defaults, center};
};

TEST_F(DictationModesTest, ActiveModeFallsBackToTheDefaultBuiltIn)
{
    EXPECT_EQ(settings.activeDictationMode().name, "Default");
    EXPECT_TRUE(settings.activeDictationMode().systemPrompt.isEmpty());
    settings.setActiveDictationModeId("email");
    EXPECT_EQ(settings.activeDictationMode().name, "Email");
    EXPECT_EQ(settings.activeDictationMode().systemPrompt.size(), 418);
    EXPECT_EQ(DictationMode::builtInModes().at(2).systemPrompt.size(), 273);
    // The active id is still "email", but the list no longer has it. The fallback comes from the
    // built-in modes, not from the stored list, so it works even when that is empty.
    settings.setDictationModes({});
    EXPECT_EQ(settings.activeDictationMode(), DictationMode::builtInModes().first());
}

TEST_F(DictationModesTest, DeletingTheActiveModeFallsBackToDefault)
{
    settings.addDictationMode(mode("a"));
    settings.addDictationMode(mode("b"));
    settings.setActiveDictationModeId("a");
    // Deleting another mode leaves the active id alone; deleting the active one resets it.
    settings.deleteDictationMode(mode("b"));
    EXPECT_EQ(settings.activeDictationModeId(), "a");
    settings.deleteDictationMode(mode("a"));
    EXPECT_EQ(settings.activeDictationModeId(), "default");
    EXPECT_EQ(ids(), QStringList({"default", "email", "notes"}));
}

TEST_F(DictationModesTest, BuiltInsAndUnknownIdsChangeNothing)
{
    QSignalSpy announced(&settings, &AppSettings::aboutToChange);
    settings.deleteDictationMode(DictationMode::builtInModes().at(2));
    settings.updateDictationMode(mode("absent"));
    EXPECT_EQ(announced.count(), 0);
    // A refused edit does not even save, so the key stays absent.
    EXPECT_FALSE(defaults.contains("dictationModes"));
}

TEST_F(DictationModesTest, DuplicateIdsAreKeptUpdatedFirstAndDeletedTogether)
{
    settings.addDictationMode(mode("twin", "One"));
    settings.addDictationMode(mode("twin", "Two"));
    settings.updateDictationMode(mode("twin", "Changed"));
    // Three built-ins plus the two twins. Update stops at the first match, index 3, while delete
    // below removes both.
    ASSERT_EQ(settings.dictationModes().size(), 5);
    EXPECT_EQ(settings.dictationModes().at(3).name, "Changed");
    EXPECT_EQ(settings.dictationModes().at(4).name, "Two");
    settings.deleteDictationMode(mode("twin"));
    EXPECT_EQ(ids(), QStringList({"default", "email", "notes"}));
    EXPECT_TRUE(defaults.contains("dictationModes"));
}

} // namespace
