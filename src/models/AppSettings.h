/*
 * Keeps the preferences in memory, one field per setting, beside the key-value store that holds
 * them between runs. Getters answer from the fields, while the private templates carry the traffic
 * with the store: read() fetches a value or a fallback, assign() ties a field to its stored name
 * and change signal, and store() picks the saved form from the value's type. Dictation modes and
 * shortcuts are lists of records, so they have edit methods for single entries beside their
 * whole-list setters. A change of signed-in user arrives as a notification and leads to a reload
 * of the values kept per user.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/AIProvider.h"
#include "models/CustomKeyboardShortcut.h"
#include "models/DictationMode.h"
#include "models/FocusReaderTheme.h"
#include "models/ShortcutError.h"
#include "models/ThemeMode.h"

// Forward declarations are enough here because the class holds both only by reference; code that
// calls into them needs their full headers.
class NotificationCenter;
class UserDefaults;

// Every user preference, each written through to the user-defaults store the moment it is
// assigned (equal values included). Two preferences belong to the signed-in user and follow
// "userDidChange": the onboarding flag and privacy mode live under "<key>_<userId>".
//
// Before each assignment the whole object announces aboutToChange(); then the property's own
// change signal fires.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool globalHotkeyEnabled READ globalHotkeyEnabled WRITE setGlobalHotkeyEnabled NOTIFY globalHotkeyEnabledChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)
    Q_PROPERTY(bool privacyMode READ privacyMode WRITE setPrivacyMode NOTIFY privacyModeChanged)
    Q_PROPERTY(bool autoSaveListened READ autoSaveListened WRITE setAutoSaveListened NOTIFY autoSaveListenedChanged)
    Q_PROPERTY(QString preferredVoiceId READ preferredVoiceId WRITE setPreferredVoiceId NOTIFY preferredVoiceIdChanged)
    Q_PROPERTY(double voiceStability READ voiceStability WRITE setVoiceStability NOTIFY voiceStabilityChanged)
    Q_PROPERTY(double voiceSimilarityBoost READ voiceSimilarityBoost WRITE setVoiceSimilarityBoost NOTIFY voiceSimilarityBoostChanged)
    Q_PROPERTY(double voiceStyle READ voiceStyle WRITE setVoiceStyle NOTIFY voiceStyleChanged)
    Q_PROPERTY(bool voiceSpeakerBoost READ voiceSpeakerBoost WRITE setVoiceSpeakerBoost NOTIFY voiceSpeakerBoostChanged)
    Q_PROPERTY(double voiceSpeed READ voiceSpeed WRITE setVoiceSpeed NOTIFY voiceSpeedChanged)
    Q_PROPERTY(double speedBoostMultiplier READ speedBoostMultiplier WRITE setSpeedBoostMultiplier NOTIFY speedBoostMultiplierChanged)
    Q_PROPERTY(QStringList customVocabulary READ customVocabulary WRITE setCustomVocabulary NOTIFY customVocabularyChanged)
    Q_PROPERTY(bool dictationHotkeyEnabled READ dictationHotkeyEnabled WRITE setDictationHotkeyEnabled NOTIFY dictationHotkeyEnabledChanged)
    Q_PROPERTY(bool autoPasteAfterDictation READ autoPasteAfterDictation WRITE setAutoPasteAfterDictation NOTIFY autoPasteAfterDictationChanged)
    Q_PROPERTY(bool dictationSoundEffectsEnabled READ dictationSoundEffectsEnabled WRITE setDictationSoundEffectsEnabled NOTIFY dictationSoundEffectsEnabledChanged)
    Q_PROPERTY(bool muteMusicWhileDictating READ muteMusicWhileDictating WRITE setMuteMusicWhileDictating NOTIFY muteMusicWhileDictatingChanged)
    Q_PROPERTY(QString selectedMicrophoneId READ selectedMicrophoneId WRITE setSelectedMicrophoneId NOTIFY selectedMicrophoneIdChanged)
    Q_PROPERTY(QString selectedMicrophoneName READ selectedMicrophoneName WRITE setSelectedMicrophoneName NOTIFY selectedMicrophoneNameChanged)
    Q_PROPERTY(bool languageAutoDetect READ languageAutoDetect WRITE setLanguageAutoDetect NOTIFY languageAutoDetectChanged)
    Q_PROPERTY(QString activeDictationModeId READ activeDictationModeId WRITE setActiveDictationModeId NOTIFY activeDictationModeIdChanged)
    Q_PROPERTY(bool focusReaderFullViewport READ focusReaderFullViewport WRITE setFocusReaderFullViewport NOTIFY focusReaderFullViewportChanged)
    Q_PROPERTY(int focusReaderFontSize READ focusReaderFontSize WRITE setFocusReaderFontSize NOTIFY focusReaderFontSizeChanged)
    Q_PROPERTY(QString focusReaderFontFamily READ focusReaderFontFamily WRITE setFocusReaderFontFamily NOTIFY focusReaderFontFamilyChanged)
    Q_PROPERTY(double focusReaderLineSpacing READ focusReaderLineSpacing WRITE setFocusReaderLineSpacing NOTIFY focusReaderLineSpacingChanged)
    Q_PROPERTY(int focusReaderMaxWidth READ focusReaderMaxWidth WRITE setFocusReaderMaxWidth NOTIFY focusReaderMaxWidthChanged)
    Q_PROPERTY(int targetWPM READ targetWPM WRITE setTargetWPM NOTIFY targetWPMChanged)
    Q_PROPERTY(bool rampEnabled READ rampEnabled WRITE setRampEnabled NOTIFY rampEnabledChanged)
    Q_PROPERTY(int rampStartWPM READ rampStartWPM WRITE setRampStartWPM NOTIFY rampStartWPMChanged)
    Q_PROPERTY(double rampDuration READ rampDuration WRITE setRampDuration NOTIFY rampDurationChanged)
    Q_PROPERTY(bool pauseOnPunctuation READ pauseOnPunctuation WRITE setPauseOnPunctuation NOTIFY pauseOnPunctuationChanged)
    Q_PROPERTY(int punctuationPauseMs READ punctuationPauseMs WRITE setPunctuationPauseMs NOTIFY punctuationPauseMsChanged)
    Q_PROPERTY(QString focusReaderTheme READ focusReaderThemeText NOTIFY focusReaderThemeChanged)
    Q_PROPERTY(QString themeMode READ themeModeText NOTIFY themeModeChanged)
    Q_PROPERTY(QStringList selectedLanguages READ selectedLanguageList NOTIFY selectedLanguagesChanged)

public:
    // Hands out a reference, so callers share one object and must not delete it. Code that needs
    // its own store or notification centre can use the public constructor instead.
    static AppSettings& shared();

    // Posted after every save of the shortcut list, with no user info.
    static const QString shortcutsDidChange;

    // Reads every setting from `defaults` and starts following "userDidChange" on `notifications`.
    AppSettings(UserDefaults& defaults, NotificationCenter& notifications, QObject* parent = nullptr);
    ~AppSettings() override;

    // The getters from here on return the field and do not consult the store, so a value written
    // to the store by other means does not show up here by itself. The enum is for C++ callers;
    // the property named themeMode reads themeModeText() and has no WRITE, so it can only be
    // changed through this setter.
    ThemeMode themeMode() const { return m_themeMode; }
    void setThemeMode(ThemeMode value);
    bool globalHotkeyEnabled() const { return m_globalHotkeyEnabled; }
    void setGlobalHotkeyEnabled(bool value);
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    void setHasCompletedOnboarding(bool value);
    bool privacyMode() const { return m_privacyMode; }
    void setPrivacyMode(bool value);
    bool autoSaveListened() const { return m_autoSaveListened; }
    void setAutoSaveListened(bool value);
    QString preferredVoiceId() const { return m_preferredVoiceId; }
    void setPreferredVoiceId(const QString& value);
    double voiceStability() const { return m_voiceStability; }
    void setVoiceStability(double value);
    double voiceSimilarityBoost() const { return m_voiceSimilarityBoost; }
    void setVoiceSimilarityBoost(double value);
    double voiceStyle() const { return m_voiceStyle; }
    void setVoiceStyle(double value);
    bool voiceSpeakerBoost() const { return m_voiceSpeakerBoost; }
    void setVoiceSpeakerBoost(bool value);
    double voiceSpeed() const { return m_voiceSpeed; }
    void setVoiceSpeed(double value);
    double speedBoostMultiplier() const { return m_speedBoostMultiplier; }
    void setSpeedBoostMultiplier(double value);
    QStringList customVocabulary() const { return m_customVocabulary; }
    void setCustomVocabulary(const QStringList& value);
    bool dictationHotkeyEnabled() const { return m_dictationHotkeyEnabled; }
    void setDictationHotkeyEnabled(bool value);
    bool autoPasteAfterDictation() const { return m_autoPasteAfterDictation; }
    void setAutoPasteAfterDictation(bool value);
    bool dictationSoundEffectsEnabled() const { return m_dictationSoundEffectsEnabled; }
    void setDictationSoundEffectsEnabled(bool value);
    bool muteMusicWhileDictating() const { return m_muteMusicWhileDictating; }
    void setMuteMusicWhileDictating(bool value);
    QString selectedMicrophoneId() const { return m_selectedMicrophoneId; }
    void setSelectedMicrophoneId(const QString& value);
    QString selectedMicrophoneName() const { return m_selectedMicrophoneName; }
    void setSelectedMicrophoneName(const QString& value);
    bool languageAutoDetect() const { return m_languageAutoDetect; }
    void setLanguageAutoDetect(bool value);
    // A set holds each language once and has no dependable order. Code that needs a list,
    // including the property of the same name, goes through selectedLanguageList().
    QSet<QString> selectedLanguages() const { return m_selectedLanguages; }
    void setSelectedLanguages(const QSet<QString>& value);
    // Has a change signal but no Q_PROPERTY, as do the dictation modes and the shortcuts, so these
    // three are reached from C++ and not by property name.
    AIProvider commandModeProvider() const { return m_commandModeProvider; }
    void setCommandModeProvider(AIProvider value);
    // The list comes back by value: editing the returned copy changes nothing here, saves nothing
    // and signals nothing. Pass the edited list to setDictationModes(), or use the single-mode
    // methods below.
    QList<DictationMode> dictationModes() const { return m_dictationModes; }
    void setDictationModes(const QList<DictationMode>& value);
    // Only an id, not a checked reference: it can name a mode that is not in the list. Use
    // activeDictationMode() where a usable mode is needed, as it covers that case.
    QString activeDictationModeId() const { return m_activeDictationModeId; }
    void setActiveDictationModeId(const QString& value);
    // The dictation shortcuts, stored under "keyboardShortcuts". Every assignment is saved and
    // then announced with shortcutsDidChange.
    QList<CustomKeyboardShortcut> shortcuts() const { return m_shortcuts; }
    // Takes the whole list and returns no error, unlike addShortcut() and updateShortcut(), which
    // report a refused binding to the caller.
    void setShortcuts(const QList<CustomKeyboardShortcut>& value);
    bool focusReaderFullViewport() const { return m_focusReaderFullViewport; }
    void setFocusReaderFullViewport(bool value);
    int focusReaderFontSize() const { return m_focusReaderFontSize; }
    void setFocusReaderFontSize(int value);
    QString focusReaderFontFamily() const { return m_focusReaderFontFamily; }
    void setFocusReaderFontFamily(const QString& value);
    double focusReaderLineSpacing() const { return m_focusReaderLineSpacing; }
    void setFocusReaderLineSpacing(double value);
    int focusReaderMaxWidth() const { return m_focusReaderMaxWidth; }
    void setFocusReaderMaxWidth(int value);
    FocusReaderTheme focusReaderTheme() const { return m_focusReaderTheme; }
    void setFocusReaderTheme(FocusReaderTheme value);
    // The word-by-word engine's rates (words per minute), ramp and punctuation pause.
    int targetWPM() const { return m_targetWPM; }
    void setTargetWPM(int value);
    bool rampEnabled() const { return m_rampEnabled; }
    void setRampEnabled(bool value);
    int rampStartWPM() const { return m_rampStartWPM; }
    void setRampStartWPM(int value);
    double rampDuration() const { return m_rampDuration; }
    void setRampDuration(double value);
    bool pauseOnPunctuation() const { return m_pauseOnPunctuation; }
    void setPauseOnPunctuation(bool value);
    int punctuationPauseMs() const { return m_punctuationPauseMs; }
    void setPunctuationPauseMs(int value);

    // Text forms of the two enums, serving as READ functions of the themeMode and focusReaderTheme
    // properties. They are computed from the enum field on each call, so there is no second copy
    // to keep in step, and the enum's change signal covers both forms.
    QString themeModeText() const { return rawValue(m_themeMode); }
    QString focusReaderThemeText() const { return rawValue(m_focusReaderTheme); }
    QStringList selectedLanguageList() const;

    // The mode whose id is activeDictationModeId, else the built-in "default" mode.
    DictationMode activeDictationMode() const;
    void addDictationMode(const DictationMode& mode);
    // Replaces the first mode with the same id; nothing happens when there is none.
    void updateDictationMode(const DictationMode& mode);
    // Removes every mode with that id unless it is built in; the active id falls back to "default".
    void deleteDictationMode(const DictationMode& mode);

    // The four default bindings, each with a new id.
    static QList<CustomKeyboardShortcut> defaultShortcuts();
    // Returns a list because one action may have several bindings; callers should be ready for
    // none or for more than one.
    QList<CustomKeyboardShortcut> shortcutsForAction(ShortcutAction action) const;
    // Appends the binding unless it has no keys or more than 3, or another action already has
    // exactly these keys in this order.
    [[nodiscard]] std::optional<ShortcutError> addShortcut(const CustomKeyboardShortcut& shortcut);
    // Replaces the binding with the same id, under the same rules (any other binding with the
    // same keys clashes); nothing happens when no binding has that id.
    [[nodiscard]] std::optional<ShortcutError> updateShortcut(const CustomKeyboardShortcut& shortcut);
    // Removes every binding with that id and saves the list, even when none had it.
    void removeShortcut(const QUuid& id);

    // An empty optional means that nobody is signed in, which is a different state from a user id
    // with empty text.
    std::optional<QString> currentUserId() const { return m_currentUserId; }
    void setCurrentUser(const std::optional<QString>& userId);
    // Concerns the values stored per user. Their keys contain the user id, so m_currentUserId must
    // already hold the new user when they are read again; otherwise the previous user's values
    // would be loaded.
    void reloadUserSettings();

signals:
    // Sent before each assignment to any property.
    void aboutToChange();
    // The change signals carry no value, so a receiver calls the getter. A receiver of
    // aboutToChange() still sees the old value there, and a receiver of these sees the new one.
    // Since assigning an equal value signals too, a handler that assigns its own property again
    // would set off another round.
    void themeModeChanged();
    void globalHotkeyEnabledChanged();
    void hasCompletedOnboardingChanged();
    void privacyModeChanged();
    void autoSaveListenedChanged();
    void preferredVoiceIdChanged();
    void voiceStabilityChanged();
    void voiceSimilarityBoostChanged();
    void voiceStyleChanged();
    void voiceSpeakerBoostChanged();
    void voiceSpeedChanged();
    void speedBoostMultiplierChanged();
    void customVocabularyChanged();
    void dictationHotkeyEnabledChanged();
    void autoPasteAfterDictationChanged();
    void dictationSoundEffectsEnabledChanged();
    void muteMusicWhileDictatingChanged();
    void selectedMicrophoneIdChanged();
    void selectedMicrophoneNameChanged();
    void languageAutoDetectChanged();
    void selectedLanguagesChanged();
    void commandModeProviderChanged();
    void dictationModesChanged();
    void activeDictationModeIdChanged();
    void shortcutsChanged();
    void focusReaderFullViewportChanged();
    void focusReaderFontSizeChanged();
    void focusReaderFontFamilyChanged();
    void focusReaderLineSpacingChanged();
    void focusReaderMaxWidthChanged();
    void focusReaderThemeChanged();
    void targetWPMChanged();
    void rampEnabledChanged();
    void rampStartWPMChanged();
    void rampDurationChanged();
    void pauseOnPunctuationChanged();
    void punctuationPauseMsChanged();

private:
    // Expects the user info of "userDidChange": a map with "userId" for a new user, or an empty
    // map at sign-out. A missing entry is therefore a normal case and not a malformed message.
    void handleUserChange(const QVariantMap& userInfo);
    void loadShortcuts();
    // Returns nothing when the binding is acceptable. The caller supplies the clash test because
    // the two rules differ: a second binding with the same keys for the same action is allowed
    // when added, but an update to those keys is refused. Being const, the check can run before
    // the list is touched, so a refusal leaves it as it was.
    std::optional<ShortcutError> checkShortcut(const CustomKeyboardShortcut& shortcut,
                                               const std::function<bool(const CustomKeyboardShortcut&)>& clashes) const;
    // Only the property name is passed in, so the user part of a per-user key comes from
    // m_currentUserId at the time of the call. The same property thus maps to different keys
    // before and after a change of user.
    QString keyFor(const QString& property) const;

    // Unless T is spelled out, the fallback decides the type that is read: 1 gives int and 1.0
    // gives double. Write the fallback of a fractional setting with a decimal point.
    template <typename T>
    T read(const QString& property, const T& fallback) const;
    // The two member pointers choose the field and the signal, which lets one body serve settings
    // of different types. T is deduced from both the field and the value, so they must match
    // exactly: a text literal for a QString field does not compile until it is wrapped in a
    // QString.
    template <typename T>
    void assign(T AppSettings::*field, const T& value, const char* property, void (AppSettings::*changed)());

    // The value's static type selects the overload. A bare text literal would choose this bool
    // version, because pointer to bool is a built-in conversion and ranks above the one to
    // QString. A qint64 fits bool, int and double equally well and is rejected as ambiguous.
    void store(const QString& key, bool value);
    void store(const QString& key, int value);
    void store(const QString& key, double value);
    void store(const QString& key, const QString& value);
    void store(const QString& key, const QStringList& value);
    // A set is iterated in no fixed order, so nothing should depend on the order in which equal
    // sets would come out.
    void store(const QString& key, const QSet<QString>& value);
    // A string list fits this template as well as the overload above, but a non-template wins a
    // tie, so plain texts are not treated as records.
    template <typename Record>
    void store(const QString& key, const QList<Record>& value);
    // Saves an enum as its rawValue() text by passing it on to the overload for that type. The
    // saved form does not depend on the enumerators' order, but changing a raw text cuts off
    // values already stored under the old one. The constraint keeps values that are not enums out
    // of this overload.
    template <typename E>
        requires std::is_enum_v<E>
    void store(const QString& key, E value) { store(key, rawValue(value)); }

    // Neither object is owned, and a reference cannot be reseated, so both must outlive this one.
    UserDefaults& m_defaults;
    NotificationCenter& m_notifications;
    // Identifies the subscription to "userDidChange"; it is 0 until one has been made.
    quint64 m_userObserver = 0;
    // Declared ahead of the settings on purpose of order: members are initialised in declaration
    // order, so the store and the user id are ready before any setting below is initialised from
    // them.
    std::optional<QString> m_currentUserId;

    // The settings have no default initialisers. The constructor has to give each one a value, or
    // a bool, number or enum would be read while indeterminate. A new setting needs its field,
    // getter, setter and signal here as well as that initial value.
    ThemeMode m_themeMode;
    bool m_globalHotkeyEnabled;
    bool m_hasCompletedOnboarding;
    bool m_privacyMode;
    bool m_autoSaveListened;
    QString m_preferredVoiceId;
    double m_voiceStability;
    double m_voiceSimilarityBoost;
    double m_voiceStyle;
    bool m_voiceSpeakerBoost;
    double m_voiceSpeed;
    double m_speedBoostMultiplier;
    QStringList m_customVocabulary;
    bool m_dictationHotkeyEnabled;
    bool m_autoPasteAfterDictation;
    bool m_dictationSoundEffectsEnabled;
    bool m_muteMusicWhileDictating;
    QString m_selectedMicrophoneId;
    QString m_selectedMicrophoneName;
    bool m_languageAutoDetect;
    QSet<QString> m_selectedLanguages;
    AIProvider m_commandModeProvider;
    // Holds the modes by value, while the active one is kept apart as an id. Replacing or
    // reordering the list therefore leaves no dangling pointer, only an id that may no longer
    // match.
    QList<DictationMode> m_dictationModes;
    QString m_activeDictationModeId;
    QList<CustomKeyboardShortcut> m_shortcuts;
    bool m_focusReaderFullViewport;
    int m_focusReaderFontSize;
    QString m_focusReaderFontFamily;
    double m_focusReaderLineSpacing;
    int m_focusReaderMaxWidth;
    FocusReaderTheme m_focusReaderTheme;
    int m_targetWPM;
    bool m_rampEnabled;
    int m_rampStartWPM;
    double m_rampDuration;
    bool m_pauseOnPunctuation;
    int m_punctuationPauseMs;
};
