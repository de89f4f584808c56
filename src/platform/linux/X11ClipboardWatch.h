#pragma once

#include <memory>
#include <xcb/xcb.h>

#include "platform/ClipboardWatch.h"

class XcbConnection;

// The clipboard's holder on X11, seen through XFixes on a connection of its own, so the waits
// need no event loop and may run on any one thread at a time.
class X11ClipboardWatch final : public ClipboardWatch {
public:
    X11ClipboardWatch();
    ~X11ClipboardWatch() override;

    void begin() override;
    bool waitForNewOwner(QDeadlineTimer deadline) override;
    bool hasNewOwner() override;
    bool newOwnerIsInFront() override;
    bool ownersAnswer(QDeadlineTimer deadline) override;

private:
    bool ownerAnswers(xcb_atom_t selection, QDeadlineTimer deadline);
    // The next event, or nothing once the deadline has passed.
    xcb_generic_event_t* nextEvent(QDeadlineTimer deadline);

    std::unique_ptr<XcbConnection> m_connection;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_clipboard = XCB_NONE;
    uint8_t m_xfixesFirstEvent = 0;
    // The first id of this program's windows, which hold the clipboard when it is put back: that
    // is no application's copy.
    xcb_window_t m_ownWindows = XCB_NONE;
    // The window that last took the clipboard, as the waits saw it.
    xcb_window_t m_newOwner = XCB_NONE;
};
