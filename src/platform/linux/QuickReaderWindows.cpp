#include "platform/linux/QuickReaderWindows.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include "foundation/Scheduler.h"
#include "platform/linux/FrameExtentsRequest.h"
#include "platform/linux/XcbConnection.h"
#include "platform/Pasteboard.h"
#include "platform/SoundPlayer.h"
#include "platform/UrlOpener.h"
#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "reader/ReaderAIActions.h"

namespace {

QPointer<QQmlEngine> applicationEngine;
QPointer<QQmlComponent> preparedReader; // owned by the application engine

const QUrl readerSource(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/reader/FocusReaderView.qml"));

constexpr QSize initialSize(1200, 800);

// The centre of the window the window manager calls active, in root coordinates.
std::optional<QPoint> activeWindowCentre()
{
    XcbConnection connection;
    if (!connection.isValid())
        return std::nullopt;
    const QByteArray active = connection.property(connection.root(), connection.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    const uint32_t window = active.size() >= 4 ? *reinterpret_cast<const uint32_t*>(active.constData()) : XCB_NONE;
    if (window == XCB_NONE)
        return std::nullopt;
    xcb_connection_t* c = connection.get();
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &free);
    if (!geometry)
        return std::nullopt;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, connection.root(), 0, 0), nullptr), &free);
    if (!origin)
        return std::nullopt;
    const qreal ratio = qGuiApp->primaryScreen() ? qGuiApp->primaryScreen()->devicePixelRatio() : 1.0;
    return QPoint(int((origin->dst_x + geometry->width / 2) / ratio), int((origin->dst_y + geometry->height / 2) / ratio));
}

// Turns the window manager's close into the reader's own: the controller hides and releases
// the window, so the window does not close itself.
class CloseFilter final : public QObject {
public:
    CloseFilter(std::function<void()> onClose, QObject* parent) : QObject(parent), m_onClose(std::move(onClose)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        m_onClose();
        return true;
    }

private:
    std::function<void()> m_onClose;
};

// Tells the reader view when the pointer enters or leaves its window. The window's own crossings
// rather than an item's hover: the items under a resting pointer change as the text scrolls, and
// the toolbar would come and go with them, moving the text by its height each time.
class PointerCrossingFilter final : public QObject {
public:
    PointerCrossingFilter(FocusReaderView* readerView, QObject* parent) : QObject(parent), m_readerView(readerView) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (m_readerView && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
            m_readerView->pointerHovered(event->type() == QEvent::Enter);
        return false;
    }

private:
    QPointer<FocusReaderView> m_readerView;
};

// Brings the window to the front with the keys, whether or not the application is active.
void showInFront(QQuickView* view)
{
    view->show();
    view->raise();
    view->requestActivate();
}

// Moves the window so that its frame, title bar included, covers `frame`, once the window
// manager has decorated it and its first frame is drawn; for a window manager that does not say
// beforehand how wide its frame is.
void placeByFrameOnceDrawn(QQuickView* view, const QRect& frame)
{
    auto placed = std::make_shared<QMetaObject::Connection>();
    *placed = QObject::connect(view, &QQuickWindow::frameSwapped, view, [view, frame, placed] {
        QObject::disconnect(*placed);
        if (view->frameGeometry() != frame)
            view->setGeometry(frame.marginsRemoved(view->frameMargins()));
    });
}

class QuickReaderWindow final : public ReaderWindow {
public:
    QuickReaderWindow(QQuickView* view, FocusReaderView* readerView) : m_view(view), m_readerView(readerView) {}
    // The view may be the caller (its title-bar close): it is deleted once that call returns.
    ~QuickReaderWindow() override
    {
        delete m_placing;
        if (m_view)
            m_view->deleteLater();
    }
    // Shows the window once it knows where its frame goes: on the screen at `frame`, title bar
    // included, from the first time it is mapped.
    void showAt(const QRect& frame)
    {
        QQuickView* view = m_view;
        m_placing = new FrameExtentsRequest(xcb_window_t(view->winId()), Scheduler::shared(),
                                            [view, frame](std::optional<QMargins> margins) {
            view->setGeometry(frame.marginsRemoved(margins.value_or(QMargins())));
            if (!margins)
                placeByFrameOnceDrawn(view, frame);
            showInFront(view);
        }, view);
    }
    void orderOut() override
    {
        // A window still waiting for its place is not shown after all.
        delete m_placing;
        if (m_view)
            m_view->hide();
    }
    bool closeTopmost() override { return m_readerView && m_readerView->closeTopmost(); }

private:
    QPointer<QQuickView> m_view;
    QPointer<FocusReaderView> m_readerView;
    QPointer<FrameExtentsRequest> m_placing;
};

} // namespace

QuickReaderWindows::QuickReaderWindows(AppSettings& settings, InstantTTSService& readAloud, NotesService& notes)
    : QuickReaderWindows(settings, readAloud, notes, Pasteboard::general(), SoundPlayer::shared(), UrlOpener::shared())
{
}

QuickReaderWindows::QuickReaderWindows(AppSettings& settings, InstantTTSService& readAloud, NotesService& notes,
                                       Pasteboard& pasteboard, SoundPlayer& sounds, UrlOpener& opener)
    : m_settings(settings), m_readAloud(readAloud), m_notes(notes), m_pasteboard(pasteboard), m_sounds(sounds),
      m_opener(opener)
{
}

