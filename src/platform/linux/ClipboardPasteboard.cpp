#include "platform/linux/ClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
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
// A property change on the root window brings Qt an event with the time of now; handling it
// also tells Qt of the clipboard's change of owner.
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
    for (xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
         xcb_screen_next(&screens))
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, screens.data->root, atom->atom, XCB_ATOM_INTEGER, 32, 0,
                            nullptr);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ClipboardPasteboard::setString(const QString& text)
{
    catchUpWithServerTime();
    QGuiApplication::clipboard()->setText(text, m_mode);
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
    catchUpWithServerTime();
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : contents)
        data->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(data, m_mode);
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
