#include "platform/linux/X11KeyEventMonitor.h"

#include "platform/linux/KeyEventFilter.h"
#include "platform/linux/XInputKeyListener.h"

X11KeyEventMonitor::X11KeyEventMonitor() = default;
X11KeyEventMonitor::~X11KeyEventMonitor() = default;

KeyEventMonitor::Token X11KeyEventMonitor::addLocalMonitor(Handler handler)
{
    if (!m_filter) {
        m_filter = std::make_unique<KeyEventFilter>([this](const KeyEvent& event) {
            if (m_globalHandlers.isEmpty())
                deliver(m_localHandlers, event);
        });
    }
    const Token token = m_nextToken++;
    m_localHandlers.insert(token, std::move(handler));
    return token;
}

std::optional<KeyEventMonitor::Token> X11KeyEventMonitor::addGlobalMonitor(Handler handler)
{
    if (!m_listener)
        m_listener = std::make_unique<XInputKeyListener>([this](const KeyEvent& event) { deliver(m_globalHandlers, event); });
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
    if (m_globalHandlers.remove(token) && m_globalHandlers.isEmpty())
        m_listener->stop();
}

void X11KeyEventMonitor::deliver(const QMap<Token, Handler>& handlers, const KeyEvent& event) const
{
    // A handler may add or remove monitors.
    const QList<Handler> current = handlers.values();
    for (const Handler& handler : current)
        handler(event);
}
