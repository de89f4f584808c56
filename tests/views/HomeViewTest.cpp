/*
 * Tests the home page's greeting, shortcut badge and recent dictations, along with the rows that
 * show a dictation or a library item. The fixture joins a real history store to the view, with
 * fakes for the pasteboard and for opening links. Time comes from a controllable clock: a test
 * changes the store, runs the pending work, and only then looks at the rows. Row objects are
 * compared by identity, because their expanded and hovered state must survive changes to the list.
 */
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/Text.h"
#include "models/KeyCode.h"
#include "platform/linux/FileManagerRevealer.h"
#include "support/CheckedModel.h"
#include "support/DictationStoreFixture.h"
#include "support/FakeFileManager.h"
#include "support/FakePasteboard.h"
#include "support/FakeUrlOpener.h"
#include "support/ScopedTimeZone.h"
#include "views/HomeView.h"
#include "views/LibraryPreviewRow.h"

namespace {

// Raw and polished text are the same, so expectations on the shown text hold whichever of the two
// a row picks.
DictationHistoryItem dictated(const QString& text, const QDateTime& createdAt)
{
    DictationHistoryItem item;
    item.id = QUuid::createUuid();
    item.rawTranscript = text;
    item.polishedText = text;
    item.createdAt = createdAt;
    return item;
}

CustomKeyboardShortcut binding(ShortcutAction action, QList<KeyCode> keys)
{
    return {QUuid::createUuid(), std::move(keys), action};
}

// Home over a real history store; copy, reveal and open are the test's.
class HomeViewTest : public DictationStoreFixture {
protected:
    // The base set-up runs first and the store is created next; only then can the view, which was
    // built without a store, be attached to it.
    void SetUp() override
    {
        DictationStoreFixture::SetUp();
        createStore();
        home.setDictationStore(store.get());
    }
    // `count` dictations, the newest last, one minute apart.
    QList<DictationHistoryItem> dictate(int count)
    {
        QList<DictationHistoryItem> items;
        for (int i = 0; i < count; ++i) {
            // With a count of 5, "dictation 0" is dated five minutes ago and "dictation 4" one
            // minute ago. The returned list is therefore oldest first, the reverse of what the
            // page shows.
            items.append(dictated(QStringLiteral("dictation %1").arg(i), clock->now().addSecs(-60 * (count - i))));
            store->addItem(items.last());
        }
        return items;
    }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (QObject* row : home.recentDictations())
            texts.append(qobject_cast<DictationHistoryRow*>(row)->displayText());
        return texts;
    }

    // The view is built from the three members above it, so it stays last: it is then constructed
    // after them and destroyed before them.
    FakePasteboard pasteboard;
    FakeUrlOpener opener;
    FileManagerRevealer revealer{opener};
    HomeView home{pasteboard, revealer, opener};
};

TEST_F(HomeViewTest, TheGreetingFollowsTheHourOfTheClock)
{
    // The cases are local times, so the zone is pinned to keep the result independent of the
    // machine.
    ScopedTimeZone zone("Europe/Berlin");
    // Each change is tested from both sides: 11:59 and 12:00, then 16:59 and 17:00. Midnight
    // already counts as morning.
    const struct {
        QTime time;
        const char* greeting;
    } cases[] = {
        {QTime(0, 0), "Good morning"},    {QTime(11, 59), "Good morning"},   {QTime(12, 0), "Good afternoon"},
        {QTime(16, 59), "Good afternoon"}, {QTime(17, 0), "Good evening"},   {QTime(23, 59), "Good evening"},
    };
    for (const auto& c : cases) {
        clock->setNow(QDateTime(QDate(2026, 12, 12), c.time, Qt::LocalTime));
        // Only a rebuild reads the clock: no timer moves the text.
        home.rebuild();
        EXPECT_EQ(home.greeting(), c.greeting) << c.time.toString().toStdString();
    }
}

