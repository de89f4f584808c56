/*
 * Wires system-wide hotkeys, dictation shortcuts and opened URLs to the services that act on them,
 * and sends the matching analytics events. Launch runs setupServices, which must come before any
 * shortcut callback because it fills the pointers those callbacks use. A hotkey press passes
 * through handleHotkeyEvent, a shortcut through the callbacks set in setupKeyboardShortcuts, and
 * both queue their work on the Scheduler. m_eventHandlerInstalled, m_registeredHotkeys and
 * m_hotkeysSuspended track which keys are grabbed. m_startToAnnounce and m_handsFreeStartHeld
 * delay "dictation_started" until the mode of the recording is settled.
 */
#include "app/AppDelegate.h"

#include <QPointer>

#include "app/ContentURL.h"
#include "app/NotificationNames.h"
#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "models/AppContext.h"
#include "models/AppSettings.h"
#include "platform/HotkeyRegistrar.h"
#include "platform/Pasteboard.h"
#include "platform/SoundPlayer.h"
#include "services/AudioPlayerService.h"
#include "services/ContextDetectionService.h"
#include "services/DictationService.h"
#include "services/KeyboardShortcutService.h"
#include "app/StatusBarController.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "panels/FloatingHUDController.h"
#include "panels/UniversalOverlayController.h"
#include "services/AccessibilityService.h"
#include "services/AnalyticsService.h"
#include "services/InstantTTSService.h"
#include "services/NotificationService.h"
#include "services/UpdateService.h"

namespace {

const QString hotkeyTag = QStringLiteral("Hotkey");
const QString shortcutTag = QStringLiteral("Shortcut");

// The analytics value for an action. The last case breaks out to the final return, so every path
// returns a string, and the missing default lets a compiler warn when an action is added without a
// value.
QString hotkeyValue(ShortcutAction action)
{
    switch (action) {
    case ShortcutAction::PushToTalk:
        return QStringLiteral("push_to_talk");
    case ShortcutAction::HandsFree:
        return QStringLiteral("hands_free");
    case ShortcutAction::CommandMode:
        return QStringLiteral("command_mode");
    case ShortcutAction::PasteLastTranscript:
        break;
    }
    return QStringLiteral("paste_transcript");
}
// How much of a captured selection goes into the log line; the text that is read aloud is not cut.
constexpr int logCharacters = 50;
// What the install failure reports where the desktop offers no hotkeys (no X11 display).
constexpr int noDisplayStatus = -1;

// One row drives registration, suspension during recording, release and the overlay's key
// matching. The id is what comes back on a press, so a new row also needs a case in
// handleHotkeyEvent, or its press does nothing.
struct Hotkey {
    quint32 id;
    int key;
    HotkeyRegistrar::Modifiers modifiers;
    // As the log names it.
    QString name;
    // As the user presses it.
    QString keys;
};

// The log keeps the names the hotkeys have always had; on Linux, Super stands for Cmd.
const Hotkey globalHotkeys[] = {
    {AppDelegate::readHotkeyID, Qt::Key_E, HotkeyRegistrar::Super | HotkeyRegistrar::Shift,
     QStringLiteral("Cmd+Shift+E"), QStringLiteral("Super+Shift+E")},
    {AppDelegate::pauseHotkeyID, Qt::Key_Space, HotkeyRegistrar::Super | HotkeyRegistrar::Shift,
     QStringLiteral("Cmd+Shift+Space"), QStringLiteral("Super+Shift+Space")},
    {AppDelegate::overlayHotkeyID, Qt::Key_E, HotkeyRegistrar::Super, QStringLiteral("Cmd+E"),
     QStringLiteral("Super+E")},
};

} // namespace

// Only stores what it is given: no key is grabbed and no signal connected until
// applicationDidFinishLaunching.
AppDelegate::AppDelegate(Desktop desktop, NotificationCenter& notifications, AppServices services, QObject* parent)
    : QObject(parent), m_desktop(desktop), m_notifications(notifications), m_services(std::move(services))
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    setupServices();
}

