#include "platform/linux/X11ContextProbe.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>
#include <tuple>
#include <cstdlib>
#include <xcb/xtest.h>

#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "platform/ClipboardWatch.h"
#include "platform/HotkeyRegistrar.h"
#include "platform/Pasteboard.h"
#include "platform/linux/AtSpiBrowserDocument.h"
#include "platform/linux/ContextApplications.h"
#include "platform/linux/LateCopyGuard.h"
#include "platform/linux/ProcessDocuments.h"
#include "platform/linux/X11KeyboardGrab.h"
#include "platform/linux/XTestKeyboard.h"
#include "platform/linux/XcbConnection.h"

namespace {

ContextProbe::Answer success(const QString& output)
{
    return {{}, 0, output.toUtf8()};
}

ContextProbe::Answer failure(const char* reason)
{
    return {{}, 1, QByteArray(reason)};
}

// Escape ends the visit to the address bar and gives the focus back to the page, where the next
// copy of the user's highlighted text must find it. Firefox opens its list of suggestions a
// moment after Ctrl+L, and while that list is open Escape only closes it: a second Escape then
// goes back to the page. Whether the list came is not known here, so Firefox gets both.
QList<KeyChord> leavingTheAddressBar(const QString& bundleId)
{
    QList<KeyChord> chords{KeyChord{{}, KeyCode::Escape}};
    if (bundleId == QLatin1String("org.mozilla.firefox"))
        chords.append(KeyChord{{}, KeyCode::Escape});
    return chords;
}

// An address bar holds one address with its scheme; text of a page has spaces, or no scheme.
bool readsAsAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); }))
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

} // namespace

struct X11ContextProbe::Window {
    xcb_window_t id = XCB_NONE;
    QString instance;
    QString windowClass;
    QString title;
    QString clientMachine;
    qint64 processId = 0;
    std::optional<ContextApplications::Entry> known;
};

// What a visit to the address bar copied: the text highlighted in the page, copied by a Ctrl+C
// sent before Ctrl+L, and the address.
struct X11ContextProbe::Copies {
    std::optional<QString> highlighted;
    std::optional<QString> address;
    // The page's copy and the address's came too close together to be read apart, or the page's
    // may have been lost: the page's highlighted text is to be copied again, on its own.
    bool highlightedUnread = false;
};

X11ContextProbe::X11ContextProbe(XTestKeyboard& keyboard, HotkeyRegistrar& hotkeys, ClipboardWatch& watch,
                                 Pasteboard& clipboard, Pasteboard& selection, LateCopyGuard& lateCopies,
                                 LateCopyGuard& lateSelections, CopyWaitLimit copyWaitLimit)
    : m_keyboard(keyboard)
    , m_hotkeys(hotkeys)
    , m_watch(watch)
    , m_clipboard(clipboard)
    , m_selection(selection)
    , m_lateCopies(lateCopies)
    , m_lateSelections(lateSelections)
    , m_copyWaitLimit(std::move(copyWaitLimit))
    , m_documents(std::make_unique<AtSpiBrowserDocument>())
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_connection = std::make_unique<XcbConnection>();
}

X11ContextProbe::~X11ContextProbe() = default;

bool X11ContextProbe::waitForHeldKeysToBeReleased(QDeadlineTimer deadline)
{
    return m_keyboard.waitForHeldKeysToBeReleased(deadline);
}

std::optional<AppInfo> X11ContextProbe::frontmostApp()
{
    const std::optional<Window> window = frontWindow();
    if (!window)
        return std::nullopt;
    if (window->known)
        return window->known->app;
    AppInfo info;
    if (!window->windowClass.isEmpty())
        info.name = window->windowClass;
    else if (!window->instance.isEmpty())
        info.name = window->instance;
    return info;
}

ContextProbe::Answer X11ContextProbe::browserAddress(const QString& bundleId, QDeadlineTimer deadline,
                                                     std::optional<QString>* highlighted)
{
    const std::optional<Window> window = frontWindow();
    if (!window || !window->known || window->known->app.bundleId != bundleId)
        return failure("the browser is no longer in front");
    if (const std::optional<QString> address = readWithoutKeys(*window, deadline, highlighted))
        return success(*address);
    return readByKeys(*window, bundleId, deadline, highlighted);
}

