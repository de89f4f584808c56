#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <optional>

#include "foundation/Scheduler.h"

class KeyboardGrab;

// The keyboard for one of our floating panels while it is up, taken as launchers take it:
// whoever else holds it now (a menu closing, the key of a hotkey still down) mostly lets go
// within moments, so it is asked for again every `retryMs`, for `limitMs` at most, and for as
// long as `keepWaiting` says the hand that opened the panel still holds its keys.
class PanelKeyboard : public QObject {
public:
    static constexpr int retryMs = 10;
    static constexpr int limitMs = 1000;

    // Without a grab nothing is ever taken: the keys stay where they are.
    PanelKeyboard(Scheduler& scheduler, KeyboardGrab* grab, std::function<bool()> keepWaiting = {},
                  QObject* parent = nullptr);
    ~PanelKeyboard() override;

    // Takes the keyboard for `window`, giving back any taken before; `gaveUp` runs when it
    // cannot be had.
    void take(QWindow& window, std::function<void()> gaveUp);
    // Gives the keyboard back and stops asking; harmless when nothing is held.
    void release();
    bool isHeld() const { return m_isHeld; }

private:
    void attempt(int attemptsLeft);

    Scheduler& m_scheduler;
    KeyboardGrab* m_grab;
    std::function<bool()> m_keepWaiting;
    QPointer<QWindow> m_window;
    std::function<void()> m_gaveUp;
    std::optional<Scheduler::TimerId> m_retry;
    bool m_isHeld = false;
};
