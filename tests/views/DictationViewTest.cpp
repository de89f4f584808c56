#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/Text.h"
#include "platform/linux/FileManagerRevealer.h"
#include "support/CheckedModel.h"
#include "support/DictationStoreFixture.h"
#include "support/FakeFileManager.h"
#include "support/FakePasteboard.h"
#include "support/FakeUrlOpener.h"
#include "support/LongTexts.h"
#include "support/QmlWarnings.h"
#include "support/QuickWindowHost.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "views/DictationHistoryRow.h"
#include "views/DictationHistoryView.h"
#include "views/DictationStatsHeader.h"
#include "views/RelativeTime.h"
#include "views/VocabularyView.h"

namespace {

DictationHistoryItem spoken(const QString& text, std::optional<qint64> durationMs = std::nullopt,
                            const QDateTime& createdAt = VirtualScheduler::defaultStart())
{
    DictationHistoryItem item;
    item.id = QUuid::createUuid();
    item.rawTranscript = text;
    item.polishedText = text;
    item.createdAt = createdAt;
    item.durationMs = durationMs;
    return item;
}

// English names whatever the machine's locale, for the texts that follow the locale.
class EnglishLocale {
public:
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// Searches the visual tree too: the items a Repeater or a view makes are not the QObject
// children of the item they are shown in.
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    if (auto* child = root->findChild<QQuickItem*>(name))
        return child;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

TEST(DictationStatsHeaderTest, FormattedTimeDropsFractionsAndSecondsFromAnHourOn)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0s"}, {59.9, "59s"}, {60, "1m 0s"}, {303, "5m 3s"}, {3599, "59m 59s"}, {3600, "1h 0m"}, {7325, "2h 2m"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(DictationStatsHeader::formattedTime(seconds), text) << seconds;
}

TEST(DictationStatsHeaderTest, WordsAreSplitAtSpacesOnly)
{
    const std::pair<const char*, qint64> cases[] = {
        {"a  b", 2}, {" a b ", 2}, {"a\nb", 1}, {"a\tb c", 2}, {"", 0},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(DictationStatsHeader::totalWords({spoken(QString::fromUtf8(text))}), words) << text;

    // The shown text counts, never the raw transcript.
    DictationHistoryItem silent = spoken(QString());
    silent.rawTranscript = QStringLiteral("three raw words");
    EXPECT_EQ(DictationStatsHeader::totalWords({silent, spoken("one two")}), 2);
}

TEST(DictationStatsHeaderTest, WordsPerMinuteTruncatesAndIsZeroWithoutAnyDuration)
{
    const QString tenWords = QStringLiteral("a b c d e f g h i j");
    EXPECT_EQ(DictationStatsHeader::wordsPerMinute({spoken(tenWords, 7000)}), 85);
    QList<DictationHistoryItem> fifteenTimesTen(15, spoken(tenWords, 6000));
    EXPECT_EQ(DictationStatsHeader::wordsPerMinute(fifteenTimesTen), 100);
    // Words without a duration still count; the durations that exist set the minutes.
    EXPECT_EQ(DictationStatsHeader::wordsPerMinute({spoken(tenWords, 60000), spoken(tenWords)}), 20);
    EXPECT_EQ(DictationStatsHeader::wordsPerMinute({spoken(tenWords), spoken(tenWords, 0)}), 0);
    EXPECT_DOUBLE_EQ(DictationStatsHeader::totalSeconds({spoken(tenWords, 1500), spoken(tenWords)}), 1.5);
}

TEST(RelativeTimeTest, EveryBoundaryOfEachUnit)
{
    ScopedScheduler clock;
    EnglishLocale english;
    const QDateTime now = clock->now();
    const std::pair<double, const char*> cases[] = {
        {0, "Just now"},
        {59.9, "Just now"},
        {-3600, "Just now"},
        {60, "1 minute ago"},
        {119, "1 minute ago"},
        {120, "2 minutes ago"},
        {3599, "59 minutes ago"},
        {3600, "1 hour ago"},
        {7800, "2 hours ago"},
        {86399, "23 hours ago"},
        {86400, "1 day ago"},
        {172800, "2 days ago"},
        {604799, "6 days ago"},
        {604800, "1 week ago"},
        {20 * 86400, "2 weeks ago"},
        {2591999, "4 weeks ago"},
    };
    for (const auto& [elapsed, text] : cases)
        EXPECT_EQ(relativeTimeString(now.addMSecs(qint64(-elapsed * 1000))), text) << elapsed;

    // From 30 days on: the date alone, never "5 weeks ago".
    const QDateTime monthAgo = now.addSecs(-2592000);
    EXPECT_EQ(relativeTimeString(monthAgo), QLocale().toString(monthAgo.toLocalTime().date(), "MMM d, yyyy"));
    EXPECT_EQ(relativeTimeString(QDateTime(QDate(2025, 3, 5), QTime(12, 0))), "Mar 5, 2025");
}

TEST(DictationHistoryViewTest, DayTitlesAroundMidnight)
{
    ScopedScheduler clock;
    EnglishLocale english;
    const QDate today(2026, 1, 6);
    clock->setNow(QDateTime(today, QTime(0, 5)));
    EXPECT_EQ(DictationHistoryView::sectionTitle(QDateTime(today, QTime(0, 1))), "Today");
    EXPECT_EQ(DictationHistoryView::sectionTitle(QDateTime(today.addDays(-1), QTime(23, 59))), "Yesterday");
    EXPECT_EQ(DictationHistoryView::sectionTitle(QDateTime(today.addDays(-1), QTime(0, 0))), "Yesterday");
    EXPECT_EQ(DictationHistoryView::sectionTitle(QDateTime(today.addDays(-2), QTime(23, 59))), "Sunday, Jan 4");
    EXPECT_EQ(DictationHistoryView::sectionTitle(QDateTime(QDate(2026, 1, 5), QTime(9, 0)).addDays(-7)),
              "Monday, Dec 29");
}

TEST(VocabularyViewTest, WordsAreTrimmedKeptOnceAndRemovedWithEveryCopy)
{
    TemporarySettings local;
    VocabularyView view;
    view.setSettings(&local.settings);

    view.setNewWord(QStringLiteral("  Kelvora \t"));
    EXPECT_TRUE(view.canAddWord());
    view.addWord();
    EXPECT_EQ(local.settings.customVocabulary(), QStringList{"Kelvora"});
    EXPECT_EQ(view.newWord(), "");

    view.setNewWord(QStringLiteral("Kelvora"));
    view.addWord();
    EXPECT_EQ(view.newWord(), "") << "a duplicate still empties the field";
    view.setNewWord(QStringLiteral("kelvora"));
    view.addWord();
    EXPECT_EQ(local.settings.customVocabulary(), (QStringList{"Kelvora", "kelvora"}));

    view.setNewWord(QStringLiteral("   "));
    EXPECT_FALSE(view.canAddWord());
    view.addWord();
    EXPECT_EQ(view.newWord(), "   ") << "an empty word changes nothing";
    EXPECT_EQ(local.settings.customVocabulary().size(), 2);

    // Stored lists may hold a repeat; the cross removes every copy, keeping the others in order.
    local.settings.setCustomVocabulary({"a", "Kelvora", "b", "Kelvora", "c"});
    view.removeWord(QStringLiteral("Kelvora"));
    EXPECT_EQ(local.settings.customVocabulary(), (QStringList{"a", "b", "c"}));
    view.removeWords({0, 2});
    EXPECT_EQ(local.settings.customVocabulary(), QStringList{"b"});
    // Kept in the settings file, so the next start has it.
    EXPECT_EQ(AppSettings(local.defaults, local.center).customVocabulary(), QStringList{"b"});
}

namespace {

// The Dictation page over a real history store of a session that nobody has signed in to yet,
// with time on a virtual clock and the page's clipboard, folder opener and file manager faked.
class DictationPageTest : public DictationStoreFixture {
protected:
    void SetUp() override
    {
        DictationStoreFixture::SetUp();
        createStore();
    }

    // Adds `count` dictations, the newest last, one minute apart.
    void dictate(int count)
    {
        for (int i = 0; i < count; ++i) {
            DictationHistoryItem item = spoken(QStringLiteral("word %1").arg(i), 1000);
            item.createdAt = clock->now().addSecs(-60 * (count - i));
            store->addItem(item);
        }
    }

    // The Dictation page over the store, shown in an offscreen window of 1000 x 700.
    std::unique_ptr<QQuickItem> showPage()
    {
        window.resize(1000, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QQmlComponent component(&engine, QUrl("qrc:/qt-project.org/imports/Kelvora/views/DictationView.qml"));
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"store", QVariant::fromValue(store.get())}, {"settings", QVariant::fromValue(&local.settings)}})));
        EXPECT_TRUE(page) << component.errorString().toStdString();
        if (page) {
            page->setParentItem(window.contentItem());
            page->setSize(QSizeF(1000, 700));
        }
        return page;
    }

    QList<DictationHistoryRow*> shownRows(const DictationHistoryView& view)
    {
        QList<DictationHistoryRow*> rows;
        for (int section = 0; section < view.rowCount(); ++section) {
            for (QObject* row : view.data(view.index(section), DictationHistoryView::RowsRole).value<QList<QObject*>>())
                rows.append(qobject_cast<DictationHistoryRow*>(row));
        }
        return rows;
    }

    FakePasteboard pasteboard;
    FakeUrlOpener opener;
    QQmlEngine engine;
    QQuickWindow window;
};

} // namespace

