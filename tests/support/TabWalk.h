#pragma once

#include <QAccessible>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <X11/keysym.h>

#include "support/FocusRings.h"
#include "support/KeyStrokes.h"
#include "support/PixelMeasure.h"
#include "support/ScreenCapture.h"
#include "theme/Theme.h"

// A keyboard-only user going round a screen with Tab: at each stop the focused control must be
// shown (not hidden, not faded out, not under a panel laid over it), lie inside the part of its
// scroll view the user sees, and wear a focus ring the user can see on the screen.
namespace TabWalk {

struct Options {
    bool backwards = false;
    // At most this many strokes; a walk ends sooner when it comes back to its first stop.
    int most = 40;
    // Panels laid over the screen: a stop whose middle lies under one of them, outside it, is
    // hidden from the user.
    QList<QQuickItem*> covers;
    // Whether to look for the ring on the screen (a grab at each stop).
    bool checkRing = true;
};

struct Stop {
    QPointer<QQuickItem> item;
    QString label;
    // What is wrong with this stop for the user; empty when nothing is.
    QStringList faults;
};

// The item the focus shows on: a list's focus shows on its current row.
inline QQuickItem* shownFocus(QQuickItem* focused)
{
    if (focused && focused->inherits("QQuickItemView")) {
        if (auto* row = focused->property("currentItem").value<QQuickItem*>())
            return row;
    }
    return focused;
}

// The control's name as a screen reader says it, else its object name and type.
inline QString labelOf(QQuickItem* item)
{
    if (!item)
        return QStringLiteral("(nothing)");
    QString name;
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item))
        name = accessible->text(QAccessible::Name);
    const QString kind = QString::fromLatin1(item->metaObject()->className()).section(QLatin1Char('_'), 0, 0);
    return QStringLiteral("\"%1\" (%2 %3)").arg(name, kind, item->objectName());
}

inline double effectiveOpacity(const QQuickItem* item)
{
    double opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// The part of the window the clipping views around `item` let the user see, in scene coordinates.
inline QRectF seenArea(const QQuickItem* item)
{
    const QQuickWindow* window = item->window();
    QRectF seen(QPointF(0, 0), window ? QSizeF(window->size()) : QSizeF(1e6, 1e6));
    for (const QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip() || above->inherits("QQuickFlickable"))
            seen &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
    }
    return seen;
}

// Whether the user sees `item` whole, or, for one larger than its view, filling the view.
inline bool wholeInView(const QQuickItem* item)
{
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF seen = seenArea(item);
    const QRectF shown = rect & seen;
    const double wanted = std::min(rect.width(), seen.width()) * std::min(rect.height(), seen.height());
    return wanted > 0 && shown.width() * shown.height() >= 0.95 * wanted;
}

// Accent pixels in the band around `item`'s edge (a few pixels outside and inside, where rings
// are drawn) that were not accent in `before`. The fill of a highlighted menu row counts as
// accent: it is how a menu shows its current entry.
inline int ringPixels(const QImage& shot, const QImage& before, QQuickItem* item)
{
    const QRect edge = PixelMeasure::sceneRect(item);
    const QRect outer = edge.adjusted(-5, -5, 5, 5);
    const QRect inner = edge.adjusted(4, 4, -4, -4);
    const QColor accent = Theme::shared().accent();
    const QColor highlight = Theme::shared().prominentFill();
    const auto isAccent = [&](const QImage& image, int x, int y) {
        if (!image.rect().contains(x, y))
            return false;
        const QColor pixel = image.pixelColor(x, y);
        return PixelMeasure::distance(pixel, accent) <= 40 || PixelMeasure::distance(pixel, highlight) <= 40;
    };
    int count = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (!inner.contains(x, y) && isAccent(shot, x, y) && !(before.size() == shot.size() && isAccent(before, x, y)))
                ++count;
        }
    }
    return count;
}

inline QImage grabFocusWindow()
{
    auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
    return window ? ScreenCapture::grabWindow(*window) : QImage();
}

// The focused window as it looks with the program's focus rings hidden.
inline QImage grabWithoutRings()
{
    auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
    if (!window)
        return {};
    QList<std::pair<QQuickItem*, qreal>> hidden;
    for (QQuickItem* ring : shownFocusRings(window->contentItem())) {
        hidden.append({ring, ring->opacity()});
        ring->setOpacity(0);
    }
    QImage shot = ScreenCapture::grabWindow(*window);
    for (const auto& [ring, opacity] : hidden)
        ring->setOpacity(opacity);
    return shot;
}

