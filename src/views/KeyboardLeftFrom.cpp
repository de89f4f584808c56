#include "views/KeyboardLeftFrom.h"

void KeyboardLeftFrom::keep(QQuickItem* view)
{
    if (view == m_kept)
        return;
    // One at a time: however often the list changes, no more than one view waits.
    delete m_kept.data();
    m_kept = view;
    if (!view)
        return;
    // Out of sight and of the Tab chain at once, under an item that stays, so that its way up
    // still answers.
    view->setVisible(false);
    view->setParent(this);
    if (auto* stays = qobject_cast<QQuickItem*>(parent()))
        view->setParentItem(stays);
}
