#pragma once

#include <mutex>
#include <xcb/xcb.h>

#include "platform/KeyboardGrab.h"

// The keyboard grab of this process on X11, on Qt's own connection so that the keys reach the
// window through Qt. There is one per process: synthetic keys obey grabs, so the keys this
// program sends to another application let go of it first (see Suspension) and take it back
// after.
class X11KeyboardGrab final : public KeyboardGrab {
public:
    static X11KeyboardGrab& instance();

    Result grab(QWindow& window) override;
    void release() override;
    bool isHeld() const;

    // While it lives the grab is let go, so that synthetic keys reach the application in front;
    // it is taken again at its end. Callable from any thread.
    class Suspension {
    public:
        Suspension();
        ~Suspension();
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        xcb_window_t m_window = XCB_NONE;
    };

private:
    X11KeyboardGrab() = default;
    Result grabWindow(xcb_window_t window);

    mutable std::mutex m_mutex;
    xcb_window_t m_window = XCB_NONE;
};
