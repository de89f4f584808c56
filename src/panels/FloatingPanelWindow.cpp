#include "panels/FloatingPanelWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QSocketNotifier>
#include <QtMath>
#include <cstdlib>
#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include "foundation/Log.h"
#include "platform/linux/XcbConnection.h"
#include "theme/Theme.h"

namespace {
const QString modulePath = QStringLiteral("qrc:/qt-project.org/imports/Kelvora/");
const char* const toolTipFile = "panels/PanelToolTip.qml";
constexpr int toolTipCornerRadius = 6;
constexpr int toolTipShadowMargin = 6;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

QList<xcb_rectangle_t> rectanglesOf(const QRegion& region)
{
    QList<xcb_rectangle_t> rectangles;
    for (const QRect& rect : region)
        rectangles.append({qint16(rect.x()), qint16(rect.y()), quint16(rect.width()), quint16(rect.height())});
    return rectangles;
}

// The centre of `window` in root coordinates.
std::optional<QPoint> centreOf(const XcbConnection& xcb, xcb_window_t window)
{
    xcb_connection_t* c = xcb.get();
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!geometry)
        return std::nullopt;
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, xcb.root(), 0, 0), nullptr), &std::free);
    if (!origin)
        return std::nullopt;
    return QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
}
} // namespace

FloatingPanelWindow::FloatingPanelWindow(QQmlEngine& engine, QObject* parent)
    : QObject(parent), m_window(std::make_unique<QQuickWindow>()), m_engine(engine), m_xcb(std::make_unique<XcbConnection>())
{
    // A tool window would vanish with some window managers while the application is inactive;
    // a tooltip is left alone and is never given the focus.
    m_window->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                       Qt::WindowTransparentForInput);
    m_window->setProperty("_q_showWithoutActivating", true);
    QSurfaceFormat format = m_window->format();
    format.setAlphaBufferSize(8);
    m_window->setFormat(format);
    m_window->setTitle(QStringLiteral("Kelvora HUD"));
    connect(&Theme::shared(), &Theme::materialChanged, this, &FloatingPanelWindow::applyShape);
    // On the thread that draws, which may be another one: it takes the shape while the window's
    // thread waits for the frame's sync, and sends it once the frame's pixels are ready to follow.
    connect(
        m_window.get(), &QQuickWindow::afterSynchronizing, this,
        [this] {
            if (!m_pendingBounding)
                return;
            m_frameBounding = std::exchange(m_pendingBounding, std::nullopt);
            uncover(*m_frameBounding);
        },
        Qt::DirectConnection);
    connect(m_window.get(), &QQuickWindow::afterRendering, this, &FloatingPanelWindow::sendBoundingShape,
            Qt::DirectConnection);
    connect(m_window.get(), &QQuickWindow::afterFrameEnd, this, &FloatingPanelWindow::releaseServer,
            Qt::DirectConnection);
    watchCompositor();
    updateCompositing();
    applyShape();
}

// A compositor that starts or stops while the panel shows changes how it must be drawn: the
// server tells of every change of the compositing selection's owner.
void FloatingPanelWindow::watchCompositor()
{
    if (!m_xcb->isValid())
        return;
    xcb_connection_t* c = m_xcb->get();
    m_compositorSelection = m_xcb->atom(QStringLiteral("_NET_WM_CM_S%1").arg(m_xcb->screenNumber()).toLatin1());
    Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
                                       nullptr),
        &std::free);
    if (!version)
        return;
    xcb_xfixes_select_selection_input(c, m_xcb->root(), m_compositorSelection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c);
    auto* notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &FloatingPanelWindow::readXEvents);
}

// Only the compositing selection's events come on this connection.
void FloatingPanelWindow::readXEvents()
{
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_xcb->get())) {
        changed = true;
        std::free(event);
    }
    if (!changed)
        return;
    const bool was = m_isCompositing;
    updateCompositing();
    if (m_isCompositing != was)
        applyShape();
}

FloatingPanelWindow::~FloatingPanelWindow()
{
    delete m_content;
}

bool FloatingPanelWindow::setContent(const QString& file, const QVariantMap& properties)
{
    QQmlComponent component(&m_engine, QUrl(modulePath + file));
    QVariantMap initial = properties;
    initial.insert(QStringLiteral("panel"), QVariant::fromValue(static_cast<QObject*>(this)));
    auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial));
    if (!item) {
        Log::line(QStringLiteral("HUD"), QStringLiteral("Failed to load %1: %2").arg(file, component.errorString()));
        return false;
    }
    delete m_content;
    m_content = item;
    item->setParentItem(m_window->contentItem());
    applyGeometry();
    return true;
}

