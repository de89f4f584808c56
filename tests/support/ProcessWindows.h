#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <cstdlib>
#include <xcb/xcb.h>

#include "platform/linux/XcbConnection.h"

// The top-level windows of process `pid` (by _NET_WM_PID), bottom to top, as no window
// manager reparents them in the test session.
inline QList<xcb_window_t> topLevelWindowsOf(const XcbConnection& x, qint64 pid)
{
    const ReplyPointer<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    if (!tree)
        return {};
    QList<xcb_window_t> found;
    const xcb_atom_t processId = x.atom("_NET_WM_PID");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const QByteArray owner = x.property(children[i], processId, XCB_ATOM_CARDINAL);
        if (owner.size() >= 4 && *reinterpret_cast<const uint32_t*>(owner.constData()) == pid)
            found.append(children[i]);
    }
    return found;
}

inline bool isViewable(const XcbConnection& x, xcb_window_t window)
{
    const ReplyPointer<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The shown top-level window of process `pid` titled `title` (_NET_WM_NAME); none when no such
// window is shown.
inline xcb_window_t shownWindowTitled(const XcbConnection& x, qint64 pid, const QString& title)
{
    const xcb_atom_t name = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    for (xcb_window_t window : topLevelWindowsOf(x, pid)) {
        if (isViewable(x, window) && QString::fromUtf8(x.property(window, name, utf8)) == title)
            return window;
    }
    return XCB_NONE;
}

// Where the X server shows `window`: its client area in root-window pixels; empty when it is gone.
inline QRect frameOnServer(const XcbConnection& x, xcb_window_t window)
{
    const ReplyPointer<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), window), nullptr));
    const ReplyPointer<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(x.get(), xcb_translate_coordinates(x.get(), window, x.root(), 0, 0), nullptr));
    return size && origin ? QRect(origin->dst_x, origin->dst_y, size->width, size->height) : QRect();
}
