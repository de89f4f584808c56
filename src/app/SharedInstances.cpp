// The composition root: each process-wide instance is built here, on first use, with its real
// collaborators, and kept until the process ends. Classes stay ordinary; tests build their own.
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QVersionNumber>

#include "app/AppServices.h"
#include "app/ApplicationActivation.h"
#include "app/Configuration.h"
#include "app/ReadAloudEffects.h"
#include "app/StatusBarController.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "panels/FloatingHUDController.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/PillIndicatorView.h"
#include "platform/linux/DesktopSoundSettings.h"
#include "app/QmlModule.h"
#include "foundation/Scheduler.h"
#include "platform/linux/FeedUpdater.h"
#include "platform/linux/FreedesktopNotificationPresenter.h"
#include "platform/linux/GrantedMicrophonePermission.h"
#include "platform/linux/PulseOutputMute.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "platform/linux/SoundEffectPlayer.h"
#include "platform/linux/StreamingMediaPlayer.h"
#include "platform/linux/KeychainSecretStore.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/DesktopSystemTray.h"
#include "platform/linux/DesktopUrlOpener.h"
#include "platform/linux/FileManagerRevealer.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11KeyEventMonitor.h"
#include "platform/linux/QuickReaderWindows.h"
#include "reader/FocusReaderController.h"
#include "platform/linux/XTestKeyboard.h"
#include "platform/linux/X11ClipboardWatch.h"
#include "platform/linux/X11ContextProbe.h"
#include "platform/linux/XcbHotkeyRegistrar.h"
#include "platform/linux/X11KeyboardGrab.h"
#include "platform/linux/XInputButtonListener.h"
#include "panels/UniversalOverlayController.h"
#include "panels/OverlayMenuModel.h"
#include "panels/PermissionExplainerController.h"
#include "platform/linux/MessageBoxAlertPresenter.h"
#include "services/APIService.h"
#include "services/AccessibilityService.h"
#include "services/AnalyticsService.h"
#include "services/AudioRecorderService.h"
#include "services/AudioPlayerService.h"
#include "services/AuthService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/ContextDetectionService.h"
#include "services/DigestService.h"
#include "services/DictationService.h"
#include "services/DictationStore.h"
#include "services/FileProblemNotifier.h"
#include "services/InstantTTSService.h"
#include "services/KeyboardShortcutService.h"
#include "services/NotesService.h"
#include "services/NotificationService.h"
#include "services/PrivacyChangeQueue.h"
#include "services/SupabaseService.h"
#include "services/UniversalActionService.h"
#include "services/UpdateService.h"
#include "theme/IconTable.h"
#include "theme/Theme.h"

namespace {
// Deliberately never destroyed: the instances live as long as the process.
template <typename T, typename... Args>
T& keep(Args&&... args)
{
    static T* instance = new T(std::forward<Args>(args)...);
    return *instance;
}

// The process's one HTTP session, shared by every client of a web service. It follows no
// redirect (Qt's default follows them to other hosts, with the request's headers and body).
QNetworkAccessManager& network()
{
    static QNetworkAccessManager* manager = [] {
        auto* created = new QNetworkAccessManager;
        created->setTransferTimeout(60000);
        created->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return created;
    }();
    return *manager;
}

// The settings file, whose failed saves and unreadable start the user hears of.
UserDefaults& settingsFile()
{
    static UserDefaults& defaults = FileProblemNotifier::shared().watch(UserDefaults::standard());
    return defaults;
}

// A store of the data folder, made once, whose failed saves the user hears of.
template <typename Store, typename... Args>
Store& watched(Args&&... args)
{
    static Store* store = &FileProblemNotifier::shared().watch(*new Store(std::forward<Args>(args)...));
    return *store;
}
} // namespace

