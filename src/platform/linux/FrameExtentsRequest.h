#pragma once

#include <QMargins>
#include <QObject>
#include <functional>
#include <optional>
#include <xcb/xcb.h>

#include "foundation/Scheduler.h"
#include "platform/linux/XcbConnection.h"

class QSocketNotifier;

// Asks the window manager, before a window is first shown, how wide the frame is that it will
// put around it (_NET_REQUEST_FRAME_EXTENTS), so that the window can be mapped once, where its
// frame belongs, instead of being moved after the frame has appeared.
class FrameExtentsRequest final : public QObject {
public:
    // What a window manager that answers can be given before giving up on it.
    static constexpr qint64 answerTimeoutMs = 1000;

    // `answered` is called once: at once with no margins when no window manager that frames
    // windows runs here; else with the frame's margins when the window manager has answered, or
    // with nothing when it did not answer in time. The request then goes by itself; deleting it
    // before it has answered calls nothing.
    FrameExtentsRequest(xcb_window_t window, Scheduler& scheduler,
                        std::function<void(std::optional<QMargins>)> answered, QObject* parent = nullptr);
    ~FrameExtentsRequest() override;

    // Whether a window manager that announces _NET_REQUEST_FRAME_EXTENTS manages `connection`'s
    // screen now (one that has gone may leave its announcements behind on the root window).
    static bool windowManagerAnswers(const XcbConnection& connection);
    // Asks the window manager to set _NET_FRAME_EXTENTS on `window`, mapped or not.
    static void send(const XcbConnection& connection, xcb_window_t window);
    // _NET_FRAME_EXTENTS of `window` (left, right, top, bottom) as margins; none while unset.
    static std::optional<QMargins> frameExtents(const XcbConnection& connection, xcb_window_t window);

private:
    void readEvents();
    void finish(std::optional<QMargins> margins);

    XcbConnection m_connection;
    xcb_window_t m_window;
    xcb_atom_t m_extentsAtom = XCB_NONE;
    std::function<void(std::optional<QMargins>)> m_answered;
    QSocketNotifier* m_notifier = nullptr;
    Scheduler& m_scheduler;
    std::optional<Scheduler::TimerId> m_timeout;
    bool m_finished = false;
};
