#pragma once

#include <QQuickItem>
#include <QQuickWindow>

#include "support/QuickWindowHost.h"
#include "views/SheetHost.h"

// A sheet's window is built on its first frame, then takes its content's size: a click aimed
// before it has settled lands where a control no longer is.
inline bool sheetSettled(QQuickWindow* window)
{
    QQuickItem* content = window ? QuickWindowHost::find(window->contentItem(), QStringLiteral("sheetContent")) : nullptr;
    QQuickItem* sheet = content ? content->childItems().value(0) : nullptr;
    return sheet && window->height() == sheet->implicitHeight() + 2 * SheetHost::margin
           && window->contentItem()->height() == window->height()
           && sheet->mapToScene(QPointF()) == QPointF(SheetHost::margin, SheetHost::margin);
}
