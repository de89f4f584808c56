#pragma once

#include <QProcessEnvironment>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

#include "platform/DesktopAccessibility.h"
#include "platform/linux/DBusSessionLock.h"

class AtSpiBrowserDocument;
class XcbConnection;

// The desktop on X11. Trust means the display offers XTest (to send keys) and XInput2 (to
// listen to them) and the session is not a Wayland one; the selected text is the PRIMARY
// selection while the window in front owns it; the application in front is the window named by
// _NET_ACTIVE_WINDOW, or without a window manager the one with the focus. A browser in front
// shows its highlighted text on the accessibility bus while assistive technology uses it. A
// keyboard grab of another client is found by trying to take the keyboard for an instant.
class X11Accessibility final : public DesktopAccessibility {
public:
    // How long a browser may take to show its highlighted text on the accessibility bus: a busy
    // one, beside a screen reader, answers in seconds.
    static constexpr int highlightReadMs = 3000;

    X11Accessibility();
    ~X11Accessibility() override;

    // Under Wayland the X display is XWayland's, which sees and reaches only X11 programs.
    static bool isWaylandSession(const QProcessEnvironment& environment);

    bool isProcessTrusted() const override { return m_problem == TrustProblem::None; }
    TrustProblem trustProblem() const override { return m_problem; }
    std::optional<FocusedApplication> focusedApplication() const override;
    bool hasFocusedElement() const override;
    std::optional<QString> selectedText() const override;
    std::optional<QString> highlightedText() const override;
    bool isSessionLocked() const override { return m_sessionLock.isLocked(); }
    bool isKeyboardGrabbed() const override;

private:
    std::optional<xcb_window_t> frontWindow() const;
    bool isSelectionInFront() const;
    // The process of the client that made the window.
    std::optional<qint64> processOf(xcb_window_t window) const;

    std::unique_ptr<XcbConnection> m_connection;
    std::unique_ptr<AtSpiBrowserDocument> m_documents;
    TrustProblem m_problem = TrustProblem::NoX11Display;
    DBusSessionLock m_sessionLock;
};
