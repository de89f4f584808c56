/*
 * Keeps the selected sub-tab, signalling only real changes, and reads the tab titles from the
 * raw-value table.
 */
#include "views/DictationView.h"

void DictationView::setSelectedSubTab(DictationSubTab tab)
{
    if (tab == m_selectedSubTab)
        return;
    m_selectedSubTab = tab;
    emit selectedSubTabChanged();
}

QStringList DictationView::subTabTitles() const
{
    QStringList titles;
    for (DictationSubTab tab : allCases<DictationSubTab>())
        titles.append(rawValue(tab));
    return titles;
}
