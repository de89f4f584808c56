/*
 * Counts a row's viewers and deletes the row once it is both dropped and unseen.
 */
#include "views/ShownRow.h"

void ShownRow::removeViewer()
{
    if (m_viewers > 0)
        --m_viewers;
    deleteWhenUnseen();
}

void ShownRow::drop()
{
    m_isDropped = true;
    deleteWhenUnseen();
}

void ShownRow::deleteWhenUnseen()
{
    if (m_isDropped && m_viewers == 0)
        deleteLater();
}
