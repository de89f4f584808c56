#pragma once

#include <QClipboard>
#include <QObject>
#include <xcb/xcb.h>

#include "foundation/Scheduler.h"
#include "platform/LateCopyWatch.h"
#include "platform/Pasteboard.h"

class XcbConnection;

// Keeps the user's clipboard, or their selection (PRIMARY), theirs after the clipboard was lent
// to another application for a copy. That application may copy late: a busy browser handles the
// copy shortcut after the wait for it ended, or answers a shortcut that was sent again. Its copy
// would then replace the content the user had, after it was given back. A browser may also take
// the selection along with its copy (Chromium does), or again when its page gets the focus back.
// For a while after the loan, whenever that application (by its X client) takes the guarded
// selection, the user's content is put back. One guard of each selection serves every loan of
// the clipboard (a look at a browser, a copy of the selection), so that a new loan ends the watch
// of the one before. Main thread only.
class LateCopyGuard final : public QObject, public LateCopyWatch {
    Q_OBJECT

public:
    // How long a late copy is watched for: more than a loaded machine's slowest answer.
    static constexpr int watchMs = 3000;

    // `pasteboard` is the selection named by `mode`.
    LateCopyGuard(const XcbConnection& connection, Pasteboard& pasteboard, QClipboard::Mode mode = QClipboard::Clipboard);

    // From now on and for `watchMs`, a copy made by the client of `window` is undone by putting
    // `userContents` back. Replaces an earlier watch.
    void watch(xcb_window_t window, Pasteboard::Contents userContents);
    // The same for the window in front now.
    void watchFront(Pasteboard::Contents userContents) override;
    void guardFront() override;
    bool isWatching() const { return m_copier != XCB_NONE; }
    // (A watch also ends as soon as another application takes the selection: that is the user's
    // new copy.)
    std::optional<Pasteboard::Contents> endWatch() override;

private:
    void selectionChanged(QClipboard::Mode mode);
    // The watch's time is over.
    void finish();
    void putBack();
    xcb_atom_t selectionAtom() const;
    // Whether the watched application's client holds the selection, as the server says.
    bool copierHolds() const;
    bool ownsTheSelection() const;
    void stop();

    const XcbConnection& m_connection;
    Pasteboard& m_pasteboard;
    const QClipboard::Mode m_mode;
    xcb_window_t m_copier = XCB_NONE;
    // It held the selection already as the watch began: not a late copy.
    bool m_copierHeldIt = false;
    Pasteboard::Contents m_userContents;
    Scheduler::TimerId m_end = 0;
};
