#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <ostream>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "platform/linux/FrameExtentsRequest.h"
#include "platform/linux/XcbConnection.h"
#include "support/ReaderScreenFixture.h"
#include "support/RunningWindowManager.h"

// Rectangles in failures as the screen's numbers.
void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}

namespace {

// What the X server tells about the windows on the screen while the reader opens, from a
// connection of its own: every top-level window's configurations and mappings, as they happen.
class WindowHistory {
public:
    struct Event {
        enum class Kind { Configure, Map } kind;
        xcb_window_t window;
        QRect geometry;
    };

    WindowHistory()
    {
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x.get(), m_x.root(), XCB_CW_EVENT_MASK, &events);
        m_x.sync();
    }

    // Takes in what the server has reported so far.
    void read()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.get())) {
            switch (event->response_type & 0x7f) {
            case XCB_CONFIGURE_NOTIFY: {
                const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                events.append({Event::Kind::Configure, configure->window,
                               QRect(configure->x, configure->y, configure->width, configure->height)});
                break;
            }
            case XCB_MAP_NOTIFY:
                events.append({Event::Kind::Map, reinterpret_cast<const xcb_map_notify_event_t*>(event)->window, {}});
                break;
            }
            std::free(event);
        }
    }
    // Where `window` is on the screen now, and the top-level window that holds it (its frame).
    QRect onScreen(xcb_window_t window) const
    {
        xcb_connection_t* c = m_x.get();
        ReplyPointer<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        ReplyPointer<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, m_x.root(), 0, 0), nullptr));
        return size && origin ? QRect(origin->dst_x, origin->dst_y, size->width, size->height) : QRect();
    }
    xcb_window_t topLevel(xcb_window_t window) const
    {
        xcb_connection_t* c = m_x.get();
        for (;;) {
            ReplyPointer<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
            if (!tree || tree->parent == m_x.root() || tree->parent == XCB_NONE)
                return window;
            window = tree->parent;
        }
    }
    const XcbConnection& connection() const { return m_x; }

    QList<Event> events;

private:
    XcbConnection m_x;
};

// The reader under a window manager that frames it with a title bar.
class ReaderWindowManagerX11Test : public ReaderScreenFixture {
protected:
    void SetUp() override
    {
        ReaderScreenFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(windowManager.started()) << "openbox did not start";
    }

    RunningWindowManager windowManager;
};

// The reader appears once, in its place, with its frame: mapped a single time with the frame
// where it belongs, and every frame it draws while opening is drawn there, title bar above it,
// footer inside the screen. Both placements: the screen's free area, and 1200 x 800 centred.
TEST_F(ReaderWindowManagerX11Test, OpensOnceInItsPlaceWithItsFrame)
{
    for (const bool fullViewport : {true, false}) {
        SCOPED_TRACE(fullViewport ? "filling the screen" : "centred");
        store.settings.setFocusReaderFullViewport(fullViewport);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = QuickReaderWindows::readerFrame(available, fullViewport);
        WindowHistory history;
        QList<QRect> drawnAt;

        const QWindowList before = QGuiApplication::topLevelWindows();
        reader.show(QStringLiteral("Calm"), QStringLiteral("A calm page.\n\nAnother paragraph."), source,
                    QStringLiteral("c1"));
        // The window is there at once; it shows once the window manager has said how wide its frame is.
        QQuickView* window = nullptr;
        for (QWindow* each : QGuiApplication::topLevelWindows())
            if (each->objectName() == QLatin1String("focusReaderWindow") && !before.contains(each))
                window = qobject_cast<QQuickView*>(each);
        ASSERT_TRUE(window && window->handle());
        const xcb_window_t client = xcb_window_t(window->winId());
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { drawnAt.append(history.onScreen(client)); });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
        ASSERT_TRUE(waitForItem("paragraph_0"));
        settle();
        const std::optional<QMargins> extents = FrameExtentsRequest::frameExtents(history.connection(), client);
        ASSERT_TRUE(extents && extents->top() > 0) << "the window manager put no title bar on the reader";
        const QRect inside = frame.marginsRemoved(*extents);
        // Three more frames, each after a round trip through the server: a late move would show by then.
        for (int frames = 0; frames < 3; ++frames) {
            QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
            window->update();
            ASSERT_TRUE(drawn.wait(10000));
            history.connection().sync();
        }
        history.read();

        const xcb_window_t top = history.topLevel(client);
        ASSERT_NE(top, client) << "the reader has no frame";
        EXPECT_EQ(history.onScreen(top), frame);
        EXPECT_EQ(history.onScreen(client), inside);
        int maps = 0;
        QRect last;
        for (const WindowHistory::Event& event : history.events) {
            EXPECT_FALSE(event.window == client && event.kind == WindowHistory::Event::Kind::Map)
                << "the reader was shown without its frame";
            if (event.window != top)
                continue;
            if (event.kind == WindowHistory::Event::Kind::Map) {
                ++maps;
                EXPECT_EQ(last, frame) << "the frame appeared elsewhere first";
            } else {
                last = event.geometry;
                if (maps > 0)
                    EXPECT_EQ(event.geometry, frame) << "the frame moved after it appeared";
            }
        }
        EXPECT_EQ(maps, 1);
        ASSERT_FALSE(drawnAt.isEmpty());
        for (const QRect& at : drawnAt)
            EXPECT_EQ(at, inside) << "a frame was drawn out of place";
        closeReader(reader);
    }
}

} // namespace
