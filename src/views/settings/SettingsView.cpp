/*
 * Keeps the selected tab and builds the tab column's rows. Titles come from the raw value table
 * and symbols from symbol(), so a new tab needs an entry in both.
 */
#include "views/settings/SettingsView.h"

void SettingsView::setSelectedTab(SettingsTab tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

QString SettingsView::title() const
{
    // Depends on the selection alone, which is why selectedTabChanged announces it too.
    return rawValue(m_selectedTab);
}

QVariantList SettingsView::tabs() const
{
    QVariantList rows;
    for (SettingsTab tab : allCases<SettingsTab>()) {
        rows.append(QVariantMap{{QStringLiteral("tab"), QVariant::fromValue(tab)},
                                {QStringLiteral("title"), rawValue(tab)},
                                {QStringLiteral("symbol"), symbol(tab)}});
    }
    return rows;
}

QString SettingsView::symbol(SettingsTab tab)
{
    // Without a default branch, compilers can warn about a tab left out. Support leaves the switch
    // for the final return, which also gives any other value a symbol.
    switch (tab) {
    case SettingsTab::General:
        return QStringLiteral("gear");
    case SettingsTab::System:
        return QStringLiteral("display");
    case SettingsTab::Privacy:
        return QStringLiteral("hand.raised");
    case SettingsTab::Account:
        return QStringLiteral("person.circle");
    case SettingsTab::Support:
        break;
    }
    return QStringLiteral("envelope");
}
