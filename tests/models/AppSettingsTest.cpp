/*
 * Runs the application settings against a real defaults.json in a temporary directory and checks
 * both what the getters answer and what reaches the file. Many tests seed the file through a store
 * that is closed again, call open() to build a store with AppSettings on top, and read the result
 * through onDisk(), a separate store that sees saved data rather than memory. Sign-in and sign-out
 * are posts of userDidChange on the fixture's notification center, and the settings have switched
 * by the time the post returns. A reference from open() dies at the next open(), which replaces
 * the object behind it.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "models/DictationLanguages.h"
#include "support/LogCapture.h"
#include "AppSettingsFixture.h"

namespace {

// The id is appended after an underscore to form per-user keys, so this user's privacy setting is
// stored under privacyMode_ followed by this text.
const QString userA = QStringLiteral("0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F");
const QString userB = QStringLiteral("9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D");

using AppSettingsTest = AppSettingsFixture;

TEST_F(AppSettingsTest, EmptyStoreGivesEveryDefaultAndWritesOnlyTheShortcutKeys)
{
    AppSettings& s = open();
    EXPECT_EQ(s.themeMode(), ThemeMode::System);
    EXPECT_TRUE(s.globalHotkeyEnabled());
    EXPECT_FALSE(s.hasCompletedOnboarding());
    EXPECT_TRUE(s.privacyMode());
    EXPECT_TRUE(s.autoSaveListened());
    EXPECT_EQ(s.preferredVoiceId(), "21m00Tcm4TlvDq8ikWAM");
    EXPECT_EQ(s.voiceStability(), 0.5);
    EXPECT_EQ(s.voiceSimilarityBoost(), 0.75);
    EXPECT_EQ(s.voiceStyle(), 0.0);
    EXPECT_TRUE(s.voiceSpeakerBoost());
    EXPECT_EQ(s.voiceSpeed(), 1.0);
    EXPECT_EQ(s.speedBoostMultiplier(), 1.5);
    EXPECT_TRUE(s.customVocabulary().isEmpty());
    EXPECT_TRUE(s.dictationHotkeyEnabled());
    EXPECT_TRUE(s.autoPasteAfterDictation());
    EXPECT_TRUE(s.dictationSoundEffectsEnabled());
    EXPECT_FALSE(s.muteMusicWhileDictating());
    EXPECT_EQ(s.selectedMicrophoneId(), "builtin");
    EXPECT_EQ(s.selectedMicrophoneName(), "Built-in Microphone");
    EXPECT_TRUE(s.languageAutoDetect());
    // With nothing stored the selection is a full set of 100 codes, not an empty one. An empty set
    // is a choice of its own, see StoredEmptyListsAreValues.
    EXPECT_EQ(s.selectedLanguages().size(), 100);
    EXPECT_TRUE(s.selectedLanguages().contains("yue"));
    EXPECT_EQ(s.commandModeProvider(), AIProvider::ChatGPT);
    EXPECT_EQ(s.dictationModes(), DictationMode::builtInModes());
    EXPECT_EQ(s.activeDictationModeId(), "default");
    EXPECT_TRUE(s.focusReaderFullViewport());
    EXPECT_EQ(s.focusReaderFontSize(), 18);
    EXPECT_EQ(s.focusReaderFontFamily(), "Georgia");
    EXPECT_EQ(s.focusReaderLineSpacing(), 1.6);
    EXPECT_EQ(s.focusReaderMaxWidth(), 680);
    EXPECT_EQ(s.focusReaderTheme(), FocusReaderTheme::Light);
    EXPECT_EQ(s.currentUserId(), std::nullopt);
    // The shortcut list's migration is the one writer at creation.
    EXPECT_EQ(onDisk().keys(), QStringList({"keyboardShortcuts", "keyboardShortcutsVersion"}));
}

TEST_F(AppSettingsTest, StoredValueOfWrongShapeReadsAsItsDefaultAndGoodValuesStay)
{
    // The first ten values are wrong in type, spelling or content, and the last four are usable.
    // Mixing them in one file shows that each key is judged alone and a bad neighbour does not
    // reset a good value.
    seed([](UserDefaults& d) {
        d.setString("themeMode", "purple");
        d.setString("commandModeProvider", "Gemini");
        d.setString("focusReaderTheme", "Dark");  // raw values are case-sensitive
        // Text that looks like a number is not converted: the size reads as the default 18, not
        // 20.
        d.setString("focusReaderFontSize", "20");
        d.setString("voiceSpeed", "fast");
        // An integer 0 is not taken for false. The default here is true, so a lenient conversion
        // would show up as a disabled hotkey.
        d.setInteger("globalHotkeyEnabled", 0);
        d.setData("selectedLanguages", "not json");
        d.setData("customVocabulary", "[1, 2]");
        // Valid JSON, but the object has nothing for the fourth member of DictationMode, a bool.
        // The whole list is then rejected and the built-in modes are used.
        d.setData("dictationModes", R"([{"id":"x","name":"X","systemPrompt":""}])");
        d.setString("activeDictationModeId", "email");
        d.setDouble("voiceStability", 0.9);
        d.setInteger("focusReaderMaxWidth", 720);
        d.setString("preferredVoiceId", "pNInz6obpgDQGcFmaJgB");
    });
    AppSettings& s = open();
    EXPECT_EQ(s.themeMode(), ThemeMode::System);
    EXPECT_EQ(s.commandModeProvider(), AIProvider::ChatGPT);
    EXPECT_EQ(s.focusReaderTheme(), FocusReaderTheme::Light);
    EXPECT_EQ(s.focusReaderFontSize(), 18);
    EXPECT_EQ(s.voiceSpeed(), 1.0);
    EXPECT_TRUE(s.globalHotkeyEnabled());
    EXPECT_EQ(s.selectedLanguages().size(), 100);
    EXPECT_TRUE(s.customVocabulary().isEmpty());
    EXPECT_EQ(s.dictationModes(), DictationMode::builtInModes());

    // The active id is read independently of the mode list, so it survives although the stored
    // list beside it was rejected.
    EXPECT_EQ(s.activeDictationModeId(), "email");
    EXPECT_EQ(s.voiceStability(), 0.9);
    EXPECT_EQ(s.focusReaderMaxWidth(), 720);
    EXPECT_EQ(s.preferredVoiceId(), "pNInz6obpgDQGcFmaJgB");
    // Reading never rewrites: the undecodable list stays until it is next assigned.
    EXPECT_EQ(onDisk().data("selectedLanguages"), QByteArray("not json"));
}

TEST_F(AppSettingsTest, StoredEmptyListsAreValues)
{
    // An empty array decodes properly and must not be confused with a missing or undecodable
    // value, which would give 100 languages and the built-in modes.
    seed([](UserDefaults& d) {
        d.setData("selectedLanguages", "[]");
        d.setData("dictationModes", "[]");
    });
    AppSettings& s = open();
    EXPECT_TRUE(s.selectedLanguages().isEmpty());
    EXPECT_TRUE(s.dictationModes().isEmpty());
}

TEST_F(AppSettingsTest, EveryStorageFormRoundTripsThroughTheFile)
{
    // The quotes and the line break must be escaped in JSON, so this prompt would come back
    // damaged if the encoding were done by plain concatenation.
    const DictationMode own{"mine", "Mine", "Say it \"nicely\"\nplease", false};
    {
        // The braces end the reference, not the store: the fixture still holds both objects when
        // onDisk() reads below. The setters must therefore have saved by themselves, without help
        // from a destructor.
        AppSettings& s = open();
        s.setThemeMode(ThemeMode::Dark);
        s.setMuteMusicWhileDictating(true);
        s.setFocusReaderFontSize(24);
        s.setSpeedBoostMultiplier(2.25);
        s.setSelectedMicrophoneName(QStringLiteral("Héadset \u2013 USB"));
        s.setCustomVocabulary({"Kelvora", "QCoro"});
        s.setSelectedLanguages({"en", "de"});
        s.setCommandModeProvider(AIProvider::Perplexity);
        s.setFocusReaderTheme(FocusReaderTheme::Sepia);
        // The custom mode goes last, after the built-ins, which is where the check after reopening
        // looks for it.
        s.setDictationModes(DictationMode::builtInModes() + QList<DictationMode>{own});
    }
    // These checks pin the stored form itself, since a changed spelling or type would still
    // round-trip here but make files from earlier runs read as defaults. Enums are stored as text
    // and lists as JSON bytes.
    const UserDefaults disk = onDisk();
    EXPECT_EQ(disk.string("themeMode"), "dark");
    EXPECT_EQ(disk.boolean("muteMusicWhileDictating"), true);
    EXPECT_EQ(disk.integer("focusReaderFontSize"), 24);
    EXPECT_EQ(disk.doubleValue("speedBoostMultiplier"), 2.25);
    EXPECT_EQ(disk.string("commandModeProvider"), "Perplexity");
    EXPECT_EQ(disk.data("customVocabulary"), QByteArray(R"(["Kelvora","QCoro"])"));

    AppSettings& again = open();
    EXPECT_EQ(again.themeMode(), ThemeMode::Dark);
    EXPECT_TRUE(again.muteMusicWhileDictating());
    EXPECT_EQ(again.focusReaderFontSize(), 24);
    EXPECT_EQ(again.speedBoostMultiplier(), 2.25);
    EXPECT_EQ(again.selectedMicrophoneName(), QStringLiteral("Héadset \u2013 USB"));
    EXPECT_EQ(again.customVocabulary(), QStringList({"Kelvora", "QCoro"}));
    EXPECT_EQ(again.selectedLanguages(), QSet<QString>({"en", "de"}));
    EXPECT_EQ(again.commandModeProvider(), AIProvider::Perplexity);
    EXPECT_EQ(again.focusReaderTheme(), FocusReaderTheme::Sepia);
    EXPECT_EQ(again.dictationModes().last(), own);
}

TEST_F(AppSettingsTest, EachAssignmentAnnouncesFirstThenNotifiesAndWritesEvenAnEqualValue)
{
    AppSettings& s = open();
    // Starts at a value no assignment here uses, so a signal that never fires cannot pass for one
    // that saw the speed 1.0.
    double seenDuringAnnouncement = -1;
    QObject::connect(&s, &AppSettings::aboutToChange, [&] { seenDuringAnnouncement = s.voiceSpeed(); });
    QSignalSpy changed(&s, &AppSettings::voiceSpeedChanged);

    // 1.0 is already the current value, by default. Assigning it must still announce, notify and
    // save, which turns an implied default into a stored value.
    s.setVoiceSpeed(1.0);

    EXPECT_EQ(seenDuringAnnouncement, 1.0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(onDisk().doubleValue("voiceSpeed"), 1.0);

    // During this second announcement the getter must still answer the old 1.0, not 1.2, which
    // proves that aboutToChange comes before the value is replaced.
    s.setVoiceSpeed(1.2);
    EXPECT_EQ(seenDuringAnnouncement, 1.0);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(AppSettingsTest, SignInSwitchesPerUserKeysAndWritesTheMissingOnes)
{
    // Both values are the opposite of their defaults, so if the signed-out settings leaked into
    // the new user's, the checks after signIn() would see it.
    seed([](UserDefaults& d) {
        d.setBool("hasCompletedOnboarding", true);
        d.setBool("privacyMode", false);
    });
    AppSettings& s = open();
    // Created after open(), because the shortcut migration at startup logs under the same prefix
    // and would add lines to the exact list compared below.
    LogCapture log;

    signIn(userA);

    EXPECT_EQ(s.currentUserId(), userA);
    EXPECT_FALSE(s.hasCompletedOnboarding());
    EXPECT_TRUE(s.privacyMode());
    EXPECT_EQ(log.withPrefix("[AppSettings]"),
              QStringList({"[AppSettings] User changed from nil to " + userA,
                           "[AppSettings] Reloaded user settings - onboarding: false, privacyMode: true"}));
    // The first sign-in stores the defaults under the user's own keys and leaves the unsuffixed
    // ones as seeded.
    const UserDefaults disk = onDisk();
    EXPECT_EQ(disk.boolean("hasCompletedOnboarding_" + userA), false);
    EXPECT_EQ(disk.boolean("privacyMode_" + userA), true);
    EXPECT_EQ(disk.boolean("hasCompletedOnboarding"), true);
    EXPECT_EQ(disk.boolean("privacyMode"), false);
}

TEST_F(AppSettingsTest, PerUserChangesStayWithTheirUser)
{
    AppSettings& s = open();
    signIn(userA);
    s.setPrivacyMode(false);
    // The second user has nothing stored yet and so starts from the defaults instead of inheriting
    // the false just set for the first one.
    signIn(userB);
    EXPECT_TRUE(s.privacyMode());
    s.setHasCompletedOnboarding(true);
    signIn(userA);
    EXPECT_FALSE(s.privacyMode());
    EXPECT_FALSE(s.hasCompletedOnboarding());

    const UserDefaults disk = onDisk();
    EXPECT_EQ(disk.boolean("privacyMode_" + userA), false);
    EXPECT_EQ(disk.boolean("privacyMode_" + userB), true);
    EXPECT_EQ(disk.boolean("hasCompletedOnboarding_" + userB), true);
    // No assignment was made while signed out, so the unsuffixed key must not exist at all.
    EXPECT_FALSE(disk.contains("privacyMode"));
}

TEST_F(AppSettingsTest, TheSameUserAgainChangesNothing)
{
    AppSettings& s = open();
    signIn(userA);
    LogCapture log;
    QSignalSpy announced(&s, &AppSettings::aboutToChange);

    signIn(userA);
    signOut();
    // The sign-out just before is a real change, from a user to none, so its log lines and signals
    // are dropped. What is measured is the sign-out that follows, when there is already no user.
    announced.clear();
    log.clear();
    signOut();

    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(announced.count(), 0);
}

TEST_F(AppSettingsTest, SignOutAndMalformedUserInfoFallBackToTheUnsuffixedKeys)
{
    seed([](UserDefaults& d) { d.setBool("hasCompletedOnboarding", true); });
    AppSettings& s = open();
    // Three posts that carry no usable id: no data, a number where text is expected, and the id
    // under another key. The number must not become a user named 42.
    for (const QVariantMap& userInfo : {QVariantMap{}, QVariantMap{{"userId", 42}}, QVariantMap{{"user", userA}}}) {
        // Signing in again in each round makes the following post a real change. Otherwise the
        // second and third rounds would start signed out and log nothing.
        signIn(userA);
        LogCapture log;
        center.post(QStringLiteral("userDidChange"), userInfo);
        EXPECT_EQ(s.currentUserId(), std::nullopt);
        // True can come from the seeded unsuffixed key alone, as the signed-in user had the
        // default false.
        EXPECT_TRUE(s.hasCompletedOnboarding());
        EXPECT_TRUE(s.privacyMode());
        EXPECT_TRUE(log.contains("[AppSettings] User changed from " + userA + " to nil"));
    }
    s.setPrivacyMode(false);
    EXPECT_EQ(onDisk().boolean("privacyMode"), false);
}

TEST_F(AppSettingsTest, SettingsSwitchUserBeforeLaterObservers)
{
    // False differs from the default true, so the observer's answer tells whether this user's
    // stored value was already loaded.
    seed([](UserDefaults& d) { d.setBool("privacyMode_" + userA, false); });
    AppSettings& s = open();
    std::optional<bool> seenByLaterObserver;
    // Registered after open(), when the settings already listen, so it runs after them. An
    // observer added later may rely on the settings belonging to the new user. The optional stays
    // empty if the callback is not reached.
    center.addObserver(QStringLiteral("userDidChange"),
                       [&](const QVariantMap&) { seenByLaterObserver = s.privacyMode(); });
    signIn(userA);
    EXPECT_EQ(seenByLaterObserver, false);
}

TEST_F(AppSettingsTest, UnreadableFileIsKeptAsideAndTheProgramStartsWithDefaults)
{
    // Three ways to be unreadable: JSON cut off in the middle, no JSON at all, and valid JSON
    // whose top level is an array instead of an object.
    for (const QByteArray& content : {QByteArray("{\"themeMode\": {\"type\": \"string\", \"va"), QByteArray("garbage"),
                                      QByteArray("[1, 2, 3]")}) {
        // Clears what the previous round left, as the file count below must start from an empty
        // directory. The directory itself has to be recreated before a file can be written in it.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        LogCapture log;
        AppSettings& s = open();
        EXPECT_EQ(s.themeMode(), ThemeMode::System);
        const QStringList lines = log.withPrefix("[AppSettings]");
        // Startup also logs about shortcuts. The filter text lacks its first letter so that it
        // matches both Shortcuts and shortcuts, and exactly one other line, about the file, must
        // remain.
        EXPECT_EQ(lines.size() - lines.filter("hortcuts").size(), 1) << lines.join('\n').toStdString();

        s.setThemeMode(ThemeMode::Light);
        // The file, the copy of its last save, and the unreadable one kept aside.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        // Stops here on a wrong count, because files[2] is used below. The list is sorted by name,
        // which puts the two known names first and the kept copy last.
        ASSERT_EQ(files.size(), 3) << files.join(", ").toStdString();
        EXPECT_EQ(files.mid(0, 2), QStringList({"defaults.json", "defaults.json.last-good"}));
        QFile aside(dir.filePath(files[2]));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), content);
        EXPECT_EQ(onDisk().string("themeMode"), "light");
    }
}

} // namespace

namespace {

TEST_F(AppSettingsTest, WordEngineSettingsDefaultRejectWrongTypesAndRoundTrip)
{
    const auto expectDefaults = [](const AppSettings& s) {
        EXPECT_EQ(s.targetWPM(), 300);
        EXPECT_TRUE(s.rampEnabled());
        EXPECT_EQ(s.rampStartWPM(), 200);
        EXPECT_EQ(s.rampDuration(), 15.0);
        EXPECT_TRUE(s.pauseOnPunctuation());
        EXPECT_EQ(s.punctuationPauseMs(), 150);
    };
    // This first open covers the empty store. The seed that follows adds wrongly typed values to
    // the same file, and the same expectations must hold again.
    expectDefaults(open());
    seed([](UserDefaults& d) {
        d.setString("targetWPM", "450");
        d.setInteger("rampEnabled", 0);
        // A number with a fraction is not rounded or cut to fit an integer setting: the result is
        // the default 200, not 250 or 251.
        d.setDouble("rampStartWPM", 250.5);
        d.setString("rampDuration", "10");
        d.setString("pauseOnPunctuation", "false");
        // The type check works in both directions: an integer is no boolean for rampEnabled, and a
        // boolean is no integer here.
        d.setBool("punctuationPauseMs", true);
    });
    {
        AppSettings& s = open();
        expectDefaults(s);

        s.setTargetWPM(420);
        s.setRampEnabled(false);
        s.setRampStartWPM(180);
        s.setRampDuration(7.5);
        s.setPauseOnPunctuation(false);
        s.setPunctuationPauseMs(90);
    }
    // Each assignment replaced a value of the wrong type, so the typed reads succeed now where
    // they would have failed on the seeded file.
    const UserDefaults disk = onDisk();
    EXPECT_EQ(disk.integer("targetWPM"), 420);
    EXPECT_EQ(disk.boolean("rampEnabled"), false);
    EXPECT_EQ(disk.integer("rampStartWPM"), 180);
    EXPECT_EQ(disk.doubleValue("rampDuration"), 7.5);
    EXPECT_EQ(disk.boolean("pauseOnPunctuation"), false);
    EXPECT_EQ(disk.integer("punctuationPauseMs"), 90);

    AppSettings& again = open();
    EXPECT_EQ(again.targetWPM(), 420);
    EXPECT_FALSE(again.rampEnabled());
    EXPECT_EQ(again.rampStartWPM(), 180);
    EXPECT_EQ(again.rampDuration(), 7.5);
    EXPECT_FALSE(again.pauseOnPunctuation());
    EXPECT_EQ(again.punctuationPauseMs(), 90);
}

} // namespace
