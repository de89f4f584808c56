#include "services/KeyboardShortcutService.h"

#include <QPointer>
#include <QStringList>
#include <algorithm>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Scheduler.h"
#include "models/AppSettings.h"
#include "platform/DesktopAccessibility.h"

namespace {

const QString tag = QStringLiteral("Shortcuts");

void log(const QString& message)
{
    Log::line(tag, message);
}

// Modifiers first, in the order fn, control, option, command, shift, then the other keys.
QList<KeyCode> inKeyOrder(const QSet<KeyCode>& keys)
{
    QList<KeyCode> ordered(keys.begin(), keys.end());
    std::sort(ordered.begin(), ordered.end());
    return ordered;
}

bool isModifiersOnly(const CustomKeyboardShortcut& shortcut)
{
    return std::all_of(shortcut.keys.begin(), shortcut.keys.end(), isModifier);
}

// The binding's keys in key order: "fn+Space" for the default push-to-talk, "⌥ Opt+K" for one
// without fn. fn goes by its plain name here, the other keys by their labels.
QString bindingLabel(const CustomKeyboardShortcut& shortcut)
{
    QStringList labels;
    for (KeyCode key : inKeyOrder(shortcut.keySet()))
        labels.append(key == KeyCode::Fn ? QStringLiteral("fn") : displayName(key));
    return labels.join(QLatin1Char('+'));
}

bool containsFn(const CustomKeyboardShortcut& shortcut)
{
    return shortcut.keys.contains(KeyCode::Fn);
}

// Modifiers with one key that is not a modifier (Alt+K, Right Ctrl+Space).
bool isChordWithKey(const CustomKeyboardShortcut& shortcut)
{
    const QSet<KeyCode> keys = shortcut.keySet();
    const qsizetype modifiers = std::count_if(keys.begin(), keys.end(), isModifier);
    return modifiers > 0 && keys.size() - modifiers == 1;
}

} // namespace

KeyboardShortcutService::KeyboardShortcutService(AppSettings& settings, NotificationCenter& notifications,
                                                 KeyEventMonitor& monitors, const DesktopAccessibility& desktop,
                                                 QObject* parent)
    : QObject(parent), m_settings(settings), m_notifications(notifications), m_monitors(monitors), m_desktop(desktop)
{
    observeShortcutChanges();
    connect(&m_settings, &AppSettings::dictationHotkeyEnabledChanged, this, &KeyboardShortcutService::keepBindingChords);
}

KeyboardShortcutService::~KeyboardShortcutService()
{
    if (m_globalMonitor)
        m_monitors.keepChords({});
    for (const std::optional<KeyEventMonitor::Token>& monitor : {m_localMonitor, m_globalMonitor}) {
        if (monitor)
            m_monitors.removeMonitor(*monitor);
    }
}

void KeyboardShortcutService::observeShortcutChanges()
{
    m_notifications.addObserver(
        AppSettings::shortcutsDidChange,
        [this](const QVariantMap&) {
            log(QStringLiteral("Configuration changed"));
            m_isPushToTalkActive = false;
            m_isHandsFreeActive = false;
            keepBindingChords();
        },
        this);
}

bool KeyboardShortcutService::checkAccessibilityPermission()
{
    m_hasAccessibilityPermission = m_desktop.isProcessTrusted();
    emit hasAccessibilityPermissionChanged();
    log(QStringLiteral("Accessibility permission: ") + (m_hasAccessibilityPermission ? "GRANTED" : "NOT GRANTED"));
    return m_hasAccessibilityPermission;
}

void KeyboardShortcutService::startMonitoring()
{
    if (m_globalMonitor) {
        log(QStringLiteral("Already monitoring"));
        return;
    }
    log(QStringLiteral("Starting keyboard monitoring..."));
    const bool trusted = checkAccessibilityPermission();
    if (!trusted) {
        log(QStringLiteral("⚠️ No Accessibility permission - global shortcuts won't work"));
        log(QStringLiteral("User needs to grant Accessibility in System Settings"));
    }
    if (!m_localMonitor) {
        m_localMonitor = m_monitors.addLocalMonitor(routeToThis());
        log(QStringLiteral("✓ Local monitor active"));
    }
    if (!trusted)
        return;
    m_globalMonitor = m_monitors.addGlobalMonitor(routeToThis());
    if (m_globalMonitor)
        log(QStringLiteral("✓ Global monitor active (Accessibility permission)"));
    keepBindingChords();
    log(QStringLiteral("✓ Keyboard monitoring active - fn key shortcuts will work!"));
}

