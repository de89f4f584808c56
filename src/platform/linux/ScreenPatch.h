#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <xcb/xcb.h>

// What the screen showed in one area at one moment, read from the X server, to be painted back
// over whatever lies there later. Without a compositor the server paints nothing where a window
// stops covering another (a one-bit shape that shrinks, a window that goes): the window's last
// pixels stay on screen until the application below draws itself again, which a busy one may
// take a good part of a second to do. Painted back at once, what lay there shows meanwhile.
class ScreenPatch {
public:
    ScreenPatch() = default;

    // What the screen of `window` shows in `area` (root coordinates; cut to the screen) once the
    // server has handled every request sent before on `connection`. Empty when the screen's
    // pixels are not 32-bit words in this computer's byte order.
    static ScreenPatch read(xcb_connection_t* connection, xcb_window_t window, QRect area);

    bool isEmpty() const { return m_pixels.isNull(); }

    // Paints the patch on the screen where `region` (root coordinates) overlaps it, over every
    // window there. Only queues the requests.
    void paint(xcb_connection_t* connection, const QRegion& region) const;

private:
    QImage m_pixels;
    QRect m_area;
    xcb_window_t m_root = XCB_NONE;
    quint8 m_depth = 0;
};
