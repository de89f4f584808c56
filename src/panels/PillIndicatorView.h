#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include "panels/DictationPillWithWarning.h"
#include "panels/ErrorPillLayout.h"
#include "panels/FloatingHUDController.h"

class AppSettings;
class AudioRecorderService;
class DesktopSettings;
class DictationService;
class InstantTTSService;

// What the HUD's window draws: one pill for the controller's state (or the combined pill while
// read-aloud and dictation run together) and what each of its controls calls. The rules live
// here; PillIndicatorView.qml only lays them out.
class PillIndicatorView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PillIndicatorViewModel)
    QML_UNCREATABLE("The pill belongs to the HUD")
    Q_PROPERTY(FloatingHUDController* hud READ hud CONSTANT)
    Q_PROPERTY(Pill pill READ pill NOTIFY pillChanged)
    Q_PROPERTY(RecordingDisplayMode recordingMode READ recordingMode NOTIFY pillChanged)
    Q_PROPERTY(QString completeLabel READ completeLabel NOTIFY pillChanged)
    Q_PROPERTY(bool showsDoneDot READ showsDoneDot NOTIFY pillChanged)
    Q_PROPERTY(QString announcement READ announcement NOTIFY announcementChanged)
    Q_PROPERTY(QString announcementDetail READ announcementDetail NOTIFY announcementChanged)
    Q_PROPERTY(QString playPauseSymbol READ playPauseSymbol NOTIFY readAloudChanged)
    Q_PROPERTY(QString speakerSymbol READ speakerSymbol NOTIFY readAloudChanged)
    Q_PROPERTY(bool isSpeedBoosted READ isSpeedBoosted NOTIFY readAloudChanged)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY readAloudChanged)
    Q_PROPERTY(QString speedTooltip READ speedTooltip NOTIFY isHoveringChanged)
    Q_PROPERTY(bool isHovering READ isHovering WRITE setHovering NOTIFY isHoveringChanged)
    Q_PROPERTY(bool isPermissionError READ isPermissionError NOTIFY errorChanged)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY errorChanged)
    Q_PROPERTY(QString errorSymbol READ errorSymbol NOTIFY errorChanged)
    Q_PROPERTY(QSize errorPillSize READ errorPillSize NOTIFY errorChanged)
    Q_PROPERTY(int errorMessageWidth READ errorMessageWidth NOTIFY errorChanged)
    Q_PROPERTY(int errorMessageRowHeight READ errorMessageRowHeight NOTIFY errorChanged)
    Q_PROPERTY(int errorMessageLines READ errorMessageLines CONSTANT)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(bool showSilenceWarning READ showSilenceWarning NOTIFY showSilenceWarningChanged)
    Q_PROPERTY(QString silenceTitle READ silenceTitle CONSTANT)
    Q_PROPERTY(QString silenceHint READ silenceHint CONSTANT)

