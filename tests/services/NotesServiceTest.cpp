/*
 * Runs NotesService against real files in a temporary home and checks what ends up on disk, in the
 * note list and in the log. A typical test seeds the notes folder, starts a service, waits for its
 * start-up load, makes changes and compares the list with the index file. Two kinds of waiting are
 * involved: the load finishes through the real event loop, so waitForLoad spins it, while a
 * deleted note leaves the list when the virtual scheduler runs its pending work. Saving and
 * listing are separate calls: saveNote writes the note's own file, insertNote changes the list and
 * the index.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/Paths.h"
#include "foundation/ScopedXdgHome.h"
#include "services/NotesService.h"
#include "support/IdsOf.h"
#include "support/LogCapture.h"
#include "support/VirtualScheduler.h"

namespace {

QDateTime utc(int hour, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 1, 1), QTime(hour, minute, second, ms), Qt::UTC);
}

// A note as the reader builds one.
Note readerNote(const QString& id, const QString& content, std::optional<QString> contentId = std::nullopt)
{
    // The title, contentTitle, sourceURL and tags stay unset, and tests that need them fill them
    // in afterwards. Both dates are 11:00, which places such a note above a stored one from 10:00
    // when a load sorts by updatedAt.
    Note note;
    note.id = id;
    note.content = content;
    note.contentId = std::move(contentId);
    note.createdAt = utc(11);
    note.updatedAt = utc(11);
    return note;
}

// The text of a note file as another writer might have left it.
QByteArray noteFile(const QString& id, const QString& updatedAt, const QString& more = {})
{
    // The text in more goes straight after the updatedAt value, so it must begin with a comma. One
    // arg call with three strings fills the places in a single pass, so a %1 inside an id would
    // not be replaced again.
    return QStringLiteral(R"({"id": "%1", "content": "Text of %1", "tags": [], "createdAt": "2026-01-01T08:00:00Z",
                             "updatedAt": "%2"%3})")
        .arg(id, updatedAt, more)
        .toUtf8();
}

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened yields a marker text instead of empty bytes; otherwise a
    // missing file would pass a comparison with one that is expected to be empty, such as
    // empty.json below.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE returns from the enclosing function, which must therefore return void, and it ends
// this helper but not the calling test. Missing parent folders are created first, and an existing
// file is truncated.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Reads the index from disk at each call. A missing or malformed index gives an empty object,
// whose members are undefined and so differ from the 0 or the empty array a test expects.
QJsonObject readIndex(const NotesService& service)
{
    return QJsonDocument::fromJson(readAll(service.indexPath())).object();
}

QStringList indexIds(const NotesService& service)
{
    // Keeps the order of the file and any duplicates, so the result can be compared directly with
    // idsOf(service.notes()).
    QStringList result;
    for (const QJsonValue& entry : readIndex(service).value(QStringLiteral("notes")).toArray())
        result.append(entry.toObject().value(QStringLiteral("id")).toString());
    return result;
}

// Real files under a temporary XDG_DATA_HOME, virtual time, the log captured.
class NotesServiceTest : public ::testing::Test {
protected:
    QString dataDirectory() const { return Paths::applicationSupport(); }
    QString notesDirectory() const { return dataDirectory() + QStringLiteral("/notes"); }

    // A service whose load has run to its end.
    std::unique_ptr<NotesService> started()
    {
        auto service = std::make_unique<NotesService>(dataDirectory());
        waitForLoad(*service);
        return service;
    }

    // The load reports back through the event loop, so this thread has to keep processing events
    // while it waits. The limit of 10000 ms is real time, not the scheduler's. A timeout is
    // recorded as a failure but does not stop the test.
    static void waitForLoad(const NotesService& service)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !service.isLoading(); }, 10000));
    }

    // Members are built in this order and destroyed in reverse, so the home is redirected before a
    // test asks for a path and is still there when the scheduler and the log go away.
    ScopedXdgHome home;
    ScopedScheduler scheduler;
    LogCapture log;
};

TEST_F(NotesServiceTest, FirstStartCreatesBothFoldersAndWritesAnEmptyIndex)
{
    // Even the data home is taken away, so the service has to create the whole path down to the
    // notes folder.
    QDir(home.dataHome()).removeRecursively();
    NotesService service(home.dataHome() + QStringLiteral("/Kelvora"));
    // The constructor returns before the load has ended, so the checks on files and list have to
    // wait.
    EXPECT_TRUE(service.isLoading());
    waitForLoad(service);

    EXPECT_TRUE(QFileInfo(notesDirectory()).isDir());
    EXPECT_TRUE(service.notes().isEmpty());
    // An index that was never written would give an undefined value here, which does not equal 0,
    // so this also proves that an empty folder still produces an index file.
    EXPECT_EQ(readIndex(service).value(QStringLiteral("totalNotes")), QJsonValue(0));
    EXPECT_EQ(readIndex(service).value(QStringLiteral("notes")), QJsonValue(QJsonArray()));
    EXPECT_TRUE(log.contains(QStringLiteral("[NotesService] Data directory: ") + dataDirectory()));
}

// Good notes load newest first; every damaged or foreign file is skipped and left as it was; a
// note whose id climbs out of the folder is deleted by the file it came from.
TEST_F(NotesServiceTest, LoadsGoodNotesSkipsTheRestAndDeletesOnlyInsideTheFolder)
{
    const QString settingsPath = Paths::configDirectory() + QStringLiteral("/defaults.json");
    writeFile(settingsPath, "{\"settings\": true}");
    // Three steps up from notes pass Kelvora and the data home, and the rest of the id then leads
    // down to the settings file written above. If the service built the path from the id, the
    // deletion below would hit that file instead of climber.json.
    const QString climbing = QStringLiteral("../../../config/Kelvora/defaults");
    // Written in another order than their names, so that the listing's order must come from them.
    const QList<std::pair<QString, QByteArray>> good = {
        {QStringLiteral("c3.json"), noteFile(QStringLiteral("c3"), QStringLiteral("2026-01-01T11:00:00Z"))},
        {QStringLiteral("b2.json"), noteFile(QStringLiteral("b2"), QStringLiteral("2026-01-01T11:00:00Z"))},
        {QStringLiteral("a1.json"), noteFile(QStringLiteral("a1"), QStringLiteral("2026-01-01T10:00:00Z"),
                                             QStringLiteral(R"(, "title": "T", "unknown": [1, 2])"))},
        {QStringLiteral("d4.json"), noteFile(QStringLiteral("d4"), QStringLiteral("2026-01-01T12:00:00Z"),
                                             QStringLiteral(R"(, "contentId": "item-1", "sourceURL": "https:\/\/x.org\/a")"))},
        {QStringLiteral("climber.json"), noteFile(climbing, QStringLiteral("2026-01-01T09:00:00Z"))},
        {QStringLiteral(".hidden.json"), noteFile(QStringLiteral("hidden"), QStringLiteral("2026-01-01T07:00:00Z"))},
    };
    // Its date, 13:00, is later than those of the good notes, so a skipped file that was loaded
    // after all would show up at the head of the list.
    const QByteArray valid = noteFile(QStringLiteral("skipped"), QStringLiteral("2026-01-01T13:00:00Z"));
    QByteArray latin1 = noteFile(QStringLiteral("latin1"), QStringLiteral("2026-01-01T13:00:00Z"));
    // The lone byte E9 is é in Latin-1 but not valid UTF-8 here, so the file must be refused
    // rather than loaded with a replacement character.
    latin1.replace("Text of", "Caf\xe9 of");
    // Dates must have whole seconds and end in Z: a .500 fraction, +00:00 and a missing zone are
    // each refused. The last three entries hold a valid note, so their names alone rule them out:
    // the .json ending is matched by case and needs something before it. A leading dot is no
    // obstacle, as .hidden.json above shows.
    const QList<std::pair<QString, QByteArray>> skipped = {
        {QStringLiteral("truncated.json"), valid.left(valid.size() / 2)},
        {QStringLiteral("latin1.json"), latin1},
        {QStringLiteral("empty.json"), QByteArray()},
        {QStringLiteral("array.json"), "[" + valid + "]"},
        {QStringLiteral("tags-text.json"), QByteArray(valid).replace("\"tags\": []", "\"tags\": \"a\"")},
        {QStringLiteral("id-number.json"), QByteArray(valid).replace("\"skipped\"", "7")},
        {QStringLiteral("no-tags.json"), QByteArray(valid).replace("\"tags\": [],", "")},
        {QStringLiteral("no-content.json"), QByteArray(valid).replace("\"content\": \"Text of skipped\",", "")},
        {QStringLiteral("no-created.json"), QByteArray(valid).replace("\"createdAt\": \"2026-01-01T08:00:00Z\",", "")},
        {QStringLiteral("fraction.json"), QByteArray(valid).replace("13:00:00Z", "13:00:00.500Z")},
        {QStringLiteral("offset.json"), QByteArray(valid).replace("13:00:00Z", "13:00:00+00:00")},
        {QStringLiteral("no-zone.json"), QByteArray(valid).replace("13:00:00Z", "13:00:00")},
        {QStringLiteral("notes_index.json"), R"({"version": "1.0", "totalNotes": 0, "notes": []})"},
        {QStringLiteral("upper.JSON"), valid},
        {QStringLiteral("note.txt"), valid},
        {QStringLiteral(".json"), valid},
    };
    for (const auto& [name, bytes] : good + skipped)
        writeFile(notesDirectory() + u'/' + name, bytes);
    // A folder with a matching name must not be taken for a note. The old index is not even JSON,
    // which must not matter, since the new one is built from the note files.
    QDir(notesDirectory()).mkdir(QStringLiteral("folder.json"));
    writeFile(dataDirectory() + QStringLiteral("/notes_index.json"), "old index");

    const auto service = started();

    // Sorted by updatedAt: d4 at 12:00, b2 and c3 at 11:00, a1 at 10:00, the climbing id at 09:00,
    // hidden at 07:00. The tie at 11:00 is settled by name, so b2 precedes c3 although c3.json was
    // written first.
    const QStringList expected = {QStringLiteral("d4"), QStringLiteral("b2"), QStringLiteral("c3"),
                                  QStringLiteral("a1"), climbing, QStringLiteral("hidden")};
    EXPECT_EQ(idsOf(service->notes()), expected);
    EXPECT_EQ(service->notes().at(3).title, QStringLiteral("T"));
    EXPECT_EQ(service->notes().at(1).title, std::nullopt);
    EXPECT_EQ(service->notes().at(0).sourceURL, QStringLiteral("https://x.org/a"));
    EXPECT_EQ(indexIds(*service), expected);
    EXPECT_EQ(readIndex(*service).value(QStringLiteral("totalNotes")), QJsonValue(6));
    for (const auto& [name, bytes] : skipped)
        EXPECT_EQ(readAll(notesDirectory() + u'/' + name), bytes) << name.toStdString();

    // Position 4 is the note from climber.json. Its removal from the list waits for the scheduler,
    // so pending work has to run before the results are checked.
    service->deleteNote(service->notes().at(4));
    scheduler->runPending();
    EXPECT_EQ(readAll(settingsPath), QByteArray("{\"settings\": true}"));
    EXPECT_FALSE(QFile::exists(notesDirectory() + QStringLiteral("/climber.json")));
    EXPECT_FALSE(idsOf(service->notes()).contains(climbing));
    EXPECT_EQ(indexIds(*service), idsOf(service->notes()));
}

// Ids that cannot name a file inside the folder: nothing is written or removed anywhere, the
// failure is logged, and a save says it failed so the reader keeps the draft.
TEST_F(NotesServiceTest, UnsafeIdsNeverBecomePaths)
{
    const auto service = started();
    // The id ../../../outside is aimed at this file, so its unchanged text at the end shows that
    // the id was not followed.
    const QString outside = home.root() + QStringLiteral("/outside.json");
    writeFile(outside, "keep");
    QDir(home.root()).mkdir(QStringLiteral("dir"));

    // The null id would leave just .json as a file name, a slash leads into another folder, and a
    // NUL ends a name in C file calls, so that a, NUL, b would become a.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                              QStringLiteral("../../../outside"), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")}) {
        SCOPED_TRACE(id.toStdString());
        // Cleared for each id, so that entry 0 is the save's own message and the count of delete
        // failures starts from zero.
        log.clear();
        EXPECT_FALSE(service->saveNote(readerNote(id, QStringLiteral("text"))));
        EXPECT_TRUE(log.lines().value(0).startsWith(QStringLiteral("[NotesService] Failed to save note: ")));

        // The note must be off the list afterwards even though its file cannot be removed; the
        // file step alone fails, and it is logged once.
        service->insertNote(readerNote(id, QStringLiteral("text")));
        service->deleteNote(readerNote(id, QStringLiteral("text")));
        scheduler->runPending();
        EXPECT_TRUE(service->notes().isEmpty());
        EXPECT_TRUE(log.withPrefix(QStringLiteral("[NotesService] Failed to delete note: ")).size() == 1);
    }
    EXPECT_EQ(readAll(outside), QByteArray("keep"));
    EXPECT_TRUE(QDir(home.root() + QStringLiteral("/dir")).isEmpty());
    // Hidden entries are listed too, so a temporary file left behind by a refused save would be
    // noticed.
    EXPECT_EQ(QDir(notesDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The files as other programs and earlier versions read them: members in key order, absent
// optionals left out, "\/", whole-second UTC dates, one member per line.
TEST_F(NotesServiceTest, NoteFilesAndIndexMatchTheStoredFormByteForByte)
{
    const auto service = started();
    Note full = readerNote(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), QStringLiteral("Caf\u00e9 notes"),
                           QStringLiteral("item/1"));
    full.contentTitle = QStringLiteral("A/B");
    full.sourceURL = QStringLiteral("https://example.com/a");
    full.tags = {QStringLiteral("x/y"), QStringLiteral("z")};
    // 14:30:05.999 at an offset of 3600 seconds is 13:30:05.999 in UTC. It is stored as 13:30:05Z,
    // so the zone is converted and the fraction is cut off, not rounded up to 13:30:06.
    full.createdAt = QDateTime(QDate(2026, 1, 1), QTime(14, 30, 5, 999), Qt::OffsetFromUTC, 3600);
    full.updatedAt = utc(13, 30, 6);
    Note bare = readerNote(QStringLiteral("bare"), QStringLiteral("Short"));
    bare.title = QStringLiteral("Title");

    ASSERT_TRUE(service->saveNote(full));
    ASSERT_TRUE(service->saveNote(bare));
    EXPECT_TRUE(log.contains(QStringLiteral("[NotesService] Saved note: bare")));
    // Raw strings do not process escapes, so %E9 marks the place of the é and is replaced by its
    // two UTF-8 bytes, C3 A9, before the comparison.
    EXPECT_EQ(readAll(notesDirectory() + QStringLiteral("/6F9619FF-8B86-D011-B42D-00C04FC964FF.json")),
              QByteArray(R"({
    "content": "Caf%E9 notes",
    "contentId": "item\/1",
    "contentTitle": "A\/B",
    "createdAt": "2026-01-01T13:30:05Z",
    "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "sourceURL": "https:\/\/example.com\/a",
    "tags": [
        "x\/y",
        "z"
    ],
    "updatedAt": "2026-01-01T13:30:06Z"
}
)").replace("%E9", "\xc3\xa9"));
    // The empty tags list is still written, because tags is a required member: a load skips a note
    // without it, as no-tags.json shows above.
    EXPECT_EQ(readAll(notesDirectory() + QStringLiteral("/bare.json")), QByteArray(R"({
    "content": "Short",
    "createdAt": "2026-01-01T11:00:00Z",
    "id": "bare",
    "tags": [
    ],
    "title": "Title",
    "updatedAt": "2026-01-01T11:00:00Z"
}
)"));

    // The later insert goes to the front without sorting: bare, updated at 11:00, stands above a
    // note updated at 13:30:06. The 1500 ms move the virtual clock on by one and a half seconds,
    // and the index date is cut to a whole second, hence 12:00:01Z. Index entries carry a preview
    // in place of the content and leave out sourceURL.
    service->insertNote(full);
    scheduler->advance(1500);
    service->insertNote(bare);
    EXPECT_EQ(readAll(service->indexPath()), QByteArray(R"({
    "notes": [
        {
            "createdAt": "2026-01-01T11:00:00Z",
            "id": "bare",
            "preview": "Short",
            "tags": [
            ],
            "title": "Title",
            "updatedAt": "2026-01-01T11:00:00Z"
        },
        {
            "contentId": "item\/1",
            "contentTitle": "A\/B",
            "createdAt": "2026-01-01T13:30:05Z",
            "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
            "preview": "Caf%E9 notes",
            "tags": [
                "x\/y",
                "z"
            ],
            "updatedAt": "2026-01-01T13:30:06Z"
        }
    ],
    "totalNotes": 2,
    "updatedAt": "2026-01-01T12:00:01Z",
    "version": "1.0"
}
)").replace("%E9", "\xc3\xa9"));
}

// A note saved and inserted, and one deleted, while the start-up load runs are neither lost nor
// brought back, whether the load read the folder before those changes or after them.
TEST_F(NotesServiceTest, ChangesMadeDuringTheLoadSurviveIt)
{
    for (const bool readBeforeChanges : {true, false}) {
        SCOPED_TRACE(readBeforeChanges ? "load read the folder first" : "load read the folder last");
        // Both rounds share one home, so the folder is emptied and seeded again to keep the first
        // round's files out of the second.
        QDir(notesDirectory()).removeRecursively();
        writeFile(notesDirectory() + QStringLiteral("/old1.json"), noteFile(QStringLiteral("old1"), QStringLiteral("2026-01-01T10:00:00Z")));
        writeFile(notesDirectory() + QStringLiteral("/old2.json"), noteFile(QStringLiteral("old2"), QStringLiteral("2026-01-01T09:00:00Z")));

        // Declared before the service because the lambda keeps a reference to it, so it must
        // outlive the service.
        std::function<void()> heldStep;
        // The second argument receives the folder-reading step and decides when it runs. Run at
        // once, the step sees old1 and old2 but not new. Held back, it runs after the save below
        // and can find new.json as well, so the merge must not list that note twice.
        NotesService service(dataDirectory(), [&](std::function<void()> step) {
            if (readBeforeChanges)
                step(); // the folder is read now; its result waits in the event queue
            else
                heldStep = std::move(step);
        });
        ASSERT_TRUE(service.isLoading());

        const Note added = readerNote(QStringLiteral("new"), QStringLiteral("Written during the load"));
        ASSERT_TRUE(service.saveNote(added));
        service.insertNote(added);
        // The note passed here has empty text, since the id is enough to find old1.
        service.deleteNote(readerNote(QStringLiteral("old1"), QString()));
        // QtConcurrent runs the held step on a pool thread. The returned future is dropped because
        // waitForLoad already watches for the end.
        if (heldStep)
            (void)QtConcurrent::run(heldStep);
        waitForLoad(service);
        scheduler->runPending();

        // new carries 11:00 from readerNote and old2 carries 09:00, so newest first gives this
        // order in both rounds.
        const QStringList expected = {QStringLiteral("new"), QStringLiteral("old2")};
        EXPECT_EQ(idsOf(service.notes()), expected);
        EXPECT_EQ(indexIds(service), expected);
        EXPECT_FALSE(QFile::exists(notesDirectory() + QStringLiteral("/old1.json")));
    }
}

TEST_F(NotesServiceTest, PreviewsAreTheFirst200CharactersOfTheText)
{
    // Three emoji joined by two zero-width joiners: one visible character made of eight UTF-16
    // units. The expected preview is 200 whole families, or 1600 units, so the limit counts
    // characters as a reader sees them; a cut at 200 units would keep just 25.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // 1,100,000 ASCII characters, where units and visible characters agree, so left(200) gives the
    // expected preview.
    const QString megabyte = QString(QStringLiteral("word ")).repeated(220'000);
    const struct {
        QString content;
        QString preview;
    } cases[] = {
        {QString(QStringLiteral("a")).repeated(500), QString(QStringLiteral("a")).repeated(200)},
        {QStringLiteral("  ten chars"), QStringLiteral("  ten chars")},
        {family.repeated(300), family.repeated(200)},
        {megabyte, megabyte.left(200)},
    };
    const auto service = started();
    for (const auto& c : cases) {
        // Each round inserts another note with the id n. The newest goes to the front, so entry 0
        // belongs to the current case even though the earlier ones are still listed.
        const Note note = readerNote(QStringLiteral("n"), c.content);
        ASSERT_TRUE(service->saveNote(note));
        service->insertNote(note);
        const QJsonObject entry = readIndex(*service).value(QStringLiteral("notes")).toArray().at(0).toObject();
        EXPECT_EQ(entry.value(QStringLiteral("preview")).toString(), c.preview);
    }
    // The saves all went to one file, so a second service finds the last text alone. It comes back
    // whole, which shows that the limit of 200 applies to the index and not to the note.
    const auto reloaded = started();
    EXPECT_EQ(reloaded->notes().value(0).content, megabyte);
}

TEST_F(NotesServiceTest, ListOperationsKeepTheIndexInStep)
{
    const auto service = started();
    const Note first = readerNote(QStringLiteral("1"), QStringLiteral("one"), QStringLiteral("item"));
    const Note loose = readerNote(QStringLiteral("2"), QStringLiteral("two"));
    const Note other = readerNote(QStringLiteral("3"), QStringLiteral("three"), QStringLiteral("other"));
    // first goes in twice: the list keeps duplicates and puts each insert in front, which gives 3,
    // 1, 2, 1.
    for (const Note& note : {first, loose, first, other})
        service->insertNote(note);

    EXPECT_EQ(idsOf(service->notes()), QStringList({"3", "1", "2", "1"}));
    EXPECT_EQ(idsOf(service->notesForContent(QStringLiteral("item"))), QStringList({"1", "1"}));
    EXPECT_TRUE(service->notesForContent(QStringLiteral("missing")).isEmpty());
    // An empty content id matches nothing, not even the loose note that has no content id.
    EXPECT_TRUE(service->notesForContent(QString()).isEmpty());
    EXPECT_EQ(indexIds(*service), idsOf(service->notes()));

    // No file was saved: the removal fails, is logged, and the notes still leave the list.
    service->deleteNote(first);
    // Still 4, because the removal is scheduled and not carried out inside deleteNote. Once
    // pending work has run, both copies of 1 are gone, after a single failed file removal.
    EXPECT_EQ(service->notes().size(), 4);
    scheduler->runPending();
    EXPECT_EQ(idsOf(service->notes()), QStringList({"3", "2"}));
    EXPECT_EQ(readIndex(*service).value(QStringLiteral("totalNotes")), QJsonValue(2));
    EXPECT_EQ(indexIds(*service), idsOf(service->notes()));
    EXPECT_EQ(log.withPrefix(QStringLiteral("[NotesService] Failed to delete note: ")).size(), 1);
}

TEST_F(NotesServiceTest, ANotesFileInPlaceOfTheFolderGivesAnEmptyListAndDeletesNothing)
{
    // With a plain file at the folder's path, the service can neither create the folder nor list
    // it. Each failure is logged once, and the index is still written because it lies beside that
    // path, not under it.
    QDir(notesDirectory()).removeRecursively();
    writeFile(notesDirectory(), noteFile(QStringLiteral("x"), QStringLiteral("2026-01-01T10:00:00Z")));

    const auto service = started();

    EXPECT_TRUE(service->notes().isEmpty());
    EXPECT_EQ(readIndex(*service).value(QStringLiteral("totalNotes")), QJsonValue(0));
    EXPECT_EQ(readAll(notesDirectory()), noteFile(QStringLiteral("x"), QStringLiteral("2026-01-01T10:00:00Z")));
    EXPECT_EQ(log.withPrefix(QStringLiteral("[NotesService] Failed to create directories: ")).size(), 1);
    EXPECT_EQ(log.withPrefix(QStringLiteral("[NotesService] Failed to load notes: ")).size(), 1);
    EXPECT_FALSE(service->saveNote(readerNote(QStringLiteral("y"), QStringLiteral("text"))));
}

TEST_F(NotesServiceTest, FailedWritesAreLoggedAndLeaveTheOldFilesAlone)
{
    const auto service = started();
    // A folder where a file should be replaced makes every write to that path fail.
    QDir(notesDirectory()).mkdir(QStringLiteral("blocked.json"));
    // The load has already written an index, and a folder cannot be made where a file exists, so
    // the file goes first.
    QFile::remove(service->indexPath());
    QDir(dataDirectory()).mkdir(QStringLiteral("notes_index.json"));

    EXPECT_FALSE(service->saveNote(readerNote(QStringLiteral("blocked"), QStringLiteral("text"))));
    EXPECT_EQ(log.withPrefix(QStringLiteral("[NotesService] Failed to save note: ")).size(), 1);
    service->insertNote(readerNote(QStringLiteral("listed"), QStringLiteral("text")));
    // The note is listed in memory although the index could not be written: a failed index write
    // is logged and does not undo the insert.
    EXPECT_EQ(idsOf(service->notes()), QStringList({"listed"}));
    EXPECT_EQ(log.withPrefix(QStringLiteral("[NotesService] Failed to update index: ")).size(), 1);
    EXPECT_TRUE(QFileInfo(service->indexPath()).isDir());
    // No plain or hidden file may remain in either folder, so a failed write must not leave a
    // temporary file behind.
    EXPECT_EQ(QDir(dataDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(QDir(notesDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
