/*
 * Copies a rectangle of the screen's pixels out of the X server and later puts them back. The
 * reading side finds the root through any window, checks that the pixel layout can be copied word
 * for word, cuts the area to the screen and fills a patch with the pixels, the root and its depth.
 * Every failure on the way gives an empty patch, which the painting side ignores. Reading waits
 * for replies from the server, while painting only queues requests.
 */
#include "platform/linux/ScreenPatch.h"

#include <QSysInfo>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/linux/XcbConnection.h"

namespace {
// Each pixel of `depth` is one 32-bit word, in the byte order of this computer.
bool wordPixels(const xcb_setup_t* setup, quint8 depth)
{
    const bool sameOrder = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) ==
                           (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
    if (!sameOrder)
        return false;
    // The setup lists one format per depth, so the first match decides: depth 24 may be stored as
    // 32 bits or packed into 24, and only the former passes.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    }
    return false;
}
} // namespace

ScreenPatch ScreenPatch::read(xcb_connection_t* connection, xcb_window_t window, QRect area)
{
    ReplyPointer<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return {};
    ReplyPointer<xcb_get_geometry_reply_t> screen(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, geometry->root), nullptr));
    if (!screen || !wordPixels(xcb_get_setup(connection), screen->depth))
        return {};
    // The server refuses an image request that reaches outside the root, so the cut has to come
    // before it.
    area &= QRect(0, 0, screen->width, screen->height);
    if (area.isEmpty())
        return {};
    ReplyPointer<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, geometry->root, qint16(area.x()), qint16(area.y()),
                      quint16(area.width()), quint16(area.height()), ~0u),
        nullptr));
    // A short reply must not reach the copy below, which reads width * height * 4 bytes without
    // further checks.
    if (!image || xcb_get_image_data_length(image.get()) < area.width() * area.height() * 4)
        return {};
    ScreenPatch patch;
    patch.m_area = area;
    patch.m_root = geometry->root;
    patch.m_depth = screen->depth;
    patch.m_pixels = QImage(area.size(), QImage::Format_RGB32);
    const uint8_t* data = xcb_get_image_data(image.get());
    // Rows of 32-bit pixels carry no padding in the reply, so row y starts at y * width * 4.
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(patch.m_pixels.scanLine(y), data + size_t(y) * area.width() * 4, size_t(area.width()) * 4);
    return patch;
}

void ScreenPatch::paint(xcb_connection_t* connection, const QRegion& region) const
{
    const QRegion covered = region.intersected(m_area);
    if (isEmpty() || covered.isEmpty())
        return;
    // On the root, over the windows that lie there: the application below draws itself there
    // again once it gets to it.
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    // By default, drawing on a window is clipped by its children, and here those are the
    // application windows to be covered.
    const quint32 includeInferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    xcb_create_gc(connection, gc, m_root, XCB_GC_SUBWINDOW_MODE, &includeInferiors);
    // Each request stays within the server's limit: the header, then whole rows of pixels.
    const size_t most = size_t(xcb_get_maximum_request_length(connection)) * 4 - sizeof(xcb_put_image_request_t);
    std::vector<quint32> rows;
    for (const QRect& rect : covered) {
        // For example, a limit of 65535 words leaves 262116 bytes after the 24-byte header: 65
        // rows of a rectangle 1000 pixels wide, so 200 rows go as 65, 65, 65 and 5. At least one
        // row is taken, or the loop would not advance.
        const int perRequest = std::max(1, int(most / (size_t(rect.width()) * 4)));
        for (int top = rect.top(); top <= rect.bottom(); top += perRequest) {
            const int count = std::min(perRequest, rect.bottom() + 1 - top);
            rows.resize(size_t(rect.width()) * count);
            for (int y = 0; y < count; ++y) {
                const auto* line = reinterpret_cast<const quint32*>(m_pixels.constScanLine(top + y - m_area.top()));
                std::copy_n(line + (rect.left() - m_area.left()), rect.width(), rows.data() + size_t(y) * rect.width());
            }
            xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, gc, quint16(rect.width()), quint16(count),
                          qint16(rect.left()), qint16(top), 0, m_depth, quint32(rows.size() * 4),
                          reinterpret_cast<const uint8_t*>(rows.data()));
        }
    }
    xcb_free_gc(connection, gc);
}
