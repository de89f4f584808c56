// The composition root: each process-wide instance is built here, on first use, with its real
// collaborators, and kept until the process ends. Classes stay ordinary; tests build their own.
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QVersionNumber>
#include <type_traits>

#include "app/AppServices.h"
#include "app/ApplicationActivation.h"
#include "app/Configuration.h"
#include "app/LibraryItemOpener.h"
#include "app/PlaybackFocusWiring.h"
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
#include "platform/linux/LateCopyGuard.h"
#include "platform/linux/X11ClipboardWatch.h"
#include "platform/linux/X11ContextProbe.h"
#include "platform/linux/XcbConnection.h"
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
#include "services/PlaybackFocus.h"
#include "services/PrivacyChangeQueue.h"
#include "services/SupabaseService.h"
#include "services/UniversalActionService.h"
#include "services/UpdateService.h"
#include "theme/IconTable.h"
#include "theme/Theme.h"

namespace {
// Builds an instance on the first call and hands out the same one after it. `make` is a lambda
// that captures nothing and returns the new instance: it runs once, so a later call evaluates no
// constructor argument and builds nothing (a shared() is called on every key press). Each lambda
// is a type of its own, so each place that calls once() keeps an instance of its own; a
// collaborator that several services share is reached through a named function below.
// Deliberately never destroyed: the instances live as long as the process.
template <typename Make>
auto& once(Make make)
{
    static_assert(std::is_empty_v<Make>, "the factory captures nothing: what it needs is made inside it, once");
    static auto* instance = make();
    return *instance;
}

// The process's one HTTP session, shared by every client of a web service. It follows no
// redirect (Qt's default follows them to other hosts, with the request's headers and body).
QNetworkAccessManager& network()
{
    return once([] {
        auto* created = new QNetworkAccessManager;
        created->setTransferTimeout(60000);
        created->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return created;
    });
}

// The settings file, whose failed saves and unreadable start the user hears of.
UserDefaults& settingsFile()
{
    return once([] { return &FileProblemNotifier::shared().watch(UserDefaults::standard()); });
}

// A store of the data folder, whose failed saves the user hears of.
template <typename Store>
Store* watched(Store* store)
{
    return &FileProblemNotifier::shared().watch(*store);
}

// The platform's collaborators that several services share. Each holds a connection of its own
// to the X server, which takes few clients in all.
X11Accessibility& desktopAccessibility() { return once([] { return new X11Accessibility; }); }
X11KeyEventMonitor& keyEventMonitor() { return once([] { return new X11KeyEventMonitor; }); }
// The copy of the selection and the look at a browser lend the same clipboard: one guard of it,
// and one of the selection, which a browser may take along with its copy.
XcbConnection& guardConnection() { return once([] { return new XcbConnection; }); }
LateCopyGuard& lateCopyGuard() { return once([] { return new LateCopyGuard(guardConnection(), Pasteboard::general()); }); }
ClipboardPasteboard& primarySelection() { return once([] { return new ClipboardPasteboard(QClipboard::Selection); }); }
LateCopyGuard& lateSelectionGuard()
{
    return once([] { return new LateCopyGuard(guardConnection(), primarySelection(), QClipboard::Selection); });
}
GrantedMicrophonePermission& microphonePermission() { return once([] { return new GrantedMicrophonePermission; }); }
MessageBoxAlertPresenter& alertPresenter() { return once([] { return new MessageBoxAlertPresenter(Theme::shared()); }); }
} // namespace