void KeyboardShortcutService::stopMonitoring()
{
    for (std::optional<KeyEventMonitor::Token>* monitor : {&m_localMonitor, &m_globalMonitor}) {
        if (*monitor)
            m_monitors.removeMonitor(**monitor);
        monitor->reset();
    }
    keepBindingChords();
    log(QStringLiteral("Stopped monitoring"));
}

// A chord that is a binding is this program's alone: the application in front gets none of it
// (Alt+K would type "ë" into a terminal). Only while the whole desktop's keys are watched, as
// only then can the binding fire from them, and not while the editor records: no binding acts
// then, and the editor must get the keys it records. Right Ctrl alone or with modifiers is no
// chord with a key, and Right Ctrl chords that are no binding stay the application's.
void KeyboardShortcutService::keepBindingChords()
{
    QList<QSet<KeyCode>> chords;
    if (m_globalMonitor && !m_isRecording && m_settings.dictationHotkeyEnabled()) {
        for (const CustomKeyboardShortcut& shortcut : m_settings.shortcuts()) {
            if (isChordWithKey(shortcut) && !chords.contains(shortcut.keySet()))
                chords.append(shortcut.keySet());
        }
    }
    m_monitors.keepChords(chords);
}

// The monitors hold the service weakly: once it is gone they route nothing.
KeyEventMonitor::Handler KeyboardShortcutService::routeToThis()
{
    return [service = QPointer<KeyboardShortcutService>(this)](const KeyEvent& event) {
        if (service)
            service->handleEvent(event);
    };
}

void KeyboardShortcutService::handleEvent(const KeyEvent& event)
{
    if (m_isRecording) {
        recordKeyEvent(event);
        followHeldKeys(event);
        return;
    }
    if (!m_settings.dictationHotkeyEnabled())
        return;
    switch (event.type) {
    case KeyEvent::Type::FlagsChanged:
        handleFlagsChanged(event);
        break;
    case KeyEvent::Type::KeyDown:
        handleKeyDown(event);
        break;
    case KeyEvent::Type::KeyUp:
        handleKeyUp(event);
        break;
    }
}

// A modifier press that makes the held keys exactly a binding made only of modifiers fires
// that binding (fn + control for command mode, say). fn alone is judged at its release.
void KeyboardShortcutService::handleFlagsChanged(const KeyEvent& event)
{
    const QSet<KeyCode> before = m_currentlyPressedKeys;
    updateModifierKeys(event.modifierFlags);

    const bool fn = event.modifierFlags.testFlag(ModifierFlag::Function);
    const bool fnWentDown = fn && !m_lastFnState;
    if (updateFnState(fn)) {
        if (fn)
            handleFnDown();
        else
            handleFnUp();
    }

    const QSet<KeyCode> released = before - m_currentlyPressedKeys - QSet<KeyCode>{KeyCode::Fn};
    if (m_isPushToTalkActive && released.intersects(m_pushToTalkKeys))
        endPushToTalk(QStringLiteral("Push-to-talk ended"));

    const QList<KeyCode> pressed = inKeyOrder(m_currentlyPressedKeys - before);
    if (pressed.isEmpty())
        return;
    if (!fnWentDown)
        keyJoinedFn();
    const std::optional<CustomKeyboardShortcut> shortcut = findMatchingShortcut(m_currentlyPressedKeys);
    if (shortcut && isModifiersOnly(*shortcut) && !firesOnFnTap(*shortcut))
        fire(*shortcut);
}

// A press of fn alone is a tap only if no other key goes down before fn comes up again: with
// a key joining it, Right Ctrl is the user's Control (Right Ctrl+C), not a dictation key.
void KeyboardShortcutService::handleFnDown()
{
    m_isFnTapClean = true;
}

bool KeyboardShortcutService::updateFnState(bool fn)
{
    if (fn == m_lastFnState)
        return false;
    m_lastFnState = fn;
    m_fnKeyHeld = fn;
    emit fnKeyHeldChanged();
    setCurrentlyPressedKeys(fn ? m_currentlyPressedKeys + QSet<KeyCode>{KeyCode::Fn}
                               : m_currentlyPressedKeys - QSet<KeyCode>{KeyCode::Fn});
    return true;
}

void KeyboardShortcutService::keyJoinedFn()
{
    if (m_lastFnState)
        m_isFnTapClean = false;
}

void KeyboardShortcutService::handleFnUp()
{
    if (std::exchange(m_isFnTapClean, false))
        handleFnTap();
    if (m_isPushToTalkActive)
        endPushToTalk(QStringLiteral("Push-to-talk ended"));
    m_isHandsFreeActive = false;
}