TEST(HomeBadgeTest, TheDictateBadgeShowsTheFirstHandsFreeBindingInLinuxKeyNames)
{
    using enum KeyCode;
    // The first hands-free binding in list order wins, even behind a push-to-talk one. No such
    // binding gives no label, while one without keys gives an empty label; the two are kept apart.
    const struct {
        QList<CustomKeyboardShortcut> shortcuts;
        std::optional<QString> label;
    } cases[] = {
        {{}, std::nullopt},
        {{binding(ShortcutAction::PushToTalk, {Fn})}, std::nullopt},
        {{binding(ShortcutAction::PushToTalk, {Shift}), binding(ShortcutAction::HandsFree, {Fn})}, "Right Ctrl"},
        {{binding(ShortcutAction::HandsFree, {Control, Option, Space}), binding(ShortcutAction::HandsFree, {Fn})},
         "Ctrl+Alt+Space"},
        {{binding(ShortcutAction::HandsFree, {Command, Shift, E})}, "Super+Shift+E"},
        {{binding(ShortcutAction::HandsFree, {Return, F5, Seven})}, "Return+F5+7"},
        {{binding(ShortcutAction::HandsFree, {})}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeView::handsFreeShortcutLabel(c.shortcuts), c.label) << c.label.value_or("none").toStdString();
    // Log lines keep the stored names.
    EXPECT_EQ(displayNames({KeyCode::Control, KeyCode::Shift}), "⌃ Ctrl+⇧ Shift");
    EXPECT_EQ(HomeView::listenShortcutLabel(), "Super+Shift+E");
}

TEST_F(HomeViewTest, TheDefaultShortcutsGiveTheRightCtrlBadge)
{
    // The badge needs settings attached to the view; no binding is added here, so the label comes
    // from the default shortcuts.
    home.setSettings(&local.settings);
    EXPECT_TRUE(home.hasHandsFreeShortcut());
    EXPECT_EQ(home.handsFreeShortcutLabelOrEmpty(), "Right Ctrl");
}

TEST_F(HomeViewTest, ThreeLatestDictationsKeepTheirRowsWhileTheirItemsStay)
{
    EXPECT_TRUE(home.showsEmptyState());
    const QList<DictationHistoryItem> items = dictate(5);
    // The page is checked only after the store's scheduled work has run.
    clock->runPending();
    EXPECT_EQ(shownTexts(), (QStringList{"dictation 4", "dictation 3", "dictation 2"}));
    EXPECT_FALSE(home.showsEmptyState());

    // This is the row of "dictation 3". The pointer is kept to prove later that the same object,
    // with its state, has moved to the top.
    auto* second = qobject_cast<DictationHistoryRow*>(home.recentDictations().at(1));
    second->setExpanded(true);
    second->setHovered(true);
    QAbstractItemModel* rows = home.dictationRowModel();
    const CheckedModel checked(rows);
    // The spies are attached after the first fill, so they count only what the later steps cause.
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy listChanged(&home, &HomeView::recentDictationsChanged);
    QSignalSpy secondChanged(second, &DictationHistoryRow::itemChanged);
    QSignalSpy secondAged(second, &DictationHistoryRow::timeTextChanged);
    // A publish that changes none of the three rebuilds none of them, but has their times read
    // again: they age while their items stay.
    store->updateDisplayedItems();
    // "dictation 3" was two minutes old, so 23 more minutes make the 25 expected below.
    clock->advance(23 * 60'000);
    home.rebuild();
    EXPECT_EQ(listChanged.size(), 0);
    EXPECT_EQ(secondChanged.size(), 0);
    EXPECT_GE(secondAged.size(), 1);
    EXPECT_EQ(second->timeText(), "25 minutes ago");

    // Deleting the newest moves the fourth up; the others keep their rows and state.
    store->deleteItem(items[4]);
    clock->runPending();
    EXPECT_EQ(shownTexts(), (QStringList{"dictation 3", "dictation 2", "dictation 1"}));
    EXPECT_EQ(home.recentDictations().at(0), second);
    EXPECT_TRUE(second->isExpanded());
    EXPECT_TRUE(second->isHovered());
    // The page's list changed by one row out and one in, its other views kept.
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(inserted.size(), 1);
    // A reset would make the page's views rebuild every row, which the single removal and
    // insertion avoid.
    EXPECT_EQ(reset.size(), 0);
    // The model must present the same objects in the same order as the list property.
    QList<QObject*> shown;
    for (int i = 0; i < rows->rowCount(); ++i)
        shown.append(rows->data(rows->index(i, 0), ObjectListModel::ObjectRole).value<QObject*>());
    EXPECT_EQ(shown, home.recentDictations());
}

TEST_F(HomeViewTest, OnlyTextsOverOneHundredCharactersFold)
{
    // Four UTF-8 bytes for one character outside the basic plane, which a QString holds as two
    // code units. Counting code units would wrongly fold the text of 100 emoji.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        QString text;
        bool expandable;
    } cases[] = {
        {QString(100, u'a'), false},
        {QString(101, u'a'), true},
        {emoji.repeated(100), false}, // 200 code units, 100 characters
        {emoji.repeated(101), true},
        {QString(), false},
        {QString(50'000, u'w'), true},
    };
    for (const auto& c : cases) {
        DictationHistoryRow row(dictated(c.text, clock->now()), *store, pasteboard, revealer, opener);
        EXPECT_EQ(row.isExpandable(), c.expandable) << c.text.size();
    }
}

TEST_F(HomeViewTest, ShowInFileManagerStaysInsideTheUsersFolder)
{
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRunning());
    DictationHistoryItem escaping = dictated("escaping", clock->now());
    // The stored path climbs out of the user's folder; what reaches the file manager must be just
    // its last part, placed inside that folder.
    escaping.audioFilePath = QStringLiteral("../../elsewhere/dictation_9.m4a");
    store->addItem(escaping);
    clock->runPending();
    // value(0) gives null on an empty list, so a missing row fails the assertion below instead of
    // reading out of range.
    auto* row = qobject_cast<DictationHistoryRow*>(home.recentDictations().value(0));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->canShowInFinder());
    row->showInFinder();
    // The request reaches the file manager asynchronously, so the test waits for it to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shownItems.isEmpty(); }, 10000));
    EXPECT_EQ(fileManager.shownItems,
              QStringList{QUrl::fromLocalFile(store->userStorageDirectory() + "/dictation_9.m4a").toString()});
}

TEST(LibraryPreviewRowTest, TypeSymbolWordCountAndTimeText)
{
    ScopedScheduler clock;
    const QDateTime now = clock->now();
    // Unknown and absent types both fall back to "doc". A missing count gives empty text, and one
    // word still reads "1 words". Output of either ISO formatter is understood, a date in any
    // other form gives no time, and one an hour ahead reads "Just now".
    const struct {
        std::optional<QString> type;
        std::optional<qint64> wordCount;
        std::optional<QString> createdAt;
        QString symbol;
        QString words;
        QString time;
    } cases[] = {
        {"url", 1, Text::formatIso8601(now.addSecs(-2 * 3600)), "link", "1 words", "2 hours ago"},
        {"text", 250, Text::formatIso8601Seconds(now.addSecs(-5 * 60)), "doc.text", "250 words", "5 minutes ago"},
        {"email", std::nullopt, "12 December 2026", "envelope", "", ""},
        {"listened", 3, Text::formatIso8601Seconds(now.addSecs(3600)), "doc", "3 words", "Just now"},
        {std::nullopt, std::nullopt, std::nullopt, "doc", "", ""},
    };
    // No title is set on the item, so every case also checks the "Untitled" fallback.
    for (const auto& c : cases) {
        ContentItem item;
        item.id = QStringLiteral("c-1");
        item.type = c.type;
        item.wordCount = c.wordCount;
        item.createdAt = c.createdAt;
        const LibraryPreviewRow row(item);
        SCOPED_TRACE(c.symbol.toStdString());
        EXPECT_EQ(row.typeSymbol(), c.symbol);
        EXPECT_EQ(row.wordCountText(), c.words);
        EXPECT_EQ(row.timeText(), c.time);
        EXPECT_EQ(row.title(), "Untitled");
    }
}

} // namespace
