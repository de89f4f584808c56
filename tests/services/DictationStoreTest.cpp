/*
 * Checks how a user's dictation history is loaded, shown, saved, trimmed, synchronised and
 * deleted, together with the recordings its entries name. The fixture tests prepare settings,
 * files or scripted server answers, create the store and compare its memory, its stored copy, its
 * folder, the log and the backend's request journal. Whatever a store should find at its start has
 * to be in place before createStore(), because creation loads the history and, for a signed-in
 * user with privacy mode off, starts a synchronisation. Removals from the list wait for
 * clock->runPending(), while synchronisations are awaited with waitForSync(). The last test works
 * on the shared instances instead and leaves them without a user.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>

#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "platform/linux/KeychainSecretStore.h"
#include "services/APIService.h"
#include "services/AnalyticsService.h"
#include "services/AuthService.h"
#include "services/DictationStore.h"
#include "services/DictationUploadJournal.h"
#include "services/SupabaseService.h"
#include "support/DevBackend.h"
#include "support/DictationStoreFixture.h"
#include "support/FileMode.h"
#include "support/FilesHolding.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TaskOutcome.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

namespace {

// A user whose data the tests place beside the signed-in one's.
const QString otherUser = QStringLiteral("0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F");

// The seconds are fixed at 0, so the sixth argument is milliseconds: utc(2026, 1, 1, 12, 0, 250)
// is a quarter of a second past noon.
QDateTime utc(int year, int month, int day, int hour, int minute = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, 0, ms), Qt::UTC);
}

// Each call draws a new id, so two calls with the same text give two different items; a test that
// compares later has to hold on to the returned one. Duration, recording and server id stay unset,
// which makes the item one that a synchronisation uploads.
DictationHistoryItem dictation(const QString& text, const QDateTime& createdAt)
{
    DictationHistoryItem item;
    item.id = QUuid::createUuid();
    item.rawTranscript = text;
    item.polishedText = text + ".";
    item.createdAt = createdAt;
    return item;
}

// QUuid writes lower case within braces by default, while the stored history and the upload bodies
// are expected to hold ids in upper case without them.
QString canonical(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A failed ASSERT leaves this helper and not the test that called it: the test is marked as failed
// but runs on without the file.
void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("audio");
}

// The file named by the bytes given in `folder`; they need not be valid UTF-8, as Qt's names are.
std::filesystem::path nativePath(const QString& folder, const QByteArray& name)
{
    // Only the folder goes through Qt's encoding. The name is appended as raw bytes, since a
    // QString could not carry bytes that are no text through unchanged.
    return std::filesystem::path(QFile::encodeName(folder).toStdString()) / name.toStdString();
}

void writeNativeFile(const QString& folder, const QByteArray& name)
{
    // The temporary stream is closed at the end of this statement, so the check below sees a
    // finished file. Unlike writeFile(), this creates no folders: the folder has to exist already.
    std::ofstream(nativePath(folder, name)) << "audio";
    ASSERT_TRUE(std::filesystem::exists(nativePath(folder, name)));
}

bool nativeFileExists(const QString& folder, const QByteArray& name)
{
    return std::filesystem::exists(nativePath(folder, name));
}

// The byte 0xFF occurs in no valid UTF-8 text, so this name cannot be decoded and encoded again
// without change.
const QByteArray notUtf8Name = "rec\xff.m4a";

// The journal keeps a request's body as a string, which is parsed a second time here. A body that
// is missing or does not parse gives an empty array, so callers check the size or compare the
// whole array.
QJsonArray bodyDictations(const QJsonValue& entry)
{
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object()["dictations"].toArray();
}

// The file names in `folder` that begin as a kept recording's, sorted.
QStringList recordingsIn(const QString& folder)
{
    // The prefix is the store's own, so a file such as notes.txt is not counted. A folder that
    // does not exist gives an empty list.
    return QDir(folder).entryList({DictationStore::recordingPrefix + "*"}, QDir::Files, QDir::Name);
}

// The recordings the items name, sorted.
QStringList recordingsOf(const QList<DictationHistoryItem>& items)
{
    QStringList names;
    for (const DictationHistoryItem& item : items)
        if (item.audioFilePath)
            names.append(*item.audioFilePath);
    // Sorting drops the order of the history, so the result can be compared with recordingsIn(). A
    // recording named by two items stays in the list twice and would make that comparison fail.
    names.sort();
    return names;
}

// Gives each test a data folder that starts empty and is removed with the fixture, so that no
// recording left by one test turns up as an entry in another.
class DictationStoreTest : public DictationStoreFixture {
protected:
    // The recordings, and the folders they are kept in, are each test's own: a load takes in
    // every recording it finds there.
    QTemporaryDir data;
    // Declared after `data` because its initialiser reads that folder's path. Members are
    // destroyed in reverse order, so this one ends before the folder is deleted.
    ScopedEnvironmentVariable dataFolder{"XDG_DATA_HOME", data.path().toUtf8()};
};

} // namespace

// Adds 102 dictations, two more than are stored: memory holds all of them until the next load,
// while the stored copy holds the first 100.
TEST_F(DictationStoreTest, TheStoredCopyKeepsTheNewest100WithDatesInSecondsSince2001)
{
    LogCapture log;
    const QString user = signIn();
    createStore();
    EXPECT_TRUE(log.contains("[DictationStore] Found existing user on init: " + user));
    EXPECT_TRUE(log.contains("[DictationStore] User changed from nil to " + user));
    EXPECT_TRUE(log.contains("[DictationStore] No history found or failed to decode"));
    EXPECT_EQ(store->storageKey(), "dictation_history_v1_" + user);
    EXPECT_EQ(store->userStorageDirectory(), qEnvironmentVariable("XDG_DATA_HOME") + "/Kelvora/Dictations/" + user);
    EXPECT_TRUE(QDir(store->userStorageDirectory()).exists());

    for (int i = 0; i < 101; ++i)
        store->addItem(dictation(QString::number(i), utc(2025, 12, 31, 0, i)));
    // Noon and 250 ms on 1 January 2026. From 1 January 2001 that is 9131 days (25 years with 6
    // leap days), or 788918400 seconds, plus 43200.25 for the time of day: the 788961600.25
    // expected below. The quarter second shows that fractions survive.
    DictationHistoryItem newest = dictation("newest", utc(2026, 1, 1, 12, 0, 250));
    newest.audioFilePath = "dictation_1767268800.25.m4a";
    newest.durationMs = 1500;
    store->addItem(newest);
    EXPECT_TRUE(log.contains("[DictationStore] Saved 100 items"));
    EXPECT_EQ(store->allItems().size(), 102);
    EXPECT_EQ(store->allItems().first(), newest);
    // The list runs newest first, so cutting it at 100 drops the two dictations that were added
    // first.
    EXPECT_EQ(storedHistory(store->storageKey()), store->allItems().mid(0, 100));

    const QJsonArray stored = QJsonDocument::fromJson(*local.defaults.data(store->storageKey())).array();
    ASSERT_EQ(stored.size(), 100);
    EXPECT_EQ(stored[0].toObject(), (QJsonObject{{"id", canonical(newest.id)},
                                                 {"rawTranscript", "newest"},
                                                 {"polishedText", "newest."},
                                                 {"createdAt", 788961600.25},
                                                 {"audioFilePath", "dictation_1767268800.25.m4a"},
                                                 {"durationMs", 1500}}));
    // Fields without a value are left out and not written as null. QJsonObject returns its keys
    // sorted, hence the alphabetical order.
    EXPECT_EQ(stored[1].toObject().keys(), QStringList({"createdAt", "id", "polishedText", "rawTranscript"}));

    // The next load reads the stored copy only.
    switchTo(otherUser);
    // Going to another user and back forces a reload, as switching to the current user changes
    // nothing. The two items that lived in memory alone are gone afterwards: 102 become 100.
    switchTo(user);
    EXPECT_EQ(store->allItems().size(), 100);
    EXPECT_TRUE(log.contains("[DictationStore] Loaded 100 items from storage"));
}

// The stored history holds the newest 100 dictations and, past them, every failed one, which
// waits for the user to retry or delete it; a dictation past the 100 takes its recording with
// it, for the user shown as for another one. At the next load every recording of the folder is
// an entry's: one that none holds (left by an earlier version; named with bytes that are no
// text) becomes a failed entry, and what is no recording is left alone.
TEST_F(DictationStoreTest, FailedDictationsOutliveTheHundredAndEveryRecordingHasItsEntry)
{
    const QString user = signIn();
    createStore();
    // Takes the item by value, names a recording after `at`, writes that file and returns the
    // changed copy. Failed entries use numbers from 0 and dictations from 100, so their files
    // never share a name.
    const auto recorded = [](DictationHistoryItem item, const QString& folder, int at) {
        item.audioFilePath = QStringLiteral("dictation_%1.0.m4a").arg(at);
        writeFile(folder + "/" + *item.audioFilePath);
        return item;
    };
    // Dated 30 December, a day before the dictations added below, so by age alone these entries
    // would be the first to drop out of the stored history.
    const auto failed = [](int minute) {
        return DictationHistoryItem::failed(QUuid::createUuid(), utc(2025, 12, 30, 0, minute), {}, "Server error: 500");
    };
    const QString folder = store->userStorageDirectory();
    for (int i = 0; i < 3; ++i)
        store->addItem(recorded(failed(i), folder, i));
    // Two more dictations than the limit. With the three failed entries that makes maxItems + 5 in
    // memory, of which maxItems + 3 are stored.
    for (int i = 0; i < DictationStore::maxItems + 2; ++i)
        store->addItem(recorded(dictation(QString::number(i), utc(2025, 12, 31, 0, i)), folder, 100 + i));

    const QList<DictationHistoryItem> stored = storedHistory(store->storageKey());
    ASSERT_EQ(stored.size(), DictationStore::maxItems + 3);
    EXPECT_EQ(std::count_if(stored.cbegin(), stored.cend(), [](const auto& item) { return item.isFailed(); }), 3);
    EXPECT_EQ(stored.last().createdAt, utc(2025, 12, 30, 0, 0)) << "the oldest failed one stays";
    EXPECT_EQ(store->allItems().size(), DictationStore::maxItems + 5) << "memory keeps all until the next load";
    EXPECT_EQ(recordingsIn(folder), recordingsOf(stored)) << "the two oldest dictations took their recordings";
    // The two dictations that dropped out of the stored copy are still in memory but no longer
    // name a recording; otherwise they would point at deleted files.
    EXPECT_EQ(recordingsOf(store->allItems()), recordingsOf(stored)) << "and name none in memory";

    // The same for the history of a user who is not shown: a transcript that arrived for them.
    const QString otherFolder = DictationStore::userStorageDirectory(otherUser);
    // The list starts with the failed entry and each dictation is put in front of it, so the
    // newest comes first and the failed one last, which is the order the store keeps.
    QList<DictationHistoryItem> others{recorded(failed(0), otherFolder, 0)};
    for (int i = 0; i < DictationStore::maxItems; ++i)
        others.prepend(recorded(dictation(QString::number(i), utc(2025, 12, 31, 0, i)), otherFolder, 100 + i));
    storeHistory(DictationStore::storageKey(otherUser), others);
    // The history is already full, so this is dictation number maxItems + 1. It pushes out the
    // oldest, made with i = 0, whose recording is dictation_100.0.m4a.
    ASSERT_TRUE(store->addItem(dictation("late", utc(2026, 1, 1, 9)), otherUser));
    const QList<DictationHistoryItem> otherStored = storedHistory(DictationStore::storageKey(otherUser));
    EXPECT_EQ(otherStored.size(), DictationStore::maxItems + 1);
    EXPECT_TRUE(otherStored.last().isFailed());
    EXPECT_EQ(recordingsIn(otherFolder), recordingsOf(otherStored));
    EXPECT_FALSE(QFile::exists(otherFolder + "/dictation_100.0.m4a"));

    // Recordings without an entry, left by an earlier version.
    writeFile(folder + "/dictation_1767000000.5.m4a");
    // The name has the prefix of a recording but is no valid UTF-8, so an entry, which holds its
    // file name as text, could not name it as it is.
    writeNativeFile(folder, "dictation_\xff\xfe.wav");
    writeFile(folder + "/notes.txt");

    LogCapture log;
    // Ends the running store, and with it the two dictations that only memory still held. The new
    // one starts from the maxItems + 3 stored entries and adds the two recordings it finds, which
    // gives maxItems + 5.
    store.reset();
    createStore();
    EXPECT_TRUE(log.contains("[DictationStore] Kept 2 recordings found without an entry as failed"));
    ASSERT_EQ(store->allItems().size(), DictationStore::maxItems + 5);
    EXPECT_EQ(recordingsIn(folder).size(), DictationStore::maxItems + 5);
    EXPECT_EQ(recordingsIn(folder), recordingsOf(store->allItems()));
    // The entries made for the found recordings are saved during the load, so a second start does
    // not have to find them again.
    EXPECT_EQ(storedHistory(store->storageKey()), store->allItems());
    EXPECT_FALSE(nativeFileExists(folder, "dictation_\xff\xfe.wav")) << "named anew, as text";
    EXPECT_TRUE(QFile::exists(folder + "/notes.txt"));
    // The failure reason tells the found recordings apart from the three entries that failed with
    // a server error.
    QList<DictationHistoryItem> found;
    for (const DictationHistoryItem& item : store->allItems())
        if (item.failureReason == "The recording was kept without its transcript")
            found.append(item);
    ASSERT_EQ(found.size(), 2);
    EXPECT_TRUE(found.contains(store->allItems().value(0))) << "dated when they were last written: now";

    // Deleting one deletes its recording; the next load finds nothing more.
    const QString deleted = store->recordingPath(found[0]).value_or(QString());
    store->deleteItem(found[0]);
    clock->runPending();
    EXPECT_FALSE(QFile::exists(deleted));
    store.reset();
    createStore();
    // One entry fewer than before. Had the recording outlived its entry, this load would have
    // taken it in again and the count would be unchanged.
    EXPECT_EQ(store->allItems().size(), DictationStore::maxItems + 4);
    EXPECT_EQ(recordingsIn(folder), recordingsOf(store->allItems()));
}

// A settings file that cannot be replaced (a folder stands in its place, as a broken disk
// would refuse it): the log does not claim the history was saved, and the items stay.
TEST_F(DictationStoreTest, AHistoryTheFileRefusesIsNotLoggedAsSaved)
{
    LogCapture log;
    signIn();
    createStore();
    const QString file = local.defaults.filePath();
    // The file has to go first, since mkdir() cannot take a name that is in use. A folder under
    // that name can be neither opened for writing nor replaced by a file.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));

    store->addItem(dictation("kept", utc(2026, 1, 1, 12)));

    EXPECT_FALSE(log.contains("[DictationStore] Saved 1 items"));
    EXPECT_TRUE(log.contains("[DictationStore] Could not save 1 items: they are kept until the settings file takes them"));
    EXPECT_EQ(store->allItems().size(), 1);
}

// Only the shown items are grouped: the first 20 cover two days, and the third day gets its group
// once the limit is raised.
TEST_F(DictationStoreTest, ShowsTwentyAtATimeAndGroupsOnlyTheShownItemsByDay)
{
    const QString user = signIn();
    // 25 dictations, ten a day over three days, newest first.
    QList<DictationHistoryItem> history;
    // i / 10 picks the day and i % 10 the hour: i = 0 is 3 January at 20:00, i = 9 the same day at
    // 11:00, i = 10 is 2 January at 20:00 and i = 24 is 1 January at 16:00. That is newest first,
    // as the store lists them.
    for (int i = 0; i < 25; ++i)
        history.append(dictation(QString::number(i), utc(2026, 1, 3 - i / 10, 20 - i % 10)));
    // Stored before the store is created, because the load that reads it is part of the creation.
    storeHistory("dictation_history_v1_" + user, history);
    LogCapture log;
    // The spy attaches once the store exists, so signals of the first load are not counted. The
    // single one expected at the end comes from raising the limit.
    QSignalSpy itemsChanged(&createStore(), &DictationStore::itemsChanged);

    EXPECT_TRUE(log.contains("[DictationStore] Displaying 20/25 items, hasMore: true"));
    EXPECT_TRUE(log.contains("[DictationStore] Loaded 25 items from storage"));
    EXPECT_EQ(store->items(), history.mid(0, 20));
    EXPECT_TRUE(store->hasMore());

    const QList<DictationDateGroup> groups = store->groupedByDate();
    ASSERT_EQ(groups.size(), 2);
    // startOfDay() gives midnight in local time, while the items are dated in UTC. The hours 11 to
    // 20 UTC fall on the same local date in the zones from UTC-11 to UTC+3.
    EXPECT_EQ(groups[0], (DictationDateGroup{QDate(2026, 1, 3).startOfDay(), history.mid(0, 10)}));
    EXPECT_EQ(groups[1], (DictationDateGroup{QDate(2026, 1, 2).startOfDay(), history.mid(10, 10)}));

    // The limit becomes 40, more than the 25 items there are, so all of them are shown and hasMore
    // turns false. updateDisplayedItems() is the step that applies the new limit to the shown
    // list.
    store->setDisplayLimit(store->displayLimit() + 20);
    store->updateDisplayedItems();
    EXPECT_TRUE(log.contains("[DictationStore] Displaying 25/25 items, hasMore: false"));
    EXPECT_EQ(store->items(), history);
    EXPECT_FALSE(store->hasMore());
    EXPECT_EQ(store->groupedByDate().size(), 3);
    EXPECT_EQ(itemsChanged.count(), 1);
}

// A history that does not decode is moved to a key of its own before the next save could overwrite
// it. The stamp in that key comes from the virtual clock, so the test can foretell it to the
// millisecond.
TEST_F(DictationStoreTest, AnUndecodableHistoryIsKeptAsideBeforeAnySaveAndTheRaisedLimitStays)
{
    const QString user = signIn();
    QList<DictationHistoryItem> history;
    for (int i = 0; i < 30; ++i)
        history.append(dictation(QString::number(i), utc(2026, 1, 1, 11, 59 - i)));
    storeHistory("dictation_history_v1_" + user, history);
    const QString otherKey = "dictation_history_v1_" + otherUser;
    // This is valid JSON, but its one item has an id that is no UUID, and that is enough for the
    // whole history to count as undecodable.
    local.defaults.setData(otherKey, R"([{"id":"not a uuid"}])");
    createStore();
    // Raised from the initial 20 to check that a change of user keeps the limit. clearAll(), in
    // contrast, sets it back to 20.
    store->setDisplayLimit(40);
    store->updateDisplayedItems();

    // An item for the other user cannot go into a history that does not read: nothing is written.
    EXPECT_FALSE(store->addItem(dictation("late", utc(2026, 1, 1, 12)), otherUser));
    // The false result tells the caller that the transcript was not stored. The unreadable bytes
    // stay as they were, and no backup is made until that user's history is loaded.
    EXPECT_EQ(local.defaults.data(otherKey), R"([{"id":"not a uuid"}])");

    LogCapture log;
    switchTo(otherUser);
    // The stamp is date, time and milliseconds of the virtual clock, which stands at noon on 1
    // January 2026 here.
    const QString firstBackup = otherKey + "_undecodable_20260101-120000-000";
    EXPECT_TRUE(store->allItems().isEmpty());
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_EQ(store->displayLimit(), 40);
    // Compares the full list of lines, so their order counts too: the backup is made before the
    // history is treated as empty.
    EXPECT_EQ(log.withPrefix("[DictationStore]"),
              QStringList({"[DictationStore] User changed from " + user + " to " + otherUser,
                           "[DictationStore] Kept the undecodable history under " + firstBackup,
                           "[DictationStore] No history found or failed to decode",
                           "[DictationStore] Displaying 0/0 items, hasMore: false"}));

    store->addItem(dictation("after", utc(2026, 1, 1, 12)));
    // The save has replaced what was under the user's key, while the backup still holds the bytes
    // that did not decode.
    EXPECT_EQ(local.defaults.data(firstBackup), R"([{"id":"not a uuid"}])");
    EXPECT_EQ(storedHistory(otherKey).size(), 1);
    EXPECT_EQ(storedHistory("dictation_history_v1_" + user), history);

    // A second undecodable history, even in the same millisecond, gets a backup of its own.
    switchTo(user);
    // The clock has not moved, so the second backup gets the same stamp. It is told apart by the
    // suffix "-2", and the first stays as it was.
    local.defaults.setData(otherKey, "[");
    switchTo(otherUser);
    EXPECT_EQ(local.defaults.data(firstBackup), R"([{"id":"not a uuid"}])");
    EXPECT_EQ(local.defaults.data(firstBackup + "-2"), "[");
    // 1500 ms later the stamp reads 120001-500, so the third backup needs no suffix.
    clock->advance(1500);
    switchTo(user);
    // An object where an array is expected parses as JSON but does not decode as a history, so it
    // is kept aside as well.
    local.defaults.setData(otherKey, "{}");
    switchTo(otherUser);
    EXPECT_EQ(local.defaults.data(otherKey + "_undecodable_20260101-120001-500"), "{}");

    // Deleting all of the history deletes the histories kept aside for the user too: they hold
    // transcripts. Those of another user stay.
    store->clearAll();
    clock->runPending();
    // The filter matches part of a key, so it would also find the backups, whose keys begin with
    // the history's key. That two keys remain shows that the three backups are gone.
    QStringList historyKeys = local.defaults.keys().filter("dictation_history_v1");
    historyKeys.sort();
    QStringList expected{"dictation_history_v1_" + user, otherKey};
    expected.sort();
    EXPECT_EQ(historyKeys, expected);
}

// A transcript of a user who is not the current one goes only to that user's stored history.
TEST_F(DictationStoreTest, AnItemForAnotherUserIsStoredWithoutBeingShown)
{
    const QString user = signIn();
    createStore();
    const DictationHistoryItem mine = dictation("mine", utc(2026, 1, 1, 11));
    EXPECT_TRUE(store->addItem(mine, user));
    const DictationHistoryItem theirs = dictation("theirs", utc(2026, 1, 1, 12));
    // The empty optional stands for nobody signed in, whose history has a key of its own without a
    // user id. Both targets get the item while a different user is the current one.
    for (const std::optional<QString>& other : {std::optional<QString>(otherUser), std::optional<QString>()}) {
        EXPECT_TRUE(store->addItem(theirs, other));
        EXPECT_EQ(storedHistory(DictationStore::storageKey(other)), QList<DictationHistoryItem>{theirs});
    }
    // Neither call touched the current user: the list in memory and the stored copy still hold the
    // one item added for them.
    EXPECT_EQ(store->allItems(), QList<DictationHistoryItem>{mine});
    EXPECT_EQ(storedHistory("dictation_history_v1_" + user), QList<DictationHistoryItem>{mine});
}

TEST_F(DictationStoreTest, FollowsTheSessionAndSynchronisesASignInWithPrivacyModeOff)
{
    const QString user = signIn();
    createStore();
    const DictationHistoryItem kept = dictation("kept", utc(2026, 1, 1, 11));
    store->addItem(kept);

    LogCapture log;
    // A notice about the user who is already current is ignored: without a log line there was no
    // reload and no synchronisation.
    switchTo(user);
    EXPECT_TRUE(log.withPrefix("[DictationStore]").isEmpty());

    // Switched off after the store was created, so the start made no request. The journal read at
    // the end therefore shows just what the later sign-in caused.
    local.settings.setPrivacyMode(false);
    ASSERT_TRUE(finish(auth->signOut()).succeeded());
    EXPECT_TRUE(log.contains("[DictationStore] Clearing local data for user: " + user));
    // The user is gone at once, but the list is emptied on a later turn, so for a moment items are
    // still there without a current user.
    EXPECT_EQ(store->currentUserId(), std::nullopt);
    // Emptied on a later turn; the "userDidChange" of the sign-out finds no user to change.
    EXPECT_EQ(store->allItems().size(), 1);
    clock->runPending();
    EXPECT_TRUE(store->allItems().isEmpty());
    EXPECT_FALSE(log.contains("[DictationStore] User changed from " + user + " to nil"));
    // What is cleared at a sign-out is the list in memory. The stored history stays and is what
    // the next sign-in loads.
    EXPECT_EQ(storedHistory("dictation_history_v1_" + user), QList<DictationHistoryItem>{kept});

    // The settings have the user's privacy mode back before the store asks for it.
    signIn();
    EXPECT_TRUE(log.contains("[DictationStore] User changed from nil to " + user));
    EXPECT_EQ(store->allItems(), QList<DictationHistoryItem>{kept});
    waitForSync();
    EXPECT_FALSE(log.contains("[DictationStore] Privacy Mode ON - skipping sync"));
    const QJsonArray requests = backend.journal("/api/dictations");
    // One GET that fetches and one POST that uploads the kept item, in that order: the store has
    // to learn what the server holds before it can tell what is missing there.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["query"], "limit=500&offset=0");
    EXPECT_EQ(requests[1]["method"], "POST");
}

// Privacy mode is asked about first and the user second, so with both reasons present the log
// names privacy mode. With nobody signed in, the key has no user suffix and the folder is the base
// folder itself.
TEST_F(DictationStoreTest, WithPrivacyModeOnOrNobodySignedInNothingIsRequested)
{
    LogCapture log;
    createStore();
    EXPECT_EQ(store->storageKey(), "dictation_history_v1");
    EXPECT_EQ(store->userStorageDirectory(), DictationStore::baseStorageDirectory());
    store->syncWithServer();
    EXPECT_TRUE(log.contains("[DictationStore] Privacy Mode ON - skipping sync"));
    // Set while nobody is signed in, so it does not carry over to the user who signs in below and
    // starts with privacy mode on.
    local.settings.setPrivacyMode(false);
    store->syncWithServer();
    EXPECT_TRUE(log.contains("[DictationStore] No user logged in - skipping sync"));

    // Privacy mode is on for each user until they turn it off.
    signIn();
    log.clear();
    store->syncWithServer();
    EXPECT_EQ(log.withPrefix("[DictationStore]"), QStringList{"[DictationStore] Privacy Mode ON - skipping sync"});
    EXPECT_FALSE(store->isSyncing());
    EXPECT_TRUE(backend.journal("/api/dictations").isEmpty());
}

TEST_F(DictationStoreTest, SyncUploadsItemsMadeHereAndTakesInThoseMadeElsewhere)
{
    signIn();
    createStore();
    local.settings.setPrivacyMode(false);
    // A dictation another computer uploaded.
    const QUuid elsewhere = QUuid::createUuid();
    const DictationSyncItem uploaded = DictationSyncItem::make(elsewhere, "there", "There.", 900, utc(2026, 1, 1, 9));
    // Sent straight through the API and not through the store, so this store has never seen it. It
    // is the first entry of the request journal.
    ASSERT_TRUE(finish(api->syncDictations({uploaded})).succeeded());
    // The 125 ms have to arrive in the uploaded date as ".125Z"; a whole second is written with
    // ".000Z".
    DictationHistoryItem timed = dictation("timed", utc(2026, 1, 1, 11, 30, 125));
    timed.durationMs = 2500;
    const DictationHistoryItem untimed = dictation("untimed", utc(2026, 1, 1, 10));
    store->addItem(untimed);
    store->addItem(timed);

    LogCapture log;
    QSignalSpy syncing(store.get(), &DictationStore::isSyncingChanged);
    store->syncWithServer();
    EXPECT_TRUE(store->isSyncing());
    waitForSync();
    // Two changes, to true at the start and to false at the end: fetch and upload count as one
    // synchronisation.
    EXPECT_EQ(syncing.count(), 2);
    for (const char* line : {"[DictationStore] Fetched 1 dictations from server",
                             "[DictationStore] Merged 1 new items from server",
                             "[DictationStore] Uploading 2 unsynced items",
                             "[DictationStore] Sync complete: Synced 2, skipped 0"})
        EXPECT_TRUE(log.contains(line)) << line;

    const QJsonArray uploads = backend.journal("/api/dictations");
    // The direct upload above, then the store's GET, then its POST, which is why the store's
    // upload is entry 2.
    ASSERT_EQ(uploads.size(), 3);
    // The items go up newest first, although the older one was added first. An item without a
    // duration has no durationMs field.
    EXPECT_EQ(bodyDictations(uploads[2]),
              (QJsonArray{QJsonObject{{"clientId", canonical(timed.id)}, {"rawTranscript", "timed"},
                                      {"polishedText", "timed."}, {"durationMs", 2500},
                                      {"createdAt", "2026-01-01T11:30:00.125Z"}},
                          QJsonObject{{"clientId", canonical(untimed.id)}, {"rawTranscript", "untimed"},
                                      {"polishedText", "untimed."}, {"createdAt", "2026-01-01T10:00:00.000Z"}}}));

    // The server id is made by the backend, so it has to be read back. The dictation of 9:00 is
    // the oldest of the three and comes last in the server's list.
    const QString serverId = finish(api->fetchDictations(10, 0)).value->dictations.last().id;
    // The client id becomes the id of the item taken in, so the same dictation has one id on both
    // computers.
    const DictationHistoryItem taken{.id = elsewhere, .rawTranscript = "there", .polishedText = "There.",
                                     .createdAt = utc(2026, 1, 1, 9), .audioFilePath = std::nullopt,
                                     .durationMs = 900, .serverId = serverId};
    // The two uploaded items have no server id yet: a successful upload does not mark them. The
    // fetch of the next synchronisation does, by matching their client ids.
    EXPECT_EQ(store->allItems(), (QList<DictationHistoryItem>{timed, untimed, taken}));
    EXPECT_EQ(storedHistory(store->storageKey()), store->allItems());

    // The server's rows for the uploads carry their client ids: nothing comes back twice, and
    // the items made here are synced from now on.
    log.clear();
    store->syncWithServer();
    waitForSync();
    EXPECT_TRUE(log.contains("[DictationStore] Fetched 3 dictations from server"));
    EXPECT_FALSE(log.contains("[DictationStore] Merged"));
    EXPECT_TRUE(log.contains("[DictationStore] Marked 2 items as synced"));
    EXPECT_TRUE(log.contains("[DictationStore] No unsynced items to upload"));
    EXPECT_EQ(backend.journal("/api/dictations").last()["method"], "GET") << "no upload after the fetch";
    EXPECT_EQ(store->allItems().size(), 3);
}

// Every start with privacy mode off synchronises; once the server holds a dictation, later
// starts upload it no more, and what the server holds is stored as synced. A failed dictation,
// which has no transcript, is never uploaded.
TEST_F(DictationStoreTest, AStartUploadsNothingTheServerAlreadyHolds)
{
    const QString user = signIn();
    // Set before the store exists, so that its creation already synchronises.
    local.settings.setPrivacyMode(false);
    const DictationSyncItem elsewhere =
        DictationSyncItem::make(QUuid::createUuid(), "there", "There.", 900, utc(2026, 1, 1, 9));
    ASSERT_TRUE(finish(api->syncDictations({elsewhere})).succeeded());
    const DictationHistoryItem here = dictation("here", utc(2026, 1, 1, 11));
    const DictationHistoryItem failed =
        DictationHistoryItem::failed(QUuid::createUuid(), utc(2026, 1, 1, 12), "dictation_1.m4a", "Server error: 500");
    storeHistory("dictation_history_v1_" + user, {failed, here});
    // Reads the journal anew at each call and keeps the bodies of the uploads, leaving out the
    // fetches that each synchronisation adds.
    const auto posts = [&] {
        QList<QJsonArray> bodies;
        for (const QJsonValue& entry : backend.journal("/api/dictations"))
            if (entry["method"] == "POST")
                bodies.append(bodyDictations(entry));
        return bodies;
    };

    createStore();
    waitForSync();
    ASSERT_EQ(posts().size(), 2) << "the other computer's upload and this start's";
    ASSERT_EQ(posts().last().size(), 1);
    EXPECT_EQ(posts().last()[0].toObject()["clientId"], canonical(here.id));

    // The second start learns the server id of the item the first one uploaded. The third finds it
    // in the stored history already. Neither has anything left to upload.
    for (int start = 2; start <= 3; ++start) {
        SCOPED_TRACE(start);
        LogCapture log;
        createStore();
        waitForSync();
        EXPECT_TRUE(log.contains("[DictationStore] No unsynced items to upload"));
        EXPECT_EQ(posts().size(), 2) << "no upload of what the server holds";
        const QList<DictationHistoryItem> stored = storedHistory("dictation_history_v1_" + user);
        ASSERT_EQ(stored.size(), 3);
        // Has a server id exactly when it is not a failed entry: both dictations are marked as
        // synced, and the failed one is not.
        for (const DictationHistoryItem& item : stored)
            EXPECT_EQ(item.serverId.has_value(), !item.isFailed()) << item.rawTranscript.toStdString();
        EXPECT_EQ(stored[0], failed);
    }
}

// A row belongs to a known item when its server id matches or, failing that, its client id. The
// six rows hold one match of each kind and four new ones, so two local items grow to six.
TEST_F(DictationStoreTest, MergeTakesRowsByServerIdAndClientIdAndDatesTheUnreadableNow)
{
    signIn();
    createStore();
    local.settings.setPrivacyMode(false);
    const DictationHistoryItem local1 = dictation("local", utc(2025, 12, 31, 11));
    DictationHistoryItem fromServer = dictation("known", utc(2025, 12, 29, 8));
    fromServer.serverId = "srv-known";
    store->addItem(fromServer);
    store->addItem(local1);

    const QUuid withoutClientId = QUuid::createUuid();
    const QUuid badClientId = QUuid::createUuid();
    // Builds a server row whose texts contain its id, so that each item can be traced back to its
    // row. An undefined client id is left out of the object.
    const auto row = [](const QString& id, const QJsonValue& clientId, const QString& createdAt) {
        QJsonObject object{{"id", id}, {"userId", "u"}, {"rawTranscript", "raw " + id},
                           {"polishedText", "polished " + id}, {"createdAt", createdAt}};
        if (!clientId.isUndefined())
            object.insert("clientId", clientId);
        return object;
    };
    const QJsonArray rows{
        row("srv-known", QJsonValue::Null, "2025-12-29T08:00:00.000Z"),
        row("srv-2", canonical(local1.id), "2025-12-31T11:00:00.000Z"),
        row(withoutClientId.toString(QUuid::WithoutBraces), {}, "2025-12-31T10:00:00.000Z"),
        row(badClientId.toString(QUuid::WithoutBraces), "not-a-uuid", "2025-12-28T08:00:00.000Z"),
        row("srv-5", {}, "yesterday"),
        row("srv-6", {}, "2025-12-30T08:00:00Z"),
    };
    // The same answer serves both synchronisations below, so the second one meets rows it has
    // already taken in.
    script("GET", 200, QJsonObject{{"dictations", rows}, {"count", rows.size()}, {"offset", 0}, {"limit", 500}}, 2);

    LogCapture log;
    store->syncWithServer();
    waitForSync();
    EXPECT_TRUE(log.contains("[DictationStore] Merged 4 new items from server"));
    const QList<DictationHistoryItem> items = store->allItems();
    ASSERT_EQ(items.size(), 6);
    QStringList order;
    for (const DictationHistoryItem& item : items)
        order.append(item.serverId.value_or(item.rawTranscript));
    // Newest first by the dates in the rows. srv-5, whose date "yesterday" cannot be read, gets
    // the current time and so comes first.
    EXPECT_EQ(order, QStringList({"srv-5", "srv-2", withoutClientId.toString(QUuid::WithoutBraces), "srv-6",
                                  "srv-known", badClientId.toString(QUuid::WithoutBraces)}));
    EXPECT_EQ(items[0].createdAt, clock->now());
    // A row with a local item's client id is that item: it is on the server already.
    DictationHistoryItem synced = local1;
    // The matched item keeps its own id, texts and date; the row adds nothing to it but the server
    // id.
    synced.serverId = "srv-2";
    EXPECT_EQ(items[1], synced);
    // Without a client id, a server id that is itself a UUID becomes the item's id.
    EXPECT_EQ(items[2].id, withoutClientId);
    EXPECT_EQ(items[2].polishedText, "polished " + withoutClientId.toString(QUuid::WithoutBraces));
    EXPECT_EQ(items[2].audioFilePath, std::nullopt);
    // A date without a fraction of a second is still the row's date.
    EXPECT_EQ(items[3].createdAt, utc(2025, 12, 30, 8));
    EXPECT_EQ(items[4], fromServer);
    // Here the row does have a client id, but not a readable one, and then its server id is not
    // taken as the item's id, although it is a UUID.
    EXPECT_NE(items[5].id, badClientId);
    EXPECT_EQ(items[5].createdAt, utc(2025, 12, 28, 8));

    log.clear();
    store->syncWithServer();
    waitForSync();
    EXPECT_TRUE(log.contains("[DictationStore] Fetched 6 dictations from server"));
    EXPECT_FALSE(log.contains("[DictationStore] Merged"));
    // The rows are now all known by their server ids, so fetching them again changes neither the
    // number of items nor their contents or order.
    EXPECT_EQ(store->allItems(), items);
}

// A dictation whose transcript the program's end cut short is, at the next load of its user's
// history, a failed entry holding the recording kept for it, with privacy mode on too; when the
// server kept its transcript, a synchronisation fills the entry in. A recording gone since, or
// one whose transcript arrived, is given to no one; nor is an upload of this run still under way.
TEST_F(DictationStoreTest, ADictationWhoseUploadWasCutShortIsAFailedEntryHoldingItsRecording)
{
    const QString user = signIn();
    const QString folder = DictationStore::userStorageDirectory(user);
    const QUuid cut = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    const QUuid arrived = QUuid::createUuid();
    // Recordings 1 and 3 are written and 2 is not: `gone` is noted in the journal, but its file no
    // longer exists when the history is loaded.
    writeFile(folder + "/dictation_1.m4a");
    writeFile(folder + "/dictation_3.m4a");
    {
        // The transcript of the third arrived and its entry was stored before the kill.
        DictationUploadJournal killedRun(local.defaults);
        // Stands in for a run that ended during its uploads: what it noted and did not forget is
        // what the next load finds interrupted.
        killedRun.note(cut, "dictation_1.m4a", user);
        killedRun.note(gone, "dictation_2.m4a", user);
        killedRun.note(arrived, "dictation_3.m4a", user);
        DictationHistoryItem stored = dictation("arrived", utc(2025, 12, 31, 10));
        stored.id = arrived;
        stored.audioFilePath = "dictation_3.m4a";
        storeHistory(DictationStore::storageKey(user), {stored});
        // Forgotten after its entry was stored. In the opposite order, a kill between the two
        // steps would leave neither a note nor an entry for the dictation.
        killedRun.forget(arrived, user);
    }

    LogCapture log;
    createStore();
    // The failed entry for `cut` and the stored `arrived`. `gone` gets no entry, as there is no
    // recording that a retry could use.
    ASSERT_EQ(store->allItems().size(), 2);
    const DictationHistoryItem entry = store->allItems()[0];
    EXPECT_EQ(entry.id, cut);
    EXPECT_TRUE(entry.isFailed());
    EXPECT_EQ(entry.failureReason, "Kelvora quit before the transcript arrived");
    EXPECT_EQ(entry.audioFilePath, "dictation_1.m4a");
    EXPECT_EQ(storedHistory(store->storageKey()), store->allItems());
    // The load has dealt with the notes of the ended run and removes them, so the next start does
    // not report them again.
    EXPECT_FALSE(local.defaults.contains(DictationUploadJournal::keyBase + "_" + user));
    EXPECT_TRUE(log.contains("[DictationStore] Kept 1 interrupted dictations as failed"));
    EXPECT_TRUE(backend.journal("/api/dictations").isEmpty()) << "privacy mode is on";

    const QUuid underWay = QUuid::createUuid();
    // Noted by the running store itself, so this upload is still expected to bring its own
    // transcript. Its row has to be passed over, or the dictation would appear before its upload
    // has finished.
    store->noteUploadRecording(underWay, "dictation_4.m4a", user);
    QJsonArray rows;
    for (const QUuid& id : {cut, gone, arrived, underWay})
        rows.append(QJsonObject{{"id", "srv-" + canonical(id)}, {"userId", "u"}, {"clientId", canonical(id)},
                                {"rawTranscript", "raw"}, {"polishedText", "polished"}, {"durationMs", 1200},
                                {"createdAt", "2025-12-31T11:00:00.000Z"}});
    script("GET", 200, QJsonObject{{"dictations", rows}, {"count", rows.size()}, {"offset", 0}, {"limit", 500}});
    local.settings.setPrivacyMode(false);
    store->syncWithServer();
    waitForSync();

    QHash<QUuid, DictationHistoryItem> items;
    for (const DictationHistoryItem& item : store->allItems())
        items.insert(item.id, item);
    // `cut` is filled in, `arrived` is matched and `gone` comes in as a new item. The fourth row,
    // for the upload under way, is left out for now.
    EXPECT_EQ(items.keys().size(), 3) << "nothing yet of the upload under way";
    EXPECT_FALSE(items.contains(underWay));
    // The entry keeps its id, date and recording. Texts, duration and server id come from the row,
    // and without its failure reason it is an ordinary dictation.
    DictationHistoryItem filledIn = entry;
    filledIn.rawTranscript = "raw";
    filledIn.polishedText = "polished";
    filledIn.durationMs = 1200;
    filledIn.serverId = "srv-" + canonical(cut);
    filledIn.failureReason.reset();
    EXPECT_EQ(items.value(cut), filledIn);
    // The server kept the transcript of `gone`, but its recording does not exist, so the item must
    // not name one.
    EXPECT_EQ(items.value(gone).audioFilePath, std::nullopt);
    EXPECT_EQ(items.value(arrived).audioFilePath, "dictation_3.m4a");
    EXPECT_EQ(items.value(arrived).serverId, "srv-" + canonical(arrived));

    store->deleteItem(filledIn);
    EXPECT_FALSE(QFile::exists(folder + "/dictation_1.m4a"));
    EXPECT_TRUE(QFile::exists(folder + "/dictation_3.m4a"));
}

TEST_F(DictationStoreTest, AFailedFetchUploadsNothingAndAFailedUploadChangesNothing)
{
    signIn();
    createStore();
    local.settings.setPrivacyMode(false);
    store->addItem(dictation("here", utc(2026, 1, 1, 11)));
    const QList<DictationHistoryItem> before = store->allItems();

    LogCapture log;
    // Only the fetch fails. Without the server's list the store cannot tell what is missing there,
    // so it uploads nothing.
    script("GET", 500, QJsonObject{{"error", "down"}});
    store->syncWithServer();
    waitForSync();
    EXPECT_TRUE(log.contains("[DictationStore] Sync failed: serverError(500)"));
    EXPECT_FALSE(log.contains("[DictationStore] Uploading 1 unsynced items"));

    // This time the fetch gets the backend's normal answer and the upload fails.
    script("POST", 500, QJsonObject{{"error", "down"}});
    store->syncWithServer();
    waitForSync();
    EXPECT_TRUE(log.contains("[DictationStore] Upload failed: serverError(500)"));
    EXPECT_EQ(store->allItems(), before);
    // The failed GET, then the GET and the failed POST of the second attempt: a failed request is
    // not repeated on its own.
    EXPECT_EQ(backend.journal("/api/dictations").size(), 3);
}

TEST_F(DictationStoreTest, ASyncIsNotStartedTwiceAndItsResultIsDroppedWhenTheUserChanges)
{
    const QString user = signIn();
    createStore();
    local.settings.setPrivacyMode(false);
    store->addItem(dictation("here", utc(2026, 1, 1, 11)));

    LogCapture log;
    store->syncWithServer();
    // The first synchronisation is still waiting for its answer, so this call returns after a log
    // line, and the fetch below is logged once.
    store->syncWithServer();
    EXPECT_TRUE(log.contains("[DictationStore] Sync already running - skipping sync"));
    waitForSync();
    EXPECT_EQ(log.withPrefix("[DictationStore] Fetched").size(), 1);

    const QJsonObject row{{"id", "srv-1"}, {"userId", "u"}, {"rawTranscript", "a"}, {"polishedText", "b"},
                          {"createdAt", "2025-12-31T10:00:00.000Z"}};
    script("GET", 200, QJsonObject{{"dictations", QJsonArray{row}}, {"count", 1}, {"offset", 0}, {"limit", 500}});
    const int requestsBefore = backend.journal("/api/dictations").size();
    log.clear();
    store->syncWithServer();
    // The user changes while the fetch is on its way. The new user counts as not synchronising at
    // once, even though the old answer has yet to arrive.
    switchTo(otherUser);
    EXPECT_FALSE(store->isSyncing());
    const QString dropped = "[DictationStore] User changed during sync - dropping its result";
    // The wait also ends if the result is processed after all, so a regression shows in the check
    // below without running into the ten-second limit.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.contains(dropped) || !log.withPrefix("[DictationStore] Fetched").isEmpty(); }, 10000));
    EXPECT_TRUE(log.contains(dropped));
    EXPECT_TRUE(store->allItems().isEmpty());
    EXPECT_FALSE(local.defaults.contains("dictation_history_v1_" + otherUser));
    // The dropped row is added to neither history: the new user has nothing stored, and the former
    // one still has the single item from before.
    EXPECT_EQ(storedHistory("dictation_history_v1_" + user).size(), 1);
    // One request more, the fetch itself. Its dropped result is followed by no upload.
    EXPECT_EQ(backend.journal("/api/dictations").size(), requestsBefore + 1);
}

TEST_F(DictationStoreTest, DeletingAnItemRemovesOnlyItsRecordingInsideTheUsersFolder)
{
    signIn();
    createStore();
    const QString folder = store->userStorageDirectory();
    // One level above the user's folder, which is where the path "../elsewhere.m4a" of the item
    // below would lead.
    const QString outside = DictationStore::baseStorageDirectory() + "/elsewhere.m4a";
    writeFile(folder + "/dictation_1.m4a");
    writeFile(outside);

    DictationHistoryItem recorded = dictation("recorded", utc(2026, 1, 1, 11));
    recorded.audioFilePath = "dictation_1.m4a";
    DictationHistoryItem escaping = dictation("escaping", utc(2026, 1, 1, 10));
    escaping.audioFilePath = "../elsewhere.m4a";
    DictationHistoryItem missing = dictation("missing", utc(2026, 1, 1, 9));
    missing.audioFilePath = "dictation_2.m4a";
    for (const DictationHistoryItem& item : {missing, escaping, recorded})
        store->addItem(item);
    // Only the last part of the stored path is used, and it is looked up in the user's own folder.
    // An entry can therefore never name a file outside it.
    EXPECT_EQ(store->recordingPath(escaping), folder + "/elsewhere.m4a");

    store->deleteItem(recorded);
    EXPECT_FALSE(QFile::exists(folder + "/dictation_1.m4a"));
    // The recording is deleted at once, while the item leaves the list on a later turn, so the
    // list still has three entries here.
    EXPECT_EQ(store->allItems().size(), 3);
    clock->runPending();
    EXPECT_EQ(store->allItems(), (QList<DictationHistoryItem>{escaping, missing}));

    // Two deletions wait for the same turn and both take effect. That the recordings these items
    // name do not exist in the folder is no obstacle.
    store->deleteItem(escaping);
    store->deleteItem(missing);
    clock->runPending();
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(store->allItems().isEmpty());
    EXPECT_TRUE(storedHistory(store->storageKey()).isEmpty());
}

TEST_F(DictationStoreTest, ClearAllRemovesTheCurrentFolderOnlyAndNeverAnotherUsersRecordings)
{
    // Nobody is signed in, so the current folder is the base folder, which also contains the
    // folders of the users.
    createStore();
    const QString base = DictationStore::baseStorageDirectory();
    const QString othersRecording = base + "/" + otherUser + "/dictation_1.m4a";
    writeFile(othersRecording);
    writeFile(base + "/dictation_2.m4a");
    writeNativeFile(base, notUtf8Name);
    store->addItem(dictation("signed out", utc(2026, 1, 1, 11)));
    store->setDisplayLimit(60);

    // Files lying directly in the base folder go, one with an undecodable name included. The
    // folder of another user below it has to stay.
    store->clearAll();
    EXPECT_FALSE(QFile::exists(base + "/dictation_2.m4a"));
    EXPECT_FALSE(nativeFileExists(base, notUtf8Name));
    EXPECT_TRUE(QFile::exists(othersRecording));
    clock->runPending();
    EXPECT_TRUE(store->allItems().isEmpty());
    EXPECT_EQ(store->displayLimit(), 20);
    // The key is kept with an empty array, so the next load finds a valid history without items.
    EXPECT_EQ(local.defaults.data("dictation_history_v1"), "[]");

    const QString user = signIn();
    const QString folder = store->userStorageDirectory();
    writeFile(folder + "/dictation_3.m4a");
    // For a signed-in user the whole tree is theirs, so recordings in subfolders are deleted as
    // well, unlike below the base folder.
    writeFile(folder + "/nested/dictation_4.m4a");
    writeNativeFile(folder, notUtf8Name);
    writeNativeFile(folder + "/nested", notUtf8Name);
    store->addItem(dictation("signed in", utc(2026, 1, 1, 11)));
    store->clearAll();
    clock->runPending();
    // The folder has to be there after the clearing, private and empty, ready for the next
    // recording.
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(fileMode(folder), 0700);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QFile::exists(othersRecording));
    EXPECT_EQ(local.defaults.data("dictation_history_v1_" + user), "[]");
}

// The kept recordings are the user's alone: their folders are private, those an earlier version
// left open to everyone included, as soon as the user's history is loaded.
TEST_F(DictationStoreTest, TheDictationFoldersAreTheUsersOwn)
{
    const QString user = signIn();
    const QString folder = DictationStore::userStorageDirectory(user);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sets mode 0705, so others may list and enter the folders. Creating the store has to bring
    // both back to 0700, though it did not create them.
    for (const QString& path : {DictationStore::baseStorageDirectory(), folder})
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
    createStore();
    EXPECT_EQ(fileMode(DictationStore::baseStorageDirectory()), 0700);
    EXPECT_EQ(fileMode(folder), 0700);

    // This folder does not exist before the switch, so it covers the other case: one that the
    // store creates is private from the start.
    switchTo(otherUser);
    EXPECT_EQ(fileMode(DictationStore::userStorageDirectory(otherUser)), 0700);
}

TEST_F(DictationStoreTest, ClearingForOneUserNeverEmptiesTheNextUsersHistory)
{
    const QString user = signIn();
    createStore();
    storeHistory("dictation_history_v1_" + otherUser, {dictation("theirs", utc(2026, 1, 1, 11))});
    store->addItem(dictation("mine", utc(2026, 1, 1, 10)));

    // The list is to be emptied on a later turn, and the user changes before that turn comes. The
    // waiting step then has to do nothing, or it would empty the history of whoever is current by
    // then.
    store->clearAll();
    switchTo(otherUser);
    clock->runPending();
    EXPECT_EQ(store->allItems().size(), 1);
    EXPECT_EQ(storedHistory("dictation_history_v1_" + otherUser).size(), 1);
    // The step is dropped for the former user too: their stored history still has its item.
    EXPECT_EQ(storedHistory("dictation_history_v1_" + user).size(), 1);
}

TEST_F(DictationStoreTest, DeletingTheServersHistoryReturnsItsCountAndKeepsTheLocalOne)
{
    signIn();
    createStore();
    store->addItem(dictation("here", utc(2026, 1, 1, 11)));
    const QList<DictationSyncItem> uploads{
        DictationSyncItem::make(QUuid::createUuid(), "a", "A", std::nullopt, utc(2026, 1, 1, 9)),
        DictationSyncItem::make(QUuid::createUuid(), "b", "B", std::nullopt, utc(2026, 1, 1, 10)),
    };
    ASSERT_TRUE(finish(api->syncDictations(uploads)).succeeded());

    LogCapture log;
    // The result is the number of rows the server deleted. The local item was never uploaded and
    // does not count.
    EXPECT_EQ(finish(store->deleteAllFromServer()).value, 2);
    EXPECT_TRUE(log.contains("[DictationStore] Deleted 2 dictations from server"));
    EXPECT_EQ(finish(api->fetchDictations(10, 0)).value->count, 0);
    EXPECT_EQ(store->allItems().size(), 1);

    script("DELETE", 500, QJsonObject{{"error", "down"}});
    const auto failed = finish(store->deleteAllFromServer());
    // Checked with ASSERT because the next line dereferences the result, which is null for an
    // error of another type.
    ASSERT_TRUE(failed.errorAs<APIError>());
    EXPECT_EQ(failed.errorAs<APIError>()->statusCode(), 500);
}

namespace {

// Breaks the settings file where it lies, as a hand edit or another program may: it no longer
// parses, and holds all it held.
void breakInPlace(const QString& path)
{
    // Appending leaves the old contents in place, transcripts included. A second closing brace
    // after a complete document is no valid JSON, so the next start cannot parse the file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n}{");
}

// Keeps the order of the items, so comparing the result checks their sequence as well as their
// texts.
QStringList transcripts(const QList<DictationHistoryItem>& items)
{
    QStringList texts;
    for (const DictationHistoryItem& item : items)
        texts.append(item.rawTranscript);
    return texts;
}

} // namespace

// Deleted dictations leave no transcript in any file the program keeps: not in the copy the
// settings file is restored from, not in a settings file kept aside as unreadable. A start that
// restores the copy goes back to the last save, with the change made after the last start and
// without what was deleted; the server's copy, deleted with the local one, brings nothing back.
TEST_F(DictationStoreTest, DeletedDictationsStayDeletedInEveryFileAndAcrossARestoringStart)
{
    // `all` chooses between clearAll() and deleting one item. `serverCopy` turns privacy mode off,
    // so the dictations are uploaded too and have to be deleted on the server as well.
    struct Case {
        const char* name;
        bool all;
        bool serverCopy;
    };
    const Case cases[] = {{"all", true, false}, {"one", false, false}, {"all, with the server's copy", true, true}};
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The texts end in the name of the case, so a search does not take a file that an earlier
        // case left behind for one of its own.
        const QString deleted = QStringLiteral("Remind me to water the ficus on Thursday, ") + c.name;
        const QString kept = QStringLiteral("Book the dentist for the twelfth at noon, ") + c.name;
        const QString later = QStringLiteral("Send the invoice to Margaret before Friday, ") + c.name;
        local.settings.setPrivacyMode(!c.serverCopy);
        QTemporaryDir config;
        const QString path = config.filePath("defaults.json");
        // The places searched for transcripts: the settings file with the copies beside it, the
        // fixture's own folder, and the folder for application data.
        const QStringList folders{config.path(), local.dir.path(), Paths::applicationSupport()};
        // Leaves a settings file that already parses and holds "dark". The later change to "light"
        // tells an old copy from a recent one.
        UserDefaults(path).setString("themeMode", "dark");
        // Starts a store on the given settings, not the fixture's, and waits until its load and
        // first synchronisation are over. The store keeps using `defaults`, so each caller
        // declares the settings first: they are then destroyed after it.
        const auto startHistory = [&](UserDefaults& defaults) {
            auto run = std::make_unique<DictationStore>(defaults, local.center, *auth, local.settings, *api);
            clock->runPending();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !run->isSyncing(); }, 10000));
            return run;
        };

        // A run keeps two dictations, uploaded with privacy mode off; the next start finds the
        // settings file broken.
        {
            UserDefaults defaults(path);
            const auto run = startHistory(defaults);
            run->addItem(dictation(kept, utc(2026, 1, 1, 9)));
            run->addItem(dictation(deleted, utc(2026, 1, 1, 10)));
            run->syncWithServer();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !run->isSyncing(); }, 10000));
        }
        // Done between two runs, when no settings object of this case is open that could write the
        // file anew.
        breakInPlace(path);

        // That start changes a setting, dictates again and deletes.
        {
            UserDefaults defaults(path);
            ASSERT_TRUE(defaults.unreadableFile());
            ASSERT_TRUE(defaults.unreadableFile()->restoredFrom);
            const auto run = startHistory(defaults);
            const QList<DictationHistoryItem> restoredItems = run->allItems();
            // The restored copy already holds both dictations of the ended run, newest first, so
            // no transcript was lost with the broken file.
            ASSERT_EQ(transcripts(restoredItems), QStringList({deleted, kept}));
            // Shows that the search finds the text while it is still there. Without this, the
            // empty results below would prove nothing.
            EXPECT_FALSE(filesHolding(deleted, folders).isEmpty());
            defaults.setString("themeMode", "light");
            run->addItem(dictation(later, utc(2026, 1, 1, 11)));
            // Deleted on the server before the local copy. With privacy mode off, the next start
            // fetches again and would otherwise bring the dictations back.
            if (c.serverCopy) {
                ASSERT_TRUE(finish(run->deleteAllFromServer()).succeeded());
            }
            // The list was copied before `later` was added on top, so its first item is still the
            // one to delete.
            if (c.all)
                run->clearAll();
            else
                run->deleteItem(restoredItems.first());
            clock->runPending();
            // After a full deletion none of the three texts may be left in any of the files; after
            // a single one, just the deleted text has to be gone.
            for (const QString& text : c.all ? QStringList{deleted, kept, later} : QStringList{deleted})
                EXPECT_EQ(filesHolding(text, folders), QStringList()) << text.toStdString();
        }
        breakInPlace(path);

        UserDefaults restored(path);
        ASSERT_TRUE(restored.unreadableFile());
        EXPECT_EQ(restored.unreadableFile()->restoredFrom, restored.lastGoodPath());
        // "light" was set after the last start, so the copy has been renewed since then. One made
        // at that start would still say "dark".
        EXPECT_EQ(restored.string("themeMode"), "light");
        const auto run = startHistory(restored);
        // Reading the restored history is where a deleted dictation would come back. After a
        // single deletion, the one added later and the one kept remain, newest first.
        EXPECT_EQ(transcripts(run->allItems()), c.all ? QStringList() : QStringList({later, kept}));
        EXPECT_EQ(filesHolding(deleted, folders), QStringList());
    }
}

// The shared instances: the settings store observes "userDidChange" before the history does, so
// that the history reads the new user's privacy mode.
TEST(DictationStoreSharedTest, TheSettingsFollowAChangeOfUserBeforeTheHistory)
{
    LogCapture log;
    DictationStore& store = DictationStore::shared();
    // Written before the notice is posted, because the settings store reads the new user's privacy
    // mode when it receives it.
    UserDefaults::standard().setBool("privacyMode_" + otherUser, false);
    NotificationCenter::shared().post(AuthService::userDidChange, {{"userId", otherUser}});
    EXPECT_TRUE(AppSettings::shared().currentUserId() == otherUser);
    // Had the history been told first, it would have asked for the privacy mode before the
    // settings had changed user, and skipped the synchronisation.
    EXPECT_FALSE(log.contains("[DictationStore] Privacy Mode ON - skipping sync"));
    EXPECT_TRUE(store.isSyncing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isSyncing(); }, 10000));
    // The request fails with a network error here, which still proves that the synchronisation
    // went past the privacy check and tried to reach a server.
    EXPECT_EQ(log.withPrefix("[DictationStore] Sync failed: networkError(").size(), 1);

    // A notice without a user id means that nobody is signed in. The shared instances outlive this
    // test, so they are left without a user.
    NotificationCenter::shared().post(AuthService::userDidChange);
    EXPECT_EQ(store.currentUserId(), std::nullopt);
}
