/*
 * Keeps the user's settings in memory and writes each change through to the defaults store. The
 * constructor fills the fields by typed reads with a fallback, without signals; from then on the
 * setters pass through one helper that announces the change, sets the field, signals and stores.
 * Lists are stored as JSON arrays and read back whole or not at all. Two settings have a key of
 * their own for each user and are loaded again when a notification brings another user. Shortcuts
 * carry a schema version and are checked for clashes before they are added or changed.
 */
#include "models/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AuthUser.h"
#include "models/DictationLanguages.h"

namespace {

const QString tag = QStringLiteral("AppSettings");
// Stored lists of an older schema are replaced by the defaults at start.
constexpr qint64 shortcutsSchemaVersion = 4;
// Three keys still pass checkShortcut, a fourth is refused.
constexpr qsizetype maximumShortcutKeys = 3;

// The names have to match those given to read and assign, since keyFor decides by them whether the
// user's id becomes part of the key.
bool isPerUser(const QString& property)
{
    return property == QLatin1String("hasCompletedOnboarding") || property == QLatin1String("privacyMode");
}

QSet<QString> defaultLanguages()
{
    // Held in a variable because both iterators must come from the same list; two calls would give
    // iterators into two different temporaries.
    const QList<QString> codes = DictationLanguages::allCodes();
    return QSet<QString>(codes.begin(), codes.end());
}

// Missing data, broken JSON and a document that is an object instead of an array all give nothing,
// so the caller's fallback applies to each of them alike.
std::optional<QJsonArray> decodeArray(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

// All or nothing, like the records below: ["en", 5] gives nothing, not a list with just "en". An
// empty array is a valid, empty list.
std::optional<QStringList> decodeStrings(const std::optional<QByteArray>& data)
{
    const std::optional<QJsonArray> array = decodeArray(data);
    if (!array)
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue& element : *array) {
        if (!element.isString())
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

// A JSON array of records, all or nothing: one unreadable element discards the whole list.
template <typename Record>
std::optional<QList<Record>> decodeRecords(const std::optional<QByteArray>& data)
{
    const std::optional<QJsonArray> array = decodeArray(data);
    if (!array)
        return std::nullopt;
    QList<Record> records;
    for (const QJsonValue& element : *array) {
        const std::optional<Record> record = element.isObject() ? Record::fromJson(element.toObject()) : std::nullopt;
        if (!record)
            return std::nullopt;
        records.append(*record);
    }
    return records;
}

// The records with the first one that has `record`'s id replaced by it; nothing when none has.
template <typename Record>
std::optional<QList<Record>> replacingFirst(QList<Record> records, const Record& record)
{
    // The list came in by value, so the replacement is made in a copy. The caller's own list stays
    // as it was until the result is handed to a setter, which signals and stores it.
    for (Record& candidate : records) {
        if (candidate.id == record.id) {
            candidate = record;
            return records;
        }
    }
    return std::nullopt;
}

QByteArray compact(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

// Posted by setShortcuts once the new list is in place and stored. Loading the shortcuts at start
// does not post it.
const QString AppSettings::shortcutsDidChange = QStringLiteral("shortcutsDidChange");

AppSettings::AppSettings(UserDefaults& defaults, NotificationCenter& notifications, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_notifications(notifications)
{
    for (const QString& problem : m_defaults.loadProblems())
        Log::line(tag, problem);

    // The fields are set directly, not through the setters, so loading neither signals nor writes
    // anything back. The second argument is what a setting is when nothing usable is stored; the
    // names must equal those in the setters, or a saved value would not be found again.
    m_themeMode = read(QStringLiteral("themeMode"), ThemeMode::System);
    m_globalHotkeyEnabled = read(QStringLiteral("globalHotkeyEnabled"), true);
    m_hasCompletedOnboarding = read(QStringLiteral("hasCompletedOnboarding"), false);
    m_privacyMode = read(QStringLiteral("privacyMode"), true);
    m_autoSaveListened = read(QStringLiteral("autoSaveListened"), true);
    m_preferredVoiceId = read(QStringLiteral("preferredVoiceId"), QStringLiteral("21m00Tcm4TlvDq8ikWAM"));
    m_voiceStability = read(QStringLiteral("voiceStability"), 0.5);
    m_voiceSimilarityBoost = read(QStringLiteral("voiceSimilarityBoost"), 0.75);
    m_voiceStyle = read(QStringLiteral("voiceStyle"), 0.0);
    m_voiceSpeakerBoost = read(QStringLiteral("voiceSpeakerBoost"), true);
    m_voiceSpeed = read(QStringLiteral("voiceSpeed"), 1.0);
    m_speedBoostMultiplier = read(QStringLiteral("speedBoostMultiplier"), 1.5);
    m_customVocabulary = read(QStringLiteral("customVocabulary"), QStringList());
    m_dictationHotkeyEnabled = read(QStringLiteral("dictationHotkeyEnabled"), true);
    m_autoPasteAfterDictation = read(QStringLiteral("autoPasteAfterDictation"), true);
    m_dictationSoundEffectsEnabled = read(QStringLiteral("dictationSoundEffectsEnabled"), true);
    m_muteMusicWhileDictating = read(QStringLiteral("muteMusicWhileDictating"), false);
    m_selectedMicrophoneId = read(QStringLiteral("selectedMicrophoneId"), QStringLiteral("builtin"));
    m_selectedMicrophoneName = read(QStringLiteral("selectedMicrophoneName"), QStringLiteral("Built-in Microphone"));
    m_languageAutoDetect = read(QStringLiteral("languageAutoDetect"), true);
    m_selectedLanguages = read(QStringLiteral("selectedLanguages"), defaultLanguages());
    m_commandModeProvider = read(QStringLiteral("commandModeProvider"), AIProvider::ChatGPT);
    // A stored list stands in place of the built-in modes and is not merged with them.
    m_dictationModes = read(QStringLiteral("dictationModes"), DictationMode::builtInModes());
    m_activeDictationModeId = read(QStringLiteral("activeDictationModeId"), DictationMode::builtInModes().first().id);
    m_focusReaderFullViewport = read(QStringLiteral("focusReaderFullViewport"), true);
    m_focusReaderFontSize = read(QStringLiteral("focusReaderFontSize"), 18);
    m_focusReaderFontFamily = read(QStringLiteral("focusReaderFontFamily"), QStringLiteral("Georgia"));
    m_focusReaderLineSpacing = read(QStringLiteral("focusReaderLineSpacing"), 1.6);
    m_focusReaderMaxWidth = read(QStringLiteral("focusReaderMaxWidth"), 680);
    m_focusReaderTheme = read(QStringLiteral("focusReaderTheme"), FocusReaderTheme::Light);
    m_targetWPM = read(QStringLiteral("targetWPM"), 300);
    m_rampEnabled = read(QStringLiteral("rampEnabled"), true);
    m_rampStartWPM = read(QStringLiteral("rampStartWPM"), 200);
    m_rampDuration = read(QStringLiteral("rampDuration"), 15.0);
    m_pauseOnPunctuation = read(QStringLiteral("pauseOnPunctuation"), true);
    m_punctuationPauseMs = read(QStringLiteral("punctuationPauseMs"), 150);

    loadShortcuts();

    // Registered after the fields are loaded, so that the values of a user who signs in are laid
    // over a complete set of settings.
    m_userObserver = m_notifications.addObserver(
        AuthUser::didChangeNotification, [this](const QVariantMap& userInfo) { handleUserChange(userInfo); }, this);
}

AppSettings::~AppSettings()
{
    // The callback captures this object, so it must not outlive it.
    m_notifications.removeObserver(m_userObserver);
}

QStringList AppSettings::selectedLanguageList() const
{
    // A QSet has no defined order, and it can differ from run to run. Sorting gives callers the
    // same list for the same languages.
    QStringList codes(m_selectedLanguages.begin(), m_selectedLanguages.end());
    codes.sort();
    return codes;
}

// The active id is stored apart from the list and may name a mode that is not in it. The first
// built-in mode then stands in, while the stored id stays unchanged.
DictationMode AppSettings::activeDictationMode() const
{
    for (const DictationMode& mode : m_dictationModes) {
        if (mode.id == m_activeDictationModeId)
            return mode;
    }
    return DictationMode::builtInModes().first();
}

void AppSettings::addDictationMode(const DictationMode& mode)
{
    // Builds a new list and hands it to the setter, as the other edits do; appending to the field
    // directly would skip the signals and the write. Ids are not compared here, and a lookup by id
    // finds the earliest match.
    setDictationModes(m_dictationModes + QList<DictationMode>{mode});
}

// The mode is found by its id. When no mode has it, nothing is signalled or written.
void AppSettings::updateDictationMode(const DictationMode& mode)
{
    if (const std::optional<QList<DictationMode>> modes = replacingFirst(m_dictationModes, mode))
        setDictationModes(*modes);
}

void AppSettings::deleteDictationMode(const DictationMode& mode)
{
    // The flag of the mode passed in decides, not that of the entry in the list.
    if (mode.isBuiltIn)
        return;
    QList<DictationMode> modes = m_dictationModes;
    modes.removeIf([&](const DictationMode& candidate) { return candidate.id == mode.id; });
    // The list goes first and the active id after it. A listener that asks for the active mode
    // between the two steps gets the first built-in mode by fallback, which is the one the next
    // step selects anyway.
    setDictationModes(modes);
    if (m_activeDictationModeId == mode.id)
        setActiveDictationModeId(DictationMode::builtInModes().first().id);
}

// Each call draws new ids, so two default lists have the same keys and actions but no common id.
// Fn is in each of the first three bindings without a clash, because bindings are compared by
// their whole key list.
QList<CustomKeyboardShortcut> AppSettings::defaultShortcuts()
{
    return {
        {QUuid::createUuid(), {KeyCode::Fn}, ShortcutAction::HandsFree},
        {QUuid::createUuid(), {KeyCode::Fn, KeyCode::Space}, ShortcutAction::PushToTalk},
        {QUuid::createUuid(), {KeyCode::Fn, KeyCode::Control}, ShortcutAction::CommandMode},
        {QUuid::createUuid(), {KeyCode::Control, KeyCode::Command, KeyCode::V}, ShortcutAction::PasteLastTranscript},
    };
}

// An older schema's list is replaced by the defaults. Both the list and the version are
// written, the list first, so that the reset lasts beyond this start.
void AppSettings::loadShortcuts()
{
    const QString versionKey = QStringLiteral("keyboardShortcutsVersion");
    // A missing version counts as 0, so a first start takes the reset path too and leaves both the
    // list and version 4 in the store.
    const qint64 version = m_defaults.integer(versionKey).value_or(0);
    if (version < shortcutsSchemaVersion) {
        Log::line(tag, QStringLiteral("Shortcuts schema updated (v%1 -> v%2), resetting to defaults")
                           .arg(version)
                           .arg(shortcutsSchemaVersion));
        Log::line(tag, QStringLiteral("Default shortcuts: fn=handsFree, fn+space=pushToTalk, fn+ctrl=commandMode"));
        m_shortcuts = defaultShortcuts();
        // Stored directly instead of through setShortcuts: this runs inside the constructor, where
        // the change is not to be signalled or posted.
        store(QStringLiteral("keyboardShortcuts"), m_shortcuts);
        m_defaults.setInteger(versionKey, shortcutsSchemaVersion);
        return;
    }
    const std::optional<QList<CustomKeyboardShortcut>> stored =
        decodeRecords<CustomKeyboardShortcut>(m_defaults.data(QStringLiteral("keyboardShortcuts")));
    // An empty list is treated like an unreadable one. The defaults are then kept in memory and
    // not written, so they get new ids at each start until a change stores a list.
    if (!stored || stored->isEmpty()) {
        m_shortcuts = defaultShortcuts();
        Log::line(tag, QStringLiteral("Using default shortcuts"));
        return;
    }
    m_shortcuts = *stored;
    Log::line(tag, QStringLiteral("Loaded %1 shortcuts from storage").arg(m_shortcuts.size()));
    // The const view keeps the loop from detaching the list, which shares its data with the stored
    // copy.
    for (const CustomKeyboardShortcut& shortcut : std::as_const(m_shortcuts))
        Log::line(tag, QStringLiteral("- %1: %2").arg(displayName(shortcut.action), displayNames(shortcut.keys)));
}

QList<CustomKeyboardShortcut> AppSettings::shortcutsForAction(ShortcutAction action) const
{
    // The matches keep the order of the full list; an action without a binding gives an empty
    // list.
    QList<CustomKeyboardShortcut> found;
    for (const CustomKeyboardShortcut& shortcut : m_shortcuts) {
        if (shortcut.action == action)
            found.append(shortcut);
    }
    return found;
}

std::optional<ShortcutError> AppSettings::addShortcut(const CustomKeyboardShortcut& shortcut)
{
    // Sharing keys is a clash only between different actions, so a second binding with the same
    // keys for the same action is accepted.
    const auto clashes = [&](const CustomKeyboardShortcut& other) { return other.action != shortcut.action; };
    if (const std::optional<ShortcutError> error = checkShortcut(shortcut, clashes))
        return error;
    // Reached when the check found nothing; after an error the list has not been touched and
    // nothing was signalled.
    setShortcuts(m_shortcuts + QList<CustomKeyboardShortcut>{shortcut});
    return std::nullopt;
}

std::optional<ShortcutError> AppSettings::updateShortcut(const CustomKeyboardShortcut& shortcut)
{
    // Compared by id here, so the entry being edited does not clash with its own old keys: its
    // action can change while its keys stay. Another entry with those keys is a clash even when it
    // has the same action.
    const auto clashes = [&](const CustomKeyboardShortcut& other) { return other.id != shortcut.id; };
    if (const std::optional<ShortcutError> error = checkShortcut(shortcut, clashes))
        return error;
    // An id that is not in the list changes nothing and is not reported as an error.
    if (const std::optional<QList<CustomKeyboardShortcut>> shortcuts = replacingFirst(m_shortcuts, shortcut))
        setShortcuts(*shortcuts);
    return std::nullopt;
}

void AppSettings::removeShortcut(const QUuid& id)
{
    QList<CustomKeyboardShortcut> shortcuts = m_shortcuts;
    shortcuts.removeIf([&](const CustomKeyboardShortcut& shortcut) { return shortcut.id == id; });
    // Runs even when no shortcut had the id, so the signals, the write and the notification happen
    // in that case as well.
    setShortcuts(shortcuts);
}

// The size rules, then the global hotkeys, whose grabs would take the keys before any binding
// saw them, then the first binding with exactly the same keys in the same order that `clashes`
// says may not share them.
std::optional<ShortcutError> AppSettings::checkShortcut(
    const CustomKeyboardShortcut& shortcut, const std::function<bool(const CustomKeyboardShortcut&)>& clashes) const
{
    if (shortcut.keys.isEmpty())
        return ShortcutError::empty();
    if (shortcut.keys.size() > maximumShortcutKeys)
        return ShortcutError::tooManyKeys();
    // The hotkeys are asked with the key set, the bindings below with the ordered list.
    if (const std::optional<GlobalHotkey> hotkey = globalHotkeyWithKeys(shortcut.keySet()))
        return ShortcutError::alreadyInUse(*hotkey);
    for (const CustomKeyboardShortcut& other : m_shortcuts) {
        // Fn, Space and Space, Fn count as two different bindings here. A match that may share the
        // keys does not end the search, as a later one may still clash.
        if (other.keys == shortcut.keys && clashes(other))
            return ShortcutError::alreadyInUse(other.action);
    }
    return std::nullopt;
}

void AppSettings::handleUserChange(const QVariantMap& userInfo)
{
    const QVariant userId = userInfo.value(QStringLiteral("userId"));
    // The type is tested because toString would also turn a missing value into a text. Without a
    // string id, nobody counts as signed in.
    if (userId.typeId() == QMetaType::QString)
        setCurrentUser(userId.toString());
    else
        setCurrentUser(std::nullopt);
}

void AppSettings::setCurrentUser(const std::optional<QString>& userId)
{
    // Copied before it is overwritten, for the comparison and the log line.
    const std::optional<QString> old = m_currentUserId;
    // Must be set before the reload, since keyFor builds both the keys read and the keys written
    // from it.
    m_currentUserId = userId;
    // A repeated notification about the same user stops here and leaves the settings alone.
    if (old == userId)
        return;
    Log::line(tag, QStringLiteral("User changed from %1 to %2")
                       .arg(old.value_or(QStringLiteral("nil")), userId.value_or(QStringLiteral("nil"))));
    reloadUserSettings();
}

void AppSettings::reloadUserSettings()
{
    // The setters signal the new values to listeners and also store them, so a user without saved
    // values gets these fallbacks written under their own keys. A value saved without a user is
    // not carried over. The fallbacks must stay the same as those in the constructor.
    setHasCompletedOnboarding(m_defaults.boolean(keyFor(QStringLiteral("hasCompletedOnboarding"))).value_or(false));
    setPrivacyMode(m_defaults.boolean(keyFor(QStringLiteral("privacyMode"))).value_or(true));
    Log::line(tag, QStringLiteral("Reloaded user settings - onboarding: %1, privacyMode: %2")
                       .arg(m_hasCompletedOnboarding ? "true" : "false", m_privacyMode ? "true" : "false"));
}

QString AppSettings::keyFor(const QString& property) const
{
    // For a user with the id "42", "privacyMode" becomes "privacyMode_42", while "themeMode" stays
    // as it is. With no user, both are used unchanged.
    if (isPerUser(property) && m_currentUserId)
        return property + QLatin1Char('_') + *m_currentUserId;
    return property;
}

// The type of the fallback picks the branch, and the others are discarded at compile time, so each
// needs to compile for its own type alone. Each branch must read the form in which store writes
// that type.
template <typename T>
T AppSettings::read(const QString& property, const T& fallback) const
{
    const QString key = keyFor(property);
    if constexpr (std::is_same_v<T, bool>) {
        return m_defaults.boolean(key).value_or(fallback);
    } else if constexpr (std::is_same_v<T, int>) {
        const std::optional<qint64> value = m_defaults.integer(key);
        // The store holds 64-bit integers. One that does not fit, such as 3000000000, gives the
        // fallback instead of being cut to a different number.
        if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
            return fallback;
        return int(*value);
    } else if constexpr (std::is_same_v<T, double>) {
        return m_defaults.doubleValue(key).value_or(fallback);
    } else if constexpr (std::is_same_v<T, QString>) {
        return m_defaults.string(key).value_or(fallback);
    } else if constexpr (std::is_enum_v<T>) {
        // A text that names no case reads as the first case, which is each enum's default.
        return fromRawValue<T>(m_defaults.string(key).value_or(rawValue(fallback))).value_or(allCases<T>().first());
    } else if constexpr (std::is_same_v<T, QStringList>) {
        return decodeStrings(m_defaults.data(key)).value_or(fallback);
    } else if constexpr (std::is_same_v<T, QSet<QString>>) {
        const std::optional<QStringList> codes = decodeStrings(m_defaults.data(key));
        // Repeated codes in the stored array collapse into one.
        return codes ? QSet<QString>(codes->begin(), codes->end()) : fallback;
    } else {
        // What remains are lists of records. One element that fromJson refuses is enough to give
        // the fallback for the whole list.
        return decodeRecords<typename T::value_type>(m_defaults.data(key)).value_or(fallback);
    }
}

// The shared path of the setters. It does not compare old and new, so setting an equal value
// signals and writes again.
template <typename T>
void AppSettings::assign(T AppSettings::*field, const T& value, const char* property, void (AppSettings::*changed)())
{
    // Sent while the field still holds the old value, so a listener can read what is about to be
    // replaced.
    emit aboutToChange();
    this->*field = value;
    emit(this->*changed)();
    // Stores the field, not the argument: if a slot of the signal above sets the property again,
    // the inner call has already stored the newer value, and writing the argument would put the
    // older one back.
    store(keyFor(QString::fromLatin1(property)), this->*field);
}

// The field's type selects the overload in assign. A change to the stored form here needs the same
// change in the matching branch of read, or saved values come back as fallbacks.
void AppSettings::store(const QString& key, bool value) { m_defaults.setBool(key, value); }
void AppSettings::store(const QString& key, int value) { m_defaults.setInteger(key, value); }
void AppSettings::store(const QString& key, double value) { m_defaults.setDouble(key, value); }
void AppSettings::store(const QString& key, const QString& value) { m_defaults.setString(key, value); }

void AppSettings::store(const QString& key, const QStringList& value)
{
    // An empty list is stored as "[]", which decodeStrings reads as an empty list and not as a
    // missing value.
    m_defaults.setData(key, compact(QJsonArray::fromStringList(value)));
}

void AppSettings::store(const QString& key, const QSet<QString>& value)
{
    // The order of the codes in the stored array is arbitrary; reading puts them into a set again,
    // so it carries no meaning.
    store(key, QStringList(value.begin(), value.end()));
}

template <typename Record>
void AppSettings::store(const QString& key, const QList<Record>& value)
{
    QJsonArray array;
    // toJson has to produce what fromJson accepts, since one refused record costs the whole list
    // at the next start.
    for (const Record& record : value)
        array.append(record.toJson());
    m_defaults.setData(key, compact(array));
}

// The property name given here is also the storage key, so renaming it alone would leave the saved
// value behind under the old name.
void AppSettings::setThemeMode(ThemeMode value)
{
    assign(&AppSettings::m_themeMode, value, "themeMode", &AppSettings::themeModeChanged);
}

void AppSettings::setGlobalHotkeyEnabled(bool value)
{
    assign(&AppSettings::m_globalHotkeyEnabled, value, "globalHotkeyEnabled", &AppSettings::globalHotkeyEnabledChanged);
}

// Saved under the signed-in user's key when there is one. reloadUserSettings calls this too, so
// the signal also comes with a change of user.
void AppSettings::setHasCompletedOnboarding(bool value)
{
    assign(&AppSettings::m_hasCompletedOnboarding, value, "hasCompletedOnboarding", &AppSettings::hasCompletedOnboardingChanged);
}

void AppSettings::setPrivacyMode(bool value)
{
    assign(&AppSettings::m_privacyMode, value, "privacyMode", &AppSettings::privacyModeChanged);
}

void AppSettings::setAutoSaveListened(bool value)
{
    assign(&AppSettings::m_autoSaveListened, value, "autoSaveListened", &AppSettings::autoSaveListenedChanged);
}

void AppSettings::setPreferredVoiceId(const QString& value)
{
    assign(&AppSettings::m_preferredVoiceId, value, "preferredVoiceId", &AppSettings::preferredVoiceIdChanged);
}

// No range is enforced: the number is signalled and stored as given, as with the other voice
// values below.
void AppSettings::setVoiceStability(double value)
{
    assign(&AppSettings::m_voiceStability, value, "voiceStability", &AppSettings::voiceStabilityChanged);
}

void AppSettings::setVoiceSimilarityBoost(double value)
{
    assign(&AppSettings::m_voiceSimilarityBoost, value, "voiceSimilarityBoost", &AppSettings::voiceSimilarityBoostChanged);
}

void AppSettings::setVoiceStyle(double value)
{
    assign(&AppSettings::m_voiceStyle, value, "voiceStyle", &AppSettings::voiceStyleChanged);
}

void AppSettings::setVoiceSpeakerBoost(bool value)
{
    assign(&AppSettings::m_voiceSpeakerBoost, value, "voiceSpeakerBoost", &AppSettings::voiceSpeakerBoostChanged);
}

void AppSettings::setVoiceSpeed(double value)
{
    assign(&AppSettings::m_voiceSpeed, value, "voiceSpeed", &AppSettings::voiceSpeedChanged);
}

void AppSettings::setSpeedBoostMultiplier(double value)
{
    assign(&AppSettings::m_speedBoostMultiplier, value, "speedBoostMultiplier", &AppSettings::speedBoostMultiplierChanged);
}

void AppSettings::setCustomVocabulary(const QStringList& value)
{
    assign(&AppSettings::m_customVocabulary, value, "customVocabulary", &AppSettings::customVocabularyChanged);
}

void AppSettings::setDictationHotkeyEnabled(bool value)
{
    assign(&AppSettings::m_dictationHotkeyEnabled, value, "dictationHotkeyEnabled", &AppSettings::dictationHotkeyEnabledChanged);
}

void AppSettings::setAutoPasteAfterDictation(bool value)
{
    assign(&AppSettings::m_autoPasteAfterDictation, value, "autoPasteAfterDictation", &AppSettings::autoPasteAfterDictationChanged);
}

void AppSettings::setDictationSoundEffectsEnabled(bool value)
{
    assign(&AppSettings::m_dictationSoundEffectsEnabled, value, "dictationSoundEffectsEnabled", &AppSettings::dictationSoundEffectsEnabledChanged);
}

void AppSettings::setMuteMusicWhileDictating(bool value)
{
    assign(&AppSettings::m_muteMusicWhileDictating, value, "muteMusicWhileDictating", &AppSettings::muteMusicWhileDictatingChanged);
}

// The id and the name are separate settings. A caller that picks another microphone sets both, and
// between the two calls listeners see the new id beside the old name.
void AppSettings::setSelectedMicrophoneId(const QString& value)
{
    assign(&AppSettings::m_selectedMicrophoneId, value, "selectedMicrophoneId", &AppSettings::selectedMicrophoneIdChanged);
}

void AppSettings::setSelectedMicrophoneName(const QString& value)
{
    assign(&AppSettings::m_selectedMicrophoneName, value, "selectedMicrophoneName", &AppSettings::selectedMicrophoneNameChanged);
}

void AppSettings::setLanguageAutoDetect(bool value)
{
    assign(&AppSettings::m_languageAutoDetect, value, "languageAutoDetect", &AppSettings::languageAutoDetectChanged);
}

// An empty set is kept as such and comes back empty at the next start; the default of all codes
// applies when nothing readable is stored.
void AppSettings::setSelectedLanguages(const QSet<QString>& value)
{
    assign(&AppSettings::m_selectedLanguages, value, "selectedLanguages", &AppSettings::selectedLanguagesChanged);
}

// The provider is read back by its text, so "Claude" restores that case. With that text changed in
// the table, saved choices would read as ChatGPT, the first case.
void AppSettings::setCommandModeProvider(AIProvider value)
{
    assign(&AppSettings::m_commandModeProvider, value, "commandModeProvider", &AppSettings::commandModeProviderChanged);
}

// The whole list is written even when a single mode was added, changed or removed.
void AppSettings::setDictationModes(const QList<DictationMode>& value)
{
    assign(&AppSettings::m_dictationModes, value, "dictationModes", &AppSettings::dictationModesChanged);
}

// The id is not checked against the list; activeDictationMode deals with one that names no mode.
void AppSettings::setActiveDictationModeId(const QString& value)
{
    assign(&AppSettings::m_activeDictationModeId, value, "activeDictationModeId", &AppSettings::activeDictationModeIdChanged);
}

// The shortcut list's write-through also tells the shortcut monitor, which resets its guards.
void AppSettings::setShortcuts(const QList<CustomKeyboardShortcut>& value)
{
    assign(&AppSettings::m_shortcuts, value, "keyboardShortcuts", &AppSettings::shortcutsChanged);
    // Posted after the assignment, so an observer that reads the shortcuts in response gets the
    // new list, already handed to the store.
    m_notifications.post(shortcutsDidChange);
}

void AppSettings::setFocusReaderFullViewport(bool value)
{
    assign(&AppSettings::m_focusReaderFullViewport, value, "focusReaderFullViewport", &AppSettings::focusReaderFullViewportChanged);
}

void AppSettings::setFocusReaderFontSize(int value)
{
    assign(&AppSettings::m_focusReaderFontSize, value, "focusReaderFontSize", &AppSettings::focusReaderFontSizeChanged);
}

void AppSettings::setFocusReaderFontFamily(const QString& value)
{
    assign(&AppSettings::m_focusReaderFontFamily, value, "focusReaderFontFamily", &AppSettings::focusReaderFontFamilyChanged);
}

void AppSettings::setFocusReaderLineSpacing(double value)
{
    assign(&AppSettings::m_focusReaderLineSpacing, value, "focusReaderLineSpacing", &AppSettings::focusReaderLineSpacingChanged);
}

void AppSettings::setFocusReaderMaxWidth(int value)
{
    assign(&AppSettings::m_focusReaderMaxWidth, value, "focusReaderMaxWidth", &AppSettings::focusReaderMaxWidthChanged);
}

void AppSettings::setFocusReaderTheme(FocusReaderTheme value)
{
    assign(&AppSettings::m_focusReaderTheme, value, "focusReaderTheme", &AppSettings::focusReaderThemeChanged);
}

void AppSettings::setTargetWPM(int value)
{
    assign(&AppSettings::m_targetWPM, value, "targetWPM", &AppSettings::targetWPMChanged);
}

// Switching the ramp off leaves its start speed and duration as they are, ready for when it is
// switched on again.
void AppSettings::setRampEnabled(bool value)
{
    assign(&AppSettings::m_rampEnabled, value, "rampEnabled", &AppSettings::rampEnabledChanged);
}

// Saved independently of targetWPM: neither setter adjusts the other.
void AppSettings::setRampStartWPM(int value)
{
    assign(&AppSettings::m_rampStartWPM, value, "rampStartWPM", &AppSettings::rampStartWPMChanged);
}

void AppSettings::setRampDuration(double value)
{
    assign(&AppSettings::m_rampDuration, value, "rampDuration", &AppSettings::rampDurationChanged);
}

void AppSettings::setPauseOnPunctuation(bool value)
{
    assign(&AppSettings::m_pauseOnPunctuation, value, "pauseOnPunctuation", &AppSettings::pauseOnPunctuationChanged);
}

// Kept apart from pauseOnPunctuation, so the length chosen here survives while the pauses are
// switched off.
void AppSettings::setPunctuationPauseMs(int value)
{
    assign(&AppSettings::m_punctuationPauseMs, value, "punctuationPauseMs", &AppSettings::punctuationPauseMsChanged);
}