AppSettings& AppSettings::shared() { return keep<AppSettings>(settingsFile(), NotificationCenter::shared()); }
// The settings store exists, and observes "userDidChange" first, before the session can post it.
AuthService& AuthService::shared() { AppSettings::shared(); return keep<AuthService>(SupabaseService::shared().auth(), AnalyticsService::shared(), NotificationCenter::shared()); }
// Built after the settings store, so that "userDidChange" reloads the settings before the history.
DictationStore& DictationStore::shared() { return keep<DictationStore>(settingsFile(), NotificationCenter::shared(), AuthService::shared(), AppSettings::shared(), APIService::shared()); }
APIService& APIService::shared() { return keep<APIService>(network(), AuthService::shared(), Configuration::apiBaseUrl()); }
SupabaseService& SupabaseService::shared() { return keep<SupabaseService>(network(), keep<KeychainSecretStore>(SupabaseService::keychainService)); }
AnalyticsService& AnalyticsService::shared() { return keep<AnalyticsService>(network(), Configuration::analyticsKey(), Configuration::analyticsHost()); }
UpdateService& UpdateService::shared()
{
    const QVersionNumber running = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    return keep<UpdateService>(keep<FeedUpdater>(network(), Configuration::updateFeed(), running),
                               [] { return ApplicationActivation::shared().isActive(); });
}
NotificationService& NotificationService::shared() { return keep<NotificationService>(keep<FreedesktopNotificationPresenter>()); }
FileProblemNotifier& FileProblemNotifier::shared() { return keep<FileProblemNotifier>([]() -> NotificationService& { return NotificationService::shared(); }); }
KeyboardShortcutService& KeyboardShortcutService::shared() { return keep<KeyboardShortcutService>(AppSettings::shared(), NotificationCenter::shared(), keep<X11KeyEventMonitor>(), keep<X11Accessibility>()); }
AccessibilityService& AccessibilityService::shared() { return keep<AccessibilityService>(keep<X11Accessibility>(), keep<XTestKeyboard>(keep<X11Accessibility>()), keep<ClipboardPasteboard>(), *new X11ClipboardWatch, KeyboardShortcutService::shared()); }
DictationService& DictationService::shared()
{
    return keep<DictationService>(AudioRecorderService::shared(), keep<GrantedMicrophonePermission>(), AppSettings::shared(),
                                  APIService::shared(), DictationStore::shared(), AccessibilityService::shared(),
                                  SoundPlayer::shared(), keep<PulseOutputMute>(), UrlOpener::shared(),
                                  Pasteboard::general());
}
AudioRecorderService& AudioRecorderService::shared() { return keep<AudioRecorderService>(AppSettings::shared(), keep<GrantedMicrophonePermission>()); }
// Reads and voice previews each have an output of their own, so a preview can sound over a read.
// The backend client is reached only when speech is asked for.
InstantTTSService& InstantTTSService::shared()
{
    static InstantTTSService* engine = [] {
        auto* created = new InstantTTSService(&AppSettings::shared());
        new ReadAloudEffects(*created, *new SinkSpeechOutput({}, created), *new SinkSpeechOutput({}, created),
                             [](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                                 return APIService::shared().generateInstantTTS(text, voiceId, settings);
                             },
                             created);
        return created;
    }();
    return *engine;
}
ContextDetectionService& ContextDetectionService::shared()
{
    static auto* selection = new ClipboardPasteboard(QClipboard::Selection);
    auto& probe = keep<X11ContextProbe>(*new XTestKeyboard(keep<X11Accessibility>()), HotkeyRegistrar::system(),
                                        *new X11ClipboardWatch, keep<ClipboardPasteboard>(), *selection);
    return keep<ContextDetectionService>(
        probe, [] { return AccessibilityService::shared().getSelectedText(); }, keep<ClipboardPasteboard>());
}
HotkeyRegistrar& HotkeyRegistrar::system() { return keep<XcbHotkeyRegistrar>(); }
// Audio playing when the program quits keeps its place, as a pause would keep it.
AudioPlayerService& AudioPlayerService::shared()
{
    static AudioPlayerService* service = [] {
        auto* created = &keep<AudioPlayerService>(APIService::shared(), [] { return std::make_unique<StreamingMediaPlayer>(); });
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, created,
                         [created] { created->saveBeforeQuit(AudioPlayerService::quitWaitMs); });
        return created;
    }();
    return *service;
}
NotesService& NotesService::shared() { return watched<NotesService>(Paths::applicationSupport()); }
namespace {
// The HUD's window is made at once, invisible, so that its first state shows without delay.
FloatingPanelWindow& hudWindow()
{
    static auto* window = new FloatingPanelWindow(applicationQmlEngine());
    return *window;
}
} // namespace
FloatingHUDController& FloatingHUDController::shared()
{
    static FloatingHUDController* hud = [] {
        FloatingPanelWindow* window = &hudWindow();
        auto* created = new FloatingHUDController(*window, Scheduler::shared(), window);
        DictationService& dictation = DictationService::shared();
        InstantTTSService& readAloud = InstantTTSService::shared();
        auto* pill = new PillIndicatorView({*created, readAloud, AudioRecorderService::shared(), AppSettings::shared(),
                                            &dictation, DesktopSettings::shared(), Scheduler::shared()},
                                           window);
        window->setContent(QString::fromLatin1(FloatingHUDController::viewFile), {{QStringLiteral("pill"), QVariant::fromValue(pill)}});
        created->observe(dictation, readAloud);
        created->installKeyMonitors(keep<X11KeyEventMonitor>(),
                                    {[&dictation] { return dictation.state(); },
                                     [&dictation] { dictation.cancelRecording(); },
                                     [&dictation] { dictation.cancelTranscription(); },
                                     [&readAloud] { return readAloud.isSpeaking(); },
                                     [&readAloud] { readAloud.toggleSpeedBoost(); },
                                     [] { return QGuiApplication::focusWindow() != nullptr; }});
        return created;
    }();
    return *hud;
}
// The overlay's window is made at its first show.
UniversalOverlayController& UniversalOverlayController::shared()
{
    return keep<UniversalOverlayController>(UniversalOverlayController::Collaborators{
        Scheduler::shared(),
        [](OverlayMenuModel& menu) { return makePanel(applicationQmlEngine(), menu); },
        &UniversalActionService::shared(),
        [](const QString& appName) { PermissionExplainerController::shared().show(appName, [] {}); },
        &X11KeyboardGrab::instance(), new XInputButtonListener});
}
PermissionExplainerController& PermissionExplainerController::shared()
{
    return keep<PermissionExplainerController>(
        applicationQmlEngine(), Scheduler::shared(), keep<MessageBoxAlertPresenter>(),
        [](const QString& name) { return ContextDetectionService::shared().probeApplication(name); });
}
StatusBarController& StatusBarController::shared() { return keep<StatusBarController>(InstantTTSService::shared(), keep<DesktopSystemTray>()); }
Theme& Theme::shared() { return keep<Theme>(AppSettings::shared()); }
IconTable& IconTable::shared() { return keep<IconTable>(); }
SoundPlayer& SoundPlayer::shared() { return keep<SoundEffectPlayer>(); }
Pasteboard& Pasteboard::general() { return keep<ClipboardPasteboard>(); }
// The reader's windows keep their content above the HUD's read-aloud bar.
FocusReaderController& FocusReaderController::shared()
{
    static QuickReaderWindows& windows = []() -> QuickReaderWindows& {
        auto& made = keep<QuickReaderWindows>(AppSettings::shared(), InstantTTSService::shared(), NotesService::shared());
        made.keepClearOf(hudWindow().quickWindow());
        return made;
    }();
    return keep<FocusReaderController>(windows, keep<X11KeyEventMonitor>(), AppSettings::shared(), Scheduler::shared());
}
UrlOpener& UrlOpener::shared() { return keep<DesktopUrlOpener>(); }
DesktopSettings& DesktopSettings::shared() { return keep<DesktopSoundSettings>(); }
FileRevealer& FileRevealer::shared() { return keep<FileManagerRevealer>(UrlOpener::shared()); }
AutoTaggingService& AutoTaggingService::shared() { return keep<AutoTaggingService>(); }
UniversalActionService& UniversalActionService::shared()
{
    return keep<UniversalActionService>(UniversalActionService::Collaborators{
        APIService::shared(), InstantTTSService::shared(), ContentStore::shared(), FloatingHUDController::shared(),
        FocusReaderController::shared(), NotificationService::shared(), SoundPlayer::shared(), Pasteboard::general(),
        AppSettings::shared(), Scheduler::shared(), AuthService::shared()});
}
// Each activation of the application may refresh the lists in the background.
ContentStore& ContentStore::shared() { return keep<ContentStore>(APIService::shared(), AutoTaggingService::shared(), &ApplicationActivation::shared()); }
ApplicationActivation& ApplicationActivation::shared() { return keep<ApplicationActivation>(); }
PrivacyChangeQueue& PrivacyChangeQueue::shared() { return keep<PrivacyChangeQueue>(AuthService::shared()); }
AppServices AppServices::shared()
{
    return {&AppSettings::shared,        &AnalyticsService::shared,           &UpdateService::shared,
            &NotificationService::shared, &StatusBarController::shared,        &FloatingHUDController::shared,
            &UniversalOverlayController::shared, &AccessibilityService::shared, &KeyboardShortcutService::shared,
            &DictationService::shared,    &InstantTTSService::shared,          &AudioPlayerService::shared,
            &ContextDetectionService::shared};
}
// Digests stay in the shared data folder; their speech goes through the backend client.
DigestService& DigestService::shared()
{
    return watched<DigestService>(Paths::applicationSupport(),
                                  [](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                                      return APIService::shared().generateInstantTTS(text, voiceId, settings);
                                  },
                                  AppSettings::shared(), AutoTaggingService::shared(), InstantTTSService::shared());
}
