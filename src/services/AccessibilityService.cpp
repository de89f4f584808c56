/*
 * Reads the selected text of the application in front and pastes text into it, once the desktop
 * trusts this process. A permission check reads the trust afresh, and finding it ends a running
 * poll and restarts the shortcut monitor; a request that finds none starts the poll. Reading a
 * selection moves to this object's thread, checks the permission, then tries the desktop's own
 * selection before borrowing the clipboard. The clipboard loan depends on its order: keep the
 * contents, clear, send the copy shortcut, wait, read, put back.
 */
#include "services/AccessibilityService.h"

#include <QCoreApplication>
#include <QThread>

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "platform/ClipboardWatch.h"
#include "platform/DesktopAccessibility.h"
#include "platform/LateCopyWatch.h"
#include "platform/Pasteboard.h"
#include "platform/SyntheticKeyboard.h"
#include "services/KeyboardShortcutService.h"

namespace {

const QString tag = QStringLiteral("Accessibility");
constexpr qint64 pollIntervalMs = 1000;
constexpr qint64 pollTimeoutMs = 120 * 1000;
// How long the clipboard gets to be taken before the paste shortcut.
constexpr qint64 pasteWaitMs = 50;

void log(const QString& message)
{
    Log::line(tag, message);
}

// The first characters of a text as the log lines show it.
QString shortened(const QString& text, qsizetype count)
{
    // The dots are added even when the whole text fits within the count.
    return Text::prefix(text, count) + QStringLiteral("...");
}

} // namespace

void AccessibilityService::sleepCallingThread(qint64 ms)
{
    QThread::msleep(ms);
}