QScreen* FloatingPanelWindow::userScreen() const
{
    if (m_xcb->isValid()) {
        if (const std::optional<xcb_window_t> active = m_xcb->activeWindow()) {
            if (const std::optional<QPoint> centre = centreOf(*m_xcb, *active)) {
                if (QScreen* screen = QGuiApplication::screenAt(*centre))
                    return screen;
            }
        }
    }
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

QRect FloatingPanelWindow::bottomCentre(QSize size, QRect workArea)
{
    const double centre = workArea.x() + workArea.width() / 2.0;
    const int x = qRound(centre - size.width() / 2.0);
    const int y = workArea.y() + workArea.height() - bottomPadding - size.height();
    return {QPoint(x, y), size};
}

QRegion FloatingPanelWindow::pillRegion(QSize size)
{
    return roundedRegion(QRectF(QPointF(0, 0), size), std::min(size.width(), size.height()) / 2.0);
}

QRegion FloatingPanelWindow::roundedRegion(const QRectF& rect, double radius)
{
    const QRect touched = rect.toAlignedRect();
    radius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (radius <= 0)
        return touched;
    const double reach = radius + edgeReach;
    // The corners' circles: their centres, `radius` in from the rectangle's sides.
    const double left = rect.left() + radius;
    const double right = rect.right() - radius;
    const double top = rect.top() + radius;
    const double bottom = rect.bottom() - radius;
    QRegion region;
    for (int y = touched.top(); y <= touched.bottom(); ++y) {
        const double centreY = y + 0.5;
        const double dy = centreY < top ? top - centreY : centreY > bottom ? centreY - bottom : 0.0;
        if (dy > reach)
            continue;
        // How far past the circles' centres this row reaches, to either side.
        const double dx = dy > 0 ? std::sqrt(reach * reach - dy * dy) : reach;
        const int first = std::max(touched.left(), int(std::ceil(left - dx - 0.5)));
        const int last = std::min(touched.right(), int(std::floor(right + dx - 0.5)));
        if (last >= first)
            region += QRect(first, y, last - first + 1, 1);
    }
    return region;
}

void FloatingPanelWindow::setShapes(const QVariantList& shapes)
{
    QRegion region;
    QRegion input;
    for (const QVariant& shape : shapes) {
        const QVariantMap map = shape.toMap();
        const QRectF rect(map.value(QStringLiteral("x")).toDouble(), map.value(QStringLiteral("y")).toDouble(),
                          map.value(QStringLiteral("width")).toDouble(), map.value(QStringLiteral("height")).toDouble());
        const QRegion rounded = roundedRegion(rect, map.value(QStringLiteral("radius")).toDouble());
        region += rounded;
        if (map.value(QStringLiteral("input"), true).toBool())
            input += rounded;
    }
    if (region == m_shapes && input == m_inputShapes)
        return;
    m_shapes = region;
    m_inputShapes = input;
    applyShape();
}

QRegion FloatingPanelWindow::shape() const
{
    return m_shapes.isEmpty() ? outline() : m_shapes.intersected(QRect(QPoint(0, 0), m_size));
}

void FloatingPanelWindow::showToolTip(const QRectF& anchor, const QString& text)
{
    if (!m_toolTip) {
        auto tip = std::make_unique<FloatingPanelWindow>(m_engine);
        if (!tip->setContent(QString::fromLatin1(toolTipFile), {{QStringLiteral("text"), text}}))
            return;
        tip->setCornerRadius(toolTipCornerRadius);
        tip->setShadowMargin(toolTipShadowMargin);
        tip->quickWindow()->setTitle(QStringLiteral("Kelvora"));
        m_toolTip = std::move(tip);
    }
    QQuickItem* label = m_toolTip->content();
    label->setProperty("text", text);
    const QSize size(qCeil(label->implicitWidth()), qCeil(label->implicitHeight()));
    QScreen* screen = m_window->screen();
    const QRect area = screen ? screen->geometry() : m_frame;
    m_toolTip->place(toolTipFrame(size, anchor, m_frame, area));
    m_toolTip->orderFront();
}

void FloatingPanelWindow::hideToolTip()
{
    if (m_toolTip)
        m_toolTip->orderOut();
}

FloatingPanelWindow* FloatingPanelWindow::toolTip() const
{
    return m_toolTip && m_toolTip->isVisible() ? m_toolTip.get() : nullptr;
}

QRect FloatingPanelWindow::toolTipFrame(QSize size, const QRectF& anchor, const QRect& panel, const QRect& screen)
{
    QRect frame(QPoint(), size);
    frame.moveLeft(qRound(anchor.center().x() - size.width() / 2.0));
    frame.moveBottom(panel.top() - toolTipGap - 1);
    if (frame.top() < screen.top())
        frame.moveTop(panel.bottom() + 1 + toolTipGap);
    frame.moveLeft(std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
    return frame;
}

QRegion FloatingPanelWindow::inputShape() const
{
    return m_shapes.isEmpty() ? outline() : m_inputShapes.intersected(QRect(QPoint(0, 0), m_size));
}

QRegion FloatingPanelWindow::outline() const
{
    return m_cornerRadius ? roundedRegion(QRectF(QPointF(0, 0), m_size), *m_cornerRadius) : pillRegion(m_size);
}

void FloatingPanelWindow::layout(QSize size, int durationMs)
{
    m_resizeMs = durationMs;
    m_room = m_room.expandedTo(size);
    QScreen* screen = userScreen();
    if (!screen) {
        setFrame(size, std::nullopt, std::nullopt);
        return;
    }
    const QRect area = screen->availableGeometry();
    setFrame(size, bottomCentre(size, area), bottomCentre(m_room, area));
}

void FloatingPanelWindow::reserve(QSize largest) { m_room = m_room.expandedTo(largest); }

void FloatingPanelWindow::centre(QSize size)
{
    m_resizeMs = 0;
    QScreen* screen = userScreen();
    QRect frame(QPoint(), size);
    if (screen)
        frame.moveCenter(screen->availableGeometry().center());
    const std::optional<QRect> placed = screen ? std::optional(frame) : std::nullopt;
    setFrame(size, placed, placed);
}

// Without a screen the window keeps its last frame.
void FloatingPanelWindow::setFrame(QSize size, std::optional<QRect> frame, std::optional<QRect> window)
{
    const QSize previous = std::exchange(m_size, size);
    if (frame && window) {
        m_frame = *frame;
        m_windowFrame = *window;
        applyGeometry();
    }
    if (previous != size)
        emit pillSizeChanged();
    applyShape();
}

void FloatingPanelWindow::applyGeometry()
{
    const int reach = margin();
    if (!m_windowFrame.isEmpty())
        m_window->setGeometry(m_windowFrame.adjusted(-reach, -reach, reach, reach));
    if (m_content) {
        m_content->setPosition(contentOffset());
        m_content->setSize(m_size);
    }
}

QPoint FloatingPanelWindow::contentOffset() const
{
    return m_frame.topLeft() - m_windowFrame.topLeft() + QPoint(margin(), margin());
}

void FloatingPanelWindow::setShadowMargin(int margin)
{
    m_shadowMargin = margin;
    applyGeometry();
    applyShape();
}

void FloatingPanelWindow::setCornerRadius(int radius)
{
    m_cornerRadius = radius;
    applyShape();
}

void FloatingPanelWindow::setIgnoresMouseEvents(bool ignores)
{
    if (std::exchange(m_ignoresMouseEvents, ignores) == ignores)
        return;
    m_window->setFlag(Qt::WindowTransparentForInput, ignores);
    applyShape();
}

void FloatingPanelWindow::setAlpha(double alpha, int durationMs)
{
    m_fadeMs = durationMs;
    if (std::exchange(m_alpha, alpha) != alpha)
        emit alphaChanged();
}

void FloatingPanelWindow::orderFront()
{
    updateCompositing();
    m_window->create();
    if (!m_window->isVisible()) {
        xcb_connection_t* connection = qtConnection();
        m_below = connection && !m_isCompositing
                      ? ScreenPatch::read(connection, xcb_window_t(m_window->winId()), m_window->geometry())
                      : ScreenPatch();
    }
    applyShape();
    m_window->show();
    m_window->raise();
}

// What the window covered shows again at once, as it was before the window came, until the
// application below draws itself there.
void FloatingPanelWindow::orderOut()
{
    xcb_connection_t* connection = qtConnection();
    const ScreenPatch below = std::exchange(m_below, ScreenPatch());
    if (!connection || !m_window->isVisible() || !m_sentBounding || below.isEmpty()) {
        m_window->hide();
        return;
    }
    // No other client is served until the whole of it shows what lay there.
    xcb_grab_server(connection);
    m_window->hide();
    below.paint(connection, m_sentBounding->translated(m_window->geometry().topLeft()));
    xcb_ungrab_server(connection);
    xcb_flush(connection);
}

bool FloatingPanelWindow::isVisible() const { return m_window->isVisible(); }

void FloatingPanelWindow::updateCompositing()
{
    bool compositing = false;
    if (m_xcb->isValid()) {
        xcb_connection_t* c = m_xcb->get();
        if (!m_compositorSelection)
            m_compositorSelection = m_xcb->atom(QStringLiteral("_NET_WM_CM_S%1").arg(m_xcb->screenNumber()).toLatin1());
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_compositorSelection), nullptr), &std::free);
        compositing = owner && owner->owner != XCB_NONE;
        // Events read while waiting for the reply tell of changes it already holds; left queued,
        // no notifier would ever wake for them.
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c))
            std::free(event);
    }
    Theme::shared().setCompositing(compositing);
    if (std::exchange(m_isCompositing, compositing) == compositing)
        return;
    emit isCompositingChanged();
    applyGeometry();
}

