/*
 * Keeps the dictation history of the current user in memory, in the settings storage and in step
 * with the server, together with the recordings that failed entries need. switchUser loads a
 * user's history, turns recordings left without an entry into failed ones and then starts a
 * synchronisation. m_allItems is the full list, and updateDisplayedItems cuts the shown m_items
 * from it, so a change to the list is followed by saveToStorage and that call. Storage key and
 * folder both derive from m_currentUserId. m_userGeneration rises with each change of user, and
 * queued changes and coroutines compare it to drop work begun for an earlier one.
 */
#include "services/DictationStore.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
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
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/DecodingError.h"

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
    if (const auto* decodingError = dynamic_cast<const DecodingError*>(&error))
        return decodingError->description();
    return QString::fromUtf8(error.what());
}

// The sort is stable, so items with the same time keep the order they had.
void sortNewestFirst(QList<DictationHistoryItem>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const DictationHistoryItem& a, const DictationHistoryItem& b) {
        return a.createdAt > b.createdAt;
    });
}

// What the user reads on the entry of a dictation whose transcript the program's end cut short.
const QString interruptedReason = QStringLiteral("Kelvora quit before the transcript arrived");
// What the user reads on the entry of a recording found in the dictation folder without one.
const QString strayReason = QStringLiteral("The recording was kept without its transcript");

// Where the dictations lie that the stored copy leaves out: those past the newest maxItems. A
// failed entry is never left out: its recording waits for the user to retry or delete it.
QList<qsizetype> leftOutOfStorage(const QList<DictationHistoryItem>& items)
{
    // The positions come out in ascending order, on which storedPart relies, and "newest" holds
    // only if the items are sorted newest first. With a limit of 2 and the list dictation, failed,
    // dictation, dictation, the failed entry is not counted and the result is position 3.
    QList<qsizetype> leftOut;
    qsizetype dictations = 0;
    for (qsizetype at = 0; at < items.size(); ++at) {
        if (!items.at(at).isFailed() && ++dictations > DictationStore::maxItems)
            leftOut.append(at);
    }
    return leftOut;
}

// What the stored copy of `items` holds.
QList<DictationHistoryItem> storedPart(const QList<DictationHistoryItem>& items)
{
    const QList<qsizetype> leftOut = leftOutOfStorage(items);
    QList<DictationHistoryItem> kept;
    kept.reserve(items.size() - leftOut.size());
    // Both lists are walked in step: next points at the following position to skip, which works
    // because those positions ascend.
    for (qsizetype at = 0, next = 0; at < items.size(); ++at) {
        if (next < leftOut.size() && leftOut.at(next) == at)
            ++next;
        else
            kept.append(items.at(at));
    }
    return kept;
}

// Once the stored copy leaves them out, the dictations past it take their recordings with them
// (from `folder`); such an item may stay in memory until the next load, without a recording.
void dropLeftOutRecordings(QList<DictationHistoryItem>& items, const QString& folder)
{
    // To be called only after the shortened list has been stored. Done earlier, a failed save
    // would leave stored entries that name deleted files.
    for (const qsizetype at : leftOutOfStorage(items)) {
        DictationHistoryItem& item = items[at];
        if (const std::optional<QString> name = item.recordingFileName())
            QFile::remove(folder + QLatin1Char('/') + *name);
        item.audioFilePath.reset();
    }
}

// The local item the server holds as `row` is synced from now on. A failed entry takes the
// server's transcript and keeps its recording.
void takeServerCopy(DictationHistoryItem& item, const ServerDictation& row)
{
    // An item that already has its transcript takes only the server id; its local text is not
    // overwritten.
    item.serverId = row.id;
    if (!item.isFailed())
        return;
    item.rawTranscript = row.rawTranscript;
    item.polishedText = row.polishedText;
    item.durationMs = row.durationMs;
    item.failureReason.reset();
}

