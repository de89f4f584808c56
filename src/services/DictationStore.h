#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/DictationDateGroup.h"
#include "models/DictationHistoryItem.h"
#include "models/ServerDictation.h"
#include "services/DictationUploadJournal.h"

class APIService;
class AppSettings;
class AuthService;
class NotificationCenter;
class UserDefaults;

// The signed-in user's dictation history, newest first: the newest 100 dictations, and every
// failed one waiting for a retry, kept in the user-defaults store under
// "dictation_history_v1_<userId>" ("dictation_history_v1" with nobody signed in), the kept
// recordings in "Dictations/<userId>" under Application Support, each held by its entry: a
// dictation that leaves the stored history takes its recording with it, and a recording found
// without an entry when the history is loaded gets a failed one. It shows a page of the history
// at a time, follows "userDidChange", empties itself in memory at sign-out, and synchronises
// with the backend's copy when the user's privacy mode is off.
//
// Everything runs on the main thread. A synchronisation belongs to the user it started for: a
// change of user drops what it brings back, and while one runs for the current user another one
// is not started.
class DictationStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading CONSTANT)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(int displayLimit READ displayLimit WRITE setDisplayLimit NOTIFY displayLimitChanged)

public:
    static inline const QString storageKeyBase = QStringLiteral("dictation_history_v1");
    // How many transcribed dictations the stored copy holds at most; failed ones, which wait
    // for the user, are not counted.
    static constexpr qsizetype maxItems = 100;
    // How the name of every kept recording begins.
    static inline const QString recordingPrefix = QStringLiteral("dictation_");
    // The page shown after each load; the screen raises the limit by as much.
    static constexpr int pageSize = 20;

    static DictationStore& shared();

    // Follows "userDidChange" on `notifications` and the session's sign-out, and on a later turn
    // loads the history of the user `auth` has signed in, if any.
    DictationStore(UserDefaults& defaults, NotificationCenter& notifications, AuthService& auth,
                   AppSettings& settings, APIService& api, QObject* parent = nullptr);

    // The shown page: the first displayLimit items of the history.
    QList<DictationHistoryItem> items() const { return m_items; }
    bool isLoading() const { return false; }
    bool isSyncing() const { return m_isSyncing; }
    bool hasMore() const { return m_hasMore; }
    std::optional<QString> currentUserId() const { return m_currentUserId; }
    // The whole history in memory; it may hold more than the stored copy until the next load.
    QList<DictationHistoryItem> allItems() const { return m_allItems; }
    // How many entries of the whole history hold a transcript: a failed entry holds only its recording.
    qsizetype transcriptCount() const;
    int displayLimit() const { return m_displayLimit; }
    // Takes effect at the next updateDisplayedItems().
    void setDisplayLimit(int limit);

    QString storageKey() const;
    // The storage key of `userId`'s history, or of the history kept with nobody signed in.
    static QString storageKey(const std::optional<QString>& userId);
    // Whether `key` holds `userId`'s history: its storage key, or an undecodable history of the
    // user kept aside.
    static bool holdsHistoryOf(const QString& key, const std::optional<QString>& userId);
    // "Dictations" under Application Support.
    static QString baseStorageDirectory();
    // The current user's dictation folder, or the base folder itself with nobody signed in.
    // Reading it creates no folder for the dictations.
    QString userStorageDirectory() const;
    // The name of a recording kept at `at`: "dictation_" and the seconds since 1970 in their
    // shortest exact form, always with a fraction (".0" when whole), then ".m4a".
    static QString keptRecordingName(const QDateTime& at);
    // The dictation folder of `userId`, or the base folder for nobody.
    static QString userStorageDirectory(const std::optional<QString>& userId);
    // Creates the dictation folder of `userId` (or the base folder for nobody), it and the base
    // folder entered by the user alone; a failure is ignored.
    static void makeUserStorageDirectory(const std::optional<QString>& userId);
    // Where the item's kept recording lies, if it has one.
    std::optional<QString> recordingPath(const DictationHistoryItem& item) const;
    // The shown page grouped by local day, newest day first.
    QList<DictationDateGroup> groupedByDate() const;

    // Puts the item first and stores the history; never synchronises.
    void addItem(const DictationHistoryItem& item);
    // Puts the item first in `userId`'s history: the shown one when that user is current, else
    // only the stored one, and forgets the upload noted for its recording. False when that
    // history is stored in a form that cannot be read back, so the item could not be kept.
    bool addItem(const DictationHistoryItem& item, const std::optional<QString>& userId);
    // Removes the item's recording at once, then, on a later turn, every item with its id, and
    // the user's history from the settings files kept aside as unreadable.
    void deleteItem(const DictationHistoryItem& item);
    // Removes the current user's recordings at once (with nobody signed in only the files lying
    // directly in the base folder, never the users' folders), whatever bytes their names hold,
    // then empties the history, drops the undecodable histories kept aside for the user, and
    // takes the user's history out of the settings files kept aside as unreadable.
    void clearAll();
    // At sign-out: forgets the user at once and empties the history in memory on a later turn;
    // what is stored stays.
    void clearLocalData();
    // With privacy mode off and a user signed in, fetches the server's history, merges its new
    // rows, marks the items it already holds as synced, and uploads the others.
    void syncWithServer();
    // Uploads the recording of a failed dictation again; once transcribed, the entry becomes an
    // ordinary dictation of the history, where it was, and nothing is pasted. A failure again
    // leaves the entry failed, saying why.
    void retryTranscription(const DictationHistoryItem& item);
    bool isRetrying(const QUuid& id) const { return m_retrying.contains(id); }
    void updateDisplayedItems();
    // The number of dictations the backend deleted; throws APIError. The local history stays.
    QCoro::Task<qint64> deleteAllFromServer();
    // The kept recording `fileName` (in `userId`'s folder) of the dictation `clientId`, whose
    // entry is not stored yet; noted before the recording is copied there. Should the program
    // end before the entry is stored, the user's history gets a failed entry holding the
    // recording the next time it is loaded; the transcript the server may have kept for it
    // fills that entry in at a synchronisation.
    void noteUploadRecording(const QUuid& clientId, const QString& fileName, const std::optional<QString>& userId);
    // No entry will hold the recording noted for `clientId`: it is gone.
    void forgetUploadRecording(const QUuid& clientId, const std::optional<QString>& userId);
    // Runs `action` with the signed-in user (nothing: nobody) once the session kept from the last
    // run has been looked for: at once when it has been, else when the look ends; never after
    // `context` is gone.
    void whenSessionKnown(QObject* context, std::function<void(const std::optional<QString>& userId)> action);