// A screen reader speaks every key sent to the browser and every change they make (the address
// bar, the copy, the way back), and the browser takes its keys slowly meanwhile; the page it has
// put on the accessibility bus for that screen reader is read there instead, silently.
std::optional<QString> X11ContextProbe::readWithoutKeys(const Window& window, QDeadlineTimer deadline,
                                                        std::optional<QString>* highlighted)
{
    if (!m_connection->isOfThisMachine(window.id) || !m_documents->isInUse(deadline))
        return std::nullopt;
    const std::optional<AtSpiBrowserDocument::Page> page = m_documents->read(
        window.processId, QDeadlineTimer(std::min<qint64>(accessibleReadMs, deadline.remainingTime())), window.title);
    if (!page) {
        Log::line(QStringLiteral("ContextDetection"), QStringLiteral("The page could not be read on the accessibility bus"));
        return std::nullopt;
    }
    Log::line(QStringLiteral("ContextDetection"), QStringLiteral("Read the page on the accessibility bus"));
    if (highlighted)
        *highlighted = page->highlighted;
    return page->address;
}

// The address bar is selected, copied and left again. The hotkey that led here still holds the
// keyboard while its keys are down, and keys sent meanwhile would come back to this program: so
// the grab is ended and the keys are sent once the user's are up. A browser moves its focus to
// the address bar a moment after Ctrl+L, and a copy asked for before then is lost (a browser
// that has just started loses the first one): Ctrl+C follows after a pause, and again while
// no copy has come. The page's highlighted text, when asked for, is copied by a Ctrl+C before
// Ctrl+L: the browser handles its keys in turn, so that copy, when there is one, comes before the
// address's, and with nothing highlighted nothing is waited for. The clipboard and the selection
// are then the user's again, also if the browser copies late or takes the selection along.
ContextProbe::Answer X11ContextProbe::readByKeys(const Window& window, const QString& bundleId,
                                                 QDeadlineTimer deadline, std::optional<QString>* highlighted)
{
    if (!m_watch.ownersAnswer(QDeadlineTimer(std::min<qint64>(clipboardWaitMs, deadline.remainingTime()))))
        return failure("the clipboard's owner does not answer");
    if (!m_keyboard.waitForHeldKeysToBeReleased(deadline))
        return failure("the keys of the shortcut are still held");
    m_hotkeys.releaseActiveGrab();
    // A window of this program that holds the keyboard (the menu this press closes) would get
    // the keys meant for the browser, and their Escape would close it.
    if (X11KeyboardGrab::instance().isHeld())
        return failure("a window of this program holds the keyboard");

    Pasteboard::Contents savedClipboard;
    Pasteboard::Contents savedSelection;
    runOnMainThread([&] {
        // A late copy of the last look may hold the clipboard now, not yet undone.
        const std::optional<Pasteboard::Contents> usersBefore = m_lateCopies.endWatch();
        savedClipboard = usersBefore ? *usersBefore : m_clipboard.contents();
        const std::optional<Pasteboard::Contents> selectedBefore = m_lateSelections.endWatch();
        savedSelection = selectedBefore ? *selectedBefore : m_selection.contents();
        m_lateSelections.watch(window.id, savedSelection);
    });
    m_watch.begin();
    using Chord = XTestKeyboard::Chord;
    QList<Chord> toTheAddressBar{Chord{{KeyCode::Control}, KeyCode::L}};
    if (highlighted)
        toTheAddressBar.prepend(Chord{{KeyCode::Control}, KeyCode::C});
    if (!m_keyboard.postChords(toTheAddressBar))
        return {QStringLiteral("no XTest on this display"), 0, {}};
    const Copies copies = copyAddress(deadline, highlighted != nullptr);
    m_keyboard.postChords(leavingTheAddressBar(bundleId));
    if (highlighted)
        *highlighted = copies.highlightedUnread ? copyHighlighted(copies.address) : copies.highlighted;
    runOnMainThread([&] {
        m_clipboard.putBack(savedClipboard);
        m_selection.putBack(savedSelection);
        m_lateCopies.watch(window.id, savedClipboard);
        m_lateSelections.watch(window.id, savedSelection);
    });
    if (!copies.address)
        return failure("the browser copied nothing in time");
    return success(*copies.address);
}