AccessibilityService::AccessibilityService(const DesktopAccessibility& desktop, SyntheticKeyboard& keyboard,
                                           Pasteboard& pasteboard, ClipboardWatch& copies,
                                           KeyboardShortcutService& shortcuts, BlockingWait wait, QObject* parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_keyboard(keyboard)
    , m_pasteboard(pasteboard)
    , m_copies(copies)
    , m_shortcuts(shortcuts)
    , m_wait(std::move(wait))
{
    // Trust that is already there starts the shortcut monitor during construction.
    checkPermission();
}

bool AccessibilityService::checkPermission()
{
    setHasAccessibilityPermission(m_desktop.isProcessTrusted());
    log(QStringLiteral("Permission: ") + (m_hasAccessibilityPermission ? "GRANTED" : "NOT GRANTED"));
    if (m_hasAccessibilityPermission) {
        stopPolling();
        m_shortcuts.stopMonitoring();
        m_shortcuts.startMonitoring();
    }
    return m_hasAccessibilityPermission;
}

void AccessibilityService::requestPermission()
{
    log(QStringLiteral("Requesting permission (will show dialog)..."));
    setHasAccessibilityPermission(m_desktop.isProcessTrusted());
    log(QStringLiteral("Dialog shown, current status: ") + (m_hasAccessibilityPermission ? "granted" : "pending"));
    if (!m_hasAccessibilityPermission)
        startPolling();
}

void AccessibilityService::startPolling()
{
    // A repeated request drops the earlier timer first, so there is one timer and the time limit
    // counts from the newest request.
    stopPolling();
    setPollingForPermission(true);
    m_pollingStartTime = Scheduler::shared().now();
    log(QStringLiteral("Started polling for permission..."));
    m_permissionPollingTimer = Scheduler::shared().repeat(pollIntervalMs, this, [this] { pollPermission(); });
}

void AccessibilityService::pollPermission()
{
    // The limit is tested before the permission, and only a longer time ends the poll: a tick at
    // exactly 120000 ms still checks, one at 121000 ms stops without checking.
    if (m_pollingStartTime && m_pollingStartTime->msecsTo(Scheduler::shared().now()) > pollTimeoutMs) {
        log(QStringLiteral("Stopped polling (timeout)"));
        stopPolling();
        return;
    }
    if (checkPermission()) {
        log(QStringLiteral("Permission detected!"));
        stopPolling();
    }
}

void AccessibilityService::stopPolling()
{
    // Also runs when no poll is active, as after each check that finds trust; then there is
    // nothing to cancel, but the change signal is still emitted.
    if (m_permissionPollingTimer)
        Scheduler::shared().cancel(*m_permissionPollingTimer);
    m_permissionPollingTimer.reset();
    setPollingForPermission(false);
    m_pollingStartTime.reset();
}

std::optional<QString> AccessibilityService::getSelectedText(bool viaClipboard)
{
    // A blocking queued call to the thread that makes it would wait for itself forever, so this
    // thread does the work directly. From another thread the caller sleeps until the lambda has
    // run, which keeps the captured reference to the local text valid; this object's thread must
    // be running its event loop.
    if (QThread::currentThread() == thread())
        return selectedTextOnMainThread(viaClipboard);
    std::optional<QString> text;
    QMetaObject::invokeMethod(
        this, [this, &text, viaClipboard] { text = selectedTextOnMainThread(viaClipboard); },
        Qt::BlockingQueuedConnection);
    return text;
}

std::optional<QString> AccessibilityService::selectedTextOnMainThread(bool viaClipboard)
{
    if (!checkPermission()) {
        log(QStringLiteral("Cannot get selection - no permission"));
        return std::nullopt;
    }
    if (!m_desktop.focusedApplication()) {
        log(QStringLiteral("Could not get focused application"));
        return getTextViaClipboard();
    }
    if (!m_desktop.hasFocusedElement()) {
        log(QStringLiteral("Could not get focused element"));
        return getTextViaClipboard();
    }
    // An empty selection counts as none, so the search goes on to the next source.
    const auto found = [](const std::optional<QString>& text) {
        if (text && !text->isEmpty())
            log(QStringLiteral("Got selected text via AX: ") + shortened(*text, 50));
        return text && !text->isEmpty();
    };
    if (const std::optional<QString> text = m_desktop.selectedText(); found(text))
        return text;
    if (!viaClipboard) {
        log(QStringLiteral("No selected text found via AX"));
        return std::nullopt;
    }
    // Before any key: a screen reader would speak the copy's keys, and the application in front
    // may show it its highlight. (A caller that copies the rest itself reads that on its own.)
    if (const std::optional<QString> text = m_desktop.highlightedText(); found(text))
        return text;
    log(QStringLiteral("No selected text found via AX, trying clipboard method"));
    return getTextViaClipboard();
}

// The clipboard may still hold a late copy of the last loan, not yet undone: what the user had
// is what the watch of that loan keeps.
std::optional<QString> AccessibilityService::getTextViaClipboard()
{
    // What the clipboard holds could not be kept, and would be lost to the copy.
    if (!m_copies.ownersAnswer(QDeadlineTimer(m_copyWaitLimitMs))) {
        log(QStringLiteral("The clipboard's owner does not answer: nothing is copied"));
        return std::nullopt;
    }
    // Example: the user had "A", and the last loan's copy "B" arrived late. The watch hands back
    // "A", which is saved here in place of the "B" now on the clipboard.
    const std::optional<Pasteboard::Contents> usersBefore = m_lateCopies ? m_lateCopies->endWatch() : std::nullopt;
    const Pasteboard::Contents saved = usersBefore ? *usersBefore : m_pasteboard.contents();
    m_pasteboard.clearContents();
    m_copies.begin();
    if (m_lateSelections)
        m_lateSelections->guardFront();
    // Without a copy shortcut in the application in front no copy can come: nothing is waited for.
    const bool sent = m_keyboard.postCommandShortcut(KeyCode::C);
    // With no shortcut sent, no copy will come for the guard to act on, so it ends at once.
    if (!sent && m_lateSelections)
        m_lateSelections->endWatch();
    const bool copied = sent && m_copies.waitForNewOwner(QDeadlineTimer(m_copyWaitLimitMs));
    // Returns before the restore below, since putting the saved contents back would wipe out what
    // the other application has just placed there.
    if (copied && !m_copies.newOwnerIsInFront()) {
        log(QStringLiteral("Another application took the clipboard meanwhile: it keeps what it put there"));
        return std::nullopt;
    }
    // Has to be read before the clear that follows, which removes the copied text.
    const std::optional<QString> text = copied ? m_pasteboard.string() : std::nullopt;
    m_pasteboard.clearContents();
    // When nothing was saved, the clipboard stays cleared rather than keeping the copied text.
    if (!saved.isEmpty())
        m_pasteboard.setContents(saved);
    // The shortcut went out but no answer came in time, so the saved contents go to the watch,
    // which needs them to undo a copy that arrives later.
    if (sent && !copied && m_lateCopies)
        m_lateCopies->watchFront(saved);
    if (!text || text->isEmpty())
        return std::nullopt;
    log(QStringLiteral("Got text via clipboard fallback: ") + shortened(*text, 50));
    return text;
}

void AccessibilityService::pasteText(const QString& text)
{
    m_pasteboard.setString(text);
    // The text must be on the clipboard before the shortcut goes out, because the application in
    // front reads it from there; the wait holds up the calling thread.
    m_wait(pasteWaitMs);
    m_keyboard.postCommandShortcut(KeyCode::V);
    emit textPasted();
    log(QStringLiteral("Pasted text: ") + shortened(text, 30));
}

bool AccessibilityService::isSessionLocked() const
{
    return m_desktop.isSessionLocked();
}

void AccessibilityService::setHasAccessibilityPermission(bool value)
{
    // The signal goes out on every call, also when the value stays the same, so a poll that keeps
    // finding no trust emits it at each tick.
    m_hasAccessibilityPermission = value;
    emit hasAccessibilityPermissionChanged();
}

void AccessibilityService::setPollingForPermission(bool value)
{
    m_isPollingForPermission = value;
    emit isPollingForPermissionChanged();
}
