#include "views/SheetHost.h"

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <algorithm>
#include <utility>

#include "foundation/FreedMemory.h"
#include "foundation/Log.h"
#include "views/WindowPlacement.h"

namespace {

const QUrl frameFile(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/views/DismissableSheet.qml"));

// Items that hold others (plain items, layouts, loaders) draw nothing; nor does a rectangle
// without fill or border.
bool draws(const QQuickItem* item)
{
    if (!item->flags().testFlag(QQuickItem::ItemHasContents))
        return false;
    const QVariant color = item->property("color");
    if (color.metaType() != QMetaType::fromType<QColor>() || color.value<QColor>().alpha() > 0)
        return true;
    const QObject* border = item->property("border").value<QObject*>();
    return border && border->property("width").toReal() > 0;
}

// A pointer handler makes the item it sits on accept every button, even one that only watches
// where the pointer is or what it hovers, as a list watches which row a press lands on: an item
// that holds nothing but such watchers takes no click of its own.
bool onlyWatchesThePointer(const QQuickItem* item)
{
    if (item->inherits("QQuickControl") || item->inherits("QQuickMouseArea"))
        return false;
    bool watches = false;
    for (const QObject* child : item->children()) {
        if (child->inherits("QQuickPointHandler") || child->inherits("QQuickHoverHandler") || child->inherits("QQuickWheelHandler"))
            watches = true;
        else if (child->inherits("QQuickPointerHandler"))
            return false;
    }
    return watches;
}

// A control takes its clicks whether it draws or not (a transparent button, a scroll bar's
// track). A scroll area or a pane takes every press only to flick or to hold what it holds: a
// click on its empty part is beside the content.
bool takesClicks(const QQuickItem* item)
{
    return item->acceptedMouseButtons() != Qt::NoButton && !item->inherits("QQuickFlickable") &&
           !item->inherits("QQuickPane") && !onlyWatchesThePointer(item);
}

// A background as large as the whole content (the content's own root, or a fill laid over all
// of it) is the sheet's surface, on which the content lies: a click there is beside the content.
bool isSurface(const QQuickItem* item, const QQuickItem* content)
{
    return item->mapRectToItem(content, item->boundingRect()).contains(content->boundingRect());
}

bool hits(const QQuickItem* item, QPointF point, const QQuickItem* content)
{
    if (!item->isVisible() || item->opacity() <= 0 || !item->contains(point))
        return false;
    if ((draws(item) || takesClicks(item)) && !isSurface(item, content))
        return true;
    for (const QQuickItem* child : item->childItems()) {
        if (hits(child, item->mapToItem(child, point), content))
            return true;
    }
    return false;
}

// The layer the window's popups (menus, alerts and the dimmed ground of a modal one) show on,
// above the content; none before the first popup.
QQuickItem* popupLayer(const QQuickWindow* window)
{
    for (QQuickItem* child : window->contentItem()->childItems()) {
        if (child->inherits("QQuickOverlay"))
            return child;
    }
    return nullptr;
}

} // namespace

SheetHost::~SheetHost()
{
    delete m_window;
}

bool SheetHost::hitsContent(QQuickItem* content, QPointF point)
{
    return content && hits(content, point, content);
}

bool SheetHost::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched != m_window || (!press && event->type() != QEvent::MouseButtonRelease))
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (press) {
        m_press = isBesideContent(mouse->position()) ? std::optional<Press>(Press{mouse->position(), shownPopups()}) : std::nullopt;
        return false;
    }
    const std::optional<Press> pressed = std::exchange(m_press, std::nullopt);
    // A press that moved far enough flicked a scroll area or dragged a control; one that closed a
    // popup (a menu left by a click beside it) was that popup's.
    if (pressed && (mouse->position() - pressed->at).manhattanLength() < QGuiApplication::styleHints()->startDragDistance() &&
        shownPopups() >= pressed->shownPopups && isBesideContent(mouse->position()))
        dismiss();
    return false;
}

bool SheetHost::isBesideContent(QPointF point) const
{
    const QRectF inside = QRectF(QPointF(), m_window->size()).adjusted(margin, margin, -margin, -margin);
    if (!inside.contains(point))
        return false;
    if (const QQuickItem* popups = popupLayer(m_window); popups && popups->childAt(point.x(), point.y()))
        return false;
    const auto* loader = m_window->findChild<QQuickItem*>(QStringLiteral("sheetContent"));
    auto* content = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    return content && !hitsContent(content, content->mapFromScene(point));
}

int SheetHost::shownPopups() const
{
    const QQuickItem* popups = popupLayer(m_window);
    if (!popups)
        return 0;
    const QList<QQuickItem*> children = popups->childItems();
    return int(std::count_if(children.begin(), children.end(), [](const QQuickItem* item) { return item->isVisible(); }));
}

void SheetHost::setPresented(bool presented)
{
    if (m_isPresented == presented)
        return;
    m_isPresented = presented;
    emit isPresentedChanged();
    if (presented)
        present();
    else
        dismiss();
}

void SheetHost::setSheet(QQmlComponent* sheet)
{
    if (m_sheet == sheet)
        return;
    m_sheet = sheet;
    emit sheetChanged();
}

