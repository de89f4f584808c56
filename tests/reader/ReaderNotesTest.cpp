/*
 * Follows a note from the draft in the reader's card to its JSON file and back into the view's
 * list. FocusReaderView takes the draft and saves it through NotesService, which writes the file
 * during the call, while the list changes only on a later scheduler turn. Tests therefore check
 * the card and the file right after the call, and the rows after runPending. The store reads its
 * folder in the background when it is created, so a new one has to finish loading before it is
 * used.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "services/InstantTTSService.h"
#include "services/NotesService.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakeReaderWindows.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

namespace {

// The reader's notes over the real store and real files in a temporary folder; time is virtual.
class ReaderNotesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store and the view are given no scheduler of their own, so the virtual one is made
        // the shared one for the length of the test.
        Scheduler::setShared(&scheduler);
        // Loading ends in real time, not on the virtual clock, so this waits on the event loop for
        // up to ten seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notesStore->isLoading(); }, 10000));
        reader.show(QStringLiteral("Calm Reading"), QStringLiteral("Body text."),
                    QStringLiteral("https://journal.example.net/calm"), QStringLiteral("c1"));
    }

    // The scheduler is a member of the fixture and about to be destroyed, so the shared pointer
    // must not outlive it.
    void TearDown() override { Scheduler::setShared(nullptr); }

    // Reads the file itself and not the store's list. A file that is missing or cannot be opened
    // gives an empty object, which the delete test takes as gone.
    QJsonObject noteFile(const QString& id) const
    {
        QFile file(notesStore->notesDirectory() + u'/' + id + QStringLiteral(".json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    QString noteText(int row)
    {
        return view.notes()->data(view.notes()->index(row), ReaderNotesModel::NoteTextRole).toString();
    }
    // Goes the way of the card: open it, type, save. The caller still has to run the scheduler
    // before the note is listed.
    void write(const QString& draft)
    {
        view.setShowAddNote(true);
        view.setNoteContent(draft);
        view.saveNote();
    }

    QTemporaryDir dataHome;
    // Held by pointer so that a test can put a second store over the same folder, as after a
    // restart.
    std::unique_ptr<NotesService> notesStore = std::make_unique<NotesService>(dataHome.path());
    TemporarySettings store;
    InstantTTSService tts{&store.settings};
    FakeReaderWindows windows;
    FakeKeyEventMonitor keys;
    VirtualScheduler scheduler;
    FocusReaderController reader{windows, keys, store.settings, scheduler};
    // Built before SetUp shows the text, so the view has to pick up the id c1 from the
    // controller's change.
    FocusReaderView view{reader, store.settings, tts, *notesStore, {}};
    LogCapture log;
};

TEST_F(ReaderNotesTest, DraftIsTrimmedAtBothEndsOnlyAndBlankCannotBeSaved)
{
    // Blanks include the no-break space and the Unicode line separator. Only the ends are trimmed:
    // the empty line between "first line" and "second line" stays.
    const struct {
        QString draft;
        QString trimmed;
    } cases[] = {
        {"", ""},
        {"   \n\t \r\n ", ""},
        {QString::fromUtf8("\u00a0\u2028 "), ""},
        {"  idea \n", "idea"},
        {"\nfirst line\n\nsecond line \n", "first line\n\nsecond line"},
    };
    for (const auto& c : cases) {
        view.setNoteContent(c.draft);
        EXPECT_EQ(FocusReaderView::trimmedNote(c.draft), c.trimmed) << c.draft.toStdString();
        // The Save button follows the same trimming, so a draft can be saved exactly when
        // something is left of it.
        EXPECT_EQ(view.canSaveNote(), !c.trimmed.isEmpty()) << c.draft.toStdString();
    }
    // A blank draft is not filed even when Save is reached anyway.
    view.setNoteContent(QStringLiteral(" \n "));
    view.setShowAddNote(true);
    // Calls save directly, past the disabled button; the card has to stay open and the folder
    // empty.
    view.saveNote();
    scheduler.runPending();
    EXPECT_TRUE(view.showAddNote());
    EXPECT_TRUE(QDir(notesStore->notesDirectory()).isEmpty());
}

// A saved note is its file, listed on the next turn, newest on top, and is there after a restart.
TEST_F(ReaderNotesTest, SavedNotesAreFilesListedNewestFirst)
{
    write(QStringLiteral("  first idea \n"));
    // Card and draft are cleared within saveNote, before the list knows of the note.
    EXPECT_FALSE(view.showAddNote());
    EXPECT_EQ(view.noteContent(), "");
    EXPECT_EQ(view.notesCount(), 0) << "the store lists the note on a later turn";
    scheduler.runPending();
    ASSERT_EQ(view.notesCount(), 1);
    const QString id = view.notes()->data(view.notes()->index(0), ReaderNotesModel::NoteIdRole).toString();
    // The id is also the name of the note's file, so its length and capitals show on disk.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    const QJsonObject stored = noteFile(id);
    EXPECT_EQ(stored.value("content").toString(), "first idea");
    EXPECT_EQ(stored.value("contentId").toString(), "c1");
    EXPECT_EQ(stored.value("contentTitle").toString(), "Calm Reading");
    EXPECT_EQ(stored.value("sourceURL").toString(), "https://journal.example.net/calm");
    // The text's title is stored as contentTitle; the note has no title of its own, and the key is
    // left out.
    EXPECT_FALSE(stored.contains("title"));
    // The date comes from the virtual clock, so it is the same on whatever day the test runs.
    EXPECT_EQ(view.notes()->data(view.notes()->index(0), ReaderNotesModel::CreatedTextRole).toString(),
              "January 1, 2026");

    // Moves the virtual time on, so that the second note has a later creation time than the first.
    scheduler.advance(60'000);
    write(QStringLiteral("second\nidea"));
    scheduler.runPending();
    ASSERT_EQ(view.notesCount(), 2);
    EXPECT_EQ(noteText(0), "second\nidea");
    EXPECT_EQ(noteText(1), "first idea");

    // The new store knows only the folder, so what it lists must have come from the files. The
    // second view is created after loading and has to list both notes at once.
    notesStore = std::make_unique<NotesService>(dataHome.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notesStore->isLoading(); }, 10000));
    FocusReaderView restarted{reader, store.settings, tts, *notesStore, {}};
    ASSERT_EQ(restarted.notesCount(), 2);
    EXPECT_EQ(restarted.notes()->data(restarted.notes()->index(0), ReaderNotesModel::NoteTextRole), "second\nidea");
}

// A note that could not be written is never listed: the card stays open with the draft and says
// so until the user edits or closes it.
TEST_F(ReaderNotesTest, NoteThatCannotBeWrittenStaysADraft)
{
    // A plain file in the folder's place makes each write below it fail, whatever rights the user
    // running the test has.
    ASSERT_TRUE(QDir(notesStore->notesDirectory()).removeRecursively());
    QFile blocker(notesStore->notesDirectory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    write(QStringLiteral("kept idea"));
    scheduler.runPending();
    EXPECT_TRUE(view.showAddNote());
    EXPECT_EQ(view.noteContent(), "kept idea");
    EXPECT_TRUE(view.noteSaveFailed());
    EXPECT_EQ(view.notesCount(), 0);
    EXPECT_TRUE(notesStore->notes().isEmpty());

    // An edit takes the failure message away, and the next save, still blocked, brings it back
    // within the call.
    view.setNoteContent(QStringLiteral("kept idea!"));
    EXPECT_FALSE(view.noteSaveFailed());
    view.saveNote();
    EXPECT_TRUE(view.noteSaveFailed());
    // Closing the card clears the failure but keeps the draft, so nothing the user typed is lost.
    view.setShowAddNote(false);
    EXPECT_FALSE(view.noteSaveFailed());
    EXPECT_EQ(view.noteContent(), "kept idea!");
}

// Without a library id the reader lists nothing, and what it saves belongs to no text.
TEST_F(ReaderNotesTest, ReaderWithoutContentIdListsNothingAndSavesNoContentId)
{
    // A note that belongs to c1 is there first, so that an empty list below means it was left out
    // and not that the store was empty.
    write(QStringLiteral("about c1"));
    scheduler.runPending();
    ASSERT_EQ(view.notesCount(), 1);

    reader.show(QStringLiteral("Clipboard"), QStringLiteral("Pasted text."), std::nullopt, std::nullopt);
    // Created after the text without an id is shown, so it starts out with nothing to list.
    FocusReaderView loose{reader, store.settings, tts, *notesStore, {}};
    EXPECT_EQ(loose.notesCount(), 0);
    loose.setNoteContent(QStringLiteral("loose"));
    loose.saveNote();
    scheduler.runPending();
    EXPECT_EQ(loose.notesCount(), 0);
    // The store holds both notes although the view lists none.
    ASSERT_EQ(notesStore->notes().size(), 2);
    // The newest comes first, so this is the loose note; its file lacks the contentId key
    // altogether.
    const Note saved = notesStore->notes().first();
    EXPECT_FALSE(noteFile(saved.id).contains("contentId"));
    EXPECT_EQ(notesStore->notesForContent(QStringLiteral("c1")).size(), 1);
}

TEST_F(ReaderNotesTest, DeleteRemovesTheFileAndThenTheRow)
{
    write(QStringLiteral("gone soon"));
    scheduler.runPending();
    const QString id = notesStore->notes().first().id;
    QSignalSpy changed(&view, &FocusReaderView::notesChanged);
    view.deleteNote(id);
    // The file is gone as soon as deleteNote returns; the row follows on the next turn.
    EXPECT_TRUE(noteFile(id).isEmpty());
    scheduler.runPending();
    EXPECT_EQ(view.notesCount(), 0);
    // At least one signal, as the view may announce a change more than once.
    EXPECT_GE(changed.count(), 1);
}

} // namespace
