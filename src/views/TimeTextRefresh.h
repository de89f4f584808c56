#pragma once

#include <QDateTime>
#include <QObject>

#include "foundation/Scheduler.h"

// Decides when a list's "5 minutes ago" texts are due again: once a minute on the program's
// clock while the list is on screen, and at once when it comes back after time passed unseen.
// It only says so, with the reading of the clock that the texts are worked out against until
// they are next due; the list redraws its own texts.
class TimeTextRefresh : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 intervalMs = 60'000;

    explicit TimeTextRefresh(QObject* parent = nullptr) : QObject(parent) {}

    bool isOnScreen() const { return m_timer != 0; }
    void setOnScreen(bool onScreen);
    // The clock as the texts were last due; the clock now before they ever were.
    QDateTime reading() const { return m_reading.isValid() ? m_reading : Scheduler::shared().now(); }

signals:
    void due();

private:
    void beDue();

    QDateTime m_reading;
    // The tick ends with this object, as its context.
    Scheduler::TimerId m_timer = 0;
};
