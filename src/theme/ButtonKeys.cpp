#include "theme/ButtonKeys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <mutex>

namespace {

bool isReturn(const QKeyEvent& key)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isChoice(const QQuickItem& item)
{
    for (const char* kind : {"QQuickCheckBox", "QQuickRadioButton", "QQuickSwitch", "QQuickCheckDelegate",
                             "QQuickRadioDelegate", "QQuickSwitchDelegate"}) {
        if (item.inherits(kind))
            return true;
    }
    return false;
}

// The focus that shows: its ring tells the user which button Return presses. A sheet opened by a
// click puts the focus on its first control without a ring; Return there is the main button's.
bool pressedByReturn(const QQuickItem& item)
{
    return item.property("visualFocus").toBool() && item.inherits("QQuickAbstractButton") && !isChoice(item) &&
           !item.property("keepsReturn").toBool();
}

class ReturnPressesFocusedButton : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QQuickItem*>(watched);
        if (!isReturn(*key) || !button || !pressedByReturn(*button))
            return false;
        // Kept from the window's shortcuts, then delivered here as a press of the button.
        key->accept();
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
            pressButton(button);
        return true;
    }
};

} // namespace

void pressButton(QQuickItem* button)
{
    QPointer<QQuickItem> pressed = button;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(pressed, &press);
    if (!pressed)
        return;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(pressed, &release);
}

void useReturnForFocusedButtons()
{
    static std::once_flag once;
    std::call_once(once, [] { qApp->installEventFilter(new ReturnPressesFocusedButton); });
}