// Without a compositor the window itself takes the surfaces' shape (and so do its clicks); with
// one it stays rectangular and translucent, and only its input is cut to the surfaces.
void FloatingPanelWindow::applyShape()
{
    m_window->setColor(m_isCompositing ? QColor(Qt::transparent) : Theme::shared().materialEdge());
    setBoundingShape(m_isCompositing ? std::nullopt : std::optional(shape().translated(contentOffset())));
    xcb_connection_t* connection = qtConnection();
    if (!connection || !m_window->handle() || m_ignoresMouseEvents)
        return;
    const QList<xcb_rectangle_t> rectangles = rectanglesOf(inputShape().translated(contentOffset()));
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(m_window->winId()), 0, 0, quint32(rectangles.size()), rectangles.constData());
    xcb_flush(connection);
}

// A window that shows takes its shape with its next frame. One that does not takes it at once, so
// that it maps already cut; one not made yet is shaped as `orderFront` makes it.
void FloatingPanelWindow::setBoundingShape(std::optional<QRegion> bounding)
{
    if (!m_window->handle())
        return;
    BoundingShape next{xcb_window_t(m_window->winId()), std::move(bounding)};
    if (m_window->isExposed()) {
        m_pendingBounding = next;
        m_window->update();
        return;
    }
    m_pendingBounding.reset();
    if (xcb_connection_t* connection = qtConnection()) {
        uncover(next);
        const bool uncovers = !next.uncovered.isEmpty();
        if (uncovers)
            xcb_grab_server(connection);
        send(connection, next);
        if (uncovers)
            xcb_ungrab_server(connection);
        xcb_flush(connection);
    }
}

