#pragma once

#include <QEasingCurve>
#include <QObject>
#include <optional>

#include "foundation/Scheduler.h"

// One opacity of the reader window that eases to a target over a duration. It steps on the
// Scheduler, a frame at a time, because a window's own opacity does nothing on X11 and because a
// fade must run in virtual time like every other timer of the program.
class ReaderFade : public QObject {
    Q_OBJECT

public:
    enum class Curve { EaseOut, EaseInOut };
    static constexpr qint64 frameMs = 16;

    // A fade made `held` waits for `release` before it starts: one asked for before its window
    // is on screen would otherwise run, unseen, while the window is still being mapped.
    ReaderFade(Scheduler& scheduler, double initial, QObject* parent = nullptr, bool held = false);

    double value() const { return m_value; }
    // Jumps to `value`, ending a running or pending fade.
    void set(double value);
    // Eases from the value at the start to `target` over `durationMs`, after `delayMs`; the latest
    // call wins over an earlier fade that has not finished.
    void fadeTo(double target, qint64 durationMs, Curve curve, qint64 delayMs = 0);
    // Starts the latest fade asked for while held, its delay and duration counted from now.
    void release();
    bool isHeld() const { return m_held; }

signals:
    void valueChanged();

private:
    void start(double target, qint64 durationMs, Curve curve);
    void scheduleFrame();
    void step();
    void stop();
    void assign(double value);

    Scheduler& m_scheduler;
    double m_value;
    double m_from = 0;
    double m_target = 0;
    qint64 m_startMs = 0;
    qint64 m_durationMs = 0;
    QEasingCurve m_curve;
    std::optional<Scheduler::TimerId> m_timer;
    struct Request {
        double target;
        qint64 durationMs;
        Curve curve;
        qint64 delayMs;
    };
    bool m_held;
    std::optional<Request> m_waiting;
};
