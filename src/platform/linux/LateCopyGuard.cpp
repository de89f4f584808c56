/*
 * Remembers the user's content and the window that may copy late, and restores that content when
 * the window's X client takes the guarded selection. A set m_copier marks a watch as running, from
 * watch() until stop(). Changes arrive in selectionChanged(), which restores on a later turn or,
 * for another client, ends the watch; when the time is up, finish() asks the server once more.
 */
#include "platform/linux/LateCopyGuard.h"

#include <QGuiApplication>

#include "foundation/Log.h"
#include "platform/linux/XcbConnection.h"

LateCopyGuard::LateCopyGuard(const XcbConnection& connection, Pasteboard& pasteboard, QClipboard::Mode mode)
    : m_connection(connection), m_pasteboard(pasteboard), m_mode(mode)
{
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, &LateCopyGuard::selectionChanged);
}

void LateCopyGuard::watch(xcb_window_t window, Pasteboard::Contents userContents)
{
    // stop() resets the old watch first, and m_copier must be set before copierHolds(), which
    // compares the owner with it.
    stop();
    m_copier = window;
    m_copierHeldIt = copierHolds();
    m_userContents = std::move(userContents);
    m_end = Scheduler::shared().schedule(watchMs, this, [this] { finish(); });
}

void LateCopyGuard::watchFront(Pasteboard::Contents userContents)
{
    if (const std::optional<xcb_window_t> front = m_connection.activeWindow())
        watch(*front, std::move(userContents));
}

void LateCopyGuard::guardFront()
{
    // Content from a watch still running wins over what is there now, which may be a late copy not
    // yet undone.
    const std::optional<Pasteboard::Contents> usersBefore = endWatch();
    watchFront(usersBefore ? *usersBefore : m_pasteboard.contents());
}

// Qt reports a change of the selection's holder as it handles the server's notice; the content
// is put back on a later turn, out of Qt's handling of that notice.
void LateCopyGuard::selectionChanged(QClipboard::Mode mode)
{
    // A change that leaves this application as the holder is no late copy.
    if (mode != m_mode || !isWatching() || ownsTheSelection())
        return;
    const std::optional<xcb_window_t> owner = m_connection.selectionOwner(selectionAtom());
    if (!owner)
        return;
    if (!m_connection.sameClient(*owner, m_copier))
        return stop();
    Scheduler::shared().later(this, [this] {
        // The watch may have ended since, and stop() has then cleared the content to restore.
        if (isWatching())
            putBack();
    });
}

// A copy that came just before the end, whose notice Qt has not handled yet, is undone all the
// same: the server says who holds the selection.
void LateCopyGuard::finish()
{
    // If the client held the selection from the start, holding it now does not show a new copy.
    if (!m_copierHeldIt && copierHolds())
        putBack();
    stop();
}

bool LateCopyGuard::copierHolds() const
{
    const std::optional<xcb_window_t> owner = m_connection.selectionOwner(selectionAtom());
    return owner && m_connection.sameClient(*owner, m_copier);
}

void LateCopyGuard::putBack()
{
    m_pasteboard.putBack(m_userContents);
    Log::line(QStringLiteral("ContextDetection"), m_mode == QClipboard::Clipboard
                                                      ? QStringLiteral("Put the clipboard back after a late copy")
                                                      : QStringLiteral("Put the selection back after a copy took it"));
}

xcb_atom_t LateCopyGuard::selectionAtom() const
{
    return m_mode == QClipboard::Clipboard ? m_connection.atom("CLIPBOARD") : xcb_atom_t(XCB_ATOM_PRIMARY);
}

bool LateCopyGuard::ownsTheSelection() const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return m_mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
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
