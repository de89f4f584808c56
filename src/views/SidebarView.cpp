/*
 * Builds the sidebar's page entries for QML from the tab enum's raw-value table, whose order
 * becomes the order of the buttons.
 */
#include "views/SidebarView.h"

#include <QVariantMap>

QString SidebarView::symbol(SidebarTab tab)
{
    switch (tab) {
    case SidebarTab::Home: return QStringLiteral("house");
    case SidebarTab::Dictation: return QStringLiteral("mic.fill");
    case SidebarTab::Saved: return QStringLiteral("bookmark.fill");
    case SidebarTab::Library: return QStringLiteral("books.vertical");
    case SidebarTab::Digests: return QStringLiteral("waveform");
    case SidebarTab::Podcasts: return QStringLiteral("headphones");
    }
    // Reached by a value that no case names; its symbol is empty. Without a default label the
    // compiler can warn when a tab is left out.
    return {};
}

QVariantList SidebarView::pages()
{
    QVariantList list;
    for (const auto& [tab, title] : RawValues<SidebarTab>::table) {
        list.append(QVariantMap{{"tab", QVariant::fromValue(static_cast<int>(tab))},
            {"title", QString::fromUtf8(title)}, {"icon", symbol(tab)}, {"isBeta", isBeta(tab)}});
    }
    return list;
}