TEST_F(DictationPageTest, RowsCopyWithFeedbackThatEndsOneAndAHalfSecondsAfterTheFirstCopy)
{
    dictate(1);
    FileManagerRevealer revealer(opener);
    DictationHistoryView view(*store, pasteboard, revealer, opener);
    const CheckedModel checked(&view);
    DictationHistoryRow* row = shownRows(view).value(0);
    ASSERT_TRUE(row);

    pasteboard.setContents({{"image/png", "png"}, {"text/plain", "old"}});
    row->copyText();
    EXPECT_EQ(pasteboard.contents(), (Pasteboard::Contents{{"text/plain", "word 0"}}));
    EXPECT_TRUE(row->showCopiedFeedback());
    clock->advance(1000);
    row->copyText();
    clock->advance(499);
    EXPECT_TRUE(row->showCopiedFeedback());
    clock->advance(1);
    EXPECT_FALSE(row->showCopiedFeedback());
    clock->advance(1000);
    EXPECT_FALSE(row->showCopiedFeedback());

    // An empty text is never copied.
    DictationHistoryItem silent = row->item();
    silent.polishedText.clear();
    row->setItem(silent);
    pasteboard.clear();
    row->copyText();
    EXPECT_EQ(pasteboard.string(), std::nullopt);
    EXPECT_FALSE(row->showCopiedFeedback());
    EXPECT_EQ(row->displayText(), "No speech detected");
}