void AppDelegate::applicationWillTerminate()
{
    // Key input stops before the analytics are flushed, so that no new press adds events or starts
    // a recording during the shutdown.
    unregisterGlobalHotkeys();
    stopKeyboardShortcuts();
    m_services.analytics().flushBeforeQuit();
    // A dictation cut short by the quit must not leave the user's sound muted.
    if (m_dictation)
        m_dictation->restoreSystemAudio();
}

void AppDelegate::openURLs(const QStringList& urls)
{
    // Each URL is handled on its own and in order; one without a content id does not stop those
    // after it.
    for (const QString& url : urls)
        handleOpenURL(url);
}

void AppDelegate::setupServices()
{
    // Analytics comes first because the launch event and the events of everything set up below go
    // through it.
    m_services.analytics().setup();
    m_services.analytics().capture(QStringLiteral("app_launched"));
    // Reached only to be made now, in the start-up order; they work on their own from here.
    m_services.updates();
    m_services.notifier();
    setupGlobalHotkeys();
    setupKeyboardShortcuts();
    observeReadSelectedText();
    m_statusBarController = &m_services.statusBar();
    m_floatingHUD = &m_services.floatingHUD();
    m_overlayController = &m_services.overlay();
    // A missing permission does not stop the launch. The user is asked for it later, when a hotkey
    // needs it, by requestAccessibilityWhenMissing.
    if (!m_services.accessibility().checkPermission())
        Log::line(QStringLiteral("App"), QStringLiteral("Accessibility permission not granted - hotkey capture may be limited"));
}

// Grabs each hotkey on its own, so one refused key does not cost the user the others. With the
// setting off or the install failed it returns before m_eventHandlerInstalled is set, and
// followShortcutRecording and handleOverlayKey then do nothing.
void AppDelegate::setupGlobalHotkeys()
{
    const bool enabled = m_services.settings().globalHotkeyEnabled();
    Log::line(hotkeyTag, QStringLiteral("Setting up global hotkeys, enabled: ") + (enabled ? "true" : "false"));
    if (!enabled)
        return;
    HotkeyRegistrar& hotkeys = m_desktop.hotkeys;
    if (!hotkeys.install()) {
        Log::line(hotkeyTag, QStringLiteral("Failed to install event handler: %1").arg(noDisplayStatus));
        return;
    }
    m_eventHandlerInstalled = true;
    // The unique connection keeps a second setup from connecting the signal twice, which would run
    // the action twice for each press.
    connect(&hotkeys, &HotkeyRegistrar::pressed, this, &AppDelegate::handleHotkeyEvent, Qt::UniqueConnection);
    QStringList taken;
    for (const Hotkey& hotkey : globalHotkeys) {
        const bool registered = hotkeys.registerHotkey(hotkey.id, hotkey.key, hotkey.modifiers);
        Log::line(hotkeyTag, QStringLiteral("%1: %2").arg(hotkey.name, registered ? "registered" : "failed"));
        // Only granted hotkeys enter the set. followShortcutRecording takes back just these after
        // a recording, so a key refused here is not tried again each time the editor closes.
        if (registered)
            m_registeredHotkeys.insert(hotkey.id);
        else
            taken.append(hotkey.keys);
    }
    notifyHotkeysTaken(taken);
    connect(&m_services.shortcuts(), &KeyboardShortcutService::isRecordingChanged, this,
            &AppDelegate::followShortcutRecording, Qt::UniqueConnection);
    // The signal reports changes only. This direct call covers a recording that was already under
    // way when the keys were grabbed.
    followShortcutRecording();
}

