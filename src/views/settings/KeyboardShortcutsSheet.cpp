/*
 * Turns the stored shortcuts, the fixed hotkeys and the state of the accessibility permission into
 * texts and rows for the shortcuts sheet. Actions and bindings travel to the view as text and come
 * back as text, to be parsed before use. Writes go to the settings, whose signals then refresh the
 * rows. For the editor, add or edit must come first: they store the action and binding that
 * makeEditor reads.
 */
#include "views/settings/KeyboardShortcutsSheet.h"

#include <QUuid>
#include <QVariantMap>

#include "models/AppSettings.h"
#include "models/GlobalHotkey.h"
#include "platform/SettingsPane.h"
#include "services/AccessibilityService.h"

namespace {

// Sections appear in this order, and an action left out of the array would get no section.
constexpr ShortcutAction kSectionOrder[] = {ShortcutAction::HandsFree, ShortcutAction::PushToTalk,
                                            ShortcutAction::CommandMode, ShortcutAction::PasteLastTranscript};

// Keeps the order of the keys, so a combination reads as it is stored.
QVariantList labels(const QList<KeyCode>& keys)
{
    QVariantList list;
    for (KeyCode key : keys)
        list.append(KeyboardShortcutsSheet::keyLabel(key));
    return list;
}

QString hotkeyDescription(GlobalHotkey hotkey)
{
    switch (hotkey) {
    case GlobalHotkey::InstantRead:
        return QStringLiteral("Read selected text aloud");
    case GlobalHotkey::UniversalMenu:
        return QStringLiteral("Open context-aware action menu");
    case GlobalHotkey::PauseResume:
        return QStringLiteral("Toggle audio playback");
    }
    // Reached only by a value outside the enumerators. Having no default label lets compilers warn
    // when a new hotkey lacks a text here.
    return {};
}

} // namespace

KeyboardShortcutsSheet::KeyboardShortcutsSheet(AppSettings& settings, KeyboardShortcutService& shortcuts,
                                               AccessibilityService& accessibility, Scheduler& scheduler,
                                               SettingsPane* settingsPane, QObject* parent)
    : QObject(parent), m_settings(settings), m_shortcuts(shortcuts), m_accessibility(accessibility), m_scheduler(scheduler),
      m_settingsPane(settingsPane)
{
    // Three separate signals keep updates narrow: a new provider, for one, does not rebuild the
    // sections.
    connect(&m_accessibility, &AccessibilityService::hasAccessibilityPermissionChanged, this,
            &KeyboardShortcutsSheet::permissionChanged);
    connect(&m_settings, &AppSettings::shortcutsChanged, this, &KeyboardShortcutsSheet::sectionsChanged);
    connect(&m_settings, &AppSettings::commandModeProviderChanged, this, &KeyboardShortcutsSheet::providerChanged);
}

QString KeyboardShortcutsSheet::keyLabel(KeyCode key)
{
    // Beside "Right Ctrl" the other Control key needs its side; Backspace and Enter are what the
    // keys say on a PC keyboard.
    switch (key) {
    case KeyCode::Control:
        return QStringLiteral("Left Ctrl");
    case KeyCode::Delete:
        return QStringLiteral("Backspace");
    case KeyCode::Return:
        return QStringLiteral("Enter");
    // The remaining keys, letters and digits among them, take their label from userLabel.
    default:
        return userLabel(key);
    }
}

QString KeyboardShortcutsSheet::actionDescription(ShortcutAction action)
{
    switch (action) {
    case ShortcutAction::PushToTalk:
        return QStringLiteral("Hold to record, release to transcribe");
    case ShortcutAction::HandsFree:
        return QStringLiteral("Click to start dictating, click to send");
    case ShortcutAction::CommandMode:
        return QStringLiteral("Select text and ask AI");
    case ShortcutAction::PasteLastTranscript:
        return QStringLiteral("Paste the last thing you dictated");
    }
    return {};
}

QVariantList KeyboardShortcutsSheet::sections() const
{
    QVariantList list;
    for (ShortcutAction action : kSectionOrder) {
        // An action without bindings still gets its section, with an empty bindings list.
        const QList<CustomKeyboardShortcut> shortcuts = m_settings.shortcutsForAction(action);
        QVariantList bindings;
        for (const CustomKeyboardShortcut& shortcut : shortcuts) {
            // canDelete depends on how many bindings the action has: with one it is false, with
            // two it is true for both, so the view can keep the last one from being removed. The
            // id is written without braces, a form that QUuid::fromString reads back in edit and
            // removeShortcut.
            bindings.append(QVariantMap{{QStringLiteral("id"), shortcut.id.toString(QUuid::WithoutBraces)},
                                        {QStringLiteral("keys"), labels(shortcut.keys)},
                                        {QStringLiteral("canDelete"), shortcuts.size() > 1}});
        }
        // The raw value is the key that add and edit expect back; title and description are for
        // display only.
        list.append(QVariantMap{{QStringLiteral("action"), rawValue(action)},
                                {QStringLiteral("title"), displayName(action)},
                                {QStringLiteral("description"), actionDescription(action)},
                                {QStringLiteral("bindings"), bindings}});
    }
    return list;
}

QString KeyboardShortcutsSheet::providerName() const
{
    return rawValue(m_settings.commandModeProvider());
}

QString KeyboardShortcutsSheet::providerSymbol() const
{
    switch (m_settings.commandModeProvider()) {
    case AIProvider::ChatGPT:
        return QStringLiteral("bubble.left.and.bubble.right");
    case AIProvider::Claude:
        return QStringLiteral("brain");
    case AIProvider::Perplexity:
        return QStringLiteral("magnifyingglass");
    }
    return {};
}