TEST_F(DictationPageTest, HoveringMarksOneRowAndLeavingAnyRowClearsIt)
{
    dictate(3);
    FileManagerRevealer revealer(opener);
    DictationHistoryView view(*store, pasteboard, revealer, opener);
    const CheckedModel checked(&view);
    const QList<DictationHistoryRow*> rows = shownRows(view);
    ASSERT_EQ(rows.size(), 3);

    view.setHovered(rows[0], true);
    view.setHovered(rows[1], true);
    EXPECT_EQ(view.hoveredItemId(), rows[1]->item().id);
    EXPECT_FALSE(rows[0]->isHovered());
    EXPECT_TRUE(rows[1]->isHovered());
    view.setHovered(rows[2], false);
    EXPECT_EQ(view.hoveredItemId(), std::nullopt);
    EXPECT_FALSE(rows[1]->isHovered());
}

// The days of the list follow each change of the shown page in place, as the checked model
// sees it: more days at the end, a new day on top, an emptied day taken out, none without a store.
TEST_F(DictationPageTest, TheDaysFollowEveryChangeOfThePage)
{
    const QDateTime now = clock->now();
    const QDate today = now.toLocalTime().date();
    // Four dictations on each of the six days before today, the oldest first.
    for (int daysAgo = 6; daysAgo >= 1; --daysAgo) {
        for (int i = 0; i < 4; ++i)
            store->addItem(spoken(QString::number(daysAgo), 1000, now.addDays(-daysAgo).addSecs(60 * i)));
    }
    FileManagerRevealer revealer(opener);
    DictationHistoryView view(*store, pasteboard, revealer, opener);
    const CheckedModel checked(&view);
    const auto shownDays = [&] {
        QList<qint64> daysAgo;
        for (int section = 0; section < view.rowCount(); ++section) {
            const QDateTime date = view.data(view.index(section), DictationHistoryView::DateRole).toDateTime();
            daysAgo.append(date.toLocalTime().date().daysTo(today));
        }
        return daysAgo;
    };
    EXPECT_EQ(shownDays(), (QList<qint64>{1, 2, 3, 4, 5}));

    view.loadMore();
    EXPECT_EQ(shownDays(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    store->addItem(spoken(QStringLiteral("today"), 1000, now));
    EXPECT_EQ(shownDays(), (QList<qint64>{0, 1, 2, 3, 4, 5, 6}));
    for (const DictationHistoryItem& item : store->items()) {
        if (item.polishedText == QStringLiteral("3"))
            store->deleteItem(item);
    }
    clock->runPending();
    EXPECT_EQ(shownDays(), (QList<qint64>{0, 1, 2, 4, 5, 6}));
    EXPECT_EQ(shownRows(view).size(), 21);

    store.reset();
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_TRUE(view.isEmpty());
}

TEST_F(DictationPageTest, RecordingsAreRevealedThroughTheFileManagerAndOnlyInsideTheUsersFolder)
{
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRunning());
    FileManagerRevealer revealer(opener);
    DictationHistoryItem kept = spoken("kept", 1000);
    kept.audioFilePath = QStringLiteral("dictation_1767268800.m4a");
    DictationHistoryItem escaping = spoken("escaping", 1000);
    escaping.audioFilePath = QStringLiteral("../../secrets/..");
    DictationHistoryItem nested = spoken("nested", 1000);
    nested.audioFilePath = QStringLiteral("../other/dictation_2.m4a");
    const DictationHistoryItem none = spoken("none", 1000);
    for (const DictationHistoryItem& item : {none, nested, escaping, kept})
        store->addItem(item);

    DictationHistoryView view(*store, pasteboard, revealer, opener);
    const CheckedModel checked(&view);
    const QList<DictationHistoryRow*> rows = shownRows(view);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0]->canShowInFinder());
    EXPECT_FALSE(rows[1]->canShowInFinder());
    EXPECT_TRUE(rows[2]->canShowInFinder());
    EXPECT_FALSE(rows[3]->canShowInFinder());

    for (DictationHistoryRow* row : rows)
        row->showInFinder();
    const QString folder = store->userStorageDirectory();
    const QStringList expected{QUrl::fromLocalFile(folder + "/dictation_1767268800.m4a").toString(),
                               QUrl::fromLocalFile(folder + "/dictation_2.m4a").toString()};
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileManager.shownItems.size() == 2; }, 5000));
    EXPECT_EQ(fileManager.shownItems, expected);
    EXPECT_TRUE(opener.opened.isEmpty());

    // The folder itself is made when it is missing, then opened.
    QDir(folder).removeRecursively();
    rows[3]->openDictationsFolder();
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
}

