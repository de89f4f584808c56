/*
 * Collects held keys from the shortcut service and stores them as a new or changed binding. A
 * click starts the recording, each published key set replaces the shown one, and a delayed check
 * or closed() ends it. m_isRecording decides whether published keys are accepted, so it is set
 * before the service starts and cleared before it stops. The settings have the last word: their
 * error keeps the editor open.
 */
#include "views/settings/ShortcutEditorSheet.h"

#include "foundation/Scheduler.h"
#include "models/AppSettings.h"
#include "services/KeyboardShortcutService.h"
#include "views/settings/KeyboardShortcutsSheet.h"

namespace {

// Returns a copy, so callers can change it without touching the stored list; an unknown id gives
// nullopt.
std::optional<CustomKeyboardShortcut> binding(const AppSettings& settings, const QUuid& id)
{
    for (const CustomKeyboardShortcut& shortcut : settings.shortcuts()) {
        if (shortcut.id == id)
            return shortcut;
    }
    return std::nullopt;
}

} // namespace

ShortcutEditorSheet::ShortcutEditorSheet(AppSettings& settings, KeyboardShortcutService& service, Scheduler& scheduler,
                                         ShortcutAction action, std::optional<QUuid> existingShortcutId, QObject* parent)
    : QObject(parent), m_settings(settings), m_service(service), m_scheduler(scheduler), m_action(action),
      m_existingShortcutId(std::move(existingShortcutId))
{
    // If the binding no longer exists, the editor starts with no keys but keeps its "Edit" titles.
    if (m_existingShortcutId) {
        if (const auto existing = binding(m_settings, *m_existingShortcutId))
            m_keys = existing->keys;
    }
    connect(&m_service, &KeyboardShortcutService::recordedKeysChanged, this, &ShortcutEditorSheet::recordedKeysPublished);
}

// The editor goes with its sheet, whichever way the sheet goes: no recording may outlive it.
ShortcutEditorSheet::~ShortcutEditorSheet()
{
    closed();
}

void ShortcutEditorSheet::closed()
{
    // Sets the flag and reads its old value in one step, so the destructor does nothing more after
    // a stored confirm.
    if (std::exchange(m_isClosed, true))
        return;
    // Cleared before the service is cancelled, so keys published during the cancelling would be
    // ignored.
    setRecording(false);
    m_service.cancelRecording();
}

QString ShortcutEditorSheet::title() const
{
    return m_existingShortcutId ? QStringLiteral("Edit Shortcut") : QStringLiteral("Add Shortcut");
}

QString ShortcutEditorSheet::confirmTitle() const
{
    return m_existingShortcutId ? QStringLiteral("Save") : QStringLiteral("Add");
}

QString ShortcutEditorSheet::actionTitle() const
{
    return displayName(m_action);
}

QString ShortcutEditorSheet::actionDescription() const
{
    return KeyboardShortcutsSheet::actionDescription(m_action);
}

QStringList ShortcutEditorSheet::keyLabels() const
{
    QStringList labels;
    for (KeyCode key : m_keys)
        labels.append(KeyboardShortcutsSheet::keyLabel(key));
    return labels;
}

void ShortcutEditorSheet::startRecording()
{
    // The keys shown so far stay until the first key is held.
    setRecording(true);
    setErrorMessage(std::nullopt);
    m_service.startRecording();
    // Each click has its own check; the editor's going drops the ones still waiting.
    m_scheduler.schedule(checkDelayMs, this, [this] { followUpCheck(); });
}

void ShortcutEditorSheet::recordedKeysPublished()
{
    const QList<KeyCode> published = m_service.recordedKeys();
    // An empty set is ignored, so releasing the keys does not wipe what is shown.
    if (!m_isRecording || published.isEmpty())
        return;
    // Remembers the last set without Return. If {A} is followed by {A, Return}, {A} is saved at
    // the second call; later sets do not overwrite it while Return is among the shown keys.
    if (!m_keys.contains(KeyCode::Return))
        m_keysBeforeReturn = m_keys;
    setKeys(published);
    setErrorMessage(hasTooManyKeys() ? std::optional(ShortcutError::tooManyKeys().message()) : std::nullopt);
}

void ShortcutEditorSheet::followUpCheck()
{
    // With no key held yet, the recording simply goes on, and this check does not repeat; another
    // click schedules a new one.
    if (!m_isRecording || m_service.recordedKeys().isEmpty())
        return;
    setRecording(false);
    const QList<KeyCode> recorded = m_service.stopRecording();
    // Four held keys are cut to the first three. An empty result leaves the shown keys alone.
    if (!recorded.isEmpty())
        setKeys(recorded.mid(0, maximumKeys));
    emit recordingStoppedByItself();
}

bool ShortcutEditorSheet::confirm()
{
    if (m_keys.isEmpty()) {
        setErrorMessage(ShortcutError::empty().message());
        return false;
    }
    if (hasTooManyKeys()) {
        setErrorMessage(ShortcutError::tooManyKeys().message());
        return false;
    }
    // A binding removed while the editor was open (a reset, or the trash elsewhere) is added
    // anew for this action, with the same checks, rather than lost without a word.
    const auto existing = m_existingShortcutId ? binding(m_settings, *m_existingShortcutId) : std::nullopt;
    std::optional<ShortcutError> error;
    if (existing) {
        // Only the keys are replaced; the id and the action stay those of the stored binding, and
        // m_action serves newly added ones alone.
        CustomKeyboardShortcut changed = *existing;
        changed.keys = m_keys;
        error = m_settings.updateShortcut(changed);
    } else {
        error = m_settings.addShortcut(CustomKeyboardShortcut{QUuid::createUuid(), m_keys, m_action});
    }
    // An empty optional means the binding was stored. On an error the editor is not closed, so the
    // keys can be changed and confirmed again.
    if (error) {
        setErrorMessage(error->message());
        return false;
    }
    closed();
    return true;
}

bool ShortcutEditorSheet::confirmOnReturn()
{
    // {A, Return} goes back to {A} and is stored. If Return was the only key and nothing was shown
    // before, the set becomes empty and the result is false. Outside a recording, a Return that
    // belongs to the shortcut is kept.
    if (m_isRecording && m_keys.contains(KeyCode::Return))
        setKeys(m_keysBeforeReturn);
    return canConfirm() && confirm();
}

void ShortcutEditorSheet::setKeys(const QList<KeyCode>& keys)
{
    if (keys == m_keys)
        return;
    // The labels, hasTooManyKeys() and canConfirm() all derive from this list and share its
    // signal, so changes after construction must go through here.
    m_keys = keys;
    emit keysChanged();
}

void ShortcutEditorSheet::setRecording(bool recording)
{
    if (recording == m_isRecording)
        return;
    m_isRecording = recording;
    emit isRecordingChanged();
}

void ShortcutEditorSheet::setErrorMessage(const std::optional<QString>& message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}
