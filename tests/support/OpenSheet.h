#pragma once

#include <QQuickWindow>
#include <QTest>

#include "support/QuickWindowHost.h"
#include "support/SheetSettled.h"
#include "views/SheetHost.h"

// The object of type T named `name` under `root`, or under any item of `root` (its content
// when it is a window): sheet hosts and menus are not items, and what a loader or a sheet builds
// is in the item tree, not in the object tree of the window.
template <typename T>
T* findUnder(QObject* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (auto* found = root->findChild<T*>(name))
        return found;
    QQuickItem* item = qobject_cast<QQuickItem*>(root);
    if (auto* window = qobject_cast<QQuickWindow*>(root))
        item = window->contentItem();
    for (QQuickItem* child : item ? item->childItems() : QList<QQuickItem*>()) {
        if (auto* found = findUnder<T>(child, name))
            return found;
    }
    return nullptr;
}

inline SheetHost* sheetHost(QObject* root, const QString& name)
{
    return findUnder<SheetHost>(root, name);
}

// Presses and releases the left button at the centre of `item` in its window; false when it is
// missing, hidden or disabled.
inline bool clickItem(QQuickItem* item)
{
    if (!item || !item->isVisible() || !item->isEnabled() || !item->window())
        return false;
    QTest::mouseClick(item->window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return true;
}

// The view model of the sheet item named `sheet` under `root`.
inline QObject* sheetModel(QObject* root, const QString& sheet)
{
    auto* window = qobject_cast<QQuickWindow*>(root);
    QQuickItem* item = window ? QuickWindowHost::find(window->contentItem(), sheet) : nullptr;
    return item ? item->property("viewModel").value<QObject*>() : nullptr;
}

// Presents the sheet of the host named `name` and returns its window once it has taken its
// content's size; nothing when there is no such host or it does not open. The editors open as
// their lists open them, so that they edit something: a new push-to-talk binding, a new mode.
inline QQuickWindow* openSheet(QObject* root, const QString& name)
{
    SheetHost* host = sheetHost(root, name);
    if (!host)
        return nullptr;
    if (name == QLatin1String("shortcutEditorSheet"))
        QMetaObject::invokeMethod(sheetModel(root, QStringLiteral("keyboardShortcutsSheet")), "add",
                                  Q_ARG(QString, QStringLiteral("push_to_talk")));
    else if (name == QLatin1String("aiProviderSheet"))
        QMetaObject::invokeMethod(sheetModel(root, QStringLiteral("keyboardShortcutsSheet")), "chooseProvider");
    else if (name == QLatin1String("modeEditorSheet"))
        QMetaObject::invokeMethod(sheetModel(root, QStringLiteral("dictationModesSheet")), "create");
    else
        host->setPresented(true);
    if (!QTest::qWaitFor([&] { return host->window() && host->window()->isExposed() && sheetSettled(host->window()); }, 10000))
        return nullptr;
    return host->window();
}

// Dismisses the sheet of the host named `name` and waits until its window is gone.
inline bool closeSheet(QObject* root, const QString& name)
{
    SheetHost* host = sheetHost(root, name);
    if (!host)
        return false;
    host->setPresented(false);
    return QTest::qWaitFor([&] { return !host->window(); }, 10000);
}