TEST_F(DictationPageTest, WithoutAFileManagerTheRecordingsFolderIsOpened)
{
    FileManagerRevealer revealer(opener);
    revealer.reveal(QStringLiteral("/tmp/dictations/dictation_1.m4a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened.isEmpty(); }, 5000));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile("/tmp/dictations")});
}

TEST_F(DictationPageTest, ThePageShowsTheStoreAndLoadsMoreAtTheEndOfTheList)
{
    const std::unique_ptr<QQuickItem> page = showPage();
    ASSERT_TRUE(page);
    const auto find = [&](const char* name) { return findItem(page.get(), QString::fromLatin1(name)); };
    const auto stat = [&](const char* label) {
        return find(qPrintable(QStringLiteral("statValue_") + label))->property("text").toString();
    };

    EXPECT_EQ(stat("WPM"), "0");
    EXPECT_EQ(stat("Words"), "0");
    EXPECT_EQ(stat("Time"), "0s");
    EXPECT_TRUE(find("emptyState")->isVisible());
    auto* history = page->findChild<DictationHistoryView*>("dictationHistoryViewModel");
    ASSERT_TRUE(history);
    const CheckedModel checked(history);
    EXPECT_FALSE(history->showsLoadMore());

    dictate(25);
    EXPECT_FALSE(find("emptyState")->isVisible());
    EXPECT_EQ(store->items().size(), 20);
    EXPECT_EQ(stat("Words"), "40");
    EXPECT_EQ(stat("Time"), "20s");
    EXPECT_TRUE(history->showsLoadMore());

    // Scrolling to the end brings the next dictations in without a click.
    auto* list = find("historyList");
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->items().size() == 25; }, 5000));
    EXPECT_EQ(stat("Words"), "50");
    EXPECT_EQ(stat("WPM"), "120");
    EXPECT_FALSE(history->showsLoadMore());

    // The row's delete takes the dictation out of the list on the store's next turn.
    const QList<DictationHistoryRow*> rows = shownRows(*history);
    ASSERT_EQ(rows.size(), 25);
    rows.first()->deleteItem();
    clock->runPending();
    EXPECT_EQ(store->items().size(), 24);
    EXPECT_EQ(shownRows(*history).size(), 24);

    // The vocabulary pane starts afresh each time it is chosen.
    auto* pane = find("subTabPane");
    QMetaObject::invokeMethod(find("subTab_Vocabulary"), "clicked");
    auto* vocabulary = page->findChild<VocabularyView*>("vocabularyViewModel");
    ASSERT_TRUE(vocabulary);
    vocabulary->setNewWord(QStringLiteral("Kelvora"));
    QMetaObject::invokeMethod(find("addWordButton"), "clicked");
    vocabulary->setNewWord(QStringLiteral("Kelvora"));
    QMetaObject::invokeMethod(find("newWordField"), "accepted");
    EXPECT_EQ(local.settings.customVocabulary(), QStringList{"Kelvora"});
    EXPECT_EQ(find("vocabularyList")->property("count").toInt(), 1);
    QMetaObject::invokeMethod(find("subTab_History"), "clicked");
    EXPECT_EQ(pane->property("item").value<QQuickItem*>()->objectName(), "dictationHistoryView");
}

