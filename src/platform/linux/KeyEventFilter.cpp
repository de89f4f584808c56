#include "platform/linux/KeyEventFilter.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QKeyEvent>
#include <QWindow>
#include <utility>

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
    auto* key = static_cast<QKeyEvent*>(event);
    // Qt first asks the focused item whether it overrides a shortcut, then delivers the press to
    // the window; a consumed key must not get as far as either.
    if (event->type() == QEvent::ShortcutOverride) {
        m_overridden.reset();
        if (!consumes(*key))
            return false;
        m_overridden = key->nativeScanCode();
        key->accept();
        return true;
    }
    // Each key event reaches a window first and is then passed on to items and widgets.
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (!isKey || !watched->isWindowType())
        return false;
    bool consumed = false;
    if (event->type() == QEvent::KeyPress) {
        consumed = std::exchange(m_overridden, std::nullopt) == key->nativeScanCode() || consumes(*key);
        if (consumed)
            m_consumedKeys.insert(key->nativeScanCode());
        else
            m_consumedKeys.remove(key->nativeScanCode());
    } else if (!key->isAutoRepeat()) {
        consumed = m_consumedKeys.remove(key->nativeScanCode());
    }
    // X11 delivers a held key as release-press pairs flagged auto-repeat; the key stays down.
    if (key->isAutoRepeat())
        return consumed;
    const auto keycode = xcb_keycode_t(key->nativeScanCode());
    std::optional<KeyEvent> keyEvent =
        event->type() == QEvent::KeyPress ? m_tracker->keyPressed(keycode) : m_tracker->keyReleased(keycode);
    if (keyEvent) {
        keyEvent->serverTime = quint32(key->timestamp());
        m_handler(*keyEvent);
    }
    return consumed;
}

bool KeyEventFilter::consumes(const QKeyEvent& key)
{
    if (!m_consumer || !m_keymap)
        return false;
    const std::optional<KeyCode> code = m_keymap->keyAt(xcb_keycode_t(key.nativeScanCode()));
    if (!code)
        return false;
    const std::optional<quint16> virtualKey = virtualKeyCode(*code);
    if (!virtualKey)
        return false;
    KeyEvent event{KeyEvent::Type::KeyDown, *virtualKey, key.isAutoRepeat(), {}};
    event.serverTime = quint32(key.timestamp());
    return m_consumer(event);
}