QuickReaderWindows::~QuickReaderWindows() = default;

void QuickReaderWindows::setApplicationEngine(QQmlEngine* engine)
{
    applicationEngine = engine;
}

QQmlComponent* QuickReaderWindows::prepare()
{
    if (applicationEngine && !preparedReader)
        preparedReader = new QQmlComponent(applicationEngine, readerSource, QQmlComponent::Asynchronous, applicationEngine);
    return preparedReader;
}

QQmlEngine& QuickReaderWindows::engine()
{
    if (applicationEngine)
        return *applicationEngine;
    if (!m_ownEngine)
        m_ownEngine = std::make_unique<QQmlEngine>();
    return *m_ownEngine;
}

std::unique_ptr<ReaderWindow> QuickReaderWindows::create(FocusReaderController& controller,
                                                         std::function<void()> onClose, const Options& options)
{
    auto* view = new QQuickView(&engine(), nullptr);
    view->setObjectName(QStringLiteral("focusReaderWindow"));
    view->setFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    view->setTitle(QStringLiteral("Kelvora"));
    view->setColor(options.background);
    view->setMinimumSize(QSize(600, 400));
    view->resize(initialSize);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    auto* readerView = new FocusReaderView(controller, m_settings, m_readAloud, m_notes, onClose, view);
    readerView->setObjectName(QStringLiteral("focusReaderView"));
    auto* aiActions = new ReaderAIActions(controller, m_pasteboard, m_sounds, m_opener, view);
    view->setInitialProperties({{QStringLiteral("view"), QVariant::fromValue(readerView)},
                                {QStringLiteral("aiActions"), QVariant::fromValue(aiActions)}});
    view->setSource(readerSource);
    followPanel(view, readerView);
    // Once the frame is out of the renderer's hands.
    QObject::connect(view, &QQuickWindow::frameSwapped, readerView, &FocusReaderView::frameShown, Qt::QueuedConnection);
    // The title bar's close goes through the controller like any other way out.
    view->installEventFilter(new CloseFilter(onClose, view));
    view->installEventFilter(new PointerCrossingFilter(readerView, view));
    // A closed window is deleted on a later turn, but its view model and QML refer to the
    // controller: a controller that goes first takes its windows along at once, before QML would
    // see it turn null and the view model would hold a dangling reference.
    QObject::connect(&controller, &QObject::destroyed, view, [view] { delete view; });

    auto window = std::make_unique<QuickReaderWindow>(view, readerView);
    QScreen* screen = mainScreen(activeWindowCentre(), QCursor::pos());
    if (!screen) {
        showInFront(view);
        return window;
    }
    view->setScreen(screen);
    window->showAt(readerFrame(screen->availableGeometry(), options.fullViewport));
    return window;
}

void QuickReaderWindows::keepClearOf(QWindow* panel)
{
    m_panel = panel;
}

void QuickReaderWindows::followPanel(QQuickView* view, FocusReaderView* readerView)
{
    QWindow* panel = m_panel;
    if (!panel)
        return;
    auto update = [view, readerView, panel = QPointer<QWindow>(panel)] {
        const QRect covering = panel && panel->isVisible() ? panel->geometry() : QRect();
        readerView->setCoveredBottom(coveredBottom(view->geometry(), covering));
    };
    for (QWindow* window : {static_cast<QWindow*>(view), panel}) {
        QObject::connect(window, &QWindow::visibleChanged, readerView, update);
        QObject::connect(window, &QWindow::xChanged, readerView, update);
        QObject::connect(window, &QWindow::yChanged, readerView, update);
        QObject::connect(window, &QWindow::widthChanged, readerView, update);
        QObject::connect(window, &QWindow::heightChanged, readerView, update);
    }
    update();
}

int QuickReaderWindows::coveredBottom(const QRect& window, const QRect& panel)
{
    constexpr int gap = 8;
    if (panel.isEmpty() || !window.intersects(panel))
        return 0;
    return std::min(window.bottom() - panel.top() + 1 + gap, window.height());
}

bool QuickReaderWindows::applicationHasFocus() const
{
    return QGuiApplication::focusWindow() != nullptr;
}

bool QuickReaderWindows::popupHasKeyboard() const
{
    auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
    QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
    // A pop-up button keeps the focus while its list is open, and closes the list on Escape.
    if (auto* list = focused ? focused->property("popup").value<QObject*>() : nullptr; list && list->property("visible").toBool())
        return true;
    for (QQuickItem* item = focused; item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem"))
            return true;
    }
    return false;
}

QScreen* QuickReaderWindows::mainScreen(std::optional<QPoint> activeWindowCentre, QPoint pointer)
{
    if (activeWindowCentre) {
        if (QScreen* screen = QGuiApplication::screenAt(*activeWindowCentre))
            return screen;
    }
    if (QScreen* screen = QGuiApplication::screenAt(pointer))
        return screen;
    return QGuiApplication::primaryScreen();
}

QRect QuickReaderWindows::readerFrame(const QRect& available, bool fullViewport)
{
    if (fullViewport)
        return available;
    QRect frame(QPoint(0, 0), initialSize);
    frame.moveCenter(available.center());
    return frame;
}