// Delete All with a page of rows on screen: the rows go, and not one binding of theirs reads a
// row that went before its delegate did (the list lets go of a removed day's delegates only when
// it next lays itself out).
TEST_F(DictationPageTest, DeleteAllLeavesNoRowAndNoQmlWarning)
{
    dictate(20);
    const std::unique_ptr<QQuickItem> page = showPage();
    ASSERT_TRUE(page);
    auto* history = page->findChild<DictationHistoryView*>("dictationHistoryViewModel");
    ASSERT_TRUE(history);
    QList<QPointer<DictationHistoryRow>> rows;
    for (DictationHistoryRow* row : shownRows(*history))
        rows.append(row);
    ASSERT_EQ(rows.size(), 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(page.get(), "dictationRow_" + rows.first()->itemId()); }, 5000));

    const QmlWarnings warnings(engine);
    store->clearAll();
    clock->runPending();
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::all_of(rows.cbegin(), rows.cend(), [](const auto& row) { return row.isNull(); }); }, 5000))
        << "the rows go once nothing shows them";
    EXPECT_TRUE(findItem(page.get(), "emptyState")->isVisible());
    EXPECT_EQ(warnings.lines(), QStringList()) << warnings.summary();
}

// A transcript of megabytes (one synced from elsewhere, a dictation of a pasted text): its row
// lays out only the start of it, while a click still copies all of it and "Show more" shows all
// of it. A text a little longer than the preview unfolds the same way; a short one never folds.
TEST_F(DictationPageTest, ALongTranscriptShowsItsPreviewAndIsCopiedWhole)
{
    const QString longer = LongTexts::prose(Text::previewLength * 2);
    const QString transcript = LongTexts::prose(2 * 1024 * 1024);
    store->addItem(spoken(longer, 1000));
    store->addItem(spoken(QStringLiteral("a few words"), 1000));
    store->addItem(spoken(transcript, 600000));
    const std::unique_ptr<QQuickItem> page = showPage();
    ASSERT_TRUE(page);
    const auto rowItem = [&](int index) {
        return findItem(page.get(), "dictationRow_" + store->items().at(index).id.toString(QUuid::WithoutBraces));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowItem(2) != nullptr; }, 5000));
    // Laid out: the rows take their heights once the window has drawn them.
    QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
    window.requestUpdate();
    ASSERT_TRUE(drawn.wait(5000));
    const auto part = [](QQuickItem* row, const char* name) {
        return QuickWindowHost::find(row, QString::fromLatin1(name));
    };

    QQuickItem* longRow = rowItem(0);
    ASSERT_TRUE(longRow);
    QQuickItem* folded = part(longRow, "foldedText");
    EXPECT_TRUE(folded->isVisible());
    EXPECT_EQ(folded->property("text").toString(), Text::preview(transcript));
    EXPECT_EQ(part(longRow, "rowText")->property("text").toString(), QString()) << "the whole text was laid out";
    EXPECT_TRUE(part(longRow, "expandButton")->isVisible());

    QGuiApplication::clipboard()->clear();
    const QPoint centre = folded->mapToScene(QPointF(folded->width() / 2, folded->height() / 2)).toPoint();
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), transcript);

    QQuickItem* shortRow = rowItem(1);
    ASSERT_TRUE(shortRow);
    EXPECT_FALSE(part(shortRow, "foldedText")->isVisible());
    EXPECT_EQ(part(shortRow, "rowText")->property("text").toString(), "a few words");
    EXPECT_FALSE(part(shortRow, "expandButton")->isVisible());

    QQuickItem* longerRow = rowItem(2);
    ASSERT_TRUE(longerRow);
    EXPECT_EQ(part(longerRow, "foldedText")->property("text").toString(), Text::preview(longer));
    QMetaObject::invokeMethod(part(longerRow, "expandButton"), "clicked");
    EXPECT_FALSE(part(longerRow, "foldedText")->isVisible());
    EXPECT_EQ(part(longerRow, "rowText")->property("text").toString(), longer);
}