void KeyboardShortcutService::handleFnTap()
{
    const std::optional<CustomKeyboardShortcut> shortcut = findMatchingShortcut({KeyCode::Fn});
    if (!shortcut || !firesOnFnTap(*shortcut))
        return;
    if (shortcut->action != ShortcutAction::HandsFree) {
        fire(*shortcut);
        return;
    }
    if (m_isHandsFreeActive || isSessionLocked())
        return;
    m_isHandsFreeActive = true;
    log(QStringLiteral("fn → Hands-free triggered"));
    fireShortcut(ShortcutAction::HandsFree);
}

void KeyboardShortcutService::handleKeyDown(const KeyEvent& event)
{
    const std::optional<KeyCode> key = keyCodeForVirtualKeyCode(event.virtualKeyCode);
    if (!key || event.isRepeat)
        return;
    keyJoinedFn();
    setCurrentlyPressedKeys(m_currentlyPressedKeys + QSet<KeyCode>{*key});
    if (const std::optional<CustomKeyboardShortcut> shortcut = findMatchingShortcut(m_currentlyPressedKeys))
        fire(*shortcut);
}

void KeyboardShortcutService::handleKeyUp(const KeyEvent& event)
{
    const std::optional<KeyCode> key = keyCodeForVirtualKeyCode(event.virtualKeyCode);
    if (!key)
        return;
    if (*key == KeyCode::Space && m_isPushToTalkActive)
        endPushToTalk(QStringLiteral("Push-to-talk ended (space released)"));
    else if (m_isPushToTalkActive && m_pushToTalkKeys.contains(*key))
        endPushToTalk(QStringLiteral("Push-to-talk ended"));
    setCurrentlyPressedKeys(m_currentlyPressedKeys - QSet<KeyCode>{*key});
}

// Nothing starts while the session is locked: the keys are typed into the lock screen. Nor do
// keys held for the shortcut editor: they were pressed to be recorded, not to dictate.
void KeyboardShortcutService::fire(const CustomKeyboardShortcut& shortcut)
{
    // Whatever completes a binding while fn is held makes that press part of a chord, not a tap,
    // whether the binding then fires or not.
    m_isFnTapClean = false;
    if (isSessionLocked() || shortcut.keySet().intersects(m_keysHeldForEditor))
        return;
    switch (shortcut.action) {
    case ShortcutAction::PushToTalk:
        if (m_isPushToTalkActive)
            return;
        m_isPushToTalkActive = true;
        m_pushToTalkKeys = shortcut.keySet();
        m_isHandsFreeActive = true;
        log(bindingLabel(shortcut) + QStringLiteral(" → Push-to-talk started"));
        Scheduler::shared().later(this, [this] {
            if (onPushToTalkStart)
                onPushToTalkStart();
        });
        return;
    case ShortcutAction::HandsFree:
        // Without fn there is no fn release to wait for: each fresh press toggles, and the
        // guard of the bindings with fn is left alone.
        if (containsFn(shortcut)) {
            if (m_isHandsFreeActive)
                return;
            m_isHandsFreeActive = true;
        }
        log(QStringLiteral("Hands-free triggered"));
        break;
    case ShortcutAction::CommandMode:
        log(QStringLiteral("Command mode triggered"));
        break;
    case ShortcutAction::PasteLastTranscript:
        log(QStringLiteral("Paste transcript triggered"));
        break;
    }
    fireShortcut(shortcut.action);
}

void KeyboardShortcutService::fireShortcut(ShortcutAction action)
{
    Scheduler::shared().later(this, [this, action] {
        if (onShortcutTriggered)
            onShortcutTriggered(action);
    });
}

void KeyboardShortcutService::endPushToTalk(const QString& logMessage)
{
    m_isPushToTalkActive = false;
    log(logMessage);
    Scheduler::shared().later(this, [this] {
        if (onPushToTalkEnd)
            onPushToTalkEnd();
    });
}

bool KeyboardShortcutService::firesOnFnTap(const CustomKeyboardShortcut& shortcut)
{
    return shortcut.keySet() == QSet<KeyCode>{KeyCode::Fn} && shortcut.action != ShortcutAction::PushToTalk;
}

// A kept chord's press holds the keyboard for this program until its key is up, which the
// desktop cannot tell from a screen locker's hold. A hold that ours was at any moment of the
// check is ours: while we hold the keyboard no other client can take it.
bool KeyboardShortcutService::isSessionLocked() const
{
    if (m_desktop.isSessionLocked())
        return true;
    const quint64 holdsBefore = m_monitors.keptChordHolds();
    return m_desktop.isKeyboardGrabbed() && holdsBefore % 2 == 0 && m_monitors.keptChordHolds() == holdsBefore;
}

