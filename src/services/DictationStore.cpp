#include "services/DictationStore.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <algorithm>

#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "services/APIService.h"
#include "services/AuthService.h"

namespace {

const QString tag = QStringLiteral("DictationStore");
// Between a storage key and the time in the key of an undecodable history kept aside.
const QString undecodableMark = QStringLiteral("_undecodable_");

// Only the first page of the server's history is ever read.
constexpr qint64 serverPageLimit = 500;

QString describe(const std::optional<QString>& userId)
{
    return userId.value_or(QStringLiteral("nil"));
}

// How a failed backend call reads in a log line.
QString errorText(const std::exception& error)
{
    if (const auto* apiError = dynamic_cast<const APIError*>(&error))
        return apiError->debugDescription();
    return QString::fromUtf8(error.what());
}

void sortNewestFirst(QList<DictationHistoryItem>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const DictationHistoryItem& a, const DictationHistoryItem& b) {
        return a.createdAt > b.createdAt;
    });
}

// A history item for a server row the local history does not hold. The id comes from the row's
// client id when it has one, else from its own id; text that is no UUID gets a new one.
DictationHistoryItem itemFromServer(const ServerDictation& row, const QDateTime& now)
{
    const std::optional<QUuid> id = Text::parseUuid(row.clientId.value_or(row.id));
    return {.id = id.value_or(QUuid::createUuid()),
            .rawTranscript = row.rawTranscript,
            .polishedText = row.polishedText,
            .createdAt = row.createdDate().value_or(now),
            .audioFilePath = std::nullopt,
            .durationMs = row.durationMs,
            .serverId = row.id};
}

} // namespace

