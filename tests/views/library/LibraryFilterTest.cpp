/*
 * Checks how the library decides what to list: which items pass the type, tag and search filters,
 * when another page is requested, which state the view shows, and when a row counts as changed.
 * Filtering works on two parallel sequences, the items and an index holding one entry for each, so
 * after each change to the list the index must be told before anything is filtered. The remaining
 * tests call static rules with tables of input, and compare rows directly.
 */
#include <gtest/gtest.h>

#include "services/AutoTaggingService.h"
#include "views/library/ContentRow.h"
#include "views/library/LibraryFilter.h"
#include "views/library/LibraryView.h"
#include "views/library/LibraryIndex.h"
#include "views/library/LibraryItems.h"

namespace {

// The filter over the mixed library, with tags by the store's rule: AI tags, else the tagger's.
struct FilterTable : ::testing::Test {
    AutoTaggingService tagger;
    QList<ContentItem> items = itemsOf(mixedLibrary());
    // An empty AI list is treated like a missing one, so the tagger fills in for both. The
    // presence check has to come before the dereference.
    LibraryIndex index{[this](const ContentItem& item) {
        return item.aiTags && !item.aiTags->isEmpty() ? *item.aiTags : tagger.tags(item);
    }};

    // Runs once the members exist, as the index calls back into the fixture for the tagger.
    void SetUp() override { index.rebuild(items); }

