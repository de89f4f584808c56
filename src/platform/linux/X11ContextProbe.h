#pragma once

#include <QList>
#include <memory>
#include <xcb/xcb.h>

#include "platform/ContextProbe.h"

class ClipboardWatch;
class HotkeyRegistrar;
class Pasteboard;
class XTestKeyboard;
class XcbConnection;

// Reads other applications on X11. The window in front names the application (WM_CLASS, one
// table). A browser's address is copied out of its address bar with Ctrl+L, Ctrl+C and Escape,
// the clipboard and the selection being put back as they were; a PDF viewer's file is found
// among the files its process has open. No mail client can be read.
class X11ContextProbe final : public ContextProbe {
public:
    // How long the copy of the address may take to reach the clipboard.
    static constexpr int clipboardWaitMs = 500;

    // `clipboard` and `selection` are the CLIPBOARD and PRIMARY selections, used on the main
    // thread only.
    X11ContextProbe(XTestKeyboard& keyboard, HotkeyRegistrar& hotkeys, ClipboardWatch& watch, Pasteboard& clipboard,
                    Pasteboard& selection);
    ~X11ContextProbe() override;

    std::optional<AppInfo> frontmostApp() override;
    Answer browserAddress(const QString& bundleId, QDeadlineTimer deadline) override;
    Answer pdfPath(const QString& bundleId, QDeadlineTimer deadline) override;
    Answer emailContent(const QString& bundleId, QDeadlineTimer deadline) override;
    bool canRead(const QString& appName) override;

private:
    struct Window;
    std::optional<Window> frontWindow() const;
    QList<xcb_window_t> topLevelWindows() const;
    Window describe(xcb_window_t window) const;
    bool isLocal(const Window& window) const;
    std::optional<QString> pdfOf(const Window& window) const;

    XTestKeyboard& m_keyboard;
    HotkeyRegistrar& m_hotkeys;
    ClipboardWatch& m_watch;
    Pasteboard& m_clipboard;
    Pasteboard& m_selection;
    std::unique_ptr<XcbConnection> m_connection;
};
