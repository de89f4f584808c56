#include "theme/AccessibleItems.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <mutex>

// Qt's own interface for items, which this one completes. Private API: Qt 6.4 offers no public
// way to report an item's enabled state or to give buttons a press action.
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {

bool isButton(const QQuickItem* item)
{
    return item->inherits("QQuickAbstractButton");
}

class AccessibleItem : public QAccessibleQuickItem {
public:
    explicit AccessibleItem(QQuickItem* item) : QAccessibleQuickItem(item)
    {
        QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled())
            state.disabled = true;
        return state;
    }

    void doAction(const QString& name) override
    {
        // An item that answers the action itself keeps its own answer.
        QQuickAccessibleAttached* attached = QQuickAccessibleAttached::attachedProperties(item());
        if (attached && attached->doAction(name))
            return;
        const bool click = name == pressAction() || (name == toggleAction() && item()->property("checkable").toBool());
        if (click && isButton(item())) {
            if (item()->isEnabled() && item()->isVisible())
                pressSpace();
            return;
        }
        QAccessibleQuickItem::doAction(name);
    }

private:
    // Space pressed and let go on the button is its click without a pointer: it runs the
    // button's own press, release, toggle and click, as the keyboard does, wherever the focus is.
    void pressSpace()
    {
        QPointer<QQuickItem> button = item();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(button, &press);
        if (!button)
            return;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(button, &release);
    }
};

QAccessibleInterface* accessibleItem(const QString& className, QObject* object)
{
    // The same items Qt's own factory serves, which it would otherwise serve after this one.
    if (className != QLatin1String("QQuickItem"))
        return nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new AccessibleItem(item);
}

// A window that comes to the front says which control has the keyboard: Qt announces the focus
// only when it moves, and the focus of a window opened in front was given before the screen
// reader took the window for the active one.
class FrontWindowFocus : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && QAccessible::isActive()) {
            if (auto* window = qobject_cast<QQuickWindow*>(watched))
                QTimer::singleShot(0, window, [window] { announceFocus(window); });
        }
        return false;
    }

private:
    static void announceFocus(QQuickWindow* window)
    {
        QQuickItem* item = window->activeFocusItem();
        if (!window->isActive() || !item || item == window->contentItem())
            return;
        QAccessibleEvent focus(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
};

} // namespace

void useAccessibleItems()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QAccessible::installFactory(accessibleItem);
        qApp->installEventFilter(new FrontWindowFocus);
    });
}