    // The filter yields row numbers, not items. They are valid for the list it was given, so the
    // items and the index entries must be in step, or ids would be read from the wrong rows.
    QStringList shown(const LibraryFilter& criteria) const
    {
        QStringList ids;
        for (qsizetype row : criteria.apply(items, index.entries()))
            ids.append(items[row].id);
        return ids;
    }
};

TEST_F(FilterTable, TypeThenTagThenSearchKeepTheStoresOrder)
{
    // The same word in two encodings: here the accented letter is a single code point, and below
    // it is a capital E followed by a combining accent. Both must find the same item, while plain
    // "cafe" must not.
    const QString cafe = QString::fromUtf8("caf\xC3\xA9");
    const QString cafeDecomposed = QString::fromUtf8("CAFE\xCC\x81");
    // The criteria are type, tag and search text, in that order, and an empty part does not
    // restrict. A chosen tag has to match in full and in case, so "Reading" and "reading" find
    // different items; search ignores case and accepts part of a word. Search text is taken
    // literally, including its leading blanks. The last rows make sure that a match stays within
    // one field, even when the query itself contains a null character.
    const struct {
        const char* name;
        LibraryFilter criteria;
        QStringList ids;
    } cases[] = {
        {"everything", {}, {"url-1", "text-1", "audio-1", "listened-1", "email-1", "untyped-1", "EMAIL-1"}},
        {"articles: url and text only", {ContentFilter::Articles}, {"url-1", "text-1"}},
        {"listened: exact listened and email", {ContentFilter::Listened}, {"listened-1", "email-1"}},
        {"audio", {ContentFilter::Audio}, {"audio-1"}},
        {"a tag is matched exactly", {ContentFilter::All, "Reading"}, {"url-1"}},
        {"a tag differing in case does not match", {ContentFilter::All, "reading"}, {"email-1"}},
        {"generated tags stand in for empty AI tags", {ContentFilter::All, "Engineering"}, {"text-1"}},
        {"generated tags stand in for missing AI tags", {ContentFilter::All, "AI"}, {"listened-1"}},
        {"type and tag together", {ContentFilter::Articles, "Engineering"}, {"text-1"}},
        {"a tag no item carries", {ContentFilter::All, "Gone"}, {}},
        {"search finds untitled items by the word", {ContentFilter::All, {}, "UNTITLED"}, {"listened-1"}},
        {"search in the summary", {ContentFilter::All, {}, "slow READING"}, {"url-1"}},
        {"part of a tag in another case", {ContentFilter::All, {}, "ngineer"}, {"text-1"}},
        {"search is not trimmed", {ContentFilter::All, {}, " Reading slowly"}, {}},
        {"search reads no text body", {ContentFilter::All, {}, "weekly"}, {}},
        {"pattern characters are literal", {ContentFilter::All, {}, ".*"}, {}},
        {"a lone bracket is literal", {ContentFilter::All, {}, "["}, {}},
        {"accents count", {ContentFilter::All, {}, "cafe"}, {}},
        {"composed accent", {ContentFilter::All, {}, cafe}, {"untyped-1"}},
        {"decomposed accent, other case", {ContentFilter::All, {}, cafeDecomposed}, {"untyped-1"}},
        {"search within a filter", {ContentFilter::Listened, {}, "focus"}, {"listened-1"}},
        {"a long search finds nothing", {ContentFilter::All, {}, QString(1000, u'x')}, {}},
        {"no match across the title and the summary", {ContentFilter::All, {}, "slowly"}, {"url-1"}},
        {"nor across two fields", {ContentFilter::All, {}, QStringLiteral("slowly") + QChar(0) + "why"}, {}},
        {"nor from a title's end into a tag", {ContentFilter::All, {}, "culture travel"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.criteria), c.ids);
    }
}

TEST_F(FilterTable, TheIndexFollowsInsertsAppendsAndRemovalsOfDuplicates)
{
    // A copy with the same id and another title, so the list holds two items that an id cannot
    // tell apart.
    ContentItem twin = items[0];
    twin.title = QStringLiteral("Twin");
    items.prepend(twin);
    // The list is changed first and the index is told afterwards, with the kind, the first row and
    // the number of rows.
    index.apply({ListChange::Kind::InsertedAtFront, 0, 1}, items);
    EXPECT_EQ(shown({ContentFilter::All, {}, "twin"}), QStringList{"url-1"});
    EXPECT_EQ(shown({ContentFilter::All, "Reading"}), (QStringList{"url-1", "url-1"}));

    items.append(ItemSpec{"late", "Late arrival", "url"}.item());
    // The position is that of the new item after the append, hence the size less one.
    index.apply({ListChange::Kind::Appended, items.size() - 1, 1}, items);
    EXPECT_EQ(shown({ContentFilter::All, {}, "arrival"}), QStringList{"late"});

    // Both copies go at once; the store tells each run after the list lost all of them.
    items.removeIf([](const ContentItem& item) { return item.id == "url-1"; });
    // The list went from 9 items to 7 in one step, but the reports come one run at a time, from
    // the back. Taking out one entry now would leave 8, so the first report must already bring the
    // index to 7, and the second must not remove anything more. The searches afterwards show that
    // the entries still belong to their own rows.
    index.apply({ListChange::Kind::Removed, 1, 1}, items);
    ASSERT_EQ(index.entries().size(), items.size());
    index.apply({ListChange::Kind::Removed, 0, 1}, items);
    ASSERT_EQ(index.entries().size(), items.size());
    EXPECT_EQ(shown({ContentFilter::All, {}, "reading"}), QStringList{"email-1"});
    EXPECT_EQ(shown({ContentFilter::All, {}, "arrival"}), QStringList{"late"});
}

// With 20 rows the threshold is 20 - 5 = 15, so row 15 asks and row 14 does not. With 3 rows it is
// -2, so row 0 asks too; this depends on signed arithmetic, as an unsigned difference would wrap
// to a huge number. A page under way blocks a second request, and so does any filter, since the
// end of a filtered list is not the end of the whole one.
TEST(LibraryPagingRule, OnlyTheLastFiveRowsOfTheWholeListAskAndOnlyOnce)
{
    const LibraryFilter everything;
    const struct {
        const char* name;
        qsizetype index, count;
        bool hasMore, isLoadingMore;
        LibraryFilter criteria;
        bool asks;
    } cases[] = {
        {"row 15 of 20", 15, 20, true, false, everything, true},
        {"row 19 of 20", 19, 20, true, false, everything, true},
        {"row 14 of 20", 14, 20, true, false, everything, false},
        {"any row of a short list", 0, 3, true, false, everything, true},
        {"no more on the server", 19, 20, false, false, everything, false},
        {"a page already loading", 19, 20, true, true, everything, false},
        {"a search", 19, 20, true, false, {ContentFilter::All, {}, "a"}, false},
        {"a type filter", 19, 20, true, false, {ContentFilter::Articles}, false},
        {"a tag", 19, 20, true, false, {ContentFilter::All, "AI"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LibraryView::shouldLoadMore(c.index, c.count, c.hasMore, c.isLoadingMore, c.criteria), c.asks);
    }
}

TEST(LibraryContentState, LoadingAndErrorsShowOnlyOverAnEmptyStore)
{
    using State = LibraryView::ContentState;
    // Loading comes before an error, and both need an empty store, so items already fetched stay
    // visible during a refresh or after a failed one. The fifth row has items in the store but
    // none in the list, as after a search without hits: it shows Empty even though there is an
    // error.
    const struct {
        bool isLoading, storeIsEmpty, hasError, listIsEmpty;
        State state;
    } cases[] = {
        {true, true, true, true, State::Loading},
        {true, false, false, false, State::List},
        {false, true, true, true, State::Error},
        {false, false, true, false, State::List},
        {false, false, true, true, State::Empty},
        {false, true, false, true, State::Empty},
        {false, false, false, false, State::List},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryView::decideState(c.isLoading, c.storeIsEmpty, c.hasError, c.listIsEmpty), c.state);
}

// The fields that count are the id, title, summary, tags and word count. A change to the date,
// type or clean text alone leaves two rows equal.
TEST(ContentRowTest, RowsDifferOnlyByTheirFiveShownFields)
{
    const ContentRow base{ItemSpec{"a", "Title", "url", QStringList{"X"}, "Sum", "clean", "raw",
                                   "2024-05-01T10:00:00Z", 12}.item(),
                          {"X"}};
    // Changes a copy, so the base stays intact for the next comparison. It touches the item alone;
    // the tags given to the row separately remain the same.
    auto with = [&](auto change) {
        ContentRow row = base;
        change(row.item);
        return row;
    };
    EXPECT_EQ(with([](ContentItem& i) { i.createdAt = "2025-01-01T00:00:00Z"; }), base);
    EXPECT_EQ(with([](ContentItem& i) { i.type = "audio"; i.cleanText.reset(); }), base);
    EXPECT_NE(with([](ContentItem& i) { i.title.reset(); }), base);
    // An empty summary differs from "Sum", just as a reset field below differs from one with a
    // value.
    EXPECT_NE(with([](ContentItem& i) { i.aiSummary = ""; }), base);
    EXPECT_NE(with([](ContentItem& i) { i.aiTags = QStringList{"X", "Y"}; }), base);
    EXPECT_NE(with([](ContentItem& i) { i.wordCount.reset(); }), base);
    EXPECT_NE(with([](ContentItem& i) { i.id = "b"; }), base);
}

TEST(ContentRowTest, TextsOfTheTitleTagsAndFacts)
{
    EXPECT_EQ(ContentRow::displayTitle(ItemSpec{"a"}.item()), "Untitled");
    EXPECT_EQ(ContentRow::displayTitle(ItemSpec{"a", ""}.item()), "");
    // The noun does not change with the number, so 1 also reads "words".
    EXPECT_EQ(ContentRow::wordCountText(1), "1 words");
    EXPECT_EQ(ContentRow::wordCountText(0), "0 words");
    // Three tags are shown and the rest are counted: 5 - 3 gives "+2", and exactly 3 leaves
    // nothing to add.
    EXPECT_EQ(ContentRow::moreTagsText(3), "");
    EXPECT_EQ(ContentRow::moreTagsText(5), "+2");
    EXPECT_EQ(ContentRow::moreTagsText(200), "+197");
    for (const char* type : {"listened", "email"})
        EXPECT_TRUE(ContentRow::isListened(QString::fromLatin1(type)));
    // Case matters, so "Email" is not "email", and a missing type does not count as listened.
    for (const std::optional<QString>& type : {std::optional<QString>("Email"), std::optional<QString>("url"),
                                               std::optional<QString>("audio"), std::optional<QString>()})
        EXPECT_FALSE(ContentRow::isListened(type));
    // The current time is passed in, and the checks ask whether a text exists, not how it reads,
    // so they hold on any day. A timestamp may carry fractions of a second, but a date without a
    // time gives no text.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(ContentRow::dateText(QStringLiteral("2024-05-01T10:00:00.123Z"), now).has_value());
    EXPECT_TRUE(ContentRow::dateText(QStringLiteral("2024-05-01T10:00:00Z"), now).has_value());
    EXPECT_FALSE(ContentRow::dateText(QStringLiteral("2024-05-01"), now).has_value());
    EXPECT_FALSE(ContentRow::dateText(std::nullopt, now).has_value());
}

} // namespace