// While the shortcut editor records, the keys pressed are the editor's: a hotkey's grab would
// take its chord before the editor's window saw it, and act on it. The hotkeys are given up for
// the recording and taken again however it ends; the editor then refuses their chords.
void AppDelegate::followShortcutRecording()
{
    // Compares the wanted state with the current one, so a repeated signal neither releases nor
    // grabs the keys twice.
    const bool recording = m_services.shortcuts().isRecording();
    if (!m_eventHandlerInstalled || recording == m_hotkeysSuspended)
        return;
    // Set before any grab is released, so that handleHotkeyEvent already ignores a press that
    // arrives during the loop.
    m_hotkeysSuspended = recording;
    QStringList taken;
    for (const Hotkey& hotkey : globalHotkeys) {
        if (!m_registeredHotkeys.contains(hotkey.id))
            continue;
        if (recording) {
            m_desktop.hotkeys.unregisterHotkey(hotkey.id);
        } else if (!m_desktop.hotkeys.registerHotkey(hotkey.id, hotkey.key, hotkey.modifiers)) {
            // Another program took the keys meanwhile.
            Log::line(hotkeyTag, QStringLiteral("%1: failed").arg(hotkey.name));
            // Forgotten, so later recordings skip this key; only another setupGlobalHotkeys would
            // try it again. The loop walks the table and not the set, so removing the id here does
            // not disturb it.
            m_registeredHotkeys.remove(hotkey.id);
            taken.append(hotkey.keys);
        }
    }
    Log::line(hotkeyTag, recording ? QStringLiteral("Paused while a shortcut is recorded")
                                   : QStringLiteral("Resumed after recording a shortcut"));
    // The list is empty when a recording begins, as keys are only released then, and the call
    // returns without a message.
    notifyHotkeysTaken(taken);
}

// Window managers often bind these keys themselves; the log alone would leave the user
// wondering why a key does nothing. Said once per run, however often registration is tried.
void AppDelegate::notifyHotkeysTaken(const QStringList& keys)
{
    if (keys.isEmpty() || m_toldHotkeysTaken)
        return;
    // Shared by the first registration and every resume after a recording: whichever fails first
    // uses up the one message of the run.
    m_toldHotkeysTaken = true;
    const bool one = keys.size() == 1;
    // Joins all but the last key with commas, then adds the last after "and". Three keys give
    // "Super+Shift+E, Super+Shift+Space and Super+E"; for two, mid(0, 1) holds one key, so there
    // is no comma.
    const QString listed = one ? keys.first() : keys.mid(0, keys.size() - 1).join(QStringLiteral(", ")) +
                                                    QStringLiteral(" and ") + keys.last();
    m_services.notifier().sendNotification(
        one ? QStringLiteral("Hotkey not available") : QStringLiteral("Hotkeys not available"),
        listed + (one ? QStringLiteral(" is") : QStringLiteral(" are")) +
            QStringLiteral(" already used by another program, often the desktop itself, so Kelvora could not register ") +
            (one ? QStringLiteral("it.") : QStringLiteral("them.")),
        QStringLiteral("hotkeys-not-available"));
}

// Does nothing but log when no handler was installed, so it can be called whether or not the setup
// succeeded.
void AppDelegate::unregisterGlobalHotkeys()
{
    if (m_eventHandlerInstalled) {
        // Goes through the whole table, so ids that were refused or are given up for a recording
        // are passed too.
        for (const Hotkey& hotkey : globalHotkeys)
            m_desktop.hotkeys.unregisterHotkey(hotkey.id);
        disconnect(&m_desktop.hotkeys, &HotkeyRegistrar::pressed, this, &AppDelegate::handleHotkeyEvent);
        m_desktop.hotkeys.uninstall();
        // Clearing all three members together lets a later setupGlobalHotkeys start afresh, and
        // makes a late recording signal a no-op in followShortcutRecording.
        m_eventHandlerInstalled = false;
        m_registeredHotkeys.clear();
        m_hotkeysSuspended = false;
    }
    Log::line(hotkeyTag, QStringLiteral("Unregistered all hotkeys"));
}

// The press is reported handled at once; its action runs on a later turn of the event loop.
// On a locked session the keys belong to the lock screen. (While another client holds the
// keyboard, as screen lockers do, the server does not report the hotkeys at all.)
void AppDelegate::handleHotkeyEvent(quint32 id)
{
    // A press read before the hotkeys were given up is the shortcut editor's too.
    if (m_hotkeysSuspended || m_services.accessibility().isSessionLocked())
        return;
    // The id is captured by value because the lambda runs after this method has returned.
    // Suspension and the session lock are checked at the press only, not again when the action
    // runs.
    Scheduler::shared().later(this, [this, id] {
        switch (id) {
        case readHotkeyID:
            handleReadHotkey();
            break;
        case pauseHotkeyID:
            handlePauseHotkey();
            break;
        case overlayHotkeyID:
            handleOverlayHotkey();
            break;
        default:
            break;
        }
    });
}

