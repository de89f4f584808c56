#pragma once

#include <functional>

class AccessibilityService;
class AnalyticsService;
class AppSettings;
class AudioPlayerService;
class ContextDetectionService;
class DictationService;
class FloatingHUDController;
class InstantTTSService;
class KeyboardShortcutService;
class NotificationService;
class StatusBarController;
class UniversalOverlayController;
class UpdateService;

// The services the application delegate works with. Each is handed over as a way to reach it
// rather than as the instance: the start-up sequence makes the shared instances in its own
// order (the status item appears at its step, the accessibility check logs at its), and the
// delegate reaches each one only when its step comes. Tests hand in their own.
struct AppServices {
    template <typename T>
    using Reach = std::function<T&()>;

    // The process-wide instances of the composition root.
    static AppServices shared();

    Reach<AppSettings> settings;
    Reach<AnalyticsService> analytics;
    Reach<UpdateService> updates;
    Reach<NotificationService> notifier;
    Reach<StatusBarController> statusBar;
    Reach<FloatingHUDController> floatingHUD;
    Reach<UniversalOverlayController> overlay;
    Reach<AccessibilityService> accessibility;
    Reach<KeyboardShortcutService> shortcuts;
    Reach<DictationService> dictation;
    Reach<InstantTTSService> readAloud;
    Reach<AudioPlayerService> library;
    Reach<ContextDetectionService> contextDetection;
};
