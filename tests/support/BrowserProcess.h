#pragma once

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

#include "platform/linux/XcbConnection.h"

// A real web browser as a user runs it, on the test session's desktop: a profile of its own that
// asks nothing at start (no welcome page, no question about the default browser), showing `url`
// in its window, which has the keyboard focus. It ends with the object.
class BrowserProcess {
public:
    enum class Kind { FirefoxEsr, Chromium };

    BrowserProcess(Kind kind, const QUrl& url);
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // The browser window is on the screen with the keyboard focus.
    bool isReady() const { return m_window != XCB_NONE; }
    xcb_window_t window() const { return m_window; }
    qint64 processId() const { return m_process.processId(); }
    // Gives the browser window the keyboard focus, as a click on it would.
    void focus();
    // Stops the browser's main process for `ms` on a thread of its own, as a machine under load
    // does; returns at once.
    void freezeFor(int ms);
    // A stop that outlasts a look's first keys, begun as the hotkey goes down (held 200 ms): the
    // browser takes them all at once when it runs again, with most of a look's time to answer left.
    static constexpr int heldUpMs = 600;

private:
    bool start(Kind kind, const QUrl& url);
    std::optional<xcb_window_t> browserWindow() const;

    QTemporaryDir m_home;
    QProcess m_process;
    XcbConnection m_connection;
    QByteArray m_windowClass;
    xcb_window_t m_window = XCB_NONE;
    std::vector<std::thread> m_freezes;
};
