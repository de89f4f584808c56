#pragma once

#include <QString>
#include <optional>

// The application whose window has the keyboard focus.
struct FocusedApplication {
    // Its class name (on X11 the class part of WM_CLASS), empty when it names none.
    QString name;
    std::optional<qint64> processId;
};

// What the desktop tells about other applications: whether this process may read their
// selections and send them keys, which application is in front, and what text is selected.
class DesktopAccessibility {
public:
    // Why the desktop cannot be trusted, for a user to act on.
    enum class TrustProblem { None, NoX11Display, WaylandSession, NoXTest, NoXInput2 };

    virtual ~DesktopAccessibility() = default;
    virtual bool isProcessTrusted() const = 0;
    virtual TrustProblem trustProblem() const = 0;
    virtual std::optional<FocusedApplication> focusedApplication() const = 0;
    // Whether some window holds the keyboard focus.
    virtual bool hasFocusedElement() const = 0;
    // The text selected in the desktop, or nothing.
    virtual std::optional<QString> selectedText() const = 0;
    // The text highlighted in the application in front, as it shows it to assistive technology
    // (a screen reader) while that is in use, read without a key; nothing when none is, or when
    // it cannot be read so. May take a while: the application answers.
    virtual std::optional<QString> highlightedText() const = 0;
    // The desktop reports its lock screen as up.
    virtual bool isSessionLocked() const = 0;
    // Another client holds the keyboard, as a screen locker does: what is typed now goes to it.
    virtual bool isKeyboardGrabbed() const = 0;
};
