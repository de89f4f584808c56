/*
 * Starts a real browser with a throwaway home and profile, waits for its window and gives it the
 * keyboard focus. The constructor does all of this and reports failure only through `isReady()`,
 * since the window stays XCB_NONE when a step fails. Windows are matched by process and class, so
 * `start` records the class that `browserWindow` looks for later.
 */
#include "support/BrowserProcess.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "support/ProcessWindows.h"

namespace {

// A Firefox profile that starts straight on the page it is given.
constexpr const char* firefoxPreferences = R"(
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("app.update.enabled", false);
)";

// A browser's cold start on a loaded machine takes well over ten seconds.
constexpr int startLimitMs = 60000;

} // namespace

BrowserProcess::BrowserProcess(Kind kind, const QUrl& url)
{
    if (!start(kind, url))
        return;
    std::optional<xcb_window_t> window;
    // The predicate also stores the window it finds, so `window` is set whenever this succeeds.
    const bool shown = QTest::qWaitFor([&] { return (window = browserWindow()).has_value(); }, startLimitMs);
    if (!shown)
        return;
    m_window = *window;
    focus();
}

bool BrowserProcess::start(Kind kind, const QUrl& url)
{
    const QString profile = m_home.filePath(QStringLiteral("profile"));
    QStringList arguments;
    QString program;
    if (kind == Kind::FirefoxEsr) {
        // The folder must exist before user.js is opened, as QFile creates no folders, and the
        // file must be there before Firefox starts and reads it.
        QDir().mkpath(profile);
        QFile prefs(profile + QStringLiteral("/user.js"));
        if (!prefs.open(QIODevice::WriteOnly) || prefs.write(firefoxPreferences) < 0)
            return false;
        program = QStringLiteral("firefox-esr");
        arguments = {QStringLiteral("--new-instance"), QStringLiteral("--no-remote"), QStringLiteral("--profile"),
                     profile};
        m_windowClass = "firefox-esr";
    } else {
        // The tests run as root, where Chromium's sandbox cannot start.
        program = QStringLiteral("chromium");
        arguments = {QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"),
                     QStringLiteral("--no-default-browser-check"), QStringLiteral("--password-store=basic"),
                     QStringLiteral("--user-data-dir=") + profile};
        m_windowClass = "Chromium";
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps whatever the browser writes under its home inside the temporary folder.
    environment.insert(QStringLiteral("HOME"), m_home.path());
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(program, arguments << url.toString());
    return m_process.waitForStarted();
}

BrowserProcess::~BrowserProcess()
{
    // Joined first for two reasons: a stopped process would not act on the terminate request until
    // it is continued, and destroying a joinable std::thread ends the whole program.
    for (std::thread& freeze : m_freezes)
        freeze.join();
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void BrowserProcess::focus()
{
    xcb_set_input_focus(m_connection.get(), XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
    m_connection.sync();
}

void BrowserProcess::freezeFor(int ms)
{
    const pid_t pid = pid_t(m_process.processId());
    ::kill(pid, SIGSTOP);
    // The process id is copied, so the thread touches no member. With two overlapping freezes, the
    // one that ends first wakes the browser.
    m_freezes.emplace_back([pid, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(pid, SIGCONT);
    });
}

// The browser's window on the screen, by its process and its window class.
std::optional<xcb_window_t> BrowserProcess::browserWindow() const
{
    for (xcb_window_t window : topLevelWindowsOf(m_connection, m_process.processId())) {
        // WM_CLASS holds the instance and the class, each ended by a zero byte, so index 1 is the
        // class. Only a viewable window is taken, because X refuses to focus another.
        const QList<QByteArray> names = m_connection.property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
        if (names.value(1) == m_windowClass && isViewable(m_connection, window))
            return window;
    }
    return std::nullopt;
}
