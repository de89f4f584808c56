#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "foundation/Scheduler.h"
#include "platform/HotkeyRegistrar.h"
#include "platform/KeyEventMonitor.h"
#include "services/DictationStateMachine.h"

class DictationService;
class InstantTTSService;
class PanelWindow;

// The floating pill that follows dictation and read-aloud. It turns their published state into
// one HUD state, gives its window the size of that state, shows it without taking the focus
// and hides it after fixed delays. Escape cancels a running dictation from any application;
// G toggles the read-aloud speed boost while the pointer is over the pill. The pill never takes
// the keyboard, so its Undo has a key of its own: Super+Z, taken from the whole desktop only
// while the cancelled pill shows and given back as it goes.
//
// The decisions live here; the window (a PanelWindow) carries them out, and the services are
// reached only through their signals and the requests below, so the rules can be driven on
// their own.
class FloatingHUDController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int stateKind READ stateKind NOTIFY stateChanged)
    Q_PROPERTY(QString stateMessage READ stateMessage NOTIFY stateChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY displayTextChanged)
    Q_PROPERTY(QString warningMessage READ warningMessage NOTIFY warningMessageChanged)
    Q_PROPERTY(QString generatingMessage READ generatingMessage WRITE setGeneratingMessage NOTIFY generatingMessageChanged)
    Q_PROPERTY(double undoProgress READ undoProgress NOTIFY undoProgressChanged)
    Q_PROPERTY(bool isTTSActive READ isTTSActive NOTIFY isTTSActiveChanged)
    Q_PROPERTY(bool isDictationActive READ isDictationActive NOTIFY isDictationActiveChanged)
    Q_PROPERTY(bool isHovering READ isHovering WRITE setIsHovering NOTIFY isHoveringChanged)
    Q_PROPERTY(QString undoKeyName READ undoKeyName NOTIFY undoKeyNameChanged)

public:
    struct HUDState {
        enum class Kind {
            Generating,
            RecordingWarning,
            Hidden,
            Playing,
            Error,
            Recording,
            RecordingHandsFree,
            RecordingCommand,
            Transcribing,
            TranscribingHandsFree,
            TranscribingCommand,
            TranscribingSlow,
            DictationDone,
            Cancelled,
            CancelledWhileTranscribing,
        };
        Kind kind = Kind::Hidden;
        // The text of generating and recordingWarning; empty for the other kinds.
        QString message;

        static HUDState generating(const QString& message) { return {Kind::Generating, message}; }
        static HUDState recordingWarning(const QString& message) { return {Kind::RecordingWarning, message}; }
        bool operator==(const HUDState&) const = default;
    };
    using DictationState = DictationStateMachine::State;

    static constexpr QSize compactSize{48, 28};
    static constexpr QSize ttsPlayerSize{140, 32};
    // Wide and tall enough for the silence warning's words over the recording pill.
    static constexpr QSize dictationSize{160, 100};
    static constexpr QSize combinedSize{290, 90};
    static constexpr QSize transcribingSize{32, 32};
    static constexpr QSize cancelledSize{220, 40};
    static constexpr QSize warningSize{280, 56};
    static constexpr QSize generatingSize{210, 40};
    static constexpr int bottomPadding = 8;
    static constexpr int layoutMs = 200;
    static constexpr int cancelledLayoutMs = 150;
    static constexpr int fadeMs = 200;
    static constexpr qint64 dictationErrorHideMs = 4000;
    static constexpr qint64 dictationDoneHideMs = 300;
    static constexpr qint64 readAloudErrorHideMs = 2000;
    static constexpr qint64 actionErrorHideMs = 2000;
    static constexpr double undoSeconds = 5.0;
    static constexpr quint16 escapeKeyCode = 53;
    static constexpr quint16 speedBoostKeyCode = 5;
    // The undo key, on the desktop's hotkeys beside the program's own (ids 1 to 3).
    static constexpr quint32 undoHotkeyID = 4;
    static constexpr int undoKey = Qt::Key_Z;
    static constexpr HotkeyRegistrar::Modifier undoKeyModifier = HotkeyRegistrar::Super;
    static constexpr QLatin1StringView undoKeyText{"Super+Z"};
    // The view drawn inside the window, in the program's QML module; it takes the pill's view
    // model (PillIndicatorView) as its `pill`.
    static constexpr const char* viewFile = "panels/PillIndicatorView.qml";

    // What the key monitors ask of dictation and read-aloud.
    struct Requests {
        std::function<DictationState()> dictationState;
        std::function<void()> cancelRecording;
        std::function<void()> cancelTranscription;
        std::function<bool()> isSpeaking;
        std::function<void()> toggleSpeedBoost;
        // True while one of this application's windows has the keyboard focus.
        std::function<bool()> ownsKeyboardFocus;
        std::function<void()> undoCancel;
    };

    static FloatingHUDController& shared();

    FloatingHUDController(PanelWindow& window, Scheduler& scheduler, QObject* parent = nullptr);
    ~FloatingHUDController() override;

    // Follows the published state of dictation and read-aloud (one delivery of each at once).
    void observe(DictationService& dictation, InstantTTSService& readAloud);
    // Escape (global and consuming local) and the speed key (consuming local).
    void installKeyMonitors(KeyEventMonitor& monitor, Requests requests);
    // The undo key, taken on `hotkeys` while the cancelled pill shows; a press runs the
    // requests' undoCancel.
    void installUndoKey(HotkeyRegistrar& hotkeys);

    const HUDState& state() const { return m_state; }
    int stateKind() const { return int(m_state.kind); }
    QString stateMessage() const { return m_state.message; }
    // A direct write: the pill redraws, the window stays as it is and no hide is scheduled.
    void setState(const HUDState& state);
    // What the pill says in the current state.
    QString displayText() const;
    const QString& warningMessage() const { return m_warningMessage; }
    const QString& generatingMessage() const { return m_generatingMessage; }
    void setGeneratingMessage(const QString& message);
    double undoProgress() const { return m_undoProgress; }
    bool isTTSActive() const { return m_isTTSActive; }
    bool isDictationActive() const { return m_isDictationActive; }
    bool isHovering() const { return m_isHovering; }
    void setIsHovering(bool hovering);
    PanelWindow& window() const { return m_window; }
    // The undo key as the user presses it, while it is ours; empty otherwise (no cancelled
    // pill, or another program holds the key).
    QString undoKeyName() const;

    Q_INVOKABLE void showGenerating(const QString& message);
    // An action's failure: the error pill with `message`, shown at once, hidden 2 s later.
    Q_INVOKABLE void showActionError(const QString& message);
    Q_INVOKABLE void hide();

    // Facts, as the observed services publish them.
    void handleDictationState(const DictationState& state);
    void updateTTSState(bool isLoading, bool isSpeaking, bool hasError);
    void setUndoCountdown(double seconds);

