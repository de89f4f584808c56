/*
 * Puts the clipboard's text on PRIMARY for a paste and restores the earlier contents afterwards.
 * Lending saves those contents, installs an event filter and arms a timer; a text request seen by
 * the filter replaces that timer with one of zero delay, and the timer that fires ends the loan.
 * The saved contents double as the lent flag, so the filter is installed exactly while they are
 * set.
 */
#include "platform/linux/PrimarySelectionLoan.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstring>

#include "platform/linux/XcbConnection.h"

namespace {

// The targets a terminal asks for when it inserts the selection's text.
constexpr const char* textTargetNames[] = {"UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain",
                                           "text/plain;charset=utf-8"};

QList<xcb_atom_t> internAtoms(xcb_connection_t* connection)
{
    // All requests go out before the first reply is read, so six names cost about one round trip
    // instead of six.
    QList<xcb_intern_atom_cookie_t> cookies;
    for (const char* name : textTargetNames)
        cookies.append(xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name));
    QList<xcb_atom_t> atoms;
    for (const xcb_intern_atom_cookie_t& cookie : cookies) {
        if (const ReplyPointer<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(connection, cookie, nullptr)})
            atoms.append(reply->atom);
    }
    return atoms;
}

} // namespace

PrimarySelectionLoan::PrimarySelectionLoan(Pasteboard& clipboard, Pasteboard& primary)
    : m_clipboard(clipboard), m_primary(primary)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without X11 the target list stays empty, so no request matches and a loan ends by its time
    // limit or a direct call.
    if (x11 && x11->connection())
        m_textTargets = internAtoms(x11->connection());
}

PrimarySelectionLoan::~PrimarySelectionLoan()
{
    // Ends a loan still running, so both pasteboards must outlive this object.
    giveBack();
}

void PrimarySelectionLoan::lend()
{
    const std::optional<QString> text = m_clipboard.string();
    if (!text)
        return;
    if (!m_saved) {
        m_saved = m_primary.contents();
        qApp->installNativeEventFilter(this);
    }
    m_primary.setString(*text);
    giveBackAfter(giveBackLimitMs);
}

void PrimarySelectionLoan::giveBack()
{
    if (!m_saved)
        return;
    qApp->removeNativeEventFilter(this);
    cancelGiveBack();
    const Pasteboard::Contents saved = *std::exchange(m_saved, std::nullopt);
    if (QGuiApplication::clipboard()->ownsSelection())
        m_primary.putBack(saved);
}

// Qt answers the request right after its filters have seen it; the selection goes back on a
// later turn, once the answer is out.
bool PrimarySelectionLoan::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The masked-off top bit marks events sent with SendEvent; they count as requests too.
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    if (request->selection == XCB_ATOM_PRIMARY && m_textTargets.contains(request->target))
        giveBackAfter(0);
    // Returning true would keep the request from Qt and leave the terminal without an answer.
    return false;
}

void PrimarySelectionLoan::giveBackAfter(qint64 delayMs)
{
    // At most one timer is pending: lending again during a loan restarts the full 5000 ms, even
    // when a request had already set the delay to 0.
    cancelGiveBack();
    m_giveBack = Scheduler::shared().schedule(delayMs, this, [this] { giveBack(); });
}

void PrimarySelectionLoan::cancelGiveBack()
{
    if (m_giveBack)
        Scheduler::shared().cancel(*m_giveBack);
    m_giveBack.reset();
}