// A dictation whose transcription failed says so and why, and offers Retry and Delete without
// the pointer over it. Retried, its row becomes an ordinary one with the transcript; deleted,
// it goes with its recording.
TEST_F(DictationPageTest, AFailedDictationsRowRetriesAndDeletesIt)
{
    signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->currentUserId().has_value(); }, 10000));
    DictationStore::makeUserStorageDirectory(store->currentUserId());
    const QString recording = store->userStorageDirectory() + "/dictation_1767268800.0.m4a";
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("audio") == 5);
    file.close();
    const DictationHistoryItem failed = DictationHistoryItem::failed(
        QUuid::createUuid(), clock->now().addSecs(-60), QFileInfo(recording).fileName(), "Server error: 500");
    store->addItem(failed);
    const QmlWarnings warnings(engine);
    const std::unique_ptr<QQuickItem> page = showPage();
    ASSERT_TRUE(page);
    const QString rowName = "dictationRow_" + failed.id.toString(QUuid::WithoutBraces);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(page.get(), rowName) != nullptr; }, 5000));
    QQuickItem* row = findItem(page.get(), rowName);
    const auto part = [&](const char* name) { return QuickWindowHost::find(row, QString::fromLatin1(name)); };

    EXPECT_EQ(part("rowText")->property("text").toString(), "Transcription failed");
    EXPECT_TRUE(part("rowFailure")->isVisible());
    EXPECT_EQ(part("rowFailure")->property("text").toString(), "Server error: 500");
    QQuickItem* retry = part("retryButton");
    EXPECT_TRUE(retry->isVisible() && retry->isEnabled());
    EXPECT_EQ(retry->parentItem()->opacity(), 1) << "shown without hovering";
    EXPECT_TRUE(retry->activeFocusOnTab());
    EXPECT_FALSE(part("copyButton")->isVisible());

    // Retried from the keyboard: the keyboard stays on Retry while it runs, then goes on to the
    // button that takes its place, named by the new transcript.
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    retry->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_TRUE(store->isRetrying(failed.id));
    EXPECT_EQ(window.activeFocusItem(), retry) << "while the retry runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->allItems().value(0).isFailed(); }, 10000));
    EXPECT_TRUE(part("rowText")->property("text").toString().startsWith("This is a dictation"));
    EXPECT_FALSE(part("rowFailure")->isVisible());
    EXPECT_FALSE(part("retryButton")->isVisible());
    EXPECT_TRUE(part("copyButton")->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.activeFocusItem() == part("copyButton"); }, 5000));

    QMetaObject::invokeMethod(part("deleteButton"), "clicked");
    clock->runPending();
    EXPECT_FALSE(QFile::exists(recording));
    EXPECT_TRUE(store->allItems().isEmpty());
    EXPECT_EQ(warnings.lines(), QStringList()) << warnings.summary();
}