void AppDelegate::handleReadHotkey()
{
    Log::line(hotkeyTag, QStringLiteral("Cmd+Shift+E triggered!"));
    m_desktop.sounds.play(QStringLiteral("Pop"));
    // The sound is asked for before the slower work of fetching the selection, which waits for a
    // further turn, so the user gets an answer to the press first.
    Scheduler::shared().later(this, [this] { readSelectedTextAloud(); });
}

void AppDelegate::handlePauseHotkey()
{
    Log::line(hotkeyTag, QStringLiteral("Cmd+Shift+Space triggered!"));
    Scheduler::shared().later(this, [this] { togglePlayback(); });
}

void AppDelegate::handleOverlayHotkey()
{
    Log::line(hotkeyTag, QStringLiteral("Cmd+E triggered!"));
    m_desktop.sounds.play(QStringLiteral("Pop"));
    Scheduler::shared().later(this, [this] { toggleOverlay(); });
}

// Returns true when the permission is missing and has just been requested. readSelectedTextAloud
// then gives up on this press, while toggleOverlay ignores the result and opens with whatever
// context it can get.
bool AppDelegate::requestAccessibilityWhenMissing()
{
    AccessibilityService& accessibility = m_services.accessibility();
    if (accessibility.hasAccessibilityPermission())
        return false;
    Log::line(hotkeyTag, QStringLiteral("No accessibility permission - requesting..."));
    accessibility.requestPermission();
    return true;
}

// Tries the selection, then the clipboard, and beeps when neither has text. It does not speak
// itself: it posts readSelectedText, and the observer added in observeReadSelectedText hands the
// text to the speech service.
void AppDelegate::readSelectedTextAloud()
{
    AnalyticsService& analytics = m_services.analytics();
    analytics.capture(QStringLiteral("hotkey_triggered"), {{QStringLiteral("hotkey"), QStringLiteral("read")}});
    if (requestAccessibilityWhenMissing())
        return;

    // Captures locals by reference, so it must be called only within this method and not be
    // queued.
    const auto readAloud = [&](const QString& text, const char* source) {
        analytics.capture(QStringLiteral("tts_started"), {{QStringLiteral("source"), QString::fromLatin1(source)},
                                                          {QStringLiteral("text_length"), Text::characterCount(text)}});
        m_notifications.post(NotificationName::readSelectedText, {{QStringLiteral("text"), text}});
    };
    const std::optional<QString> selected = m_services.accessibility().getSelectedText();
    // An absent selection and an empty one are treated alike; both fall through to the clipboard.
    if (selected && !selected->isEmpty()) {
        Log::line(hotkeyTag, QStringLiteral("Captured selected text: ") + Text::prefix(*selected, logCharacters) +
                                 QStringLiteral("..."));
        readAloud(*selected, "hotkey");
        return;
    }
    Log::line(hotkeyTag, QStringLiteral("No selected text found, trying clipboard..."));
    const std::optional<QString> clipboard = m_desktop.pasteboard.string();
    if (clipboard && !clipboard->isEmpty()) {
        Log::line(hotkeyTag, QStringLiteral("Using clipboard text"));
        readAloud(*clipboard, "clipboard");
        return;
    }
    Log::line(hotkeyTag, QStringLiteral("No text available"));
    m_desktop.sounds.beep();
}

// Read-aloud comes first; only when nothing is being read does the key drive the library player.
void AppDelegate::togglePlayback()
{
    AnalyticsService& analytics = m_services.analytics();
    analytics.capture(QStringLiteral("hotkey_triggered"), {{QStringLiteral("hotkey"), QStringLiteral("pause_toggle")}});
    InstantTTSService& tts = m_services.readAloud();
    if (tts.isSpeaking() || tts.isPaused()) {
        // Read before the toggle, which changes it: speech that was paused is reported as resumed,
        // and speech that was running as paused.
        const bool wasPaused = tts.isPaused();
        tts.togglePause();
        analytics.capture(wasPaused ? QStringLiteral("tts_resumed") : QStringLiteral("tts_paused"));
        return;
    }
    AudioPlayerService& library = m_services.library();
    // With no item in the library player there is nothing to pause or resume, so the key has no
    // effect.
    if (!library.currentAudioId())
        return;
    if (library.isPlaying())
        library.pause();
    else
        library.resume();
}

