/*
 * Wraps one X connection and answers questions about windows, properties, selections and focus,
 * mostly by sending a request and waiting for its reply at once. The constructor looks up the root
 * window, on which isValid() and the focus queries rest. Titles, class names and machine names are
 * read through property(), and activeWindow() falls back on focusWindow() when no window manager
 * names a window. A property that cannot be read comes back empty, just like one that is not set.
 */
#include "platform/linux/XcbConnection.h"

#include <QList>
#include <QSysInfo>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xinput.h>
// xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

bool turnOnDetectableAutoRepeat(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return false;
    // The server wants this handshake before other XKB requests of a client. Its reply holds
    // nothing needed here and is freed unread.
    std::free(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    ReplyPointer<xcb_xkb_per_client_flags_reply_t> reply(xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
    // The reply carries the flags in force after the request, so a flag the server did not take
    // shows as cleared.
    return reply && (reply->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT);
}

XcbConnection::XcbConnection()
{
    // xcb_connect() does not return null on failure but a connection in an error state, which
    // still has to be disconnected; the destructor therefore needs no check.
    m_connection = xcb_connect(nullptr, &m_screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Screen 0 takes no step, screen 2 takes two. If the server has fewer screens, rem reaches 0,
    // the root stays XCB_NONE and isValid() is false.
    for (int i = 0; i < m_screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0)
        m_root = screens.data->root;
}

XcbConnection::~XcbConnection()
{
    xcb_disconnect(m_connection);
}

bool XcbConnection::isValid() const
{
    return m_root != XCB_NONE && !xcb_connection_has_error(m_connection);
}

bool XcbConnection::hasExtension(xcb_extension_t& extension) const
{
    if (!isValid())
        return false;
    // xcb caches this answer for the connection and owns it, so it must not be freed, unlike the
    // other replies here.
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(m_connection, &extension);
    return reply && reply->present;
}

int XcbConnection::xinputVersion() const
{
    if (!hasExtension(xcb_input_id))
        return 0;
    ReplyPointer<xcb_input_xi_query_version_reply_t> reply(
        xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
    // A server answering 2.0 gives 200, one answering 2.2 gives 202.
    return reply ? reply->major_version * 100 + reply->minor_version : 0;
}

xcb_atom_t XcbConnection::atom(const char* name) const
{
    // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE comes only from a
    // failed request.
    ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray XcbConnection::property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
{
    // Long enough for every property read here (window ids, process ids, class names).
    constexpr uint32_t maximumLongs = 1024;
    // The length counts 32-bit units: 1024 of them are 4096 bytes, and a longer value is cut
    // there.
    ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, maximumLongs), nullptr));
    if (!reply || reply->type != type)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::pair<QString, QString> XcbConnection::windowClass(xcb_window_t window) const
{
    // Each name ends in a zero byte.
    const QList<QByteArray> names = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    // The bytes of "xterm", zero, "XTerm", zero split into three parts, the last one empty and
    // unused; value() gives an empty name where a part is missing.
    return {QString::fromLocal8Bit(names.value(0)), QString::fromLocal8Bit(names.value(1))};
}

QString XcbConnection::windowTitle(xcb_window_t window) const
{
    const QByteArray title = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    return title.isEmpty() ? QString::fromLocal8Bit(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
                           : QString::fromUtf8(title);
}

bool XcbConnection::isOfThisMachine(xcb_window_t window) const
{
    const QString machine =
        QString::fromLocal8Bit(property(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING).split('\0').value(0));
    // A window that names no machine counts as local.
    return machine.isEmpty() || machine == QSysInfo::machineHostName();
}

std::optional<xcb_window_t> XcbConnection::selectionOwner(xcb_atom_t selection) const
{
    ReplyPointer<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr));
    if (!reply || reply->owner == XCB_NONE)
        return std::nullopt;
    return reply->owner;
}

bool XcbConnection::sameClient(xcb_window_t first, xcb_window_t second) const
{
    // With a mask of 0x1fffff, ids 0x2400007 and 0x2400012 both keep 0x2400000 and match, while
    // 0x2600001 keeps 0x2600000 and does not.
    const uint32_t clientBits = ~xcb_get_setup(m_connection)->resource_id_mask;
    return (first & clientBits) == (second & clientBits);
}

void XcbConnection::sync() const
{
    // The focus is of no interest: requests are handled in order, so any reply proves the earlier
    // ones done. Events read along with it wait in xcb's queue without making the descriptor
    // readable again, so a listener has to poll after this call.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

// A focused window that closes without a window manager to move the focus leaves it on the root
// window: keys then reach the window under the pointer, which may be a terminal a copy's Ctrl+C
// would interrupt.
std::optional<xcb_window_t> XcbConnection::focusWindow() const
{
    ReplyPointer<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!reply || reply->focus == XCB_NONE)
        return std::nullopt;
    // PointerRoot is a mode and not a window, so it must not be returned as an id.
    if (reply->focus != XCB_INPUT_FOCUS_POINTER_ROOT && reply->focus != m_root)
        return reply->focus;
    ReplyPointer<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!pointer || !pointer->same_screen || pointer->child == XCB_NONE)
        return std::nullopt;
    return pointer->child;
}

std::optional<xcb_window_t> XcbConnection::activeWindow() const
{
    const QByteArray active = property(m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // Format 32 values arrive from xcb as packed 4-byte units, so one id needs 4 bytes; a shorter
    // or zero value leads on to the focus.
    const xcb_window_t window = active.size() >= 4 ? *reinterpret_cast<const uint32_t*>(active.constData()) : XCB_NONE;
    if (window != XCB_NONE)
        return window;
    std::optional<xcb_window_t> focus = focusWindow();
    if (!focus)
        return std::nullopt;
    // The focus may rest on an inner window. With C in B in A in the root and the focus on C, the
    // climb goes over B and returns A.
    while (true) {
        ReplyPointer<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, *focus), nullptr));
        // A window closed during the climb gives no reply, and the last one reached is returned.
        if (!tree || tree->parent == XCB_NONE || tree->parent == m_root)
            return focus;
        focus = tree->parent;
    }
}
