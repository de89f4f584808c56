#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include "models/KeyCode.h"

// The virtual key codes as views see them: which key a view that acts on one code listens to.
// It also lets key handlers (KeyPressHandler.qml) claim their keys before any shortcut does:
// Qt asks only the focused item whether it wants a key a shortcut would take, never the items
// around it, so a handler around the focused item would otherwise lose its key to a Shortcut.
class KeyCodes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The Qt key for `code` (see keyEquivalent).
    Q_INVOKABLE int keyEquivalent(int code) const { return ::keyEquivalent(quint16(code)); }
    // From now on, keys that `handler` takes (its takes(key) holds) are kept from
    // shortcuts while the focus is inside it.
    Q_INVOKABLE void claimShortcutKeys(QQuickItem* handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QQuickItem>> m_handlers;
    bool m_filtering = false;
};