// Returns true when the key is one of the hotkeys, which tells the overlay that the press was
// taken. It matches against the whole table, so a hotkey another program holds still works while
// the overlay has the keyboard.
bool AppDelegate::handleOverlayKey(QKeyCombination key)
{
    if (!m_eventHandlerInstalled)
        return false;
    for (const Hotkey& hotkey : globalHotkeys) {
        Qt::KeyboardModifiers modifiers;
        // The registrar's flags are translated into Qt's, where Super is the Meta modifier.
        modifiers.setFlag(Qt::MetaModifier, hotkey.modifiers.testFlag(HotkeyRegistrar::Super));
        modifiers.setFlag(Qt::ShiftModifier, hotkey.modifiers.testFlag(HotkeyRegistrar::Shift));
        modifiers.setFlag(Qt::ControlModifier, hotkey.modifiers.testFlag(HotkeyRegistrar::Control));
        modifiers.setFlag(Qt::AltModifier, hotkey.modifiers.testFlag(HotkeyRegistrar::Alt));
        // The comparison is exact: Super+Shift+E matches the first row and not the Super+E row,
        // and Super+Ctrl+E matches none.
        if (key == QKeyCombination(modifiers, Qt::Key(hotkey.key))) {
            // Uses the same path as a grabbed press, so the recording and session lock checks
            // apply here too.
            handleHotkeyEvent(hotkey.id);
            return true;
        }
    }
    return false;
}

// Whether the overlay opens or closes is decided once the detection has finished.
QCoro::Task<> AppDelegate::toggleOverlay()
{
    // The delegate may be destroyed while the coroutine waits for the detection. After the
    // co_await no member may be touched until this pointer has been checked.
    QPointer<AppDelegate> self(this);
    m_services.analytics().capture(QStringLiteral("hotkey_triggered"),
                                       {{QStringLiteral("hotkey"), QStringLiteral("overlay")}});
    requestAccessibilityWhenMissing();
    const AppContext context = co_await m_services.contextDetection().detectContext();
    if (!self)
        co_return;
    UniversalOverlayController& overlay = m_services.overlay();
    if (overlay.isVisible()) {
        overlay.hide();
        m_services.analytics().capture(QStringLiteral("overlay_closed"));
        co_return;
    }
    // While the overlay holds the keyboard the hotkeys' own grabs never fire: it hands them here.
    overlay.setHotkeyHandler([self](QKeyCombination key) { return self && self->handleOverlayKey(key); });
    // Shown only after the handler is set, so the first key pressed in the overlay already reaches
    // it.
    overlay.show(context);
    // For the text and the address, only whether they were present is sent, not their content.
    m_services.analytics().capture(QStringLiteral("overlay_opened"),
                                       {{QStringLiteral("has_text"), context.selectedText.has_value()},
                                        {QStringLiteral("has_url"), context.browserURL.has_value()},
                                        {QStringLiteral("source_app"), context.frontmostApp.name}});
}

// The dictation shortcut monitor is started and stopped here once it exists.
void AppDelegate::setupKeyboardShortcuts()
{
    m_accessibility = &m_services.accessibility();
    DictationService& dictation = m_services.dictation();
    // Kept before monitoring starts, because the queued shortcut handlers dereference m_dictation
    // without a null check.
    m_dictation = &dictation;
    KeyboardShortcutService& shortcuts = m_services.shortcuts();
    m_shortcutService = &shortcuts;
    connect(&dictation, &DictationService::recordingStarted, this, &AppDelegate::recordingStarted,
            Qt::UniqueConnection);
    connect(&shortcuts, &KeyboardShortcutService::currentlyPressedKeysChanged, this,
            &AppDelegate::releaseHeldHandsFreeStart, Qt::UniqueConnection);
    shortcuts.onPushToTalkStart = [this] { handlePushToTalkStart(); };
    shortcuts.onPushToTalkEnd = [this] { handlePushToTalkEnd(); };
    shortcuts.onShortcutTriggered = [this](ShortcutAction action) { handleShortcutAction(action); };
    // Comes last: the callbacks must be in place before the first key can be reported.
    shortcuts.startMonitoring();
}