// What is wrong with the stop at `focused` for the user; `before` is the window's picture
// before the stroke that brought the focus here.
inline QStringList faultsAt(QQuickItem* focused, const QImage& before, const Options& options)
{
    QQuickItem* shown = shownFocus(focused);
    if (!shown || !shown->isVisible() || shown->width() <= 0 || shown->height() <= 0)
        return {QStringLiteral("hidden")};
    QStringList faults;
    if (effectiveOpacity(shown) < 0.05)
        faults << QStringLiteral("faded out");
    const QPointF middle = shown->mapToScene(QPointF(shown->width() / 2, shown->height() / 2));
    for (QQuickItem* cover : options.covers) {
        if (cover && cover->isVisible() && cover != shown && !cover->isAncestorOf(shown) &&
            cover->mapRectToScene(QRectF(0, 0, cover->width(), cover->height())).contains(middle))
            faults << QStringLiteral("under ") + labelOf(cover);
    }
    if (!wholeInView(shown))
        faults << QStringLiteral("outside the view");
    if (options.checkRing && faults.isEmpty()) {
        const QImage shot = grabFocusWindow();
        const int perimeter = int(shown->width() + shown->height()) * 2;
        // A view that scrolled to show the control may have brought it where the last ring was:
        // then the ring is looked for against the same screen with the rings hidden.
        if (ringPixels(shot, before, shown) < perimeter / 2 && ringPixels(shot, grabWithoutRings(), shown) < perimeter / 2)
            faults << QStringLiteral("no focus ring on the screen");
    }
    return faults;
}

// Presses Tab (or Shift+Tab) from where the focus is now, recording every stop, until the walk
// comes back to its first stop or has taken `options.most` strokes.
inline QList<Stop> walk(KeyStrokes& hand, const Options& options = {})
{
    QList<Stop> stops;
    QImage before = options.checkRing ? grabFocusWindow() : QImage();
    for (int i = 0; i < options.most; ++i) {
        if (!hand.press(options.backwards ? QList<xcb_keysym_t>{XK_Shift_L, XK_Tab} : QList<xcb_keysym_t>{XK_Tab}))
            break;
        auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
        QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
        if (!stops.isEmpty() && stops.first().item == focused)
            break;
        const QStringList faults = faultsAt(focused, before, options);
        stops.append({focused, labelOf(focused), faults});
        if (options.checkRing)
            before = grabFocusWindow();
    }
    return stops;
}

// One line for each stop with a fault, for a failure message; empty when every stop is sound.
inline QString faultsOf(const QList<Stop>& stops)
{
    QStringList lines;
    for (int i = 0; i < stops.size(); ++i) {
        if (!stops[i].faults.isEmpty())
            lines << QStringLiteral("stop %1, %2: %3").arg(i + 1).arg(stops[i].label, stops[i].faults.join(QStringLiteral(", ")));
    }
    return lines.join(QLatin1Char('\n'));
}

inline QStringList labelsOf(const QList<Stop>& stops)
{
    QStringList labels;
    for (const Stop& stop : stops)
        labels << stop.label;
    return labels;
}

inline bool reaches(const QList<Stop>& stops, const QQuickItem* item)
{
    return std::any_of(stops.cbegin(), stops.cend(), [&](const Stop& stop) { return stop.item == item; });
}

// How many stops land on items whose object name starts with `prefix`: the rows of a list.
inline qsizetype stopsNamed(const QList<Stop>& stops, const QString& prefix)
{
    return std::count_if(stops.cbegin(), stops.cend(),
                         [&](const Stop& stop) { return stop.item && stop.item->objectName().startsWith(prefix); });
}

// Whether a stop lies on `item` or inside it: a list's stop is its current row.
inline bool reachesWithin(const QList<Stop>& stops, const QQuickItem* item)
{
    return item && std::any_of(stops.cbegin(), stops.cend(), [&](const Stop& stop) {
        return stop.item && (stop.item == item || item->isAncestorOf(stop.item));
    });
}

} // namespace TabWalk
