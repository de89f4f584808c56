#pragma once

#include <QObject>
#include <QPointer>

#include "platform/Updater.h"

// The "Check for Updates…" menu command: enabled while the updater can check, and asking the
// updater directly.
class CheckForUpdatesViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    explicit CheckForUpdatesViewModel(Updater& updater, QObject* parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    Q_INVOKABLE void checkForUpdates();

signals:
    void canCheckForUpdatesChanged();

private:
    void mirror();

    bool m_canCheckForUpdates = false;
    QPointer<Updater> m_updater;
};