void AppDelegate::stopKeyboardShortcuts()
{
    // Null when the program quits before setupKeyboardShortcuts has run.
    if (m_shortcutService)
        m_shortcutService->stopMonitoring();
}

void AppDelegate::handlePushToTalkStart()
{
    Log::line(shortcutTag, QStringLiteral("Push-to-talk start"));
    Scheduler::shared().later(this, [this] {
        m_services.analytics().capture(QStringLiteral("hotkey_triggered"), {{"hotkey", "push_to_talk"}});
        // The setting is read when the action runs, so a change takes effect at the next press
        // without restarting the monitor.
        if (!m_services.settings().dictationHotkeyEnabled()) {
            Log::line(shortcutTag, QStringLiteral("Dictation hotkey disabled"));
            return;
        }
        DictationService& dictation = *m_dictation;
        // With hands-free on A+B and push-to-talk on A+B+C, pressing A+B starts a hands-free
        // recording, and adding C converts it instead of starting another. Clearing the held flag
        // drops the hands-free event, so the dictation is counted once, as push-to-talk. If the
        // takeover is refused, an ordinary start follows.
        if (extendsHandsFreePress() && dictation.takeOverHandsFree(DictationService::RecordingMode::Normal))
            m_handsFreeStartHeld = false;
        else
            dictation.startPushToTalk();
        m_services.analytics().capture(QStringLiteral("dictation_started"), {{"mode", "push_to_talk"}});
    });
}

void AppDelegate::handlePushToTalkEnd()
{
    Log::line(shortcutTag, QStringLiteral("Push-to-talk end"));
    Scheduler::shared().later(this, [this] {
        DictationService& dictation = *m_dictation;
        const DictationService::State::Kind kind = dictation.state().kind;
        // Let go before its recording has begun (a busy machine, a short press), push-to-talk
        // calls the start off: nothing else would ever end that recording.
        const bool recordingOrStarting = kind == DictationService::State::Kind::Recording ||
                                         kind == DictationService::State::Kind::RecordingWarning ||
                                         dictation.isStartPending();
        // The mode check keeps a release of the push-to-talk keys from ending a hands-free or
        // command recording. The setting is not consulted, so turning it off while the keys are
        // down still lets the recording end.
        if (recordingOrStarting && dictation.currentMode() == DictationService::RecordingMode::Normal)
            dictation.stopRecording();
    });
}

void AppDelegate::handleShortcutAction(ShortcutAction action)
{
    Log::line(shortcutTag, QStringLiteral("Triggered: ") + displayName(action));
    Scheduler::shared().later(this, [this, action] {
        m_services.analytics().capture(QStringLiteral("hotkey_triggered"), {{"hotkey", hotkeyValue(action)}});
        if (!m_services.settings().dictationHotkeyEnabled()) {
            Log::line(shortcutTag, QStringLiteral("Dictation hotkey disabled"));
            return;
        }
        DictationService& dictation = *m_dictation;
        switch (action) {
        // Its start and end come through their own callbacks, so there is nothing to do here.
        case ShortcutAction::PushToTalk:
            return;
        case ShortcutAction::HandsFree:
            dictation.toggleHandsFree();
            // The toggle may have ended a recording instead. Then no start is pending and none
            // runs in this mode, and nothing is announced.
            announceDictationStart(DictationService::RecordingMode::HandsFree);
            return;
        case ShortcutAction::CommandMode:
            // The same takeover as in push-to-talk: a command binding that contains the held
            // hands-free keys converts that recording.
            if (extendsHandsFreePress() && dictation.takeOverHandsFree(DictationService::RecordingMode::Command))
                m_handsFreeStartHeld = false;
            else
                dictation.toggleCommandMode();
            announceDictationStart(DictationService::RecordingMode::Command);
            return;
        case ShortcutAction::PasteLastTranscript:
            if (const std::optional<DictationResult>& result = dictation.lastResult()) {
                m_accessibility->pasteText(result->polishedText);
                Log::line(shortcutTag, QStringLiteral("Pasted last transcript"));
            } else {
                m_desktop.sounds.beep();
                Log::line(shortcutTag, QStringLiteral("No transcript to paste"));
            }
            return;
        }
    });
}

