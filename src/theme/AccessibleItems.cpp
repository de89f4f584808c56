#include "theme/AccessibleItems.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <mutex>

#include "theme/ButtonKeys.h"

// Qt's own interface for items, which this one completes. Private API: Qt 6.4 offers no public
// way to report an item's enabled state or to give buttons a press action.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qaccessiblequickview_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {

bool isButton(const QQuickItem* item)
{
    return item->inherits("QQuickAbstractButton");
}

// Whether a list or grid view keeps `item` (or the row it sits in) out of sight: the rows it
// builds ahead of the scrolling and the rows it pools for reuse stay visible items to Qt, at
// wherever they last stood, with what they last showed.
bool culled(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (QQuickItemPrivate::get(at)->culled)
            return true;
    }
    return false;
}

// Whether nothing of `item` can be seen: it lies wholly outside what a clipping item above it
// (a scrolled list, a scroll view) or its window shows. A row scrolled out of its list stays a
// visible item to Qt, which would report it showing.
bool clippedAway(const QQuickItem* item)
{
    QRectF shown = item->mapRectToScene(item->boundingRect());
    if (shown.isEmpty())
        return false;
    for (const QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip())
            shown &= above->mapRectToScene(above->clipRect());
        if (shown.isEmpty())
            return true;
    }
    if (const QQuickWindow* window = item->window())
        shown &= QRectF(QPointF(), window->size());
    return shown.isEmpty();
}

// The row of a list or grid view that holds `item`, below `top`: a list creates, reuses and
// stacks its rows in whatever order it needed them, which is not the order they are drawn in.
const QQuickItem* viewRowOf(const QQuickItem* item, const QQuickItem* top)
{
    for (const QQuickItem* at = item; at && at != top; at = at->parentItem()) {
        const QQuickItem* parent = at->parentItem();
        if (parent && parent->parentItem() && parent->parentItem()->inherits("QQuickItemView"))
            return at;
    }
    return nullptr;
}

// `children` of `top` in the order a person reads them: the rows of a list from the first drawn
// to the last (top to bottom, then leading to trailing), everything else where it was.
QList<QQuickItem*> inDrawnOrder(QList<QQuickItem*> children, const QQuickItem* top)
{
    for (qsizetype start = 0; start < children.size();) {
        const QQuickItem* row = viewRowOf(children[start], top);
        const QQuickItem* content = row ? row->parentItem() : nullptr;
        qsizetype end = start + 1;
        while (end < children.size() && content) {
            const QQuickItem* next = viewRowOf(children[end], top);
            if (!next || next->parentItem() != content)
                break;
            ++end;
        }
        if (content) {
            std::stable_sort(children.begin() + start, children.begin() + end, [top](QQuickItem* a, QQuickItem* b) {
                const QQuickItem* rowA = viewRowOf(a, top);
                const QQuickItem* rowB = viewRowOf(b, top);
                return rowA->y() < rowB->y() || (rowA->y() == rowB->y() && rowA->x() < rowB->x());
            });
        }
        start = end;
    }
    return children;
}

// The accessible items below `top`, `children`, as a person meets them: the rows a view keeps out
// of sight left out, the others in the order they are drawn.
QList<QQuickItem*> shownInDrawnOrder(QList<QQuickItem*> children, const QQuickItem* top)
{
    children.removeIf([](QQuickItem* child) { return QQuickItemPrivate::get(child)->culled; });
    return inDrawnOrder(children, top);
}

QAccessibleInterface* childFrom(const QList<QQuickItem*>& children, int index)
{
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index)) : nullptr;
}

int indexIn(const QList<QQuickItem*>& children, const QAccessibleInterface* child)
{
    return child && child->object() ? int(children.indexOf(qobject_cast<QQuickItem*>(child->object()))) : -1;
}