AppSettings& AppSettings::shared()
{
    return once([] { return new AppSettings(settingsFile(), NotificationCenter::shared()); });
}
// The settings store exists, and observes "userDidChange" first, before the session can post it.
AuthService& AuthService::shared()
{
    return once([] {
        AppSettings::shared();
        return new AuthService(SupabaseService::shared().auth(), AnalyticsService::shared(),
                               NotificationCenter::shared());
    });
}
// Built after the settings store, so that "userDidChange" reloads the settings before the history.
DictationStore& DictationStore::shared()
{
    return once([] {
        return new DictationStore(settingsFile(), NotificationCenter::shared(), AuthService::shared(),
                                  AppSettings::shared(), APIService::shared());
    });
}
APIService& APIService::shared()
{
    return once([] { return new APIService(network(), AuthService::shared(), Configuration::apiBaseUrl()); });
}
SupabaseService& SupabaseService::shared()
{
    return once(
        [] { return new SupabaseService(network(), *new KeychainSecretStore(SupabaseService::keychainService)); });
}
AnalyticsService& AnalyticsService::shared()
{
    return once(
        [] { return new AnalyticsService(network(), Configuration::analyticsKey(), Configuration::analyticsHost()); });
}
UpdateService& UpdateService::shared()
{
    return once([] {
        const QVersionNumber running = QVersionNumber::fromString(QCoreApplication::applicationVersion());
        return new UpdateService(*new FeedUpdater(network(), Configuration::updateFeed(), running),
                                 [] { return ApplicationActivation::shared().isActive(); });
    });
}
NotificationService& NotificationService::shared()
{
    return once([] { return new NotificationService(*new FreedesktopNotificationPresenter); });
}
FileProblemNotifier& FileProblemNotifier::shared()
{
    return once([] {
        return new FileProblemNotifier([]() -> NotificationService& { return NotificationService::shared(); },
                                       []() -> AlertPresenter& { return alertPresenter(); });
    });
}
KeyboardShortcutService& KeyboardShortcutService::shared()
{
    return once([] {
        return new KeyboardShortcutService(AppSettings::shared(), NotificationCenter::shared(), keyEventMonitor(),
                                           desktopAccessibility());
    });
}
AccessibilityService& AccessibilityService::shared()
{
    return once([] {
        auto* created = new AccessibilityService(desktopAccessibility(), *new XTestKeyboard(desktopAccessibility()),
                                                 Pasteboard::general(), *new X11ClipboardWatch,
                                                 KeyboardShortcutService::shared());
        created->setLateCopyWatch(&lateCopyGuard());
        created->setLateSelectionWatch(&lateSelectionGuard());
        return created;
    });
}
DictationService& DictationService::shared()
{
    return once([] {
        return new DictationService(AudioRecorderService::shared(), microphonePermission(), AppSettings::shared(),
                                    APIService::shared(), DictationStore::shared(), AccessibilityService::shared(),
                                    SoundPlayer::shared(), *new PulseOutputMute, UrlOpener::shared(),
                                    Pasteboard::general());
    });
}
AudioRecorderService& AudioRecorderService::shared()
{
    return once([] { return new AudioRecorderService(AppSettings::shared(), microphonePermission()); });
}
// Reads and voice previews each have an output of their own, so a preview can sound over a read.
// The backend client is reached only when speech is asked for.
InstantTTSService& InstantTTSService::shared()
{
    return once([] {
        auto* created = new InstantTTSService(&AppSettings::shared());
        new ReadAloudEffects(*created, *new SinkSpeechOutput({}, created), *new SinkSpeechOutput({}, created),
                             [](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                                 return APIService::shared().generateInstantTTS(text, voiceId, settings);
                             },
                             created);
        return created;
    });
}
// The probe works on the detection's own thread, so it has a keyboard and a clipboard watch of
// its own, apart from those the accessibility service uses on the main thread.
ContextDetectionService& ContextDetectionService::shared()
{
    return once([] {
        AccessibilityService& accessibility = AccessibilityService::shared();
        auto* probe = new X11ContextProbe(*new XTestKeyboard(desktopAccessibility()), HotkeyRegistrar::system(),
                                          *new X11ClipboardWatch, Pasteboard::general(), primarySelection(),
                                          lateCopyGuard(), lateSelectionGuard(),
                                          [&accessibility] { return accessibility.copyWaitLimit(); });
        return new ContextDetectionService(
            *probe, [&accessibility](bool viaClipboard) { return accessibility.getSelectedText(viaClipboard); },
            Pasteboard::general());
    });
}
HotkeyRegistrar& HotkeyRegistrar::system() { return once([] { return new XcbHotkeyRegistrar; }); }
// Audio playing when the program quits keeps its place, as a pause would keep it. The library's
// audio and the read-aloud never sound together: the one started last plays.
AudioPlayerService& AudioPlayerService::shared()
{
    return once([] {
        auto* created =
            new AudioPlayerService(APIService::shared(), [] { return std::make_unique<StreamingMediaPlayer>(); });
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, created,
                         [created] { created->saveBeforeQuit(AudioPlayerService::quitWaitMs); });
        wirePlaybackFocus(*new PlaybackFocus(created), InstantTTSService::shared(), *created);
        return created;
    });
}
NotesService& NotesService::shared()
{
    return once([] { return watched(new NotesService(Paths::applicationSupport())); });
}
namespace {
// The HUD's window is made at once, invisible, so that its first state shows without delay.
FloatingPanelWindow& hudWindow() { return once([] { return new FloatingPanelWindow(applicationQmlEngine()); }); }
} // namespace
FloatingHUDController& FloatingHUDController::shared()
{
    return once([] {
        FloatingPanelWindow* window = &hudWindow();
        auto* created = new FloatingHUDController(*window, Scheduler::shared(), window);
        DictationService& dictation = DictationService::shared();
        InstantTTSService& readAloud = InstantTTSService::shared();
        auto* pill = new PillIndicatorView({*created, readAloud, AudioRecorderService::shared(), AppSettings::shared(),
                                            &dictation, DesktopSettings::shared(), Scheduler::shared()},
                                           window);
        window->setContent(QString::fromLatin1(FloatingHUDController::viewFile),
                           {{QStringLiteral("pill"), QVariant::fromValue(pill)}});
        created->observe(dictation, readAloud);
        created->installKeyMonitors(keyEventMonitor(),
                                    {[&dictation] { return dictation.state(); },
                                     [&dictation] { dictation.cancelRecording(); },
                                     [&dictation] { dictation.cancelTranscription(); },
                                     [&readAloud] { return readAloud.isSpeaking(); },
                                     [&readAloud] { readAloud.toggleSpeedBoost(); },
                                     [] { return QGuiApplication::focusWindow() != nullptr; },
                                     [&dictation] { dictation.undoCancel(); }});
        created->installUndoKey(HotkeyRegistrar::system());
        return created;
    });
}
// The overlay's window is made at its first show.
UniversalOverlayController& UniversalOverlayController::shared()
{
    return once([] {
        return new UniversalOverlayController(UniversalOverlayController::Collaborators{
            Scheduler::shared(),
            [](OverlayMenuModel& menu) { return makePanel(applicationQmlEngine(), menu); },
            &UniversalActionService::shared(),
            [](const QString& appName) { PermissionExplainerController::shared().show(appName, [] {}); },
            &X11KeyboardGrab::instance(), new XInputButtonListener, &HotkeyRegistrar::system()});
    });
}
PermissionExplainerController& PermissionExplainerController::shared()
{
    return once([] {
        return new PermissionExplainerController(
            applicationQmlEngine(), Scheduler::shared(), alertPresenter(),
            [](const QString& name) { return ContextDetectionService::shared().probeApplication(name); },
            &X11KeyboardGrab::instance());
    });
}
StatusBarController& StatusBarController::shared()
{
    return once([] { return new StatusBarController(InstantTTSService::shared(), *new DesktopSystemTray); });
}
Theme& Theme::shared() { return once([] { return new Theme(AppSettings::shared()); }); }
IconTable& IconTable::shared() { return once([] { return new IconTable; }); }
SoundPlayer& SoundPlayer::shared() { return once([] { return new SoundEffectPlayer; }); }
Pasteboard& Pasteboard::general() { return once([] { return new ClipboardPasteboard; }); }
// The reader's windows keep their content above the HUD's read-aloud bar.
FocusReaderController& FocusReaderController::shared()
{
    return once([] {
        auto* windows =
            new QuickReaderWindows(AppSettings::shared(), InstantTTSService::shared(), NotesService::shared());
        windows->keepClearOf(hudWindow().quickWindow());
        return new FocusReaderController(*windows, keyEventMonitor(), AppSettings::shared(), Scheduler::shared());
    });
}
LibraryItemOpener& LibraryItemOpener::shared()
{
    return once([] {
        return new LibraryItemOpener(APIService::shared(), ContentStore::shared(), FocusReaderController::shared());
    });
}
UrlOpener& UrlOpener::shared() { return once([] { return new DesktopUrlOpener; }); }
DesktopSettings& DesktopSettings::shared() { return once([] { return new DesktopSoundSettings; }); }
FileRevealer& FileRevealer::shared() { return once([] { return new FileManagerRevealer(UrlOpener::shared()); }); }
AutoTaggingService& AutoTaggingService::shared() { return once([] { return new AutoTaggingService; }); }
UniversalActionService& UniversalActionService::shared()
{
    return once([] {
        return new UniversalActionService(UniversalActionService::Collaborators{
            APIService::shared(), InstantTTSService::shared(), ContentStore::shared(), FloatingHUDController::shared(),
            FocusReaderController::shared(), NotificationService::shared(), SoundPlayer::shared(),
            Pasteboard::general(), AppSettings::shared(), Scheduler::shared(), AuthService::shared()});
    });
}
// Each activation of the application may refresh the lists in the background.
ContentStore& ContentStore::shared()
{
    return once([] {
        return new ContentStore(APIService::shared(), AutoTaggingService::shared(), &ApplicationActivation::shared());
    });
}
ApplicationActivation& ApplicationActivation::shared() { return once([] { return new ApplicationActivation; }); }
PrivacyChangeQueue& PrivacyChangeQueue::shared()
{
    return once([] { return new PrivacyChangeQueue(AuthService::shared()); });
}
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
    return once([] {
        return watched(new DigestService(
            Paths::applicationSupport(),
            [](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                return APIService::shared().generateInstantTTS(text, voiceId, settings);
            },
            AppSettings::shared(), AutoTaggingService::shared(), InstantTTSService::shared()));
    });
}
