#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include "foundation/UserDefaults.h"

class NotificationService;

// Tells the user, with a desktop notification naming the folder, when the settings or the data
// files cannot be saved (a full or read-only disk), and when the settings file could not be read
// at start. A folder whose saves fail is told about once; a save there that works ends the
// trouble, and a failure after that is told again. What could not be saved stays in use in
// memory: the stores keep their values and write them all at their next save that works.
class FileProblemNotifier : public QObject {
    Q_OBJECT

public:
    // The notification service is reached only when there is something to tell, so that merely
    // following the stores creates nothing.
    using Notifications = std::function<NotificationService&()>;

    static FileProblemNotifier& shared();

    explicit FileProblemNotifier(Notifications notifications, QObject* parent = nullptr);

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

    Notifications m_notifications;
    QSet<QString> m_failingFolders;
};
