/*
 * Claims keys through one application-wide event filter, which climbs from the item asked about a
 * shortcut key through its parents until an enabled handler takes it.
 */
#include "views/KeyCodes.h"

#include <QCoreApplication>
#include <QKeyEvent>

void KeyCodes::claimShortcutKeys(QQuickItem* handler)
{
    if (!handler || m_handlers.contains(handler))
        return;
    // Handlers destroyed since the last claim have become null pointers.
    m_handlers.removeAll(nullptr);
    m_handlers.append(handler);
    if (!std::exchange(m_filtering, true))
        QCoreApplication::instance()->installEventFilter(this);
}

bool KeyCodes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* item = qobject_cast<QQuickItem*>(watched);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The innermost handler around the focused item decides.
    for (; item; item = item->parentItem()) {
        if (!m_handlers.contains(item) || !item->isEnabled())
            continue;
        QVariant takes;
        QMetaObject::invokeMethod(item, "takes", Q_RETURN_ARG(QVariant, takes), Q_ARG(QVariant, key));
        if (takes.toBool()) {
            // Accepting the override makes Qt deliver an ordinary key press instead of triggering
            // the shortcut. A handler that declines leaves the key to the next one outward.
            event->accept();
            return true;
        }
    }
    return false;
}
