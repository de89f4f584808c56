#pragma once

#include <QClipboard>
#include <QObject>
#include <xcb/xcb.h>

#include "foundation/Scheduler.h"
#include "platform/Pasteboard.h"

class XcbConnection;

// Keeps the user's clipboard theirs after it was lent to another application for a copy. That
// application may copy late: a busy browser handles the copy shortcut after the wait for it
// ended, or answers a shortcut that was sent again. Its copy would then replace the content the
// user had, after it was given back. For a while after the loan, whenever that application (by
// its X client) takes the clipboard, the user's content is put back. Main thread only.
class LateCopyGuard final : public QObject {
    Q_OBJECT

public:
    // How long a late copy is watched for: more than a loaded machine's slowest answer.
    static constexpr int watchMs = 3000;

    LateCopyGuard(const XcbConnection& connection, Pasteboard& clipboard);

    // From now on and for `watchMs`, a copy made by the client of `window` is undone by putting
    // `userContents` back. Replaces an earlier watch.
    void watch(xcb_window_t window, Pasteboard::Contents userContents);
    bool isWatching() const { return m_copier != XCB_NONE; }
    // Ends the watch, for a new loan of the clipboard; while one ran, what the clipboard is to
    // hold, as it may hold a late copy not yet undone. (A watch ends as soon as another
    // application takes the clipboard: that is the user's new copy.)
    std::optional<Pasteboard::Contents> endWatch();

private:
    void clipboardChanged(QClipboard::Mode mode);
    void stop();

    const XcbConnection& m_connection;
    Pasteboard& m_clipboard;
    xcb_window_t m_copier = XCB_NONE;
    Pasteboard::Contents m_userContents;
    Scheduler::TimerId m_end = 0;
};
