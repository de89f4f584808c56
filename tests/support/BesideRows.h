#pragma once

#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <optional>

// Where a hand clicks inside a scroll area of a sheet on nothing the sheet shows: left of `row`,
// in the margin the rows leave, and just under it, in the gap before whatever follows; both in
// root-window pixels. Nothing when the row leaves no such room in the part of the area shown.
struct BesideRow {
    QPoint beside;
    QPoint below;
};

inline std::optional<BesideRow> besideRow(QQuickItem* scrollArea, QQuickItem* row)
{
    if (!scrollArea || !row || !row->window())
        return std::nullopt;
    const QRectF area = scrollArea->mapRectToScene(QRectF(0, 0, scrollArea->width(), scrollArea->height()));
    const QRectF shown = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    const QPointF beside((area.left() + shown.left()) / 2, shown.center().y());
    const QPointF below(shown.center().x(), shown.bottom() + 5);
    if (shown.left() - area.left() < 12 || !area.contains(beside) || !area.contains(below))
        return std::nullopt;
    QQuickWindow* window = row->window();
    return BesideRow{window->mapToGlobal(beside.toPoint()), window->mapToGlobal(below.toPoint())};
}
