/*
 * Sums up the dictation settings in one line each and builds the models of the sheets that change
 * them. The summaries are computed from the settings on each read, and one signal announces them
 * together. The make methods hand each sheet the page's own settings object, so what a sheet
 * writes comes back as a changed summary.
 */
#include "views/settings/GeneralSettingsView.h"

#include "models/AppSettings.h"
#include "foundation/Scheduler.h"
#include "platform/linux/DesktopSettingsPane.h"
#include "services/AccessibilityService.h"
#include "services/AudioRecorderService.h"
#include "services/KeyboardShortcutService.h"
#include "views/settings/LanguageSelectorSheet.h"

// Passes the program's shared services to the other constructor. Microphones go in as a function,
// so the recorder is asked for them when the function is called and not when the page is built.
GeneralSettingsView::GeneralSettingsView(QObject* parent)
    : GeneralSettingsView(
          AppSettings::shared(), AccessibilityService::shared(), KeyboardShortcutService::shared(),
          [] { return AudioRecorderService::shared().availableMicrophones(); }, parent)
{
    // The desktop does not change while the program runs: one look-up serves every page.
    static DesktopSettingsPane desktopSettings;
    // The static object lives until the program ends, so pages can share this plain pointer
    // without owning it.
    m_settingsPane = &desktopSettings;
}

GeneralSettingsView::GeneralSettingsView(AppSettings& settings, AccessibilityService& accessibility,
                                         KeyboardShortcutService& shortcuts, MicrophoneSelectorSheet::Discovery microphones,
                                         QObject* parent)
    : QObject(parent), m_settings(settings), m_accessibility(accessibility), m_shortcuts(shortcuts),
      m_microphones(std::move(microphones))
{
    // The loop needs signals of one and the same type. A change to the mode list counts as well,
    // because the active mode's name is part of a summary.
    for (auto changed : {&AppSettings::activeDictationModeIdChanged, &AppSettings::dictationModesChanged,
                         &AppSettings::selectedMicrophoneNameChanged, &AppSettings::languageAutoDetectChanged,
                         &AppSettings::selectedLanguagesChanged})
        connect(&m_settings, changed, this, &GeneralSettingsView::summariesChanged);
}

QString GeneralSettingsView::modesSummary() const
{
    return m_settings.activeDictationMode().name + QStringLiteral(" active");
}

QString GeneralSettingsView::microphoneSummary() const
{
    const QString name = m_settings.selectedMicrophoneName();
    // An empty stored name means that no particular microphone was picked.
    return name.isEmpty() ? QStringLiteral("Built-in mic (recommended)") : name;
}

QString GeneralSettingsView::languageSummary() const
{
    const qsizetype count = m_settings.selectedLanguages().size();
    if (m_settings.languageAutoDetect())
        return QStringLiteral("Auto-detect (%1 languages)").arg(count);
    // A count of 1 gives "1 language selected", while 0 and 3 give "0 languages selected" and "3
    // languages selected".
    return QStringLiteral("%1 language%2 selected").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

void GeneralSettingsView::appeared()
{
    m_accessibility.checkPermission();
}

LanguageSelectorSheet* GeneralSettingsView::makeLanguageSheet()
{
    auto* sheet = new LanguageSelectorSheet(m_settings);
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::JavaScriptOwnership);
    return sheet;
}

MicrophoneSelectorSheet* GeneralSettingsView::makeMicrophoneSheet()
{
    // The discovery function is not moved out, because the page needs it again for the next
    // opening.
    auto* sheet = new MicrophoneSelectorSheet(m_settings, m_microphones);
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::JavaScriptOwnership);
    return sheet;
}

DictationModesSheet* GeneralSettingsView::makeModesSheet()
{
    auto* sheet = new DictationModesSheet(m_settings);
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::JavaScriptOwnership);
    return sheet;
}

KeyboardShortcutsSheet* GeneralSettingsView::makeShortcutsSheet()
{
    // The pane may be null, which the sheet accepts. It is handed over at construction, so a later
    // setSettingsPane affects only sheets made after it.
    auto* sheet = new KeyboardShortcutsSheet(m_settings, m_shortcuts, m_accessibility, Scheduler::shared(), m_settingsPane);
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::JavaScriptOwnership);
    return sheet;
}
