#pragma once

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <xcb/xcb.h>

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
// A reply of the server, freed with the pointer.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

// With detectable auto-repeat the server reports a key held on `connection` as repeated presses,
// without the release that would otherwise come before each repeat. False when the server
// has no XKB or refuses.
bool turnOnDetectableAutoRepeat(xcb_connection_t* connection);

// A private connection to the X server named by $DISPLAY, closed with the object.
class XcbConnection {
public:
    XcbConnection();
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    // False when there is no X server or the connection broke.
    bool isValid() const;
    xcb_connection_t* get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    // The number of the screen that $DISPLAY names.
    int screenNumber() const { return m_screenNumber; }
    bool hasExtension(xcb_extension_t& extension) const;
    // The version of XInput the server offers, as major * 100 + minor; 0 without it.
    int xinputVersion() const;
    xcb_atom_t atom(const char* name) const;
    // The value of a window property, empty when it has none.
    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
    // A window's WM_CLASS: its instance name, then its class name (each empty when not given).
    std::pair<QString, QString> windowClass(xcb_window_t window) const;
    // The title a window shows (_NET_WM_NAME, else WM_NAME).
    QString windowTitle(xcb_window_t window) const;
    // Whether the window's client runs on this machine, as far as it says (WM_CLIENT_MACHINE): a
    // window of another machine names a process of that machine.
    bool isOfThisMachine(xcb_window_t window) const;
    // The window the keys typed now go to: the focus window, or the top-level window under the
    // pointer when the focus follows it or rests on the root window; nothing when keys go nowhere.
    std::optional<xcb_window_t> focusWindow() const;
    // The window in front: the one _NET_ACTIVE_WINDOW names or, without a window manager, the
    // top-level window holding the focus.
    std::optional<xcb_window_t> activeWindow() const;
    // The window that holds a selection (CLIPBOARD, PRIMARY), or nothing when nobody does.
    std::optional<xcb_window_t> selectionOwner(xcb_atom_t selection) const;
    // Whether the same client of the server made both windows: the bits of an id above the
    // server's resource id mask name the client.
    bool sameClient(xcb_window_t first, xcb_window_t second) const;
    // Sends everything queued and waits until the server has handled it.
    void sync() const;

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    int m_screenNumber = 0;
};