signals:
    void stateChanged();
    void warningMessageChanged();
    void displayTextChanged();
    void generatingMessageChanged();
    void undoProgressChanged();
    void isTTSActiveChanged();
    void isDictationActiveChanged();
    void isHoveringChanged();
    void undoKeyNameChanged();

private:
    void setWarningMessage(const QString& message);
    void setIsTTSActive(bool active);
    void setIsDictationActive(bool active);
    // Shows `state` at `size`: every entry into a shown state goes through here.
    void present(const HUDState& state, QSize size, bool takesMouse, int durationMs = layoutMs);
    void scheduleHide(qint64 delayMs);
    void cancelPendingHide();
    void scheduledHideFired();
    void fadeFinished(quint64 generation);
    QSize recordingSize() const { return m_isTTSActive ? combinedSize : dictationSize; }
    QSize playerSize() const { return m_isDictationActive ? combinedSize : ttsPlayerSize; }
    // The warning layout's width, and the height the error pill takes for the current message.
    QSize errorSize() const;
    // Room for every fixed size the window takes. The error pill's height follows its message
    // and stays within it; a taller one would widen the room as it first shows.
    static constexpr QSize largestSize()
    {
        QSize largest;
        for (QSize size : {compactSize, ttsPlayerSize, dictationSize, combinedSize, transcribingSize, cancelledSize,
                           warningSize, generatingSize})
            largest = largest.expandedTo(size);
        return largest;
    }
    bool handleEscape(const KeyEvent& event, bool fromGlobalMonitor);
    bool handleSpeedKey(const KeyEvent& event);
    // Takes the undo key as the cancelled pill comes and gives it back as it goes.
    void followUndoKey();
    void handleHotkey(quint32 id);

    PanelWindow& m_window;
    Scheduler& m_scheduler;
    HUDState m_state;
    QString m_warningMessage;
    QString m_generatingMessage = QStringLiteral("Generating...");
    double m_undoProgress = 1.0;
    bool m_isTTSActive = false;
    bool m_isDictationActive = false;
    bool m_isHovering = false;
    // The latest dictation state, shown again when a read-aloud error's hide meets a recording.
    DictationState m_dictationState;
    std::optional<Scheduler::TimerId> m_hideTimer;
    // Each fade has a number; a fade whose number is no longer current was abandoned.
    quint64 m_fadeGeneration = 0;
    bool m_fading = false;
    // Read-aloud ended while its pill shows: the compact size waits for the fade's end.
    bool m_compactOnceHidden = false;
    KeyEventMonitor* m_keyMonitor = nullptr;
    QList<KeyEventMonitor::Token> m_keyTokens;
    Requests m_requests;
    QPointer<HotkeyRegistrar> m_undoHotkeys;
    // Whether the cancelled pill wanted the undo key when it was last looked at, and whether
    // the key was taken then.
    bool m_undoKeyWanted = false;
    bool m_undoKeyTaken = false;
};