// What the browser copied, once it copied a text that reads as an address within its time to
// answer. A copy that comes during the pause before the first Ctrl+C is the page's. A busy
// browser may take a Ctrl+C before its focus has reached the address bar, and copy the text
// highlighted in the page: Ctrl+C is then sent again, so that the keys that end the visit are
// sent only once the address bar has the focus. A text that is no address, copied later, is the
// page's, copied late, or the address bar's own (search terms): the page's comes once and first,
// while every copy of the address bar repeats its text, so it is the page's only once a copy
// that differs follows it. A browser that answers the address's copy only when asked again was
// held up and may have taken every key in one burst: a page that copies only while it has the
// focus (Chromium's) then lost its copy to the address bar, so with nothing of the page seen, the
// page is asked again.
X11ContextProbe::Copies X11ContextProbe::copyAddress(QDeadlineTimer deadline, bool withHighlight)
{
    Copies copies;
    const QDeadlineTimer answerBy(std::min<qint64>(browserAnswerMs, deadline.remainingTime()));
    const QDeadlineTimer focused(std::min<qint64>(addressBarFocusMs, answerBy.remainingTime()));
    while (m_watch.waitForNewOwner(focused)) {
        if (withHighlight)
            copies.highlighted = clipboardText();
    }
    std::optional<QString> pageOrAddressBar;
    int asks = 0;
    while (!answerBy.hasExpired()) {
        ++asks;
        m_keyboard.postChords({XTestKeyboard::Chord{{KeyCode::Control}, KeyCode::C}});
        if (!m_watch.waitForNewOwner(QDeadlineTimer(std::min<qint64>(copyRetryMs, answerBy.remainingTime()))))
            continue;
        const std::optional<QString> copied = clipboardText();
        if (!copied || !readsAsAddress(*copied)) {
            if (!pageOrAddressBar)
                pageOrAddressBar = copied;
            else if (copied != pageOrAddressBar && withHighlight && !copies.highlighted)
                copies.highlighted = pageOrAddressBar;
            m_watch.begin();
            continue;
        }
        copies.address = copied;
        if (withHighlight && !copies.highlighted)
            copies.highlighted = pageOrAddressBar;
        // A copy made since the one seen: the text read may be the address copied over the
        // page's copy before that was read. The last copy is the address.
        if (m_watch.hasNewOwner()) {
            const std::optional<QString> last = clipboardText();
            if (last && readsAsAddress(*last))
                copies.address = last;
            if (withHighlight && !copies.highlighted) {
                if (copied != copies.address)
                    copies.highlighted = copied;
                else
                    copies.highlightedUnread = true;
            }
        }
        // A copy of the address that came before the address's own is a late one of an earlier
        // look: no highlighted text, and a sign of a browser behind with its keys.
        const bool lateAddressSeenFirst = copies.highlighted && copies.highlighted == copies.address;
        if (lateAddressSeenFirst)
            copies.highlighted.reset();
        if (withHighlight && !copies.highlighted && (asks > 1 || lateAddressSeenFirst))
            copies.highlightedUnread = true;
        return copies;
    }
    return copies;
}

// The page's highlighted text, copied on its own once the page has the focus back; nothing when
// the page copies nothing in time. This is the copy of the selection that any other application
// gets before its reads begin, with the same time to answer: a browser that was held up (a busy
// machine, a frozen moment) and has just caught up with the address's keys answers late, and
// the look's own time may be all but spent by then. A browser that has not yet left its address
// bar copies the address again: that is no highlighted text.
std::optional<QString> X11ContextProbe::copyHighlighted(const std::optional<QString>& address)
{
    m_watch.begin();
    m_keyboard.postChords({XTestKeyboard::Chord{{KeyCode::Control}, KeyCode::C}});
    if (!m_watch.waitForNewOwner(QDeadlineTimer(m_copyWaitLimit())))
        return std::nullopt;
    const std::optional<QString> copied = clipboardText();
    return copied == address ? std::nullopt : copied;
}

