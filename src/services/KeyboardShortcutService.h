#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

#include "models/CustomKeyboardShortcut.h"
#include "platform/KeyEventMonitor.h"

class AppSettings;
class DesktopAccessibility;
class NotificationCenter;

// Watches the keyboard for the dictation shortcuts of AppSettings::shortcuts() and calls the
// installed callbacks when one fires; also records key combinations for the shortcut editor.
//
// Key sets are compared as sets: the order of a binding's keys plays no part in matching.
// Callbacks run on a later turn of the main loop, after the handler that fired them has set
// its guards and logged; a callback that is not installed by then is skipped.
class KeyboardShortcutService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool fnKeyHeld READ fnKeyHeld NOTIFY fnKeyHeldChanged)
    Q_PROPERTY(bool hasAccessibilityPermission READ hasAccessibilityPermission NOTIFY hasAccessibilityPermissionChanged)

public:
    static KeyboardShortcutService& shared();

    KeyboardShortcutService(AppSettings& settings, NotificationCenter& notifications, KeyEventMonitor& monitors,
                            const DesktopAccessibility& desktop, QObject* parent = nullptr);
    ~KeyboardShortcutService() override;

    // Hands-free, command mode and paste last transcript.
    std::function<void(ShortcutAction action)> onShortcutTriggered;
    std::function<void()> onPushToTalkStart;
    std::function<void()> onPushToTalkEnd;

    bool isRecording() const { return m_isRecording; }
    // The keys held during a recording: modifiers first (fn, control, option, command, shift),
    // then the others, so the order never depends on the order of the presses.
    QList<KeyCode> recordedKeys() const { return m_recordedKeys; }
    // The keys held now, also while the editor records.
    QSet<KeyCode> currentlyPressedKeys() const { return m_currentlyPressedKeys; }
    bool fnKeyHeld() const { return m_fnKeyHeld; }
    bool hasAccessibilityPermission() const { return m_hasAccessibilityPermission; }

    bool checkAccessibilityPermission();
    // Installs the local monitor, and the global one when the process is trusted.
    void startMonitoring();
    void stopMonitoring();

    // The entry point of both monitors.
    void handleEvent(const KeyEvent& event);
    // The first binding whose keys, as a set, equal `keys`.
    std::optional<CustomKeyboardShortcut> findMatchingShortcut(const QSet<KeyCode>& keys) const;
    // fn alone (Right Ctrl) fires when it is let go after a press that no other key joined;
    // push-to-talk on fn alone starts on the press, as it must be held.
    static bool firesOnFnTap(const CustomKeyboardShortcut& shortcut);

    void startRecording();
    QList<KeyCode> stopRecording();
    void cancelRecording();

signals:
    void isRecordingChanged();
    void recordedKeysChanged();
    void currentlyPressedKeysChanged();
    void fnKeyHeldChanged();
    void hasAccessibilityPermissionChanged();

private:
    void observeShortcutChanges();
    void keepBindingChords();
    void handleFlagsChanged(const KeyEvent& event);
    void handleKeyDown(const KeyEvent& event);
    void handleKeyUp(const KeyEvent& event);
    void handleFnDown();
    void handleFnUp();
    // Follows fn's state; true on an edge.
    bool updateFnState(bool fn);
    void handleFnTap();
    // Another key went down: a press of fn that is still held is no longer a tap.
    void keyJoinedFn();
    // The lock screen is up or another client holds the keyboard.
    bool isSessionLocked() const;
    void updateModifierKeys(ModifierFlags flags);
    void recordKeyEvent(const KeyEvent& event);
    void followHeldKeys(const KeyEvent& event);
    void keepHeldKeysForEditor();
    // Acts on a binding that a press has just completed, under the binding's guard.
    void fire(const CustomKeyboardShortcut& shortcut);
    void fireShortcut(ShortcutAction action);
    void endPushToTalk(const QString& logMessage);
    KeyEventMonitor::Handler routeToThis();

    void setCurrentlyPressedKeys(const QSet<KeyCode>& keys);
    void setRecordedKeys(const QList<KeyCode>& keys);
    void setRecording(bool recording);

    AppSettings& m_settings;
    NotificationCenter& m_notifications;
    KeyEventMonitor& m_monitors;
    const DesktopAccessibility& m_desktop;

    bool m_isRecording = false;
    QList<KeyCode> m_recordedKeys;
    QSet<KeyCode> m_currentlyPressedKeys;
    bool m_fnKeyHeld = false;
    bool m_hasAccessibilityPermission = false;
    std::optional<KeyEventMonitor::Token> m_localMonitor;
    std::optional<KeyEventMonitor::Token> m_globalMonitor;
    quint64 m_shortcutObserver = 0;
    // Push-to-talk has started and not yet ended.
    bool m_isPushToTalkActive = false;
    // The keys of the push-to-talk binding that started: letting go of one of them ends it,
    // as does letting go of Space or fn.
    QSet<KeyCode> m_pushToTalkKeys;
    // A binding with fn may not fire hands-free again until fn is released or the bindings are saved.
    bool m_isHandsFreeActive = false;
    // fn is held and no other key has gone down since it did.
    bool m_isFnTapClean = false;
    // The fn bit of the last modifier change that was judged.
    bool m_lastFnState = false;
    // Keys held when the editor's recording ended, and not let go since: no binding with one of
    // them fires.
    QSet<KeyCode> m_keysHeldForEditor;
};
