#include "platform/linux/X11KeyEventMonitor.h"

#include <algorithm>

#include "platform/linux/KeyEventFilter.h"
#include "platform/linux/XcbChordGrab.h"
#include "platform/linux/XInputKeyListener.h"

X11KeyEventMonitor::X11KeyEventMonitor() = default;
X11KeyEventMonitor::~X11KeyEventMonitor() = default;

KeyEventMonitor::Token X11KeyEventMonitor::addLocalMonitor(Handler handler)
{
    ensureFilter();
    const Token token = m_nextToken++;
    m_localHandlers.insert(token, std::move(handler));
    return token;
}

KeyEventMonitor::Token X11KeyEventMonitor::addLocalConsumingHandler(ConsumingHandler handler)
{
    ensureFilter();
    const Token token = m_nextToken++;
    m_consumingHandlers.insert(token, std::move(handler));
    return token;
}

void X11KeyEventMonitor::ensureFilter()
{
    if (m_filter)
        return;
    m_filter = std::make_unique<KeyEventFilter>([this](const KeyEvent& event) {
        if (!takeGlobalTwin(event) && m_globalHandlers.isEmpty())
            deliver(m_localHandlers, event);
    });
    m_filter->setConsumer([this](const KeyEvent& event) { return consume(event); });
}

bool X11KeyEventMonitor::consume(const KeyEvent& event) const
{
    // A handler may add or remove handlers.
    const QList<ConsumingHandler> current = m_consumingHandlers.values();
    return std::any_of(current.begin(), current.end(), [&](const ConsumingHandler& handler) { return handler(event); });
}

std::optional<KeyEventMonitor::Token> X11KeyEventMonitor::addGlobalMonitor(Handler handler)
{
    if (!m_listener)
        m_listener = std::make_unique<XInputKeyListener>([this](const KeyEvent& event) {
            noteGlobalEvent(event);
            deliver(m_globalHandlers, event);
        });
    if (!m_listener->isValid())
        return std::nullopt;
    const Token token = m_nextToken++;
    m_globalHandlers.insert(token, std::move(handler));
    m_listener->start();
    return token;
}

void X11KeyEventMonitor::removeMonitor(Token token)
{
    m_localHandlers.remove(token);
    m_consumingHandlers.remove(token);
    if (m_globalHandlers.remove(token) && m_globalHandlers.isEmpty())
        m_listener->stop();
}

void X11KeyEventMonitor::keepChords(const QList<QSet<KeyCode>>& chords)
{
    if (!m_chordGrab && chords.isEmpty())
        return;
    if (!m_chordGrab)
        m_chordGrab = std::make_unique<XcbChordGrab>();
    m_chordGrab->keep(chords);
}

quint64 X11KeyEventMonitor::keptChordHolds()
{
    return XcbChordGrab::holdsOfThisProgram();
}

// Our windows get their keys through Qt's queue, later than the raw events: a key that reached
// the global monitors can still be on its way to the local ones when the last global monitor
// goes. The server's clock tells such a twin from a new key: it is older than the latest global
// event, or one of the events of that same millisecond.
void X11KeyEventMonitor::noteGlobalEvent(const KeyEvent& event)
{
    if (event.serverTime != m_lastGlobalTime) {
        m_lastGlobalTime = event.serverTime;
        m_lastGlobalEvents.clear();
    }
    m_lastGlobalEvents.append(event);
}

bool X11KeyEventMonitor::takeGlobalTwin(const KeyEvent& event)
{
    if (event.serverTime == 0 || m_lastGlobalTime == 0)
        return false;
    // The server's clock wraps after 49 days, hence the difference.
    if (qint32(event.serverTime - m_lastGlobalTime) < 0)
        return true;
    if (event.serverTime != m_lastGlobalTime)
        return false;
    const auto twin = std::find_if(m_lastGlobalEvents.begin(), m_lastGlobalEvents.end(), [&](const KeyEvent& seen) {
        return seen.type == event.type && seen.virtualKeyCode == event.virtualKeyCode &&
               seen.modifierFlags == event.modifierFlags;
    });
    if (twin == m_lastGlobalEvents.end())
        return false;
    m_lastGlobalEvents.erase(twin);
    return true;
}

void X11KeyEventMonitor::deliver(const QMap<Token, Handler>& handlers, const KeyEvent& event) const
{
    // A handler may add or remove monitors.
    const QList<Handler> current = handlers.values();
    for (const Handler& handler : current)
        handler(event);
}
