#include "views/TimeTextRefresh.h"

void TimeTextRefresh::setOnScreen(bool onScreen)
{
    if (onScreen == isOnScreen())
        return;
    if (!onScreen) {
        Scheduler::shared().cancel(m_timer);
        m_timer = 0;
        return;
    }
    m_timer = Scheduler::shared().repeat(intervalMs, this, [this] { emit due(); });
    emit due();
}
