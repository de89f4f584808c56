#pragma once

#include <QPoint>
#include <functional>

// Presses of the left and right mouse buttons anywhere on the desktop, listen-only: each click
// still reaches the window under it.
class ClickMonitor {
public:
    struct Click {
        // Where the pointer is, in logical pixels of the desktop.
        QPoint position;
        // On a window of this program (any of them, panels included).
        bool onOwnWindow = false;
    };
    using Handler = std::function<void(const Click& click)>;

    virtual ~ClickMonitor() = default;
    // Reports each click on the main thread until stop().
    virtual void start(Handler handler) = 0;
    virtual void stop() = 0;
};
