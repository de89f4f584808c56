#pragma once

#include <QColor>
#include <functional>
#include <memory>

class FocusReaderController;

// One open reader window. Destroying it releases the window without hiding it first.
class ReaderWindow {
public:
    virtual ~ReaderWindow() = default;
    // Hides the window.
    virtual void orderOut() = 0;
    // Closes the topmost of what lies over the text (a menu, a card, a panel); false when nothing
    // was open, and the reader itself is what to close.
    virtual bool closeTopmost() = 0;
};

// Makes the reader's windows: each one hosts a new reader view of the controller, stays above
// the other windows, takes keys, and calls `onClose` when the user closes it from its title bar.
class ReaderWindows {
public:
    struct Options {
        QColor background;
        // Fill the main screen's free area rather than 1200 x 800 centred on it.
        bool fullViewport = false;
    };

    virtual ~ReaderWindows() = default;
    virtual std::unique_ptr<ReaderWindow> create(FocusReaderController& controller, std::function<void()> onClose,
                                                 const Options& options) = 0;
    // True while one of this application's windows has the keyboard focus: its keys then reach
    // the application's own key handlers.
    virtual bool applicationHasFocus() const = 0;
    // True while a menu or a pop-up list holds the keyboard in the application's window that has
    // it: Escape then closes that, not the reader.
    virtual bool popupHasKeyboard() const = 0;
};
