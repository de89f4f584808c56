#pragma once

#include <QDateTime>
#include <QObject>
#include <atomic>
#include <functional>
#include <optional>

#include "foundation/Scheduler.h"
#include "platform/DesktopAccessibility.h"

class ClipboardWatch;
class KeyboardShortcutService;
class LateCopyWatch;
class Pasteboard;
class SyntheticKeyboard;

// The one door to other applications: whether this process may read their selections and
// send them keys (watched by a poll after a request), the selected text, and pasting.
// Whenever trust is found, the dictation shortcut monitor is restarted so that its global
// part is installed.
class AccessibilityService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasAccessibilityPermission READ hasAccessibilityPermission NOTIFY hasAccessibilityPermissionChanged)
    Q_PROPERTY(bool isPollingForPermission READ isPollingForPermission NOTIFY isPollingForPermissionChanged)

public:
    static AccessibilityService& shared();

    // Blocks the calling thread for that many milliseconds, giving the application in front
    // time to answer a synthetic keystroke.
    using BlockingWait = std::function<void(qint64 ms)>;
    static void sleepCallingThread(qint64 ms);

    // How long the application in front may take to answer the copy shortcut. The wait blocks
    // the main thread and, with nothing selected, runs to its end: longer would freeze the
    // window whenever the fallback finds nothing.
    static constexpr int copyWaitLimitMs = 500;

    // Checks the permission once, at once. `copies` tells when the application in front has
    // answered a copy shortcut.
    AccessibilityService(const DesktopAccessibility& desktop, SyntheticKeyboard& keyboard, Pasteboard& pasteboard,
                         ClipboardWatch& copies, KeyboardShortcutService& shortcuts,
                         BlockingWait wait = sleepCallingThread, QObject* parent = nullptr);

    bool hasAccessibilityPermission() const { return m_hasAccessibilityPermission; }
    // What keeps the permission away on this desktop.
    DesktopAccessibility::TrustProblem trustProblem() const { return m_desktop.trustProblem(); }
    bool isPollingForPermission() const { return m_isPollingForPermission; }

    bool checkPermission();
    // There is no dialog to show on X11; an untrusted display is watched for a while.
    void requestPermission();
    void startPolling();
    void pollPermission();
    void stopPolling();

    // May be called from any thread; the work happens on the main thread. With `viaClipboard`
    // false, only the selection the desktop offers at once is read, for a caller that copies the
    // rest itself.
    std::optional<QString> getSelectedText(bool viaClipboard = true);
    // Nothing to open: X11 has no setting that grants this trust.
    void openAccessibilitySettings() {}
    // Copies the selection through the clipboard with a synthetic copy shortcut, and puts the
    // clipboard's earlier content back in all its formats. Nothing when the application in front
    // has no copy shortcut or has not taken the clipboard within the time limit; a copy it makes
    // later is undone through `lateCopies`, when there is one. The user's selection, where the
    // desktop keeps one apart, is kept from the copy through `lateSelections`.
    std::optional<QString> getTextViaClipboard();
    void setLateCopyWatch(LateCopyWatch* lateCopies) { m_lateCopies = lateCopies; }
    void setLateSelectionWatch(LateCopyWatch* lateSelections) { m_lateSelections = lateSelections; }
    // For a desktop far slower than a user's, where the application in front may answer later.
    void setCopyWaitLimit(int ms) { m_copyWaitLimitMs = ms; }
    // Callable from any thread: a look at a browser copies its highlighted text on its own thread.
    int copyWaitLimit() const { return m_copyWaitLimitMs; }
    // The text goes onto the clipboard, where it stays, and a synthetic paste shortcut follows.
    void pasteText(const QString& text);
    // The desktop reports its lock screen as up: keys pressed now are typed into it.
    bool isSessionLocked() const;

signals:
    void hasAccessibilityPermissionChanged();
    void isPollingForPermissionChanged();
    // pasteText has sent its paste shortcut to the application in front.
    void textPasted();

private:
    std::optional<QString> selectedTextOnMainThread(bool viaClipboard);
    void setHasAccessibilityPermission(bool value);
    void setPollingForPermission(bool value);

    const DesktopAccessibility& m_desktop;
    SyntheticKeyboard& m_keyboard;
    Pasteboard& m_pasteboard;
    ClipboardWatch& m_copies;
    LateCopyWatch* m_lateCopies = nullptr;
    LateCopyWatch* m_lateSelections = nullptr;
    KeyboardShortcutService& m_shortcuts;
    std::atomic<int> m_copyWaitLimitMs = copyWaitLimitMs;
    BlockingWait m_wait;

    bool m_hasAccessibilityPermission = false;
    bool m_isPollingForPermission = false;
    std::optional<Scheduler::TimerId> m_permissionPollingTimer;
    std::optional<QDateTime> m_pollingStartTime;
};