// The shape and the pixels are two requests, and the server may serve another client between
// them: a screen grab, or a redraw of the window below, would see the old picture in the new
// outline. The server serves only this program from the shape until the frame ends; the pixels
// go on the same connection (Qt's backing store, and GLX on Qt's own display), so they are served.
void FloatingPanelWindow::sendBoundingShape()
{
    const std::optional<BoundingShape> bounding = std::exchange(m_frameBounding, std::nullopt);
    xcb_connection_t* connection = qtConnection();
    if (!bounding || !connection)
        return;
    // A compositor draws from the window's whole picture: a shape taken away there needs no hold.
    if (bounding->region) {
        xcb_grab_server(connection);
        m_holdsServer = true;
    }
    send(connection, *bounding);
}

void FloatingPanelWindow::releaseServer()
{
    xcb_connection_t* connection = qtConnection();
    if (!std::exchange(m_holdsServer, false) || !connection)
        return;
    xcb_ungrab_server(connection);
    xcb_flush(connection);
}

void FloatingPanelWindow::uncover(BoundingShape& next)
{
    const QRegion whole(QRect(QPoint(), m_window->size()));
    const QRegion before = std::exchange(m_sentBounding, next.region).value_or(whole);
    if (!m_window->isVisible() || m_below.isEmpty())
        return;
    next.uncovered = (before - next.region.value_or(whole)).translated(m_window->geometry().topLeft());
    next.below = m_below;
}

// What the new shape uncovers shows at once what lay there before the window came, not the
// window's last pixels, until the application below draws itself there.
void FloatingPanelWindow::send(xcb_connection_t* connection, const BoundingShape& bounding)
{
    if (!bounding.region) {
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, bounding.window, 0, 0, XCB_NONE);
        return;
    }
    const QList<xcb_rectangle_t> rectangles = rectanglesOf(*bounding.region);
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         bounding.window, 0, 0, quint32(rectangles.size()), rectangles.constData());
    bounding.below.paint(connection, bounding.uncovered);
}
