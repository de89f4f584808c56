/*
 * Grabs the keyboard for a panel's window, trying again through the scheduler while the answer is
 * notYet, and calls gaveUp when the grab fails or the attempts run out. A new take first releases
 * the earlier one; release, which the destructor also runs, cancels the waiting retry and gives
 * back a held grab.
 */
#include "panels/PanelKeyboard.h"

#include "platform/KeyboardGrab.h"

PanelKeyboard::PanelKeyboard(Scheduler& scheduler, KeyboardGrab* grab, std::function<bool()> keepWaiting,
                             QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_grab(grab), m_keepWaiting(std::move(keepWaiting))
{
}

PanelKeyboard::~PanelKeyboard()
{
    release();
}

void PanelKeyboard::take(QWindow& window, std::function<void()> gaveUp)
{
    release();
    if (!m_grab)
        return;
    m_window = &window;
    m_gaveUp = std::move(gaveUp);
    attempt(limitMs / retryMs);
}

void PanelKeyboard::attempt(int attemptsLeft)
{
    if (!m_window)
        return;
    switch (m_grab->grab(*m_window)) {
    case KeyboardGrab::Result::grabbed:
        m_isHeld = true;
        return;
    case KeyboardGrab::Result::notYet: {
        // Only someone else's grab runs out the attempts.
        const int left = m_keepWaiting && m_keepWaiting() ? attemptsLeft : attemptsLeft - 1;
        // Zero still earns a retry: starting from 3 attempts left, the grab is tried four times
        // before giving up.
        if (left >= 0) {
            m_retry = m_scheduler.schedule(retryMs, this, [this, left] {
                m_retry.reset();
                attempt(left);
            });
            return;
        }
        break;
    }
    case KeyboardGrab::Result::failed:
        break;
    }
    if (m_gaveUp)
        m_gaveUp();
}

void PanelKeyboard::release()
{
    if (m_retry)
        m_scheduler.cancel(*std::exchange(m_retry, std::nullopt));
    m_window.clear();
    m_gaveUp = {};
    if (std::exchange(m_isHeld, false) && m_grab)
        m_grab->release();
}
