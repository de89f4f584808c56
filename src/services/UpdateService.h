#pragma once

#include <QObject>

// Software updates. Checks are offered only where an update feed is configured; until the
// updater lands there is none, so nothing is offered and nothing claims "up to date".
class UpdateService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    static UpdateService& shared();
    using QObject::QObject;

    bool canCheckForUpdates() const { return false; }
    Q_INVOKABLE void checkForUpdates() {}

signals:
    void canCheckForUpdatesChanged();
};
