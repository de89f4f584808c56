#pragma once

#include <QQuickItem>
#include <QString>

// The item named `name` at or below `item`: Repeater rows and popups are items of the scene,
// not children of the root object.
inline QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}