// The keys go down the list as the eye does: the rows in order, day after day, and "Load more"
// after the last row shown, though the list makes its footer before its days.
TEST_F(DictationPageTest, TabGoesDownTheRowsBeforeLoadMore)
{
    // Days of dictations, pages of them.
    for (int i = 0; i < 60; ++i) {
        const QDateTime at = clock->now().addSecs(-3600 * 26 * (i / 9) - 60 * (i + 1));
        store->addItem(spoken(QStringLiteral("Note %1 on the tides").arg(i), 1000, at));
    }
    const QmlWarnings warnings(engine);
    const std::unique_ptr<QQuickItem> page = showPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(page.get(), "loadMoreButton"); }, 5000));
    // Laid out and drawn, as the user sees it before the first key.
    QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
    window.requestUpdate();
    ASSERT_TRUE(drawn.wait(5000));
    auto* history = page->findChild<DictationHistoryView*>("dictationHistoryViewModel");
    ASSERT_TRUE(history && history->showsLoadMore());
    // Drawn again, once the list has made the rows its first layout showed it room for.
    window.requestUpdate();
    ASSERT_TRUE(drawn.wait(5000));
    QCoreApplication::sendPostedEvents();

    QStringList expected;
    for (const DictationDateGroup& day : store->groupedByDate()) {
        for (const DictationHistoryItem& item : day.items)
            expected.append(item.polishedText);
    }
    QQuickItem* start = findItem(page.get(), "subTab_Vocabulary");
    ASSERT_TRUE(start);
    QStringList order;
    QList<qsizetype> positions;
    for (QQuickItem* at = start->nextItemInFocusChain(true); at && at != start; at = at->nextItemInFocusChain(true)) {
        QQuickItem* row = at;
        while (row && !row->objectName().startsWith("dictationRow_"))
            row = row->parentItem();
        if (at->objectName() == "loadMoreButton") {
            order.append("load more");
        } else if (row && at->objectName() == "deleteButton") {
            order.append(row->property("row").value<DictationHistoryRow*>()->displayText());
            positions.append(expected.indexOf(order.last()));
        }
    }
    ASSERT_GE(positions.size(), 3) << order.join(", ").toStdString();
    EXPECT_EQ(order.last().toStdString(), "load more") << order.join(", ").toStdString();
    EXPECT_EQ(positions.first(), 0) << order.join(", ").toStdString();
    EXPECT_TRUE(std::is_sorted(positions.cbegin(), positions.cend())) << order.join(", ").toStdString();
    EXPECT_EQ(warnings.lines(), QStringList()) << warnings.summary();
}

// Delete pressed from the keyboard takes its row away, not the keyboard: it goes on to the next
// row's Delete, to the one before when the row was the last, and to the empty list at the end.
TEST_F(DictationPageTest, ARowDeletedByKeysLeavesTheKeyboardOnTheRowThatTakesItsPlace)
{
    dictate(3);
    const std::unique_ptr<QQuickItem> page = showPage();
    ASSERT_TRUE(page);
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QList<DictationHistoryItem> items = store->items();
    ASSERT_EQ(items.size(), 3);
    const auto deleteButtonOf = [&](const DictationHistoryItem& item) {
        QQuickItem* row = findItem(page.get(), "dictationRow_" + item.id.toString(QUuid::WithoutBraces));
        return row ? QuickWindowHost::find(row, QStringLiteral("deleteButton")) : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleteButtonOf(items[2]); }, 5000));
    const auto deleteByKeys = [&](const DictationHistoryItem& item) {
        QQuickItem* button = deleteButtonOf(item);
        ASSERT_TRUE(button);
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Space);
        clock->runPending();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !deleteButtonOf(item); }, 5000));
    };
    const auto keyboardOn = [&](QQuickItem* item) {
        return item && QTest::qWaitFor([&] { return window.activeFocusItem() == item; }, 5000);
    };

    ASSERT_NO_FATAL_FAILURE(deleteByKeys(items[0]));
    EXPECT_TRUE(keyboardOn(deleteButtonOf(items[1]))) << "the next row";
    ASSERT_NO_FATAL_FAILURE(deleteByKeys(items[2]));
    EXPECT_TRUE(keyboardOn(deleteButtonOf(items[1]))) << "the row before the last";
    EXPECT_EQ(window.activeFocusItem()->property("focusReason").toInt(), Qt::TabFocusReason) << "ringed";
    ASSERT_NO_FATAL_FAILURE(deleteByKeys(items[1]));
    EXPECT_TRUE(keyboardOn(findItem(page.get(), "emptyState"))) << "the empty list";
}