std::optional<CustomKeyboardShortcut> KeyboardShortcutService::findMatchingShortcut(const QSet<KeyCode>& keys) const
{
    for (const CustomKeyboardShortcut& shortcut : m_settings.shortcuts()) {
        if (shortcut.keySet() == keys)
            return shortcut;
    }
    return std::nullopt;
}

void KeyboardShortcutService::updateModifierKeys(ModifierFlags flags)
{
    QSet<KeyCode> keys = m_currentlyPressedKeys;
    for (const auto& [key, flag] : modifierKeyFlags) {
        if (key == KeyCode::Fn)
            continue;
        if (flags.testFlag(flag))
            keys.insert(key);
        else
            keys.remove(key);
    }
    setCurrentlyPressedKeys(keys);
}

void KeyboardShortcutService::recordKeyEvent(const KeyEvent& event)
{
    QSet<KeyCode> recorded;
    if (event.type == KeyEvent::Type::FlagsChanged) {
        for (const auto& [key, flag] : modifierKeyFlags) {
            if (event.modifierFlags.testFlag(flag))
                recorded.insert(key);
        }
    } else if (event.type == KeyEvent::Type::KeyDown) {
        const std::optional<KeyCode> key = keyCodeForVirtualKeyCode(event.virtualKeyCode);
        if (!key)
            return;
        recorded = QSet<KeyCode>(m_recordedKeys.begin(), m_recordedKeys.end()) + QSet<KeyCode>{*key};
    } else {
        return;
    }
    setRecordedKeys(inKeyOrder(recorded));
}

// While the editor records, the keys held are still followed, so that once it stops the service
// knows which keys are up and which are still held for the editor; nothing fires.
void KeyboardShortcutService::followHeldKeys(const KeyEvent& event)
{
    switch (event.type) {
    case KeyEvent::Type::FlagsChanged:
        updateModifierKeys(event.modifierFlags);
        updateFnState(event.modifierFlags.testFlag(ModifierFlag::Function));
        break;
    case KeyEvent::Type::KeyDown:
    case KeyEvent::Type::KeyUp:
        if (const std::optional<KeyCode> key = keyCodeForVirtualKeyCode(event.virtualKeyCode)) {
            setCurrentlyPressedKeys(event.type == KeyEvent::Type::KeyDown ? m_currentlyPressedKeys + QSet<KeyCode>{*key}
                                                                          : m_currentlyPressedKeys - QSet<KeyCode>{*key});
        }
        break;
    }
}

// Keys held while the editor records start nothing once it has stopped either, until let go.
void KeyboardShortcutService::keepHeldKeysForEditor()
{
    m_keysHeldForEditor = m_currentlyPressedKeys;
}

void KeyboardShortcutService::startRecording()
{
    setRecording(true);
    setRecordedKeys({});
    // Keys pressed for the editor are no tap of fn.
    m_isFnTapClean = false;
    log(QStringLiteral("Started recording"));
}

QList<KeyCode> KeyboardShortcutService::stopRecording()
{
    if (m_isRecording)
        keepHeldKeysForEditor();
    setRecording(false);
    const QList<KeyCode> keys = m_recordedKeys;
    setRecordedKeys({});
    QStringList labels;
    for (KeyCode key : keys)
        labels.append(QLatin1Char('"') + displayName(key) + QLatin1Char('"'));
    log(QStringLiteral("Stopped recording: [%1]").arg(labels.join(QStringLiteral(", "))));
    return keys;
}

void KeyboardShortcutService::cancelRecording()
{
    if (m_isRecording)
        keepHeldKeysForEditor();
    setRecording(false);
    setRecordedKeys({});
    log(QStringLiteral("Cancelled recording"));
}

void KeyboardShortcutService::setCurrentlyPressedKeys(const QSet<KeyCode>& keys)
{
    if (keys == m_currentlyPressedKeys)
        return;
    m_currentlyPressedKeys = keys;
    // A key let go is free again.
    m_keysHeldForEditor &= keys;
    emit currentlyPressedKeysChanged();
}

void KeyboardShortcutService::setRecordedKeys(const QList<KeyCode>& keys)
{
    m_recordedKeys = keys;
    emit recordedKeysChanged();
}

void KeyboardShortcutService::setRecording(bool recording)
{
    m_isRecording = recording;
    keepBindingChords();
    emit isRecordingChanged();
}
