#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The view the keyboard was in when its list deleted it. A screen reader presents the control
// the keyboard goes to next by the way from the one before, whose parents it asks for after the
// list has let the view go: answered, it says where the keyboard landed; asked of destroyed
// objects, it fails and says nothing. So the view outlives its place in the list, hidden (out of
// the Tab chain) under this object's parent item, until the next one takes its place or this goes.
class KeyboardLeftFrom : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // Hides `view` and takes it from its delegate, so that it is not destroyed with it.
    Q_INVOKABLE void keep(QQuickItem* view);

private:
    QPointer<QQuickItem> m_kept;
};
