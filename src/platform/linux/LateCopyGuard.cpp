#include "platform/linux/LateCopyGuard.h"

#include <QGuiApplication>

#include "foundation/Log.h"
#include "platform/linux/XcbConnection.h"

LateCopyGuard::LateCopyGuard(const XcbConnection& connection, Pasteboard& clipboard)
    : m_connection(connection), m_clipboard(clipboard)
{
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, &LateCopyGuard::clipboardChanged);
}

void LateCopyGuard::watch(xcb_window_t window, Pasteboard::Contents userContents)
{
    stop();
    m_copier = window;
    m_userContents = std::move(userContents);
    m_end = Scheduler::shared().schedule(watchMs, this, [this] { stop(); });
}

void LateCopyGuard::watchFront(Pasteboard::Contents userContents)
{
    if (const std::optional<xcb_window_t> front = m_connection.activeWindow())
        watch(*front, std::move(userContents));
}

// Qt reports a change of the clipboard's holder as it handles the server's notice; the content
// is put back on a later turn, out of Qt's handling of that notice.
void LateCopyGuard::clipboardChanged(QClipboard::Mode mode)
{
    if (mode != QClipboard::Clipboard || !isWatching() || QGuiApplication::clipboard()->ownsClipboard())
        return;
    const std::optional<xcb_window_t> owner = m_connection.selectionOwner(m_connection.atom("CLIPBOARD"));
    if (!owner)
        return;
    if (!m_connection.sameClient(*owner, m_copier))
        return stop();
    Scheduler::shared().later(this, [this] {
        if (!isWatching())
            return;
        m_clipboard.putBack(m_userContents);
        Log::line(QStringLiteral("ContextDetection"), QStringLiteral("Put the clipboard back after a late copy"));
    });
}

std::optional<Pasteboard::Contents> LateCopyGuard::endWatch()
{
    std::optional<Pasteboard::Contents> contents;
    if (isWatching())
        contents = m_userContents;
    stop();
    return contents;
}

void LateCopyGuard::stop()
{
    if (m_end)
        Scheduler::shared().cancel(std::exchange(m_end, 0));
    m_copier = XCB_NONE;
    m_userContents.clear();
}