// The keys of the hands-free binding are all still held: a longer binding pressed now grows
// out of the press that started the hands-free recording. fn alone starts hands-free only when
// it is let go, so a longer binding held with it grows out of nothing.
bool AppDelegate::extendsHandsFreePress() const
{
    if (!m_shortcutService)
        return false;
    for (const CustomKeyboardShortcut& shortcut : m_services.settings().shortcuts()) {
        // The first hands-free binding decides and later ones are not looked at. The test is for a
        // superset: for a binding of Ctrl+Space it holds while Ctrl, Space and X are down, and
        // fails once Space is let go.
        if (shortcut.action == ShortcutAction::HandsFree)
            return !KeyboardShortcutService::firesOnFnTap(shortcut) &&
                   m_shortcutService->currentlyPressedKeys().contains(shortcut.keySet());
    }
    return false;
}

// "dictation_started" goes out once the recording runs in `mode`: at once when it already does,
// else when the start that the toggle queued has happened.
void AppDelegate::announceDictationStart(DictationService::RecordingMode mode)
{
    if (m_dictation->isStartPending()) {
        // A pending start in another mode clears the wait, so an earlier request cannot be
        // announced for the wrong recording.
        m_startToAnnounce = m_dictation->currentMode() == mode ? std::optional(mode) : std::nullopt;
        return;
    }
    if (m_dictation->state().isRecording() && m_dictation->currentMode() == mode)
        captureDictationStarted(mode);
}

void AppDelegate::recordingStarted(DictationService::RecordingMode mode)
{
    // The exchange empties the slot whatever the mode, so a request is announced at most once. An
    // empty slot equals no mode, which keeps starts nobody asked to announce silent.
    if (std::exchange(m_startToAnnounce, std::nullopt) == mode)
        captureDictationStarted(mode);
}

void AppDelegate::captureDictationStarted(DictationService::RecordingMode mode)
{
    // While the hands-free keys are still down, a longer binding may yet take the recording over.
    // The event is held back until releaseHeldHandsFreeStart sees them let go, or is dropped by a
    // takeover.
    if (mode == DictationService::RecordingMode::HandsFree && extendsHandsFreePress()) {
        m_handsFreeStartHeld = true;
        return;
    }
    const QString analyticsMode =
        mode == DictationService::RecordingMode::Command ? QStringLiteral("command") : QStringLiteral("hands_free");
    m_services.analytics().capture(QStringLiteral("dictation_started"), {{"mode", analyticsMode}});
}

void AppDelegate::releaseHeldHandsFreeStart()
{
    // Runs at every change of the pressed keys. Once a hands-free key is up, the flag is cleared
    // and the call below passes its own check and sends the event, so further key changes do not
    // send it again.
    if (m_handsFreeStartHeld && !extendsHandsFreePress()) {
        m_handsFreeStartHeld = false;
        captureDictationStarted(DictationService::RecordingMode::HandsFree);
    }
}

void AppDelegate::observeReadSelectedText()
{
    m_notifications.addObserver(
        NotificationName::readSelectedText,
        [this](const QVariantMap& userInfo) {
            const QVariant text = userInfo.value(QStringLiteral("text"));
            // A notification without a text entry yields an invalid QVariant, which fails this
            // test and is ignored.
            if (text.typeId() == QMetaType::QString)
                m_services.readAloud().speak(text.toString());
        },
        this, NotificationCenter::Delivery::Queued);
}

void AppDelegate::handleOpenURL(const QString& url)
{
    const QString id = ContentURL::contentId(url);
    // Only announces the id, leaving the loading to whoever observes loadContent; a URL that gives
    // no id is dropped silently.
    if (!id.isEmpty())
        m_notifications.post(NotificationName::loadContent, {{QStringLiteral("contentId"), id}});
}
