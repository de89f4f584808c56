#pragma once

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <xcb/xcb.h>

#include "platform/linux/XcbConnection.h"

// What the X server shows of a screen area, read back over and over on a thread and a connection
// of its own while the test's thread runs the program: every picture that differs from the one
// before, in order, so that a frame on screen for a few milliseconds is caught as a person's eye
// would catch it.
class ScreenRecorder {
public:
    explicit ScreenRecorder(const QRect& area) : m_area(area) {}
    ~ScreenRecorder() { stop(); }
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // Starts recording once the first picture is in: what was on screen before the test acts.
    void start()
    {
        m_running = true;
        m_thread = std::thread([this] { record(); });
        while (m_grabs == 0 && m_running)
            std::this_thread::yield();
    }
    // Ends the recording; the pictures seen, in order.
    const QList<QImage>& stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
        return m_frames;
    }
    // How many times the area was read.
    int grabs() const { return m_grabs; }
    // `frames` side by side, `columns` to a row, in order, each framed by a thin line; at most
    // `most` of them, taken evenly from the whole.
    static QImage sheetOf(const QList<QImage>& frames, int columns = 6, int most = 48)
    {
        if (frames.isEmpty())
            return {};
        const qsizetype count = std::min<qsizetype>(frames.size(), most);
        const QSize cell = frames.first().size() + QSize(2, 2);
        const int rows = int((count + columns - 1) / columns);
        QImage sheet(cell.width() * int(std::min<qsizetype>(count, columns)), cell.height() * rows, QImage::Format_RGB32);
        sheet.fill(Qt::magenta);
        QPainter painter(&sheet);
        for (qsizetype i = 0; i < count; ++i) {
            const QImage& frame = frames[i * frames.size() / count];
            painter.drawImage(QPoint(int(i % columns) * cell.width() + 1, int(i / columns) * cell.height() + 1), frame);
        }
        return sheet;
    }

private:
    void record()
    {
        XcbConnection x;
        xcb_connection_t* c = x.get();
        while (m_running && x.isValid()) {
            ReplyPointer<xcb_get_image_reply_t> reply(xcb_get_image_reply(
                c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), qint16(m_area.x()), qint16(m_area.y()),
                              quint16(m_area.width()), quint16(m_area.height()), ~0u),
                nullptr));
            if (!reply)
                break;
            QImage image(m_area.size(), QImage::Format_RGB32);
            const int rowBytes = xcb_get_image_data_length(reply.get()) / m_area.height();
            const uint8_t* data = xcb_get_image_data(reply.get());
            for (int y = 0; y < m_area.height(); ++y)
                std::memcpy(image.scanLine(y), data + y * rowBytes, std::min<size_t>(rowBytes, image.bytesPerLine()));
            if (m_frames.isEmpty() || image != m_frames.last())
                m_frames.append(image);
            ++m_grabs;
        }
        m_running = false;
    }

    const QRect m_area;
    std::thread m_thread;
    std::atomic<bool> m_running = false;
    std::atomic<int> m_grabs = 0;
    QList<QImage> m_frames;
};
