#pragma once

#include <QObject>
#include <QQmlEngine>

// A row object that QML delegates show. A list view lets go of the delegates of removed rows
// only when it next lays itself out, after the row may already be gone: every binding of such a
// delegate would then read from null. So a dropped row stays until the last delegate showing it
// has gone, and goes at once when none shows it.
class ShownRow : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QObject::QObject;

    // A delegate starts and stops showing this row.
    Q_INVOKABLE void addViewer() { ++m_viewers; }
    Q_INVOKABLE void removeViewer();
    // Its list no longer holds it.
    void drop();

private:
    void deleteWhenUnseen();

    int m_viewers = 0;
    bool m_isDropped = false;
};
