#include "views/SheetHost.h"

#include <QColor>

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
    if (draws(item) && !isSurface(item, content))
        return true;
    for (const QQuickItem* child : item->childItems()) {
        if (hits(child, item->mapToItem(child, point), content))
            return true;
    }
    return false;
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

void SheetHost::present()
{
    if (m_window || !m_sheet)
        return;
    QQmlEngine* engine = qmlEngine(this);
    if (!engine)
        engine = qmlEngine(m_sheet);
    if (!engine)
        return;
    QQmlComponent frame(engine, frameFile);
    QObject* object = frame.createWithInitialProperties(
        {{QStringLiteral("host"), QVariant::fromValue(this)}, {QStringLiteral("content"), QVariant::fromValue(m_sheet.data())}},
        qmlContext(this));
    m_window = qobject_cast<QQuickWindow*>(object);
    if (!m_window) {
        Log::line(QStringLiteral("MainView"), QStringLiteral("Could not open a sheet: ") + frame.errorString());
        delete object;
        return;
    }
    m_window->setTransientParent(m_parentWindow);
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

void SheetHost::dismiss()
{
    if (!m_window) {
        if (m_isPresented)
            emit dismissed();
        return;
    }
    QQuickWindow* window = m_window;
    m_window = nullptr;
    const bool hadKeyboard = window->isActive();
    window->hide();
    // The keyboard goes back to the window the sheet sat on, not to whatever the desktop picks
    // (nothing at all without a window manager); a sheet closed while the user works elsewhere
    // takes nothing from them.
    if (hadKeyboard && m_parentWindow && m_parentWindow->isVisible())
        m_parentWindow->requestActivate();
    // Later: dismissal may come from inside the window's own event handling.
    window->deleteLater();
    emit windowChanged();
    emit dismissed();
}
