#pragma once

#include <QCoro/QCoroTask>
#include <QKeyCombination>
#include <QObject>
#include <QSet>
#include <QStringList>

#include "app/AppServices.h"
#include "app/Desktop.h"
#include "models/ShortcutAction.h"
#include "services/DictationService.h"

class AccessibilityService;
class FloatingHUDController;
class KeyboardShortcutService;
class NotificationCenter;
class StatusBarController;
class UniversalOverlayController;

// Runs the start-up sequence once the windows exist, answers the system-wide hotkeys, hands
// read-hotkey text to read-aloud, takes "kelvora" addresses and tears down at termination.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    static constexpr quint32 readHotkeyID = 1;
    static constexpr quint32 pauseHotkeyID = 2;
    static constexpr quint32 overlayHotkeyID = 3;

    AppDelegate(Desktop desktop, NotificationCenter& notifications, AppServices services, QObject* parent = nullptr);

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Addresses the program was opened with, handled one by one in the order given.
    void openURLs(const QStringList& urls);

    void setupServices();
    void setupGlobalHotkeys();
    void unregisterGlobalHotkeys();
    // Connects the dictation shortcuts to dictation and starts watching the keyboard.
    void setupKeyboardShortcuts();
    void stopKeyboardShortcuts();
    // The dictation shortcuts' callbacks: each logs at once and acts on a later turn.
    void handlePushToTalkStart();
    void handlePushToTalkEnd();
    void handleShortcutAction(ShortcutAction action);
    void observeReadSelectedText();
    void handleOpenURL(const QString& url);

    void handleHotkeyEvent(quint32 id);
    void handleReadHotkey();
    void handlePauseHotkey();
    void handleOverlayHotkey();

private:
    void readSelectedTextAloud();
    void togglePlayback();
    QCoro::Task<> toggleOverlay();
    bool handleOverlayKey(QKeyCombination key);
    bool requestAccessibilityWhenMissing();
    void notifyHotkeysTaken(const QStringList& keys);
    void followShortcutRecording();
    bool extendsHandsFreePress() const;
    void announceDictationStart(DictationService::RecordingMode mode);
    void recordingStarted(DictationService::RecordingMode mode);
    void captureDictationStarted(DictationService::RecordingMode mode);
    void releaseHeldHandsFreeStart();

    Desktop m_desktop;
    NotificationCenter& m_notifications;
    AppServices m_services;
    bool m_eventHandlerInstalled = false;
    bool m_toldHotkeysTaken = false;
    // The hotkeys whose keys this program holds, given up while the shortcut editor records.
    QSet<quint32> m_registeredHotkeys;
    bool m_hotkeysSuspended = false;
    // Set once the dictation shortcuts are installed.
    KeyboardShortcutService* m_shortcutService = nullptr;
    DictationService* m_dictation = nullptr;
    AccessibilityService* m_accessibility = nullptr;
    // The hands-free or command start a shortcut queued, announced once it has happened.
    std::optional<DictationService::RecordingMode> m_startToAnnounce;
    // A hands-free start whose keys are still held may yet become push-to-talk or command mode:
    // it is announced once they are let go, unless a longer binding took the recording over.
    bool m_handsFreeStartHeld = false;
    StatusBarController* m_statusBarController = nullptr;
    FloatingHUDController* m_floatingHUD = nullptr;
    UniversalOverlayController* m_overlayController = nullptr;
};
