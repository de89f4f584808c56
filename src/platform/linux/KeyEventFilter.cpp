#include "platform/linux/KeyEventFilter.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QKeyEvent>
#include <QWindow>

#include "platform/linux/HeldKeyTracker.h"
#include "platform/linux/X11Keymap.h"

KeyEventFilter::KeyEventFilter(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    // Offscreen and other platforms without an X server have no keys to watch.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    m_keymap = std::make_unique<X11Keymap>(x11->connection());
    m_tracker = std::make_unique<HeldKeyTracker>(*m_keymap);
    m_tracker->seedFromServer();
    qGuiApp->installEventFilter(this);
}

KeyEventFilter::~KeyEventFilter() = default;

bool KeyEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Each key event reaches a window first and is then passed on to items and widgets.
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (!isKey || !watched->isWindowType())
        return false;
    // X11 delivers a held key as release-press pairs flagged auto-repeat; the key stays down.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat())
        return false;
    const auto keycode = xcb_keycode_t(key->nativeScanCode());
    std::optional<KeyEvent> keyEvent =
        event->type() == QEvent::KeyPress ? m_tracker->keyPressed(keycode) : m_tracker->keyReleased(keycode);
    if (keyEvent) {
        keyEvent->serverTime = quint32(key->timestamp());
        m_handler(*keyEvent);
    }
    return false;
}
