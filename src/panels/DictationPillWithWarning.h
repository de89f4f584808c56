#pragma once

#include <QObject>
#include <optional>

#include "foundation/Scheduler.h"

// The recording pill's silence watch: while the pill is on screen, a warning shows once no
// level above the detection threshold has come for 4 s (checked every second, so 4 to 5 s),
// and goes at the next level above it.
class DictationPillWithWarning : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showSilenceWarning READ showSilenceWarning NOTIFY showSilenceWarningChanged)

public:
    static constexpr qint64 checkIntervalMs = 1000;
    static constexpr qint64 silenceMs = 4000;
    static constexpr float detectionThreshold = 0.05f;
    // The warning's words.
    static QString title() { return QStringLiteral("No audio detected"); }
    static QString hint() { return QStringLiteral("Check if your mic is muted or working."); }

    explicit DictationPillWithWarning(Scheduler& scheduler, QObject* parent = nullptr);

    bool showSilenceWarning() const { return m_showSilenceWarning; }
    bool isMonitoring() const { return m_silenceTimer.has_value(); }

    // The pill came on screen: the clock starts from now and the warning is off.
    void startSilenceMonitoring();
    // The pill left the screen: the check stops.
    void stopSilenceMonitoring();
    void audioLevelChanged(float level);
    void checkSilence();

signals:
    void showSilenceWarningChanged();

private:
    void setShowSilenceWarning(bool show);

    Scheduler& m_scheduler;
    bool m_showSilenceWarning = false;
    std::optional<Scheduler::TimerId> m_silenceTimer;
    qint64 m_lastAudioDetectedTime = 0; // on the scheduler's monotonic clock
};
