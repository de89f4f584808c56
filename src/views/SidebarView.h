#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include "views/MainView.h"

// The sidebar's rules: one button per page in the pages' order, each with its symbol, and the
// "Beta" badge on every page after the library.
class SidebarView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SidebarModel)
    Q_PROPERTY(QVariantList pages READ pages CONSTANT)

public:
    using SidebarTab = MainView::SidebarTab;

    using QObject::QObject;

    static QString symbol(SidebarTab tab);
    static bool isBeta(SidebarTab tab) { return tab > SidebarTab::Library; }
    // {tab, title, icon, isBeta} for each page, in order.
    static QVariantList pages();
};
