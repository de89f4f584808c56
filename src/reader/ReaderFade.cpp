/*
 * Moves one value to a target with a single timer at a time. fadeTo() parks the request while
 * held, waits out a delay or starts at once; each step then works the value out from the elapsed
 * time, so late frames don't lengthen the fade. The delay and the frames share m_timer, so stop()
 * ends either.
 */
#include "reader/ReaderFade.h"

#include <QPointF>
#include <algorithm>
#include <utility>

namespace {

// The desktop's usual timing curves: CSS's ease-out and ease-in-out.
QEasingCurve easing(ReaderFade::Curve curve)
{
    QEasingCurve easing(QEasingCurve::BezierSpline);
    const QPointF first = curve == ReaderFade::Curve::EaseOut ? QPointF(0, 0) : QPointF(0.42, 0);
    easing.addCubicBezierSegment(first, QPointF(0.58, 1), QPointF(1, 1));
    return easing;
}

} // namespace

ReaderFade::ReaderFade(Scheduler& scheduler, double initial, QObject* parent, bool held)
    : QObject(parent), m_scheduler(scheduler), m_value(initial), m_held(held)
{
}

void ReaderFade::set(double value)
{
    stop();
    // Dropping the parked request keeps a later release() from undoing this value.
    m_waiting.reset();
    assign(value);
}

void ReaderFade::fadeTo(double target, qint64 durationMs, Curve curve, qint64 delayMs)
{
    stop();
    if (m_held) {
        m_waiting = Request{target, durationMs, curve, delayMs};
        return;
    }
    if (delayMs <= 0) {
        start(target, durationMs, curve);
        return;
    }
    m_timer = m_scheduler.schedule(delayMs, this, [this, target, durationMs, curve] {
        m_timer.reset();
        start(target, durationMs, curve);
    });
}

void ReaderFade::release()
{
    // The flag must be cleared before fadeTo() runs, or the request would be parked again.
    if (!std::exchange(m_held, false))
        return;
    if (const std::optional<Request> waiting = std::exchange(m_waiting, std::nullopt))
        fadeTo(waiting->target, waiting->durationMs, waiting->curve, waiting->delayMs);
}

void ReaderFade::start(double target, qint64 durationMs, Curve curve)
{
    // A zero duration must not reach step(), which divides by it.
    if (durationMs <= 0 || m_value == target) {
        assign(target);
        return;
    }
    m_from = m_value;
    m_target = target;
    m_startMs = m_scheduler.monotonicMs();
    m_durationMs = durationMs;
    m_curve = easing(curve);
    scheduleFrame();
}

// A frame at a time, the last one exactly when the fade ends.
void ReaderFade::scheduleFrame()
{
    const qint64 remaining = m_startMs + m_durationMs - m_scheduler.monotonicMs();
    // A 40 ms fade on punctual timers steps at 16, 32 and 40 ms.
    m_timer = m_scheduler.schedule(std::min(frameMs, remaining), this, [this] { step(); });
}

void ReaderFade::step()
{
    m_timer.reset();
    const double progress = std::clamp(double(m_scheduler.monotonicMs() - m_startMs) / double(m_durationMs), 0.0, 1.0);
    if (progress >= 1.0) {
        // Sets the target itself, so no rounding from the curve remains.
        assign(m_target);
        return;
    }
    assign(m_from + (m_target - m_from) * m_curve.valueForProgress(progress));
    scheduleFrame();
}

void ReaderFade::stop()
{
    if (m_timer)
        m_scheduler.cancel(*m_timer);
    m_timer.reset();
}

void ReaderFade::assign(double value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged();
}