void SheetHost::setParentWindow(QQuickWindow* window)
{
    if (m_parentWindow == window)
        return;
    if (m_parentWindow)
        disconnect(m_parentWindow, nullptr, this, nullptr);
    m_parentWindow = window;
    // Closing the main window only hides it; for a sheet that is its parent going away.
    if (m_parentWindow) {
        connect(m_parentWindow, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                dismiss();
        });
    }
    emit parentWindowChanged();
}

QQmlEngine* SheetHost::engine() const
{
    QQmlEngine* engine = qmlEngine(this);
    return engine ? engine : qmlEngine(m_sheet);
}

void SheetHost::present()
{
    if (m_window || !m_sheet)
        return;
    QQmlEngine* engine = this->engine();
    if (!engine)
        return;
    disconnect(std::exchange(m_ringReturn, {}));
    m_opener = m_parentWindow ? m_parentWindow->activeFocusItem() : nullptr;
    m_openerRinged = m_opener && m_opener->property("visualFocus").toBool();
    QQmlComponent frame(engine, frameFile);
    QObject* object = frame.createWithInitialProperties(
        {{QStringLiteral("host"), QVariant::fromValue(this)},
         {QStringLiteral("content"), QVariant::fromValue(m_sheet.data())},
         {QStringLiteral("openedByKeyboard"), m_openerRinged}},
        qmlContext(this));
    m_window = qobject_cast<QQuickWindow*>(object);
    if (!m_window) {
        Log::line(QStringLiteral("MainView"), QStringLiteral("Could not open a sheet: ") + frame.errorString());
        delete object;
        return;
    }
    m_window->setTransientParent(m_parentWindow);
    m_window->installEventFilter(this);
    // Tied to the host, not to the window: a closed sheet's window may outlive its host.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &SheetHost::keepKeyboard, Qt::UniqueConnection);
    // The sheet takes its content's size once its layout has run, and again when the content
    // grows or shrinks: each time it stands over its parent, inside the work area.
    const auto place = [window = m_window.data(), parent = m_parentWindow] { WindowPlacement::place(window, parent); };
    connect(m_window, &QWindow::widthChanged, m_window, place);
    connect(m_window, &QWindow::heightChanged, m_window, place);
    place();
    emit windowChanged();
    m_window->show();
    m_window->requestActivate();
}

void SheetHost::keepKeyboard(QWindow* focused)
{
    if (!m_window || !focused || QGuiApplication::modalWindow() != m_window)
        return;
    for (const QWindow* under = m_window->transientParent(); under; under = under->transientParent()) {
        if (under == focused) {
            m_window->requestActivate();
            return;
        }
    }
}

void SheetHost::dismiss()
{
    if (!m_window) {
        if (m_isPresented)
            emit dismissed();
        return;
    }
    QQuickWindow* window = m_window;
    m_window = nullptr;
    m_press.reset();
    const bool hadKeyboard = window->isActive();
    window->hide();
    // The keyboard goes back to the window the sheet sat on, not to whatever the desktop picks
    // (nothing at all without a window manager); a sheet closed while the user works elsewhere
    // takes nothing from them.
    if (hadKeyboard && m_parentWindow && m_parentWindow->isVisible()) {
        m_parentWindow->requestActivate();
        ringOpenerAgain();
    }
    // A sheet's window, its renderer and its content free several megabytes, which the C library
    // would otherwise keep: each opening would leave the program larger. Its script objects are
    // collected at once too: left for the collector's own time, they would lie between what the
    // next sheets allocate, and each of the first few dozen openings would leave the heap larger.
    connect(
        window, &QObject::destroyed, QCoreApplication::instance(),
        [engine = QPointer<QQmlEngine>(engine())] {
            if (engine)
                engine->collectGarbage();
            FreedMemory::release();
        },
        Qt::QueuedConnection);
    // Later: dismissal may come from inside the window's own event handling.
    window->deleteLater();
    emit windowChanged();
    emit dismissed();
}

void SheetHost::ringOpenerAgain()
{
    const bool ringed = std::exchange(m_openerRinged, false);
    QQuickItem* opener = m_opener;
    if (!ringed || !opener)
        return;
    // Its window, in losing the keyboard to the sheet and in coming back to the front, gives it
    // the reason "from the window", which draws no ring: the reason is set back to the
    // keyboard's now and again once the window is in front.
    opener->setProperty("focusReason", int(Qt::TabFocusReason));
    const QMetaObject* type = opener->metaObject();
    const int changed = type->indexOfSignal("focusReasonChanged()");
    const int slot = metaObject()->indexOfSlot("openerFocusReasonChanged()");
    if (changed >= 0 && slot >= 0)
        m_ringReturn = connect(opener, type->method(changed), this, metaObject()->method(slot));
}

void SheetHost::openerFocusReasonChanged()
{
    disconnect(std::exchange(m_ringReturn, {}));
    QQuickItem* opener = m_opener;
    if (opener && opener->hasActiveFocus() &&
        opener->property("focusReason").toInt() == Qt::ActiveWindowFocusReason)
        opener->setProperty("focusReason", int(Qt::TabFocusReason));
}