std::optional<QString> X11ContextProbe::clipboardText() const
{
    std::optional<QString> text;
    runOnMainThread([&] { text = m_clipboard.string(); });
    return text;
}

ContextProbe::Answer X11ContextProbe::pdfPath(const QString& bundleId, QDeadlineTimer)
{
    const std::optional<Window> window = frontWindow();
    if (!window || !window->known || window->known->app.bundleId != bundleId)
        return failure("the viewer is no longer in front");
    if (!isLocal(*window))
        return failure("the window's process is not a viewer of this machine");
    if (const std::optional<QString> path = pdfOf(*window))
        return success(*path);
    return failure("no PDF file open");
}

ContextProbe::Answer X11ContextProbe::emailContent(const QString&, QDeadlineTimer)
{
    return failure("no mail client can be read here");
}

bool X11ContextProbe::isGuardingTheClipboard() const
{
    bool guarding = false;
    runOnMainThread([&] { guarding = m_lateCopies.isWatching(); });
    return guarding;
}

// Pressing no key: a browser can be read when keys can be sent to it, a PDF viewer when its
// process is a local one showing a PDF, any other application when it has a window.
bool X11ContextProbe::canRead(const QString& appName)
{
    if (!m_connection || !m_connection->isValid())
        return false;
    for (const xcb_window_t id : topLevelWindows()) {
        const Window window = describe(id);
        const QString name = window.known ? window.known->app.name : window.windowClass;
        if (name != appName)
            continue;
        if (!window.known)
            return true;
        if (window.known->processName.isEmpty())
            return m_connection->hasExtension(xcb_test_id);
        if (isLocal(window) && pdfOf(window))
            return true;
    }
    return false;
}

// The windows the window manager lists, or without one the children of the root window.
QList<xcb_window_t> X11ContextProbe::topLevelWindows() const
{
    const QByteArray list =
        m_connection->property(m_connection->root(), m_connection->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    QList<xcb_window_t> windows;
    if (list.isEmpty()) {
        xcb_connection_t* c = m_connection->get();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, m_connection->root()), nullptr);
        if (!tree)
            return windows;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        windows = QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        return windows;
    }
    const auto* ids = reinterpret_cast<const xcb_window_t*>(list.constData());
    windows = QList<xcb_window_t>(ids, ids + list.size() / qsizetype(sizeof(xcb_window_t)));
    return windows;
}

std::optional<X11ContextProbe::Window> X11ContextProbe::frontWindow() const
{
    if (!m_connection || !m_connection->isValid())
        return std::nullopt;
    const std::optional<xcb_window_t> active = m_connection->activeWindow();
    if (!active)
        return std::nullopt;
    return describe(*active);
}

X11ContextProbe::Window X11ContextProbe::describe(xcb_window_t id) const
{
    Window window;
    window.id = id;
    std::tie(window.instance, window.windowClass) = m_connection->windowClass(id);
    window.known = ContextApplications::find(window.instance, window.windowClass);
    window.title = m_connection->windowTitle(id);
    window.clientMachine = QString::fromLocal8Bit(
        m_connection->property(id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING).split('\0').value(0));
    const QByteArray pid = m_connection->property(id, m_connection->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (pid.size() >= 4)
        window.processId = *reinterpret_cast<const uint32_t*>(pid.constData());
    return window;
}

// The process id of a window is only meaningful on the machine it runs on, and in a sandbox it
// names some other process here: the process must be this machine's and the viewer's own.
bool X11ContextProbe::isLocal(const Window& window) const
{
    if (window.processId <= 0 || window.clientMachine.isEmpty() ||
        window.clientMachine != QSysInfo::machineHostName())
        return false;
    QFile comm(QStringLiteral("/proc/") + QString::number(window.processId) + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return false;
    const QString processName = QString::fromLocal8Bit(comm.readAll()).trimmed().toLower();
    return !window.known->processName.isEmpty() && processName.startsWith(window.known->processName);
}

std::optional<QString> X11ContextProbe::pdfOf(const Window& window) const
{
    return ProcessDocuments::pdfShownBy(window.processId, window.title);
}
