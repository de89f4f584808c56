/*
 * Turns key presses into glides of a scroll position. press() maps the key to a step, target()
 * works out where it leads within the bounds, and m_glide moves there, its changes passed on as
 * positionChanged. m_target is set only while a glide is under way.
 */
#include "reader/ReaderScroll.h"

#include <algorithm>

ReaderScroll::ReaderScroll(Scheduler& scheduler, std::function<double()> lineHeight, QObject* parent)
    : QObject(parent), m_glide(scheduler, 0.0), m_lineHeight(std::move(lineHeight))
{
    connect(&m_glide, &ReaderFade::valueChanged, this, [this] {
        emit positionChanged();
        // Compares for equality, so it relies on the glide ending on exactly the value given to
        // fadeTo.
        if (m_target && m_glide.value() == *m_target)
            arrive();
    });
}

void ReaderScroll::arrive()
{
    // Cleared before the signals, so that a slot calling press() starts from its own position.
    m_target.reset();
    if (m_step == Step::Top)
        emit reachedTop();
    else if (m_step == Step::Bottom)
        emit reachedBottom();
}

std::optional<ReaderScroll::Step> ReaderScroll::stepFor(int key, Qt::KeyboardModifiers modifiers)
{
    modifiers &= ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    switch (key) {
    case Qt::Key_Up:
        return plain ? std::optional(Step::LineUp) : std::nullopt;
    case Qt::Key_Down:
        return plain ? std::optional(Step::LineDown) : std::nullopt;
    case Qt::Key_PageUp:
        return plain ? std::optional(Step::PageUp) : std::nullopt;
    case Qt::Key_PageDown:
        return plain ? std::optional(Step::PageDown) : std::nullopt;
    // Shift+Space pages back as in a browser; Space with Ctrl, Alt or Super belongs to other
    // shortcuts (push-to-talk, the read-aloud pause).
    case Qt::Key_Space:
        if (plain)
            return Step::PageDown;
        return modifiers == Qt::ShiftModifier ? std::optional(Step::PageUp) : std::nullopt;
    case Qt::Key_Home:
        return plain || modifiers == Qt::ControlModifier ? std::optional(Step::Top) : std::nullopt;
    case Qt::Key_End:
        return plain || modifiers == Qt::ControlModifier ? std::optional(Step::Bottom) : std::nullopt;
    default:
        return std::nullopt;
    }
}

double ReaderScroll::target(Step step, double from, double top, double bottom, double page, double line)
{
    // A page keeps its last line in sight at the top of the next, but always moves a line.
    const double pageStep = std::max(line, page - line);
    double to = from;
    switch (step) {
    case Step::LineUp: to = from - line; break;
    case Step::LineDown: to = from + line; break;
    case Step::PageUp: to = from - pageStep; break;
    case Step::PageDown: to = from + pageStep; break;
    case Step::Top: to = top; break;
    case Step::Bottom: to = bottom; break;
    }
    // Where bottom is less than top, the result is top; std::clamp must not get an upper bound
    // below the lower.
    return std::clamp(to, top, std::max(top, bottom));
}

bool ReaderScroll::press(int key, int modifiers, double position, double top, double bottom, double page)
{
    const std::optional<Step> step = stepFor(key, Qt::KeyboardModifiers(modifiers));
    if (!step)
        return false;
    // Presses during a glide add up from its target: two of Down from 100 with a line of 30 aim at
    // 160.
    const double from = m_target.value_or(position);
    if (!m_target)
        m_glide.set(position);
    m_step = *step;
    const double to = target(*step, from, top, bottom, page, m_lineHeight());
    // With nowhere to move, arrival is reported directly: End pressed at the bottom still emits
    // reachedBottom.
    if (to == m_glide.value()) {
        arrive();
        return true;
    }
    m_target = to;
    m_glide.fadeTo(to, glideMs, ReaderFade::Curve::EaseOut);
    return true;
}

void ReaderScroll::stop()
{
    if (!m_target)
        return;
    // Cleared first, so that a value change from set() is not taken for an arrival.
    m_target.reset();
    m_glide.set(m_glide.value());
}
