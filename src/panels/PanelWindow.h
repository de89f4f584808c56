#pragma once

#include <QSize>

// What a floating panel's controller asks of its window. The window floats above the others at
// the bottom centre of the user's screen and never takes the keyboard focus; the controller
// decides sizes, visibility and fades, the window carries them out.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;

    // Gives the panel `size`, centred on the screen's work area and `bottomPadding` above its
    // bottom edge; the content eases to the new size over `durationMs`.
    virtual void layout(QSize size, int durationMs) = 0;
    // The largest size `layout` will give: the window keeps that much room and the panel
    // changes size inside it, so that no change of size shows the old picture moved or cut.
    virtual void reserve(QSize largest) = 0;
    virtual QSize size() const = 0;
    // Clicks on an ignoring window reach whatever lies below it.
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual bool ignoresMouseEvents() const = 0;
    // The content's opacity; a fade eases to `alpha` over `durationMs`.
    virtual void setAlpha(double alpha, int durationMs = 0) = 0;
    virtual double alpha() const = 0;
    // Shows the window above the others without taking the focus.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
};