QString KeyboardShortcutsSheet::commandModeDescription() const
{
    // Names the current provider, unlike the fixed text in actionDescription, and so is announced
    // by providerChanged.
    return QStringLiteral("Select text and ask ") + providerName();
}

// The application's own global hotkeys, which no setting changes.
QVariantList KeyboardShortcutsSheet::readOnlyRows()
{
    QVariantList rows;
    for (GlobalHotkey hotkey : allGlobalHotkeys) {
        rows.append(QVariantMap{{QStringLiteral("title"), displayName(hotkey)},
                                {QStringLiteral("description"), hotkeyDescription(hotkey)},
                                {QStringLiteral("keys"), labels(hotkeyKeys(hotkey))}});
    }
    return rows;
}

void KeyboardShortcutsSheet::removeShortcut(const QString& id)
{
    // A text that is no valid UUID is parsed to the null QUuid; no error is raised.
    m_settings.removeShortcut(QUuid::fromString(id));
}

void KeyboardShortcutsSheet::resetToDefaults()
{
    // Replaces the whole list in one write, so custom bindings of all actions are dropped
    // together.
    m_settings.setShortcuts(AppSettings::defaultShortcuts());
}

bool KeyboardShortcutsSheet::hasPermission() const
{
    return m_accessibility.hasAccessibilityPermission();
}

// Nothing on Linux grants the permission: the note names what is missing instead.
QString KeyboardShortcutsSheet::noteTitle() const
{
    // The permission is checked first, as the reason for a problem matters only while it is
    // missing.
    if (hasPermission())
        return QStringLiteral("Right Ctrl is ready");
    switch (m_accessibility.trustProblem()) {
    case DesktopAccessibility::TrustProblem::WaylandSession:
        return QStringLiteral("Right Ctrl needs an X11 session");
    case DesktopAccessibility::TrustProblem::NoXTest:
        return QStringLiteral("Right Ctrl needs the X server's XTest extension");
    case DesktopAccessibility::TrustProblem::NoXInput2:
        return QStringLiteral("Right Ctrl needs the X server's XInput2 extension");
    // These two share the general title below: the first names no cause, and the second is
    // explained by noteHint.
    case DesktopAccessibility::TrustProblem::None:
    case DesktopAccessibility::TrustProblem::NoX11Display:
        break;
    }
    return QStringLiteral("Right Ctrl needs Accessibility");
}

QString KeyboardShortcutsSheet::noteHint() const
{
    if (hasPermission())
        return {};
    switch (m_accessibility.trustProblem()) {
    case DesktopAccessibility::TrustProblem::WaylandSession:
    // A missing X11 display gets the same advice as a Wayland session, since an X11 session
    // provides one. A missing server extension gets none, because logging in again would not add
    // it.
    case DesktopAccessibility::TrustProblem::NoX11Display:
        return QStringLiteral("Log out, choose an X11 session on the login screen, and log in again");
    case DesktopAccessibility::TrustProblem::NoXTest:
    case DesktopAccessibility::TrustProblem::NoXInput2:
    case DesktopAccessibility::TrustProblem::None:
        break;
    }
    return {};
}

void KeyboardShortcutsSheet::checkPermission()
{
    // Returns nothing to the view: a changed permission arrives through the service's signal,
    // which permissionChanged passes on to the note.
    m_accessibility.checkPermission();
}

void KeyboardShortcutsSheet::add(const QString& action)
{
    // The empty id is what marks a new binding as opposed to an edit.
    presentEditor(action, std::nullopt);
}

void KeyboardShortcutsSheet::edit(const QString& action, const QString& id)
{
    presentEditor(action, QUuid::fromString(id));
}

void KeyboardShortcutsSheet::presentEditor(const QString& action, std::optional<QUuid> id)
{
    const auto value = fromRawValue<ShortcutAction>(action);
    // An unknown action leaves the earlier target and the flag untouched, and no editor opens.
    if (!value)
        return;
    // Action and id are set together and before the signal, because a view may react to it by
    // calling makeEditor at once. An id left over from an earlier edit would otherwise end up in
    // an editor meant for a new binding.
    m_editingAction = *value;
    m_editingShortcutId = std::move(id);
    m_showEditor = true;
    emit showEditorChanged();
}

void KeyboardShortcutsSheet::chooseProvider()
{
    m_showAIProviderSelector = true;
    emit showAIProviderSelectorChanged();
}

ShortcutEditorSheet* KeyboardShortcutsSheet::makeEditor()
{
    // Takes the target that presentEditor stored last. Before the first add or edit that would be
    // a new hands-free binding, the fields' initial values.
    auto* editor = new ShortcutEditorSheet(m_settings, m_shortcuts, m_scheduler, m_editingAction, m_editingShortcutId);
    QQmlEngine::setObjectOwnership(editor, QQmlEngine::JavaScriptOwnership);
    return editor;
}

AIProviderSelectorSheet* KeyboardShortcutsSheet::makeProviderSheet()
{
    auto* sheet = new AIProviderSelectorSheet(m_settings);
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::JavaScriptOwnership);
    return sheet;
}

bool KeyboardShortcutsSheet::canOpenKeyboardSettings() const
{
    // The null check has to come first; without a pane the answer is simply false.
    return m_settingsPane && m_settingsPane->hasKeyboardSettings();
}

void KeyboardShortcutsSheet::openKeyboardSettings()
{
    // Checked again although the button is hidden in that case, since QML can call this method at
    // any time and the pane may be null.
    if (canOpenKeyboardSettings())
        m_settingsPane->openKeyboardSettings();
}