public:
    // Which pill the window shows.
    enum class Pill { Generating, Player, Warning, TranscribingSlow, Error, Cancelled, Done, Transcribing, Combined, Recording };
    Q_ENUM(Pill)
    // Which dictation mode the recording controls serve.
    enum class RecordingDisplayMode { Normal, HandsFree, Command };
    Q_ENUM(RecordingDisplayMode)
    // What Cancel does in a dictation state.
    enum class CancelAction { None, CancelRecording, CancelTranscription };
    // The settings the error pill's "Open Settings" stands for.
    enum class SettingsPane { Microphone, Accessibility, General };

    using HUDState = FloatingHUDController::HUDState;
    using DictationState = FloatingHUDController::DictationState;

    struct Collaborators {
        FloatingHUDController& hud;
        InstantTTSService& tts;
        AudioRecorderService& recorder;
        AppSettings& settings;
        // Absent where only the drawing matters (the QML load test).
        DictationService* dictation;
        DesktopSettings& desktopSettings;
        Scheduler& scheduler;
    };

    explicit PillIndicatorView(Collaborators collaborators, QObject* parent = nullptr);

    // The rules, on their own.
    static Pill pillFor(const HUDState& state, bool isTTSActive, bool isDictationActive);
    static RecordingDisplayMode recordingModeFor(const HUDState& state);
    static QString completeLabelFor(RecordingDisplayMode mode);
    // What a screen reader says as the pill of `state` appears: the HUD's step in words, an
    // error's title, a progress message, the silence warning as it shows over a recording.
    // Empty for the player, which the user's own key brought, and for the hidden HUD.
    static QString announcementFor(Pill pill, const HUDState& state, const QString& warningMessage,
                                   bool showsSilenceWarning);
    // What it says after that: an error's message, the silence warning's advice, the key that
    // undoes a cancel (`undoKeyName`, empty while there is none).
    static QString announcementDetailFor(Pill pill, const QString& warningMessage, bool showsSilenceWarning,
                                         const QString& undoKeyName);
    static QString errorTitleFor(const QString& warningMessage);
    static QString speedLabelFor(bool isSpeedBoosted, double multiplier);
    static bool isPermissionErrorMessage(const QString& message);
    static SettingsPane settingsPaneFor(const QString& message);
    static CancelAction cancelActionFor(const DictationState& state);
    // The undo bar's width in an area `areaWidth` wide; 0 for a negative or non-finite result.
    Q_INVOKABLE static double undoBarWidth(double areaWidth, double undoProgress);
    // How far from the side of a surface with `cornerRadius` a line `fromBottom` pixels above its
    // bottom edge starts, so that none of it lies outside the rounded corner.
    Q_INVOKABLE static int insetInsideCorner(double cornerRadius, double fromBottom);

    FloatingHUDController* hud() const { return &m_c.hud; }
    Pill pill() const { return m_pill; }
    RecordingDisplayMode recordingMode() const;
    QString completeLabel() const { return completeLabelFor(recordingMode()); }
    bool showsDoneDot() const;
    QString announcement() const
    {
        return announcementFor(m_pill, m_c.hud.state(), m_c.hud.warningMessage(), showSilenceWarning());
    }
    QString announcementDetail() const
    {
        return announcementDetailFor(m_pill, m_c.hud.warningMessage(), showSilenceWarning(), m_c.hud.undoKeyName());
    }
    QString playPauseSymbol() const;
    QString speakerSymbol() const;
    bool isSpeedBoosted() const;
    QString speedLabel() const;
    QString speedTooltip() const;
    bool isHovering() const { return m_isHovering; }
    // The pointer entered or left the pill: the view's flag, then the controller's.
    void setHovering(bool hovering);
    bool isPermissionError() const { return isPermissionErrorMessage(m_c.hud.warningMessage()); }
    QString errorTitle() const;
    QString errorSymbol() const;
    QSize errorPillSize() const { return ErrorPillLayout::size(m_c.hud.warningMessage(), isPermissionError()); }
    int errorMessageWidth() const { return ErrorPillLayout::messageWidth(isPermissionError()); }
    int errorMessageRowHeight() const;
    int errorMessageLines() const { return ErrorPillLayout::maximumMessageLines; }
    float audioLevel() const { return m_audioLevel; }
    bool showSilenceWarning() const { return m_silence.showSilenceWarning(); }
    static QString silenceTitle() { return DictationPillWithWarning::title(); }
    static QString silenceHint() { return DictationPillWithWarning::hint(); }
    // A new level of the microphone: clamped to 0-1, not a number taken as silence.
    void showAudioLevel(float level);
    const DictationPillWithWarning& silenceMonitor() const { return m_silence; }

    // The controls.
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void stopReadAloud();
    // The generating pill's close: stops read-aloud, then hides the HUD.
    Q_INVOKABLE void closeGenerating();
    Q_INVOKABLE void cancelDictation();
    Q_INVOKABLE void completeDictation();
    // The warning pill's stop button: the normal toggle, whatever the mode.
    Q_INVOKABLE void stopWarningRecording();
    Q_INVOKABLE void closeError();
    Q_INVOKABLE void openSystemSettings();
    Q_INVOKABLE void undoCancel();
    Q_INVOKABLE void dismissUndo();

signals:
    void pillChanged();
    // The controller's state changed (by its equality): the pill's 0.2 s transition runs.
    void stateTransition();
    void readAloudChanged();
    void isHoveringChanged();
    void errorChanged();
    void audioLevelChanged();
    void showSilenceWarningChanged();
    // What a screen reader would say of the pill now changed.
    void announcementChanged();

private:
    void update(bool stateChanged);

    Collaborators m_c;
    Pill m_pill = Pill::Done;
    HUDState m_shownState;
    bool m_isHovering = false;
    float m_audioLevel = 0;
    DictationPillWithWarning m_silence;
};
