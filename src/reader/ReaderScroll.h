#pragma once

#include <QObject>
#include <QQmlEngine>
#include <functional>
#include <optional>

#include "reader/ReaderFade.h"

class Scheduler;

// The reader's scroll keys: how far each one moves the text (a line, a page less a line that
// stays in sight, or to either end) and the short glide there. A key pressed while the text
// still glides counts from where the glide is going, so a held key moves on evenly.
class ReaderScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each reader window has its own")
    Q_PROPERTY(double position READ position NOTIFY positionChanged)

public:
    enum class Step { LineUp, LineDown, PageUp, PageDown, Top, Bottom };
    static constexpr qint64 glideMs = 150;

    // `lineHeight` gives the distance between two lines of the reading text as it is set now.
    ReaderScroll(Scheduler& scheduler, std::function<double()> lineHeight, QObject* parent = nullptr);

    // The step a key asks for; none for a key that is not a scroll key, or that other modifiers
    // make into a shortcut of its own.
    static std::optional<Step> stepFor(int key, Qt::KeyboardModifiers modifiers);
    // Where `step` takes a view `page` high from `from`, kept between `top` and `bottom`.
    static double target(Step step, double from, double top, double bottom, double page, double line);

    // A key pressed over the text, which stands at `position` between `top` and `bottom` in a view
    // `page` high; true when it is a scroll key (and so used, even at an end).
    Q_INVOKABLE bool press(int key, int modifiers, double position, double top, double bottom, double page);
    // The user moved the text another way: the glide gives way.
    Q_INVOKABLE void stop();

    double position() const { return m_glide.value(); }

signals:
    void positionChanged();
    // A glide to an end came to rest. The view lays out what it had only guessed the length of
    // on the way, so it may still have to settle exactly on its end.
    void reachedTop();
    void reachedBottom();

private:
    void arrive();

    ReaderFade m_glide;
    std::function<double()> m_lineHeight;
    // Where the running glide ends, and the step it makes; none while the text stands still.
    std::optional<double> m_target;
    Step m_step = Step::LineDown;
};
