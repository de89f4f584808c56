#include "platform/linux/ClipboardPasteboard.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <xcb/xcb.h>

namespace {

// Targets of the selection protocol itself, which every owner answers on its own.
bool isProtocolTarget(const QString& format)
{
    static const QStringList targets{QStringLiteral("TARGETS"),          QStringLiteral("TIMESTAMP"),
                                     QStringLiteral("MULTIPLE"),         QStringLiteral("SAVE_TARGETS"),
                                     QStringLiteral("DELETE"),           QStringLiteral("INSERT_SELECTION"),
                                     QStringLiteral("INSERT_PROPERTY")};
    return targets.contains(format);
}

// Notes when Qt's event handling reaches the property change on a root window: Qt takes the
// event's time as its own right after the filters have seen it.
class PropertyChangeWatch final : public QAbstractNativeEventFilter {
public:
    explicit PropertyChangeWatch(xcb_atom_t property) : m_property(property) { qApp->installNativeEventFilter(this); }
    ~PropertyChangeWatch() override { qApp->removeNativeEventFilter(this); }
    PropertyChangeWatch(const PropertyChangeWatch&) = delete;
    PropertyChangeWatch& operator=(const PropertyChangeWatch&) = delete;

    bool seen() const { return m_seen; }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
            m_seen = m_seen || reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == m_property;
        return false;
    }

private:
    const xcb_atom_t m_property;
    bool m_seen = false;
};

// Qt's reader thread hands the event over a moment after the round trip that brought it; on
// a loaded machine that moment can come after a first look at the queue.
constexpr int catchUpLimitMs = 1000;

// A change of nothing to a property of each root window: the server tells every client that
// watches the root, this program included, with the time of now.
void touchRootWindows(xcb_connection_t* connection, xcb_atom_t property)
{
    for (xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
         xcb_screen_next(&screens))
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, screens.data->root, property, XCB_ATOM_INTEGER, 32, 0,
                            nullptr);
}

} // namespace

std::optional<QString> ClipboardPasteboard::string() const
{
    catchUpWithServerTime();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(m_mode);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

// Qt takes the clipboard, and asks its owner for the content, with the server time of the last
// event it handled. A program in the background handles few events (its hotkeys and key
// monitor have connections of their own), so that time may be older than the clipboard's last
// change by another application: the server then ignores the take-over and the owner refuses
// the request as too old, so the old content would be pasted, or nothing read back as copied.
// A property change on the root window brings Qt an event with the time of now; handling it,
// which is waited for here, also tells Qt of the clipboard's change of owner.
void ClipboardPasteboard::catchUpWithServerTime() const
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const char name[] = "_KELVORA_SERVER_TIME";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return;
    const xcb_atom_t property = atom->atom;
    std::free(atom);
    const PropertyChangeWatch watch(property);
    touchRootWindows(connection, property);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    const QDeadlineTimer deadline(catchUpLimitMs);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (!watch.seen() && !deadline.hasExpired()) {
        QThread::yieldCurrentThread();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Keys and clicks that came meanwhile were set aside, and Qt takes them up again only when
    // another event arrives: without one, a click made just before would wait for the next
    // movement of the pointer. One more change brings that event.
    touchRootWindows(connection, property);
    xcb_flush(connection);
}

void ClipboardPasteboard::setString(const QString& text)
{
    take([&] {
        auto* data = new QMimeData;
        data->setText(text);
        return data;
    });
}

Pasteboard::Contents ClipboardPasteboard::contents() const
{
    catchUpWithServerTime();
    Contents contents;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(m_mode);
    if (!data)
        return contents;
    for (const QString& format : data->formats()) {
        if (!isProtocolTarget(format))
            contents.append({format, data->data(format)});
    }
    return contents;
}

void ClipboardPasteboard::setContents(const Contents& contents)
{
    take([&] {
        auto* data = new QMimeData;
        for (const auto& [format, bytes] : contents)
            data->setData(format, bytes);
        return data;
    });
}

// Qt believes it holds the selection once it has asked for it, and goes on offering its content
// to this program alone when the server refused: the server refuses a time older than that of
// the selection's last owner, and on a loaded machine Qt may not have caught up with the server's
// time when the other application took the selection just before (a late copy). The other
// application's content would then stay where the user's was put back. So the server is asked,
// and the selection taken again with a time caught up anew.
void ClipboardPasteboard::take(const std::function<QMimeData*()>& content)
{
    constexpr int tries = 3;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        catchUpWithServerTime();
        QGuiApplication::clipboard()->setMimeData(content(), m_mode);
        if (holdsOnServer())
            return;
    }
}

bool ClipboardPasteboard::holdsOnServer() const
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t* connection = x11->connection();
    xcb_atom_t selection = XCB_ATOM_PRIMARY;
    if (m_mode == QClipboard::Clipboard) {
        const char name[] = "CLIPBOARD";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        if (!atom)
            return true;
        selection = atom->atom;
        std::free(atom);
    }
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return true;
    const xcb_window_t window = owner->owner;
    std::free(owner);
    // The bits of an id above the server's resource id mask name the client that made it.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return window != XCB_NONE && (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

void ClipboardPasteboard::clearContents()
{
    catchUpWithServerTime();
    // Qt lets go only of a selection it holds itself: another application's is taken first.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!(m_mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection()))
        clipboard->setMimeData(new QMimeData, m_mode);
    clipboard->clear(m_mode);
}
