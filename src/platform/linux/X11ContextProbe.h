#pragma once

#include <QList>
#include <functional>
#include <memory>
#include <xcb/xcb.h>

#include "platform/ClipboardWatch.h"
#include "platform/ContextProbe.h"

class AtSpiBrowserDocument;
class HotkeyRegistrar;
class LateCopyGuard;
class Pasteboard;
class XTestKeyboard;
class XcbConnection;

// Reads other applications on X11. The window in front names the application (WM_CLASS, one
// table). While assistive technology uses the accessibility bus, a browser's page (its address
// and highlighted text) is read there, pressing no key. Otherwise, or when that fails, its address
// is copied out of its address bar with Ctrl+L, Ctrl+C and Escape (twice in Firefox, back to the
// page), after a Ctrl+C that copies the page's highlighted text when that is asked for; the
// clipboard and the selection are put back as they were. A PDF viewer's file is found among the
// files its process has open. No mail client can be read.
class X11ContextProbe final : public ContextProbe {
public:
    // How long the clipboard's holders may take to answer before any key is sent.
    static constexpr int clipboardWaitMs = 500;
    // How long a browser may take to copy its address: a loaded machine's Firefox took 730 ms.
    static constexpr int browserAnswerMs = 1500;
    // The pause between Ctrl+L and the first Ctrl+C, and the wait for a copy before asking again.
    static constexpr int addressBarFocusMs = 100;
    static constexpr int copyRetryMs = 300;
    // How long the page may take to be read on the accessibility bus, leaving the keys time to
    // read it when that fails.
    static constexpr int accessibleReadMs = 1000;

    // How long, in milliseconds, an application may take to copy its selection; asked on the
    // look's own thread.
    using CopyWaitLimit = std::function<int()>;

    // `clipboard` and `selection` are the CLIPBOARD and PRIMARY selections; they, `lateCopies`
    // and `lateSelections`, the guards of the two for every loan of the clipboard, are used on
    // the main thread only. A page whose highlighted text is copied on its own may take
    // `copyWaitLimit`, as a selection's copy in any other application may.
    X11ContextProbe(XTestKeyboard& keyboard, HotkeyRegistrar& hotkeys, ClipboardWatch& watch, Pasteboard& clipboard,
                    Pasteboard& selection, LateCopyGuard& lateCopies, LateCopyGuard& lateSelections,
                    CopyWaitLimit copyWaitLimit);
    ~X11ContextProbe() override;

    bool waitForHeldKeysToBeReleased(QDeadlineTimer deadline) override;
    // This desktop has no access to grant: what cannot be read here never will be.
    bool failedReadsNeedAccess() const override { return false; }
    std::optional<AppInfo> frontmostApp() override;
    Answer browserAddress(const QString& bundleId, QDeadlineTimer deadline,
                          std::optional<QString>* highlighted) override;
    Answer pdfPath(const QString& bundleId, QDeadlineTimer deadline) override;
    Answer emailContent(const QString& bundleId, QDeadlineTimer deadline) override;
    bool clipboardAnswers(QDeadlineTimer deadline) override { return m_watch.ownersAnswer(deadline); }
    bool canRead(const QString& appName) override;
    // Whether a late copy of the browser is still watched for, after the last read of an address.
    bool isGuardingTheClipboard() const;

private:
    struct Window;
    struct Copies;
    std::optional<Window> frontWindow() const;
    QList<xcb_window_t> topLevelWindows() const;
    Window describe(xcb_window_t window) const;
    bool isLocal(const Window& window) const;
    std::optional<QString> pdfOf(const Window& window) const;
    std::optional<QString> readWithoutKeys(const Window& window, QDeadlineTimer deadline,
                                           std::optional<QString>* highlighted);
    Answer readByKeys(const Window& window, const QString& bundleId, QDeadlineTimer deadline,
                      std::optional<QString>* highlighted);
    Copies copyAddress(QDeadlineTimer deadline, bool withHighlight);
    std::optional<QString> copyHighlighted(const std::optional<QString>& address);
    std::optional<QString> clipboardText() const;

    XTestKeyboard& m_keyboard;
    HotkeyRegistrar& m_hotkeys;
    ClipboardWatch& m_watch;
    Pasteboard& m_clipboard;
    Pasteboard& m_selection;
    LateCopyGuard& m_lateCopies;
    LateCopyGuard& m_lateSelections;
    CopyWaitLimit m_copyWaitLimit;
    std::unique_ptr<AtSpiBrowserDocument> m_documents;
    std::unique_ptr<XcbConnection> m_connection;
};
