#include "panels/UniversalOverlayController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QScreen>
#include <algorithm>

#include "foundation/Log.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/OverlayMenuModel.h"
#include "platform/HotkeyRegistrar.h"

namespace {

void log(const QString& message)
{
    Log::line(QStringLiteral("Overlay"), message);
}

// The screens now attached, the primary first. The menu opens on the one under the pointer,
// whichever screen holds the active window.
QList<UniversalOverlayController::ScreenArea> attachedScreens()
{
    QList<UniversalOverlayController::ScreenArea> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return areas;
    areas.append({primary->geometry(), primary->availableGeometry()});
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append({screen->geometry(), screen->availableGeometry()});
    }
    return areas;
}

} // namespace

UniversalOverlayController::UniversalOverlayController(Collaborators collaborators, QObject* parent)
    : QObject(parent), m_scheduler(collaborators.scheduler), m_makePanel(std::move(collaborators.makePanel)),
      // The hotkey's key still down keeps its grab for as long as the hand holds it; the keys
      // come to the menu once it is up.
      m_keyboard(collaborators.scheduler, collaborators.keyboardGrab,
                 [hotkeys = collaborators.hotkeys] { return hotkeys && hotkeys->isHotkeyHeld(); }),
      m_clicks(collaborators.clicks)
{
    m_menu = std::make_unique<OverlayMenuModel>(
        collaborators.actionService,
        OverlayMenuModel::Host{[this] { hide(); }, [this] { resetDismissTimer(); },
                               std::move(collaborators.enableAccess)});
}

UniversalOverlayController::~UniversalOverlayController()
{
    removeEventMonitors();
    // The view reads the menu: it goes first.
    m_panel.reset();
}

std::unique_ptr<FloatingPanelWindow> UniversalOverlayController::makePanel(QQmlEngine& engine, OverlayMenuModel& menu)
{
    auto panel = std::make_unique<FloatingPanelWindow>(engine);
    if (!panel->setContent(QString::fromLatin1(viewFile), {{QStringLiteral("menu"), QVariant::fromValue(&menu)}}))
        return nullptr;
    // What window lists and screen readers call it, apart from the HUD.
    panel->quickWindow()->setTitle(QString::fromLatin1(windowTitle));
    return panel;
}

void UniversalOverlayController::show(const AppContext& context)
{
    log(QStringLiteral("show() called with context: ") + context.contextType.description());
    // A fade-out still running would otherwise take this showing off the screen as it ends.
    if (m_fadeOut)
        m_scheduler.cancel(*std::exchange(m_fadeOut, std::nullopt));
    m_currentContext = context;
    if (!m_panel) {
        log(QStringLiteral("Creating panel..."));
        createPanel();
    }
    m_pointer = QCursor::pos();
    updatePanelContent();
    positionPanel();
    const QPoint origin = m_panel ? m_panel->quickWindow()->position() : QPoint();
    log(QStringLiteral("Panel positioned at: (%1, %2)").arg(origin.x()).arg(origin.y()));
    animateIn();
    log(QStringLiteral("Panel should now be visible: ") +
        (m_panel && m_panel->isVisible() ? QStringLiteral("true") : QStringLiteral("false")));
    resetDismissTimer();
    removeEventMonitors();
    if (m_panel)
        m_keyboard.take(*m_panel->quickWindow(),
                        [] { log(QStringLiteral("Could not take the keyboard; the menu answers the pointer only")); });
    // A click in another application closes the overlay; one on a window of ours (the panel,
    // the HUD, the main window) does not.
    if (m_clicks) {
        m_clicks->start([this](const ClickMonitor::Click& click) {
            if (m_panel && !click.onOwnWindow && !m_panel->quickWindow()->geometry().contains(click.position))
                hide();
        });
    }
}

void UniversalOverlayController::hide()
{
    if (m_dismissTimer)
        m_scheduler.cancel(*std::exchange(m_dismissTimer, std::nullopt));
    removeEventMonitors();
    if (m_panel && m_panel->isVisible()) {
        if (m_fadeOut)
            return;
        m_panel->setAlpha(0, fadeMs);
        m_fadeOut = m_scheduler.schedule(fadeMs, this, [this] {
            m_fadeOut.reset();
            m_panel->orderOut();
            setVisible(false);
            m_currentContext.reset();
            m_menu->setContext(std::nullopt);
        });
        return;
    }
    setVisible(false);
}