// A history item for a server row the local history does not hold. The id comes from the row's
// client id when it has one, else from its own id; text that is no UUID gets a new one.
DictationHistoryItem itemFromServer(const ServerDictation& row, const QDateTime& now)
{
    // The row's own id is used only when there is no client id. A client id that cannot be parsed
    // leads to a new UUID, not to the row's id.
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

// Follows the signed-in user through the notification. The first load is put off through the
// scheduler; if nobody is signed in by then it does nothing, and a later notification brings the
// switch.
DictationStore::DictationStore(UserDefaults& defaults, NotificationCenter& notifications, AuthService& auth,
                               AppSettings& settings, APIService& api, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_auth(auth), m_settings(settings), m_api(api), m_uploads(defaults)
{
    notifications.addObserver(
        AuthService::userDidChange, [this](const QVariantMap& userInfo) { handleUserChange(userInfo); }, this);
    connect(&auth, &AuthService::clearingLocalData, this, &DictationStore::clearLocalData);
    Scheduler::shared().later(this, [this] { loadForCurrentUser(); });
}

void DictationStore::setDisplayLimit(int limit)
{
    // Only the limit changes here. m_items is cut anew by updateDisplayedItems, which the callers
    // in this class run afterwards.
    if (limit == m_displayLimit)
        return;
    m_displayLimit = limit;
    emit displayLimitChanged();
}

qsizetype DictationStore::transcriptCount() const
{
    // Counts the whole history, not just the displayed part, and leaves failed entries out.
    return std::count_if(m_allItems.cbegin(), m_allItems.cend(),
                         [](const DictationHistoryItem& item) { return !item.isFailed(); });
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
    // The plain key of "nobody" is the beginning of every user's key, so a mere prefix test would
    // claim all histories. Hence the exact key, or that key followed by the mark of a backup.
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

QString DictationStore::keptRecordingName(const QDateTime& at)
{
    // The time is written as seconds with as few decimals as needed: 1700000000250 ms gives
    // "1700000000.25". A whole second such as 1700000000000 ms gives no point, so ".0" is added
    // and the names keep one form.
    QString seconds = QString::number(double(at.toMSecsSinceEpoch()) / 1000.0, 'f', QLocale::FloatingPointShortest);
    if (!seconds.contains(QLatin1Char('.')))
        seconds += QStringLiteral(".0");
    return recordingPrefix + seconds + QStringLiteral(".m4a");
}

QString DictationStore::userStorageDirectory(const std::optional<QString>& userId)
{
    return userId ? baseStorageDirectory() + QLatin1Char('/') + *userId : baseStorageDirectory();
}

void DictationStore::makeUserStorageDirectory(const std::optional<QString>& userId)
{
    // The base folder comes first because the user's folder lies inside it.
    Files::makePrivateFolder(baseStorageDirectory());
    if (userId)
        Files::makePrivateFolder(userStorageDirectory(userId));
}

std::optional<QString> DictationStore::recordingPath(const DictationHistoryItem& item) const
{
    // Only the file name is taken from the item; the folder is the current user's, so the result
    // is meaningful only for items of that user.
    const std::optional<QString> name = item.recordingFileName();
    if (!name)
        return std::nullopt;
    return userStorageDirectory() + QLatin1Char('/') + *name;
}

QList<DictationDateGroup> DictationStore::groupedByDate() const
{
    // Maps a day to its position in groups. A position stays valid when append moves the list in
    // memory, which a pointer would not. The final sort makes the positions stale, but they are
    // not used after it.
    QHash<QDate, qsizetype> groupOfDay;
    QList<DictationDateGroup> groups;
    for (const DictationHistoryItem& item : m_items) {
        // Days are those of the local time zone, so an item from shortly before midnight UTC can
        // fall under the next day.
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
    // Putting the item first keeps the list newest first without a sort, provided the item is the
    // latest dictation.
    m_allItems.prepend(item);
    saveToStorage();
    updateDisplayedItems();
}

// Stores an item for a user who need not be the current one. For another user the stored history
// is read, extended and written back without entering m_allItems. False means that the item was
// not stored.
bool DictationStore::addItem(const DictationHistoryItem& item, const std::optional<QString>& userId)
{
    if (userId == m_currentUserId) {
        addItem(item);
        m_uploads.forget(item.id, userId);
        return true;
    }
    const QString key = storageKey(userId);
    const std::optional<QByteArray> data = m_defaults.data(key);
    // The key exists but does not yield bytes. Writing now would replace something that could not
    // be read, so the call gives up.
    if (!data && m_defaults.contains(key))
        return false;
    std::optional<QList<DictationHistoryItem>> stored =
        data ? DictationHistoryItem::fromStoredForm(*data) : QList<DictationHistoryItem>();
    // The same holds for bytes that cannot be decoded: they stay as they are, and keepUndecodable
    // can put them aside when that user is loaded.
    if (!stored)
        return false;
    stored->prepend(item);
    const QList<DictationHistoryItem> kept = storedPart(*stored);
    if (!m_defaults.setData(key, DictationHistoryItem::storedForm(kept)))
        return false;
    Log::line(tag, QStringLiteral("Saved %1 items for user %2").arg(kept.size()).arg(describe(userId)));
    dropLeftOutRecordings(*stored, userStorageDirectory(userId));
    // The note goes only once the item is stored. After a failure it remains, so a later start can
    // still find the recording through adoptInterruptedUploads.
    m_uploads.forget(item.id, userId);
    return true;
}

void DictationStore::deleteItem(const DictationHistoryItem& item)
{
    // The path is worked out now, while the current user is the one the item belongs to; the list
    // itself changes later, in the queued step.
    if (const std::optional<QString> path = recordingPath(item))
        QFile::remove(*path);
    queueForCurrentUser([this, id = item.id] {
        // Matched by id, because the list may have changed between the request and this step.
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
        // The live key was just written with an empty list and is skipped; what goes here are the
        // backups that keepUndecodable made for this user.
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
    // This has to come before the queueing: it raises the generation, and a change queued earlier
    // would be thrown away as belonging to the previous user. Only the list in memory is emptied;
    // the stored history stays under its key.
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
    // The task is not awaited. It starts at once and carries on by itself, so synchronise has to
    // check whether this object still exists.
    synchronise();
}

void DictationStore::updateDisplayedItems()
{
    // A negative limit is raised to 0, since mid() with a length of -1 would return the whole
    // list. With a limit of 50 and 120 items, 50 are shown and hasMore is true.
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
    // An exception of the request passes to whoever awaits this task. The local history is not
    // touched.
    const DictationDeleteResponse response = co_await m_api.deleteAllDictations();
    Log::line(tag, QStringLiteral("Deleted %1 dictations from server").arg(response.deleted));
    co_return response.deleted;
}

void DictationStore::whenSessionKnown(QObject* context,
                                      std::function<void(const std::optional<QString>& userId)> action)
{
    // The user is read when the action runs, not when it was registered, so a late run sees who is
    // signed in by then.
    const auto run = [this, action = std::move(action)] {
        const std::optional<AuthUser> user = m_auth.user();
        action(user ? std::optional(user->id) : std::nullopt);
    };
    if (m_auth.isReady()) {
        run();
        return;
    }
    // The lambda needs the connection to end it, but the connection exists only once connect() has
    // returned. The shared pointer lets it be filled in afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&m_auth, &AuthService::isReadyChanged, context, [this, connection, run] {
        if (!m_auth.isReady())
            return;
        // Disconnecting before the action runs makes sure that a further change of readiness does
        // not run it twice.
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
    // A missing user id, or one that is not a string, means that nobody is signed in.
    switchUser(userId.typeId() == QMetaType::QString ? std::optional(userId.toString()) : std::nullopt);
}

void DictationStore::switchUser(const std::optional<QString>& userId)
{
    const std::optional<QString> previous = m_currentUserId;
    // The deferred load and a notification may both report the same user; the second one ends here
    // instead of loading again.
    if (previous == userId)
        return;
    // The order matters from here on. Key and folder follow the current user, so that is set
    // first. The history is loaded before the two adoptions, which check it for entries already
    // there. Interrupted uploads go before strays, because they know their dictation's id, and
    // their files then count as held. The synchronisation comes last and sees all of these
    // entries.
    setCurrentUser(userId);
    Log::line(tag, QStringLiteral("User changed from %1 to %2").arg(describe(previous), describe(userId)));
    makeUserStorageDirectory(userId);
    loadFromStorage();
    adoptInterruptedUploads();
    adoptStrayRecordings();
    if (userId && !m_settings.privacyMode())
        syncWithServer();
}

void DictationStore::setCurrentUser(const std::optional<QString>& userId)
{
    m_currentUserId = userId;
    ++m_userGeneration;
    // A synchronisation still running for the previous user returns without clearing the flag, so
    // it is cleared here; otherwise syncWithServer would refuse the new user.
    setSyncing(false);
}

void DictationStore::loadFromStorage()
{
    const std::optional<QByteArray> data = m_defaults.data(storageKey());
    const std::optional<QList<DictationHistoryItem>> stored =
        data ? DictationHistoryItem::fromStoredForm(*data) : std::nullopt;
    if (!stored) {
        // Bytes that are present but cannot be decoded are put aside first, since the next save
        // would overwrite them under the same key.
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
    // Two backups in the same millisecond would share a name; the second gets "-2", the next "-3".
    for (int copy = 2; m_defaults.contains(backupKey); ++copy)
        backupKey = stamped + QLatin1Char('-') + QString::number(copy);
    // The original is removed only after the backup has been written, so a failed write leaves the
    // bytes where they were.
    if (!m_defaults.setData(backupKey, data))
        return;
    m_defaults.remove(storageKey());
    Log::line(tag, QStringLiteral("Kept the undecodable history under ") + backupKey);
}

void DictationStore::saveToStorage()
{
    const QList<DictationHistoryItem> kept = storedPart(m_allItems);
    if (!m_defaults.setData(storageKey(), DictationHistoryItem::storedForm(kept))) {
        Log::line(tag, QStringLiteral("Could not save %1 items: they are kept until the settings file takes them")
                           .arg(kept.size()));
        // The recordings are left alone here, because the copy stored earlier may still name them.
        return;
    }
    Log::line(tag, QStringLiteral("Saved %1 items").arg(kept.size()));
    dropLeftOutRecordings(m_allItems, userStorageDirectory());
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

void DictationStore::adoptInterruptedUploads()
{
    QList<DictationHistoryItem> adopted;
    for (const auto& [clientId, name] : m_uploads.takeInterrupted(m_currentUserId)) {
        const std::optional<QUuid> id = Text::parseUuid(clientId);
        const QFileInfo file(userStorageDirectory() + QLatin1Char('/') + name);
        const bool held = std::any_of(m_allItems.cbegin(), m_allItems.cend(),
                                      [&](const DictationHistoryItem& item) { return item.id == id; });
        // An entry needs a readable id, must not be in the history already, and needs an existing
        // file. The name was read from storage and is joined to a path, so it is checked as a
        // plain file name.
        if (!id || held || !Files::isSafeFileName(name) || !file.exists())
            continue;
        // The entry keeps the id the upload was sent with. If the server did finish the dictation,
        // mergeServerDictations finds the entry by that client id and fills in the transcript.
        adopted.append(DictationHistoryItem::failed(*id, file.lastModified(), name, interruptedReason));
    }
    if (adopted.isEmpty())
        return;
    addFailedEntries(adopted);
    Log::line(tag, QStringLiteral("Kept %1 interrupted dictations as failed").arg(adopted.size()));
}

// Left as it was, such a recording would be reached by nothing but Delete All. With nobody
// signed in the folder is the base one, which holds every user's folder, and that history is
// never shown: nothing is done there.
void DictationStore::adoptStrayRecordings()
{
    if (!m_currentUserId)
        return;
    const QString folder = userStorageDirectory();
    // Done before the listing, so that the names collected below are the final ones.
    Files::giveReadableNames(folder, recordingPrefix, [](const QDateTime& changed, const QString&) {
        return keptRecordingName(changed);
    });
    const std::optional<QStringList> names = Files::listFiles(folder);
    if (!names)
        return;
    // Recordings noted for uploads count as held even without an entry, or an upload under way
    // would get a failed entry beside its own outcome.
    QSet<QString> held = m_uploads.fileNames(m_currentUserId);
    for (const DictationHistoryItem& item : std::as_const(m_allItems)) {
        if (const std::optional<QString> name = item.recordingFileName())
            held.insert(*name);
    }
    QList<DictationHistoryItem> adopted;
    for (const QString& name : *names) {
        if (!name.startsWith(recordingPrefix) || Files::isLeftoverSaveName(name) || held.contains(name))
            continue;
        const QDateTime changed = QFileInfo(folder + QLatin1Char('/') + name).lastModified();
        // Nothing ties such a file to an earlier dictation, so it gets a new id, and the file's
        // last change stands in for the time of recording.
        adopted.append(DictationHistoryItem::failed(QUuid::createUuid(), changed, name, strayReason));
    }
    if (adopted.isEmpty())
        return;
    addFailedEntries(adopted);
    Log::line(tag, QStringLiteral("Kept %1 recordings found without an entry as failed").arg(adopted.size()));
}

void DictationStore::addFailedEntries(const QList<DictationHistoryItem>& entries)
{
    m_allItems.append(entries);
    // The entries were appended at the end and may be older or newer than the rest. Sorting comes
    // before saving because the stored part is chosen by position.
    sortNewestFirst(m_allItems);
    saveToStorage();
    updateDisplayedItems();
}

// A row for an upload of this run whose transcript is on its way is left to that upload.
void DictationStore::mergeServerDictations(const QList<ServerDictation>& rows)
{
    // Positions by client id. They stay valid throughout the loop because new items are gathered
    // in a list of their own and appended only after it.
    QHash<QString, qsizetype> localIds;
    for (qsizetype at = 0; at < m_allItems.size(); ++at)
        localIds.insert(Text::uuidText(m_allItems.at(at).id), at);
    // Taken once, so that all rows without a usable date share the same time and the stable sort
    // keeps them in the server's order.
    const QDateTime now = Scheduler::shared().now();

    QList<DictationHistoryItem> newItems;
    qsizetype synced = 0;
    for (const ServerDictation& row : rows) {
        const bool knownByServerId = std::any_of(m_allItems.cbegin(), m_allItems.cend(),
                                                 [&](const DictationHistoryItem& item) { return item.serverId == row.id; });
        if (knownByServerId || (row.clientId && m_uploads.isUploading(*row.clientId)))
            continue;
        if (const auto local = localIds.constFind(row.clientId.value_or(QString())); local != localIds.cend()) {
            // A local item that already has another server id is left as it is, and the row is not
            // added as a second copy.
            if (DictationHistoryItem& item = m_allItems[*local]; !item.serverId) {
                takeServerCopy(item, row);
                ++synced;
            }
            continue;
        }
        newItems.append(itemFromServer(row, now));
    }
    // Nothing was changed, so neither a save nor a signal to the views is needed.
    if (newItems.isEmpty() && synced == 0)
        return;

    m_allItems.append(newItems);
    sortNewestFirst(m_allItems);
    saveToStorage();
    updateDisplayedItems();
    if (synced > 0)
        Log::line(tag, QStringLiteral("Marked %1 items as synced").arg(synced));
    if (!newItems.isEmpty())
        Log::line(tag, QStringLiteral("Merged %1 new items from server").arg(newItems.size()));
}

void DictationStore::noteUploadRecording(const QUuid& clientId, const QString& fileName,
                                         const std::optional<QString>& userId)
{
    // A note that is not forgotten before the program ends is what adoptInterruptedUploads later
    // turns into a failed entry.
    m_uploads.note(clientId, fileName, userId);
}

void DictationStore::forgetUploadRecording(const QUuid& clientId, const std::optional<QString>& userId)
{
    m_uploads.forget(clientId, userId);
}

QCoro::Task<> DictationStore::synchronise()
{
    // The object may be destroyed, or the user may change, while the coroutine waits. The guarded
    // pointer covers the first case and the generation the second; both are looked at after each
    // wait.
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
    // This must come before any use of a member, the generation included.
    if (!self)
        co_return;
    if (m_userGeneration != generation) {
        Log::line(tag, QStringLiteral("User changed during sync - dropping its result"));
        // The syncing flag is deliberately not cleared: setCurrentUser did that, and by now it may
        // belong to the new user's synchronisation.
        co_return;
    }
    if (rows) {
        Log::line(tag, QStringLiteral("Fetched %1 dictations from server").arg(rows->size()));
        mergeServerDictations(*rows);
        // Uploading after the merge means that items the server already holds have their server id
        // by now and are not sent again.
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
        // Failed entries are held back, as they have no transcript to send.
        if (!item.serverId && !item.isFailed())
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
        // No server id is set from the response; a later synchronisation does that when its rows
        // carry the client ids. No member is used after the wait, so the check in synchronise is
        // enough.
        Log::line(tag, QStringLiteral("Sync complete: ") + response.message);
    } catch (const std::exception& error) {
        // The exception ends here, so that synchronise goes on and clears its flag.
        Log::line(tag, QStringLiteral("Upload failed: ") + errorText(error));
    }
}

void DictationStore::retryTranscription(const DictationHistoryItem& item)
{
    const std::optional<QString> recording = recordingPath(item);
    // Only a failed entry with a recording can be retried, and m_retrying keeps a second request
    // from sending the same recording while the first is under way.
    if (!item.isFailed() || !recording || m_retrying.contains(item.id))
        return;
    m_retrying.insert(item.id);
    emit retryingChanged();
    retry(item.id, *recording);
}

// Sent with the entry's own id, so that a transcript the server kept of an earlier try and this
// one name the same dictation. The outcome goes to the entry as it is by then: gone when it was
// deleted, filled in already when a synchronisation brought its transcript.
QCoro::Task<> DictationStore::retry(QUuid id, QString recording)
{
    // id and recording are parameters by value, because references to the caller's objects could
    // be gone when the coroutine resumes.
    QPointer<DictationStore> self(this);
    const quint64 generation = m_userGeneration;
    const QString prompt = m_settings.activeDictationMode().systemPrompt;
    std::optional<DictationResult> result;
    QString reason;
    QString failure;
    try {
        result = co_await m_api.transcribeDictation(QUrl::fromLocalFile(recording), m_settings.customVocabulary(),
                                                    prompt.isEmpty() ? std::nullopt : std::optional(prompt),
                                                    Text::uuidText(id));
    } catch (const std::exception& error) {
        reason = APIError::describe(std::current_exception());
        failure = errorText(error);
    }
    if (!self)
        co_return;
    // Done before the checks below, since an early return that left the id in the set would block
    // further retries of this entry.
    m_retrying.remove(id);
    emit retryingChanged();
    // The entry is looked up anew, because the list may have been changed or replaced during the
    // wait and an earlier iterator would be invalid.
    const auto item = std::find_if(m_allItems.begin(), m_allItems.end(),
                                   [&](const DictationHistoryItem& candidate) { return candidate.id == id; });
    if (m_userGeneration != generation || item == m_allItems.end() || !item->isFailed()) {
        Log::line(tag, QStringLiteral("Retried dictation no longer failed - dropping its result"));
        co_return;
    }
    if (result) {
        item->rawTranscript = result->rawTranscript;
        item->polishedText = result->polishedText;
        item->durationMs = result->durationMs;
        item->failureReason.reset();
        Log::line(tag, QStringLiteral("Retry transcribed: %1...").arg(Text::prefix(item->polishedText, 50)));
    } else {
        // The entry stays failed and shows the reason of the latest try; its recording is kept, so
        // it can be retried again.
        item->failureReason = reason;
        Log::line(tag, QStringLiteral("Retry failed: ") + failure);
    }
    saveToStorage();
    updateDisplayedItems();
}

void DictationStore::queueForCurrentUser(std::function<void()> change)
{
    // The generation is captured when the change is queued and compared when it runs. A change
    // asked for under one user is therefore not applied to the history of the next.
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
