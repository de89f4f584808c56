#pragma once

#include <QObject>

#include "foundation/Scheduler.h"

// Decides when a list's "5 minutes ago" texts are due again: once a minute on the program's
// clock while the list is on screen, and at once when it comes back after time passed unseen.
// It only says so; the list redraws its own texts.
class TimeTextRefresh : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 intervalMs = 60'000;

    explicit TimeTextRefresh(QObject* parent = nullptr) : QObject(parent) {}

    bool isOnScreen() const { return m_timer != 0; }
    void setOnScreen(bool onScreen);

signals:
    void due();

private:
    // The tick ends with this object, as its context.
    Scheduler::TimerId m_timer = 0;
};
