/*
 * Runs a repeating tick that records the clock and announces it.
 */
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
    m_timer = Scheduler::shared().repeat(intervalMs, this, [this] { beDue(); });
    beDue();
}

void TimeTextRefresh::beDue()
{
    // Stored before the signal, so slots that call reading() get this tick's time.
    m_reading = Scheduler::shared().now();
    emit due();
}
