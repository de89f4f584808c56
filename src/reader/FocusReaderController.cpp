/*
 * Holds the state of one reader and the window that shows it, and signals changes of that state
 * through assign. Both showLoading and show start with reset, which closes the old window and
 * raises m_load, then fill the fields and create a new window. The id that showLoading returns
 * must come back with contentLoaded, showError or abandonLoad, which do nothing once m_load has
 * moved on. While the reader is showing, two key monitors turn Escape into a call of escape.
 */
#include "reader/FocusReaderController.h"

#include <QPointer>

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "models/AppSettings.h"
#include "platform/ReaderWindows.h"
#include "reader/ReaderPalette.h"

namespace {
const QString tag = QStringLiteral("FocusReader");
}

// The four services are kept by reference and must outlive the controller, whose destructor still
// uses the key monitor.
FocusReaderController::FocusReaderController(ReaderWindows& windows, KeyEventMonitor& keys, AppSettings& settings,
                                             Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_windows(windows), m_keys(keys), m_settings(settings), m_scheduler(scheduler)
{
}

FocusReaderController::~FocusReaderController()
{
    removeEscapeMonitors();
}

// Stores the value before it signals, so a slot that reads the property gets the new one. An equal
// value gives no signal, which lets reset clear fields that are already empty without waking the
// view.
template <typename T>
void FocusReaderController::assign(T FocusReaderController::*field, T value, void (FocusReaderController::*changed)())
{
    if (this->*field == value)
        return;
    this->*field = std::move(value);
    emit(this->*changed)();
}

FocusReaderController::LoadId FocusReaderController::showLoading(const std::optional<QString>& sourceURL,
                                                                 const QString& message)
{
    reset();
    assign(&FocusReaderController::m_sourceURL, sourceURL, &FocusReaderController::sourceURLChanged);
    assign(&FocusReaderController::m_isLoading, true, &FocusReaderController::isLoadingChanged);
    setLoadingMessage(message);
    createWindow();
    Log::line(tag, QStringLiteral("Loading: ") + sourceURL.value_or(QStringLiteral("content")));
    // This is the number reset has just raised, so results of earlier loads no longer match.
    return m_load;
}

void FocusReaderController::show(const std::optional<QString>& title, const QString& content,
                                 const std::optional<QString>& sourceURL, const std::optional<QString>& contentId)
{
    // Empty text leaves the current reader as it is, whereas contentLoaded turns it into an error,
    // because there a window is already waiting.
    if (content.isEmpty())
        return;
    reset();
    assign(&FocusReaderController::m_title, title, &FocusReaderController::titleChanged);
    assign(&FocusReaderController::m_content, content, &FocusReaderController::contentChanged);
    assign(&FocusReaderController::m_sourceURL, sourceURL, &FocusReaderController::sourceURLChanged);
    assign(&FocusReaderController::m_contentId, contentId, &FocusReaderController::contentIdChanged);
    createWindow();
    Log::line(tag, QStringLiteral("Showing: ") + title.value_or(QStringLiteral("Untitled")));
}

void FocusReaderController::contentLoaded(const std::optional<QString>& title, const QString& content,
                                          const std::optional<QString>& contentId, LoadId load)
{
    // The user has opened another text since this fetch began.
    if (load != m_load)
        return;
    if (content.isEmpty()) {
        showError(QStringLiteral("Couldn't extract readable content from this page"), load);
        return;
    }
    assign(&FocusReaderController::m_title, title, &FocusReaderController::titleChanged);
    assign(&FocusReaderController::m_content, content, &FocusReaderController::contentChanged);
    assign(&FocusReaderController::m_contentId, contentId, &FocusReaderController::contentIdChanged);
    // Loading ends last, so whoever reacts to this signal finds the title and text in place.
    assign(&FocusReaderController::m_isLoading, false, &FocusReaderController::isLoadingChanged);
    Log::line(tag, QStringLiteral("Content loaded: ") + title.value_or(QStringLiteral("Untitled")));
}

void FocusReaderController::showError(const QString& message, LoadId load)
{
    if (load != m_load)
        return;
    assign(&FocusReaderController::m_error, std::optional<QString>(message), &FocusReaderController::errorChanged);
    assign(&FocusReaderController::m_isLoading, false, &FocusReaderController::isLoadingChanged);
}

bool FocusReaderController::abandonLoad(LoadId load)
{
    if (load != m_load)
        return false;
    // Read before reset, which closes the window and clears the flag. After a plain close the load
    // is still current, so the state is cleared here but the result is false.
    const bool wasShowing = m_isShowing;
    reset();
    return wasShowing;
}

void FocusReaderController::setLoadingMessage(const QString& message)
{
    assign(&FocusReaderController::m_loadingMessage, message, &FocusReaderController::loadingMessageChanged);
}

// Hides the window but keeps the text, the error and m_load; reset clears those. A result that
// arrives after closing is therefore still stored, without opening a window again.
void FocusReaderController::close()
{
    if (!m_isShowing)
        return;
    removeEscapeMonitors();
    // The window may be the one calling (its title-bar close): it goes once the call returns.
    if (std::unique_ptr<ReaderWindow> window = std::move(m_window))
        window->orderOut();
    assign(&FocusReaderController::m_isShowing, false, &FocusReaderController::isShowingChanged);
    Log::line(tag, QStringLiteral("Closed"));
}

void FocusReaderController::reset()
{
    // Closing comes first, so the window is hidden before its text is emptied.
    if (m_isShowing)
        close();
    // If showLoading returned 1 and show is called next, m_load becomes 2, and contentLoaded with
    // 1 is dropped.
    ++m_load;
    assign(&FocusReaderController::m_title, std::optional<QString>(), &FocusReaderController::titleChanged);
    assign(&FocusReaderController::m_content, QString(), &FocusReaderController::contentChanged);
    assign(&FocusReaderController::m_sourceURL, std::optional<QString>(), &FocusReaderController::sourceURLChanged);
    assign(&FocusReaderController::m_contentId, std::optional<QString>(), &FocusReaderController::contentIdChanged);
    assign(&FocusReaderController::m_isLoading, false, &FocusReaderController::isLoadingChanged);
    assign(&FocusReaderController::m_error, std::optional<QString>(), &FocusReaderController::errorChanged);
}

void FocusReaderController::createWindow()
{
    // The callback holds a guarded pointer, which turns null when the controller is destroyed, so
    // a late call does nothing.
    QPointer<FocusReaderController> weak(this);
    ReaderWindows::Options options;
    options.background = ReaderPalette::backgroundColor(m_settings.focusReaderTheme());
    options.fullViewport = m_settings.focusReaderFullViewport();
    // A window still held is released without being hidden: only `close` hides one.
    m_window = m_windows.create(*this, [weak] {
        if (weak)
            weak->close();
    }, options);
    assign(&FocusReaderController::m_isShowing, true, &FocusReaderController::isShowingChanged);
    installEscapeMonitors();
}

void FocusReaderController::escape()
{
    if (m_window && m_window->closeTopmost())
        return;
    close();
}

bool FocusReaderController::isEscape(const KeyEvent& event) const
{
    // Only the press counts, as acting on the release too would close two things with one
    // keystroke.
    return m_isShowing && event.type == KeyEvent::Type::KeyDown && event.virtualKeyCode == virtualKeyCode(KeyCode::Escape);
}

void FocusReaderController::installEscapeMonitors()
{
    // Overwriting a token would leave its monitor registered with no way to remove it.
    removeEscapeMonitors();
    QPointer<FocusReaderController> weak(this);
    // The result tells whether the key is used up: false passes it on, as when a popup has the
    // keyboard and needs Escape itself.
    m_escapeMonitorLocal = m_keys.addLocalConsumingHandler([weak](const KeyEvent& event) {
        if (!weak || !weak->isEscape(event) || weak->m_windows.popupHasKeyboard())
            return false;
        weak->escape();
        return true;
    });
    m_escapeMonitorGlobal = m_keys.addGlobalMonitor([weak](const KeyEvent& event) {
        // Keys for our own windows also reach the handler above, which consumes them.
        if (!weak || !weak->isEscape(event) || weak->m_windows.applicationHasFocus())
            return;
        // The work is put off through the scheduler, and the pointer is tested again because the
        // controller may be gone by then. If the reader was closed meanwhile, close returns at
        // once.
        weak->m_scheduler.later(weak, [weak] {
            if (weak)
                weak->escape();
        });
    });
}

void FocusReaderController::removeEscapeMonitors()
{
    for (std::optional<KeyEventMonitor::Token>* token : {&m_escapeMonitorLocal, &m_escapeMonitorGlobal}) {
        if (*token)
            m_keys.removeMonitor(**token);
        // An emptied token makes a second call harmless, as when the destructor runs after close.
        token->reset();
    }
}
