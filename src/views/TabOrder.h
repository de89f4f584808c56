#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>

// The order in which Tab takes the items of a view: the order of their parent's children, which a
// list view leaves as it made its rows (a row made again on scrolling back comes last, and the
// footer may come before every row). Views ask here for the order the eye reads instead.
class TabOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Puts `parent`'s children in the order of their positions, top to bottom (left to right on
    // one line), so that Tab goes down them as they are drawn.
    Q_INVOKABLE static void followPositions(QQuickItem* parent);
};
