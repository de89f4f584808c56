#include "panels/FloatingPanelWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QToolTip>
#include <QtMath>
#include <cstdlib>
#include <xcb/shape.h>

#include "foundation/Log.h"
#include "platform/linux/XcbConnection.h"
#include "theme/Theme.h"

namespace {
const QString modulePath = QStringLiteral("qrc:/qt-project.org/imports/Kelvora/");

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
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
    m_window->setColor(Qt::transparent);
    m_window->setTitle(QStringLiteral("Kelvora HUD"));
    updateCompositing();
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
    item->setSize(m_window->size());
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
    return roundedRegion(QRect(QPoint(0, 0), size), std::min(size.width(), size.height()) / 2);
}

QRegion FloatingPanelWindow::roundedRegion(const QRect& rect, int radius)
{
    // Rows of the rounded corners, each as wide as the circle is at that height.
    radius = std::clamp(radius, 0, std::min(rect.width(), rect.height()) / 2);
    QRegion region(rect.x(), rect.y() + radius, rect.width(), rect.height() - 2 * radius);
    for (int row = 0; row < radius; ++row) {
        const double dy = radius - row - 0.5;
        const int inset = qRound(radius - std::sqrt(double(radius) * radius - dy * dy));
        const QRect line(rect.x() + inset, rect.y() + row, rect.width() - 2 * inset, 1);
        region += line;
        region += line.translated(0, rect.height() - 1 - 2 * row);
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
        const QRegion rounded = roundedRegion(rect.toAlignedRect(), qCeil(map.value(QStringLiteral("radius")).toDouble()));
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

void FloatingPanelWindow::showToolTip(const QPointF& globalPos, const QString& text)
{
    QToolTip::showText(globalPos.toPoint(), text);
}

void FloatingPanelWindow::hideToolTip() { QToolTip::hideText(); }

QRegion FloatingPanelWindow::inputShape() const
{
    return m_shapes.isEmpty() ? outline() : m_inputShapes.intersected(QRect(QPoint(0, 0), m_size));
}

QRegion FloatingPanelWindow::outline() const
{
    return m_cornerRadius ? roundedRegion(QRect(QPoint(0, 0), m_size), *m_cornerRadius) : pillRegion(m_size);
}

void FloatingPanelWindow::layout(QSize size, int durationMs)
{
    m_resizeMs = durationMs;
    QScreen* screen = userScreen();
    setFrame(size, screen ? std::optional(bottomCentre(size, screen->availableGeometry())) : std::nullopt);
}

void FloatingPanelWindow::centre(QSize size)
{
    m_resizeMs = 0;
    QScreen* screen = userScreen();
    QRect frame(QPoint(), size);
    if (screen)
        frame.moveCenter(screen->availableGeometry().center());
    setFrame(size, screen ? std::optional(frame) : std::nullopt);
}

// Without a screen the window keeps its last frame.
void FloatingPanelWindow::setFrame(QSize size, std::optional<QRect> frame)
{
    const QSize previous = std::exchange(m_size, size);
    if (frame) {
        m_window->setGeometry(*frame);
        if (m_content)
            m_content->setSize(size);
    }
    if (previous != size)
        emit pillSizeChanged();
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
    m_window->show();
    m_window->raise();
    applyShape();
}

void FloatingPanelWindow::orderOut() { m_window->hide(); }

bool FloatingPanelWindow::isVisible() const { return m_window->isVisible(); }

void FloatingPanelWindow::updateCompositing()
{
    bool compositing = false;
    if (m_xcb->isValid()) {
        xcb_connection_t* c = m_xcb->get();
        const xcb_atom_t selection = m_xcb->atom(QStringLiteral("_NET_WM_CM_S%1").arg(m_xcb->screenNumber()).toLatin1());
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
        compositing = owner && owner->owner != XCB_NONE;
    }
    Theme::shared().setCompositing(compositing);
    if (std::exchange(m_isCompositing, compositing) != compositing)
        emit isCompositingChanged();
}

// Without a compositor the window itself takes the pill's shape (and so do its clicks); with
// one it stays rectangular and translucent, and only its input is cut to the pill.
void FloatingPanelWindow::applyShape()
{
    const QRegion pill = shape();
    m_window->setMask(m_isCompositing ? QRegion() : pill);
    xcb_connection_t* connection = qtConnection();
    if (!connection || !m_window->handle() || m_ignoresMouseEvents)
        return;
    QList<xcb_rectangle_t> rectangles;
    for (const QRect& rect : inputShape())
        rectangles.append({qint16(rect.x()), qint16(rect.y()), quint16(rect.width()), quint16(rect.height())});
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(m_window->winId()), 0, 0, quint32(rectangles.size()), rectangles.constData());
    xcb_flush(connection);
}