DictationStore::DictationStore(UserDefaults& defaults, NotificationCenter& notifications, AuthService& auth,
                               AppSettings& settings, APIService& api, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_auth(auth), m_settings(settings), m_api(api)
{
    notifications.addObserver(
        AuthService::userDidChange, [this](const QVariantMap& userInfo) { handleUserChange(userInfo); }, this);
    connect(&auth, &AuthService::clearingLocalData, this, &DictationStore::clearLocalData);
    Scheduler::shared().later(this, [this] { loadForCurrentUser(); });
}

void DictationStore::setDisplayLimit(int limit)
{
    if (limit == m_displayLimit)
        return;
    m_displayLimit = limit;
    emit displayLimitChanged();
}

QString DictationStore::storageKey() const
{
    return storageKey(m_currentUserId);
}

QString DictationStore::storageKey(const std::optional<QString>& userId)
{
    return userId ? storageKeyBase + QLatin1Char('_') + *userId : storageKeyBase;
}

bool DictationStore::holdsHistoryOf(const QString& key, const std::optional<QString>& userId)
{
    const QString own = storageKey(userId);
    return key == own || key.startsWith(own + undecodableMark);
}

QString DictationStore::baseStorageDirectory()
{
    return Paths::applicationSupport() + QStringLiteral("/Dictations");
}

QString DictationStore::userStorageDirectory() const
{
    return userStorageDirectory(m_currentUserId);
}

QString DictationStore::userStorageDirectory(const std::optional<QString>& userId)
{
    return userId ? baseStorageDirectory() + QLatin1Char('/') + *userId : baseStorageDirectory();
}

void DictationStore::makeUserStorageDirectory(const std::optional<QString>& userId)
{
    Files::makePrivateFolder(baseStorageDirectory());
    if (userId)
        Files::makePrivateFolder(userStorageDirectory(userId));
}

std::optional<QString> DictationStore::recordingPath(const DictationHistoryItem& item) const
{
    const std::optional<QString> name = item.recordingFileName();
    if (!name)
        return std::nullopt;
    return userStorageDirectory() + QLatin1Char('/') + *name;
}

QList<DictationDateGroup> DictationStore::groupedByDate() const
{
    QHash<QDate, qsizetype> groupOfDay;
    QList<DictationDateGroup> groups;
    for (const DictationHistoryItem& item : m_items) {
        const QDate day = item.createdAt.toLocalTime().date();
        auto found = groupOfDay.constFind(day);
        if (found == groupOfDay.cend()) {
            found = groupOfDay.insert(day, groups.size());
            groups.append({day.startOfDay(), {}});
        }
        groups[*found].items.append(item);
    }
    for (DictationDateGroup& group : groups)
        sortNewestFirst(group.items);
    std::sort(groups.begin(), groups.end(),
              [](const DictationDateGroup& a, const DictationDateGroup& b) { return a.date > b.date; });
    return groups;
}

void DictationStore::addItem(const DictationHistoryItem& item)
{
    m_allItems.prepend(item);
    saveToStorage();
    updateDisplayedItems();
}

bool DictationStore::addItem(const DictationHistoryItem& item, const std::optional<QString>& userId)
{
    if (userId == m_currentUserId) {
        addItem(item);
        return true;
    }
    const QString key = storageKey(userId);
    const std::optional<QByteArray> data = m_defaults.data(key);
    if (!data && m_defaults.contains(key))
        return false;
    std::optional<QList<DictationHistoryItem>> stored =
        data ? DictationHistoryItem::fromStoredForm(*data) : QList<DictationHistoryItem>();
    if (!stored)
        return false;
    stored->prepend(item);
    const QList<DictationHistoryItem> kept = stored->mid(0, maxItems);
    if (!m_defaults.setData(key, DictationHistoryItem::storedForm(kept)))
        return false;
    Log::line(tag, QStringLiteral("Saved %1 items for user %2").arg(kept.size()).arg(describe(userId)));
    return true;
}

void DictationStore::deleteItem(const DictationHistoryItem& item)
{
    if (const std::optional<QString> path = recordingPath(item))
        QFile::remove(*path);
    queueForCurrentUser([this, id = item.id] {
        m_allItems.removeIf([&](const DictationHistoryItem& candidate) { return candidate.id == id; });
        saveToStorage();
        forgetDeletedHistory();
        updateDisplayedItems();
    });
}

void DictationStore::clearAll()
{
    // The folder is emptied rather than removed and made again, so that it keeps being private.
    // With nobody signed in it is the base folder, which also holds every user's folder: only
    // its own recordings go.
    makeUserStorageDirectory(m_currentUserId);
    Files::removeContents(userStorageDirectory(), m_currentUserId.has_value());
    queueForCurrentUser([this] {
        m_allItems.clear();
        setDisplayLimit(pageSize);
        saveToStorage();
        for (const QString& key : m_defaults.keys()) {
            if (key != storageKey() && holdsHistoryOf(key, m_currentUserId))
                m_defaults.remove(key);
        }
        forgetDeletedHistory();
        updateDisplayedItems();
    });
}

void DictationStore::clearLocalData()
{
    Log::line(tag, QStringLiteral("Clearing local data for user: ") + m_currentUserId.value_or(QStringLiteral("unknown")));
    setCurrentUser(std::nullopt);
    queueForCurrentUser([this] {
        m_allItems.clear();
        setDisplayLimit(pageSize);
        updateDisplayedItems();
    });
}

void DictationStore::syncWithServer()
{
    if (m_settings.privacyMode()) {
        Log::line(tag, QStringLiteral("Privacy Mode ON - skipping sync"));
        return;
    }
    if (!m_currentUserId) {
        Log::line(tag, QStringLiteral("No user logged in - skipping sync"));
        return;
    }
    // A second run would merge the same server rows again.
    if (m_isSyncing) {
        Log::line(tag, QStringLiteral("Sync already running - skipping sync"));
        return;
    }
    synchronise();
}

void DictationStore::updateDisplayedItems()
{
    m_items = m_allItems.mid(0, std::max(m_displayLimit, 0));
    const bool hasMore = m_displayLimit < m_allItems.size();
    emit itemsChanged();
    if (hasMore != m_hasMore) {
        m_hasMore = hasMore;
        emit hasMoreChanged();
    }
    Log::line(tag, QStringLiteral("Displaying %1/%2 items, hasMore: %3")
                       .arg(m_items.size())
                       .arg(m_allItems.size())
                       .arg(m_hasMore ? QStringLiteral("true") : QStringLiteral("false")));
}

QCoro::Task<qint64> DictationStore::deleteAllFromServer()
{
    const DictationDeleteResponse response = co_await m_api.deleteAllDictations();
    Log::line(tag, QStringLiteral("Deleted %1 dictations from server").arg(response.deleted));
    co_return response.deleted;
}

void DictationStore::whenSessionKnown(QObject* context,
                                      std::function<void(const std::optional<QString>& userId)> action)
{
    const auto run = [this, action = std::move(action)] {
        const std::optional<AuthUser> user = m_auth.user();
        action(user ? std::optional(user->id) : std::nullopt);
    };
    if (m_auth.isReady()) {
        run();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&m_auth, &AuthService::isReadyChanged, context, [this, connection, run] {
        if (!m_auth.isReady())
            return;
        disconnect(*connection);
        run();
    });
}

void DictationStore::loadForCurrentUser()
{
    const std::optional<AuthUser> user = m_auth.user();
    if (!user)
        return;
    Log::line(tag, QStringLiteral("Found existing user on init: ") + user->id);
    switchUser(user->id);
}

void DictationStore::handleUserChange(const QVariantMap& userInfo)
{
    const QVariant userId = userInfo.value(QStringLiteral("userId"));
    switchUser(userId.typeId() == QMetaType::QString ? std::optional(userId.toString()) : std::nullopt);
}

void DictationStore::switchUser(const std::optional<QString>& userId)
{
    const std::optional<QString> previous = m_currentUserId;
    if (previous == userId)
        return;
    setCurrentUser(userId);
    Log::line(tag, QStringLiteral("User changed from %1 to %2").arg(describe(previous), describe(userId)));
    makeUserStorageDirectory(userId);
    loadFromStorage();
    if (userId && !m_settings.privacyMode())
        syncWithServer();
}

void DictationStore::setCurrentUser(const std::optional<QString>& userId)
{
    m_currentUserId = userId;
    ++m_userGeneration;
    setSyncing(false);
}

void DictationStore::loadFromStorage()
{
    const std::optional<QByteArray> data = m_defaults.data(storageKey());
    const std::optional<QList<DictationHistoryItem>> stored =
        data ? DictationHistoryItem::fromStoredForm(*data) : std::nullopt;
    if (!stored) {
        if (data)
            keepUndecodable(*data);
        Log::line(tag, QStringLiteral("No history found or failed to decode"));
        m_allItems.clear();
        updateDisplayedItems();
        return;
    }
    m_allItems = *stored;
    setDisplayLimit(pageSize);
    updateDisplayedItems();
    Log::line(tag, QStringLiteral("Loaded %1 items from storage").arg(m_allItems.size()));
}

// Each backup gets a key of its own, named by the time, so a second one never replaces the first.
void DictationStore::keepUndecodable(const QByteArray& data)
{
    const QString stamped = storageKey() + undecodableMark +
                            Scheduler::shared().now().toUTC().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    QString backupKey = stamped;
    for (int copy = 2; m_defaults.contains(backupKey); ++copy)
        backupKey = stamped + QLatin1Char('-') + QString::number(copy);
    if (!m_defaults.setData(backupKey, data))
        return;
    m_defaults.remove(storageKey());
    Log::line(tag, QStringLiteral("Kept the undecodable history under ") + backupKey);
}

void DictationStore::saveToStorage()
{
    const QList<DictationHistoryItem> kept = m_allItems.mid(0, maxItems);
    if (m_defaults.setData(storageKey(), DictationHistoryItem::storedForm(kept)))
        Log::line(tag, QStringLiteral("Saved %1 items").arg(kept.size()));
    else
        Log::line(tag, QStringLiteral("Could not save %1 items: they are kept until the settings file takes them")
                           .arg(kept.size()));
}

// The settings save has already replaced the last good copy of the settings file. The files a
// start moved aside as unreadable hold a stale copy of the history, which no start reads again
// and which the live history supersedes: the whole of the user's history leaves them, since a
// broken file cannot be trusted to give up one item cleanly, and their other settings stay for
// the user to recover.
void DictationStore::forgetDeletedHistory()
{
    const std::optional<QString> userId = m_currentUserId;
    if (!m_defaults.eraseFromMovedAside([&](const QString& key) { return holdsHistoryOf(key, userId); }))
        Log::line(tag, QStringLiteral("Could not remove the history from a settings file kept aside as unreadable"));
}

void DictationStore::mergeServerDictations(const QList<ServerDictation>& rows)
{
    QSet<QString> localIds;
    for (const DictationHistoryItem& item : m_allItems)
        localIds.insert(item.id.toString(QUuid::WithoutBraces).toUpper());
    const QDateTime now = Scheduler::shared().now();

    QJsonObject recordings = uploadRecordings(m_currentUserId);
    const qsizetype recordingCount = recordings.size();
    QList<DictationHistoryItem> newItems;
    for (const ServerDictation& row : rows) {
        const bool knownByServerId = std::any_of(m_allItems.cbegin(), m_allItems.cend(),
                                                 [&](const DictationHistoryItem& item) { return item.serverId == row.id; });
        if (knownByServerId || (row.clientId && localIds.contains(*row.clientId)))
            continue;
        DictationHistoryItem item = itemFromServer(row, now);
        // A dictation whose upload the program's end cut short gets its recording back.
        const QString recording = row.clientId ? recordings.take(*row.clientId).toString() : QString();
        if (Files::isSafeFileName(recording) && QFileInfo::exists(userStorageDirectory() + QLatin1Char('/') + recording))
            item.audioFilePath = recording;
        newItems.append(item);
    }
    if (recordings.size() != recordingCount)
        setUploadRecordings(m_currentUserId, recordings);
    if (newItems.isEmpty())
        return;

    m_allItems.append(newItems);
    sortNewestFirst(m_allItems);
    saveToStorage();
    updateDisplayedItems();
    Log::line(tag, QStringLiteral("Merged %1 new items from server").arg(newItems.size()));
}

QJsonObject DictationStore::uploadRecordings(const std::optional<QString>& userId) const
{
    if (!userId)
        return {};
    return QJsonDocument::fromJson(m_defaults.data(uploadRecordingsKeyBase + QLatin1Char('_') + *userId).value_or("{}"))
        .object();
}

void DictationStore::setUploadRecordings(const std::optional<QString>& userId, const QJsonObject& recordings)
{
    const QString key = uploadRecordingsKeyBase + QLatin1Char('_') + userId.value_or(QString());
    if (recordings.isEmpty())
        m_defaults.remove(key);
    else
        m_defaults.setData(key, QJsonDocument(recordings).toJson(QJsonDocument::Compact));
}

// Only a signed-in user's dictations come back from the server.
void DictationStore::noteUploadRecording(const QUuid& clientId, const QString& fileName,
                                         const std::optional<QString>& userId)
{
    if (!userId)
        return;
    QJsonObject recordings = uploadRecordings(userId);
    recordings.insert(clientId.toString(QUuid::WithoutBraces).toUpper(), fileName);
    setUploadRecordings(userId, recordings);
}

void DictationStore::forgetUploadRecording(const QUuid& clientId, const std::optional<QString>& userId)
{
    QJsonObject recordings = uploadRecordings(userId);
    if (recordings.contains(clientId.toString(QUuid::WithoutBraces).toUpper())) {
        recordings.remove(clientId.toString(QUuid::WithoutBraces).toUpper());
        setUploadRecordings(userId, recordings);
    }
}

QCoro::Task<> DictationStore::synchronise()
{
    QPointer<DictationStore> self(this);
    const quint64 generation = m_userGeneration;
    setSyncing(true);

    std::optional<QList<ServerDictation>> rows;
    QString failure;
    try {
        rows = (co_await m_api.fetchDictations(serverPageLimit, 0)).dictations;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (m_userGeneration != generation) {
        Log::line(tag, QStringLiteral("User changed during sync - dropping its result"));
        co_return;
    }
    if (rows) {
        Log::line(tag, QStringLiteral("Fetched %1 dictations from server").arg(rows->size()));
        mergeServerDictations(*rows);
        co_await uploadUnsyncedItems();
        if (!self || m_userGeneration != generation)
            co_return;
    } else {
        Log::line(tag, QStringLiteral("Sync failed: ") + failure);
    }
    setSyncing(false);
}

QCoro::Task<> DictationStore::uploadUnsyncedItems()
{
    QList<DictationSyncItem> unsynced;
    for (const DictationHistoryItem& item : m_allItems) {
        if (!item.serverId)
            unsynced.append(DictationSyncItem::make(item.id, item.rawTranscript, item.polishedText, item.durationMs,
                                                    item.createdAt));
    }
    if (unsynced.isEmpty()) {
        Log::line(tag, QStringLiteral("No unsynced items to upload"));
        co_return;
    }
    Log::line(tag, QStringLiteral("Uploading %1 unsynced items").arg(unsynced.size()));
    try {
        const DictationSyncResponse response = co_await m_api.syncDictations(unsynced);
        Log::line(tag, QStringLiteral("Sync complete: ") + response.message);
    } catch (const std::exception& error) {
        Log::line(tag, QStringLiteral("Upload failed: ") + errorText(error));
    }
}

void DictationStore::queueForCurrentUser(std::function<void()> change)
{
    Scheduler::shared().later(this, [this, generation = m_userGeneration, change = std::move(change)] {
        if (generation == m_userGeneration)
            change();
    });
}

void DictationStore::setSyncing(bool syncing)
{
    if (syncing == m_isSyncing)
        return;
    m_isSyncing = syncing;
    emit isSyncingChanged();
}