void UniversalOverlayController::resetDismissTimer()
{
    if (m_dismissTimer)
        m_scheduler.cancel(*m_dismissTimer);
    m_dismissTimer = m_scheduler.schedule(dismissTimeoutMs, this, [this] {
        m_dismissTimer.reset();
        hide();
    });
}

QPoint UniversalOverlayController::panelOrigin(QPoint pointer, QSize size, QRect visible)
{
    const int maxX = visible.x() + visible.width();
    const int maxY = visible.y() + visible.height();
    int x = pointer.x() + 10;
    if (pointer.x() + 10 + size.width() > maxX)
        x = pointer.x() - size.width() - 10;
    // A pointer outside the work area (on a bottom bar, or left where a screen was unplugged)
    // would otherwise put the panel partly or wholly off it.
    x = std::min(x, maxX - size.width());
    if (x < visible.x())
        x = visible.x() + 10;
    int y = pointer.y() + 10;
    if (y + size.height() > maxY)
        y = pointer.y() - 20 - size.height();
    y = std::min(y, maxY - size.height());
    if (y < visible.y())
        y = visible.y() + 10;
    return {x, y};
}

QRect UniversalOverlayController::workArea(QPoint pointer, const QList<ScreenArea>& screens)
{
    for (const ScreenArea& screen : screens) {
        if (screen.geometry.contains(pointer))
            return screen.available;
    }
    return screens.isEmpty() ? QRect() : screens.first().available;
}

void UniversalOverlayController::createPanel()
{
    if (!m_makePanel)
        return;
    m_panel = m_makePanel(*m_menu);
    if (!m_panel)
        return;
    m_panel->setCornerRadius(12);
    m_panel->setShadowMargin(shadowMargin);
    m_panel->setIgnoresMouseEvents(false);
    m_panel->quickWindow()->installEventFilter(this);
    // The menu measures itself as its rows come and go; the panel follows.
    if (QQuickItem* content = m_panel->content()) {
        const auto follow = [this] {
            if (m_isVisible)
                positionPanel();
        };
        connect(content, &QQuickItem::implicitHeightChanged, this, follow);
        connect(content, &QQuickItem::implicitWidthChanged, this, follow);
    }
}

void UniversalOverlayController::updatePanelContent()
{
    m_menu->setContext(m_currentContext);
}

QSize UniversalOverlayController::panelSize() const
{
    QQuickItem* content = m_panel ? m_panel->content() : nullptr;
    if (!content)
        return {panelWidth, 0};
    // As wide as the widest row, for fonts wider than the design's.
    const int width = std::clamp(int(std::ceil(content->implicitWidth())), panelWidth, maxPanelWidth);
    const int height = std::min(maxPanelHeight, int(std::ceil(content->implicitHeight())));
    return {width, height};
}

void UniversalOverlayController::positionPanel()
{
    if (!m_panel)
        return;
    const QRect visible = workArea(m_pointer, attachedScreens());
    if (visible.isEmpty())
        return;
    const QSize size = panelSize();
    m_panel->place(QRect(panelOrigin(m_pointer, size, visible), size));
}

void UniversalOverlayController::animateIn()
{
    if (!m_panel)
        return;
    m_panel->setAlpha(0);
    m_panel->orderFront();
    m_panel->setAlpha(1, fadeMs);
    setVisible(true);
}

void UniversalOverlayController::setVisible(bool visible)
{
    if (std::exchange(m_isVisible, visible) != visible)
        emit isVisibleChanged();
}

void UniversalOverlayController::removeEventMonitors()
{
    m_keyboard.release();
    if (m_clicks)
        m_clicks->stop();
}

bool UniversalOverlayController::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_panel || watched != m_panel->quickWindow())
        return false;
    if (event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event)->keyCombination());
    // Only the presses matter; nothing else of the keyboard reaches the view.
    return event->type() == QEvent::KeyRelease || event->type() == QEvent::ShortcutOverride;
}

bool UniversalOverlayController::handleKey(QKeyCombination key)
{
    switch (key.key()) {
    case Qt::Key_Up:
        m_menu->moveSelection(-1);
        return true;
    case Qt::Key_Down:
        m_menu->moveSelection(+1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_menu->executeSelectedItem();
        return true;
    case Qt::Key_Escape:
        hide();
        return true;
    default:
        if (m_hotkey)
            m_hotkey(key);
        return true;
    }
}
