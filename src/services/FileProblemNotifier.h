#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include "foundation/UserDefaults.h"
#include "platform/AlertPresenter.h"

class NotificationService;

// Tells the user, with a desktop notification naming the folder, when the settings or the data
// files cannot be saved (a full or read-only disk), and when the settings file could not be read
// at start; where the desktop shows no notification (no notification server runs), the program
// says it in an alert of its own instead. A folder whose saves fail is told about once; a save there that works ends the
// trouble, and a failure after that is told again. What could not be saved stays in use in
// memory: the stores keep their values and write them all at their next save that works.
class FileProblemNotifier : public QObject {
    Q_OBJECT

public:
    // The notification service and the alerts are reached only when there is something to tell,
    // so that merely following the stores creates nothing.
    using Notifications = std::function<NotificationService&()>;
    using Alerts = std::function<AlertPresenter&()>;

    static FileProblemNotifier& shared();

    FileProblemNotifier(Notifications notifications, Alerts alerts, QObject* parent = nullptr);

    // Follows the saves of the settings file, and tells at once what its load did with a file
    // it could not read.
    UserDefaults& watch(UserDefaults& defaults);
    // Follows a store that announces its saves with saveFailed(folder, error) and saved(folder).
    template <typename Store>
    Store& watch(Store& store)
    {
        connect(&store, &Store::saveFailed, this, &FileProblemNotifier::saveFailed);
        connect(&store, &Store::saved, this, &FileProblemNotifier::saved);
        return store;
    }

    void saveFailed(const QString& folder, const QString& error);
    void saved(const QString& folder);
    bool isFailing(const QString& folder) const { return m_failingFolders.contains(folder); }

private:
    void tellUnreadable(const QString& file, const UserDefaults::UnreadableFile& unreadable);
    void tell(const QString& title, const QString& body, const QString& identifier);

    Notifications m_notifications;
    Alerts m_alerts;
    QSet<QString> m_failingFolders;
};