signals:
    void itemsChanged();
    void isSyncingChanged();
    void hasMoreChanged();
    void displayLimitChanged();
    // A retry started or ended.
    void retryingChanged();

private:
    void loadForCurrentUser();
    void handleUserChange(const QVariantMap& userInfo);
    void switchUser(const std::optional<QString>& userId);
    // Sets the user; what was queued or is being synchronised for the previous one no longer applies.
    void setCurrentUser(const std::optional<QString>& userId);
    void loadFromStorage();
    // Moves an undecodable stored history under a key of its own, so that no save destroys it.
    void keepUndecodable(const QByteArray& data);
    void saveToStorage();
    // After a deletion: no file the settings keep holds the user's deleted transcripts.
    void forgetDeletedHistory();
    // Each upload whose transcript the program's end cut short becomes a failed entry.
    void adoptInterruptedUploads();
    // Each recording of the user's folder that no entry holds and no dictation under way is
    // about to, becomes a failed entry.
    void adoptStrayRecordings();
    // Puts failed entries into the history, in order of time, and stores it.
    void addFailedEntries(const QList<DictationHistoryItem>& entries);
    void mergeServerDictations(const QList<ServerDictation>& rows);
    QCoro::Task<> synchronise();
    QCoro::Task<> uploadUnsyncedItems();
    QCoro::Task<> retry(QUuid id, QString recording);
    // Runs `change` on a later turn unless the user has changed by then.
    void queueForCurrentUser(std::function<void()> change);
    void setSyncing(bool syncing);

    UserDefaults& m_defaults;
    AuthService& m_auth;
    AppSettings& m_settings;
    APIService& m_api;

    QList<DictationHistoryItem> m_items;
    bool m_isSyncing = false;
    bool m_hasMore = false;
    std::optional<QString> m_currentUserId;
    QList<DictationHistoryItem> m_allItems;
    int m_displayLimit = pageSize;
    // Counts the changes of user, so that late work for an earlier one is recognised.
    quint64 m_userGeneration = 0;
    DictationUploadJournal m_uploads;
    QSet<QUuid> m_retrying;
};
