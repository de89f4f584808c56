#pragma once

class QWindow;

// The whole keyboard for one window of ours while it is up, without making it the focus
// window: the application in front keeps its focus, and the keys come to the window instead.
class KeyboardGrab {
public:
    enum class Result {
        grabbed,
        // Someone else holds the keyboard for now, or the window is not on screen yet.
        notYet,
        failed,
    };

    virtual ~KeyboardGrab() = default;
    virtual Result grab(QWindow& window) = 0;
    // Harmless when nothing is held.
    virtual void release() = 0;
};
