#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// One QML file of the program's module in a shown window, clicked as a user would: at the
// centre of an item found by its object name, popups included.
class QuickWindowHost {
public:
    // Builds `file` (a path inside the module) with `properties`; check root() for failure.
    QuickWindowHost(const QString& file, const QVariantMap& properties, QSize size)
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/") + file));
        m_root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        error = component.errorString();
        window.resize(size);
        if (!m_root)
            return;
        m_root->setParentItem(window.contentItem());
        m_root->setWidth(size.width());
        window.show();
    }
    ~QuickWindowHost() { m_root.reset(); }

    QQuickItem* root() const { return m_root.get(); }
    // Drops the content while the window stays, as closing a page does.
    void destroyRoot() { m_root.reset(); }

    // The item named `name`, looked for among every item of the window (popups live apart from
    // the content).
    QQuickItem* find(const QString& name) const { return find(window.contentItem(), name); }
    template <typename T>
    T* findObject(const QString& name) const
    {
        return m_root ? m_root->findChild<T*>(name) : nullptr;
    }

    // Presses and releases the left button at the centre of the item named `name`; false when
    // it is missing, hidden or disabled.
    bool click(const QString& name)
    {
        QQuickItem* item = find(name);
        if (!item || !item->isVisible() || !item->isEnabled())
            return false;
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
        return true;
    }

    QQmlEngine engine;
    QQuickWindow window;
    QString error;

    // The item named `name` at or below `item`; null for a null `item`.
    static QQuickItem* find(QQuickItem* item, const QString& name)
    {
        if (!item)
            return nullptr;
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = find(child, name))
                return found;
        }
        return nullptr;
    }

private:
    std::unique_ptr<QQuickItem> m_root;
};