class AccessibleItem : public QAccessibleQuickItem {
public:
    explicit AccessibleItem(QQuickItem* item) : QAccessibleQuickItem(item)
    {
        QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled() || item()->property("dimmed").toBool())
            state.disabled = true;
        if (culled(item()))
            state.invisible = true;
        if (!state.invisible && clippedAway(item()))
            state.offscreen = true;
        return state;
    }

    int childCount() const override { return int(orderedChildren().size()); }

    QAccessibleInterface* child(int index) const override { return childFrom(orderedChildren(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return indexIn(orderedChildren(), child); }

    // What a click does comes first: switch access and voice control run an object's first
    // action. Qt lists none for a tab, and puts an item's own press after "SetFocus".
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleQuickItem::actionNames();
        QString click;
        if (names.contains(toggleAction()))
            click = toggleAction();
        else if (names.contains(pressAction()) || isButton(item()))
            click = pressAction();
        if (!click.isEmpty()) {
            names.removeAll(click);
            names.prepend(click);
        }
        return names;
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString text = QAccessibleQuickItem::text(kind);
        // A field describes itself by its placeholder only while nothing is typed over it.
        if (kind == QAccessible::Description && isTextInput() && !typedText().isEmpty() &&
            text == item()->property("placeholderText").toString())
            return {};
        return text;
    }

    // A single-line field's text is what it holds (as shown, so a password stays hidden): Qt
    // hands a screen reader the field's name there, and the value typed is never heard.
    QString text(int startOffset, int endOffset) const override
    {
        if (!isTextInput())
            return QAccessibleQuickItem::text(startOffset, endOffset);
        return typedText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override
    {
        return isTextInput() ? int(typedText().size()) : QAccessibleQuickItem::characterCount();
    }
    // One run of plain text: an empty run at every offset, as Qt reports, leaves a screen reader
    // that splits the line by its runs with nothing to say.
    QString attributes(int offset, int* start, int* end) const override
    {
        if (!isTextInput())
            return QAccessibleQuickItem::attributes(offset, start, end);
        *start = 0;
        *end = characterCount();
        return {};
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        return isTextInput() ? QAccessibleTextInterface::textAtOffset(offset, boundary, start, end)
                             : QAccessibleQuickItem::textAtOffset(offset, boundary, start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        return isTextInput() ? QAccessibleTextInterface::textBeforeOffset(offset, boundary, start, end)
                             : QAccessibleQuickItem::textBeforeOffset(offset, boundary, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        return isTextInput() ? QAccessibleTextInterface::textAfterOffset(offset, boundary, start, end)
                             : QAccessibleQuickItem::textAfterOffset(offset, boundary, start, end);
    }

    void doAction(const QString& name) override
    {
        // An item that answers the action itself keeps its own answer.
        QQuickAccessibleAttached* attached = QQuickAccessibleAttached::attachedProperties(item());
        if (attached && attached->doAction(name))
            return;
        // A radio button offers Toggle first, also where its click only reports the choice (the
        // owner checks it): toggling it is choosing it.
        const bool click = name == pressAction() || name == toggleAction();
        if (click && isButton(item())) {
            if (item()->isEnabled() && item()->isVisible()) {
                // A tab takes the keyboard as a click gives it: a screen reader then says the
                // page chosen, where the keyboard goes on from.
                if (role() == QAccessible::PageTab && item()->activeFocusOnTab())
                    item()->forceActiveFocus(Qt::MouseFocusReason);
                pressButton(item());
            }
            return;
        }
        QAccessibleQuickItem::doAction(name);
    }

private:
    QList<QQuickItem*> orderedChildren() const { return shownInDrawnOrder(childItems(), item()); }
    bool isTextInput() const { return item()->inherits("QQuickTextInput"); }
    QString typedText() const { return item()->property("displayText").toString(); }
};

// A window lists the accessible items of every list that sits in no accessible item of its own
// as its children: the same order and the same rows left out as for an item.
class AccessibleWindow : public QAccessibleQuickWindow {
public:
    using QAccessibleQuickWindow::QAccessibleQuickWindow;

    int childCount() const override { return int(orderedChildren().size()); }

    QAccessibleInterface* child(int index) const override { return childFrom(orderedChildren(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return indexIn(orderedChildren(), child); }

private:
    QList<QQuickItem*> orderedChildren() const
    {
        QQuickItem* content = static_cast<QQuickWindow*>(object())->contentItem();
        if (!content)
            return {};
        // The items Qt lists below the window: those below its content item.
        return shownInDrawnOrder(QAccessibleQuickItem(content).childItems(), content);
    }
};

QAccessibleInterface* accessibleItem(const QString& className, QObject* object)
{
    if (className == QLatin1String("QQuickWindow")) {
        auto* window = qobject_cast<QQuickWindow*>(object);
        return window ? new AccessibleWindow(window) : nullptr;
    }
    // The same items Qt's own factory serves, which it would otherwise serve after this one.
    if (className != QLatin1String("QQuickItem"))
        return nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new AccessibleItem(item);
}

// A window that comes to the front says which control has the keyboard: Qt announces the focus
// only when it moves, and the focus of a window opened in front was given before the screen
// reader took the window for the active one.
class FrontWindowFocus : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && QAccessible::isActive()) {
            if (auto* window = qobject_cast<QQuickWindow*>(watched))
                QTimer::singleShot(0, window, [window] { announceFocus(window); });
        }
        return false;
    }

private:
    static void announceFocus(QQuickWindow* window)
    {
        QQuickItem* item = window->activeFocusItem();
        if (!window->isActive() || !item || item == window->contentItem())
            return;
        QAccessibleEvent focus(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
};

// An item taken out of its window, as its page or panel goes, counts as shown to Qt (an item
// without a parent is as visible as it says it is itself), and Qt tells the screen reader that
// it came into sight while it is being destroyed. A screen reader speaks a notification coming
// into sight: Orca said a bare "notification." for every announcement that went with its page.
// Nothing outside a window can be seen: such news goes nowhere; everything else goes on to the
// desktop's accessibility bus as before.
void passUpdate(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::ObjectShow) {
        const auto* item = qobject_cast<QQuickItem*>(event->object());
        if (item && !item->window())
            return;
    }
    if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
        platform->notifyAccessibilityUpdate(event);
}

} // namespace

void useAccessibleItems()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QAccessible::installFactory(accessibleItem);
        QAccessible::installUpdateHandler(passUpdate);
        qApp->installEventFilter(new FrontWindowFocus);
    });
}
