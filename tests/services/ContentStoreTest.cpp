/*
 * Runs the content store through its API client against a scripted backend and checks the store's
 * state, the lines it logs and the requests the backend recorded. A test seeds items or scripts an
 * answer, starts a load and waits for it with finish. The fixture's clock is moved by hand, so
 * cache ages are exact. A scripted answer goes to the next matching request, so it has to be set
 * just before the load it is meant for.
 */
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

#include "services/APIService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "support/ContentScripts.h"
#include "support/ContentStoreFixture.h"
#include "support/IdsOf.h"
#include "support/LogCapture.h"
#include "support/NetworkAnswers.h"

namespace {

using Outcome = ContentStore::LoadOutcome;
using Kind = ListChange::Kind;

// The three first loads run side by side and end in any order: their lines are compared sorted.
QStringList withLoadsSorted(QStringList lines, qsizetype firstLoad)
{
    std::sort(lines.begin() + std::min(firstLoad, lines.size()), lines.begin() + std::min(firstLoad + 3, lines.size()));
    return lines;
}

class ContentStoreTest : public ContentStoreFixture {
protected:
    // Saves `count` items for the signed-in user; their ids as the backend lists them, newest first.
    QStringList seed(int count, const QString& label = QStringLiteral("Item"))
    {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            // Each save is finished before the next starts, so the order is known and prepending
            // yields newest first: ids[0] is the item saved last.
            const auto saved = finish(api->saveTextContent(QStringLiteral("%1 %2 text").arg(label).arg(i),
                                                           QStringLiteral("%1 %2").arg(label).arg(i),
                                                           QStringLiteral("text"), std::nullopt));
            EXPECT_TRUE(saved.succeeded());
            if (saved.value)
                ids.prepend(saved.value->id);
        }
        return ids;
    }

    QStringList askedOffsets() { return ContentScripts::askedOffsets(backend); }

    void scriptContent(int status, const QJsonValue& body = {}, int times = 1)
    {
        ContentScripts::scriptList(backend, status, body, times);
    }
    // The backend's own answer to the next list request, held back for `ms`.
    void delayContent(int ms) { backend.script({{"method", "GET"}, {"path", "/api/content"}, {"delayMs", ms}}); }

    void pageToEnd()
    {
        // A failed page leaves hasMoreContent true, so the loop is bounded; 20 rounds of 20 items
        // are far more than a test seeds.
        for (int guard = 0; store->hasMoreContent() && guard < 20; ++guard)
            finish(store->loadMoreContent());
    }

    // Lets the activation's queued task start and its requests end.
    void activateAndSettle()
    {
        activation.activate();
        clock->runPending();
        ASSERT_TRUE(waitUntilAnswered(network));
    }
};

} // namespace

TEST_F(ContentStoreTest, InitialLoadAndPagingShowEveryItemOnceInServerOrder)
{
    const QStringList ids = seed(45);
    LogCapture log;
    QSignalSpy changes(store.get(), &ContentStore::contentChanged);

    finish(store->loadInitialData());
    EXPECT_EQ(withLoadsSorted(log.withPrefix("[ContentStore]"), 1),
              QStringList({"[ContentStore] Loading initial data...",
                           "[ContentStore] Loaded 0 podcasts",
                           "[ContentStore] Loaded initial 0 episodes, hasMore: false",
                           "[ContentStore] Loaded initial 20 content items, hasMore: true",
                           "[ContentStore] Initial load complete - content: 20, episodes: 0, podcasts: 0"}));
    const QJsonArray first = backend.journal("/api/content");
    EXPECT_EQ(first.last()["query"].toString(), "limit=20&offset=0");
    EXPECT_EQ(backend.journal("/api/episodes").first()["query"].toString(), "limit=20&offset=0");
    EXPECT_EQ(backend.journal("/api/podcasts").first()["query"].toString(), "");
    EXPECT_EQ(store->lastContentFetch(), clock->now());

    log.clear();
    // 45 items make pages of 20, 20 and 5. The short page ends the paging, so no fourth request is
    // sent to find an empty one.
    pageToEnd();
    EXPECT_EQ(log.withPrefix("[ContentStore]"),
              QStringList({"[ContentStore] Loaded 20 more content items (total: 40), hasMore: true",
                           "[ContentStore] Loaded 5 more content items (total: 45), hasMore: false"}));
    EXPECT_EQ(askedOffsets(), QStringList({"0", "20", "40"}));
    EXPECT_EQ(idsOf(store->content()), ids);
    EXPECT_EQ(store->contentOffset(), 45);

    // Nothing more to ask for: no request, no line.
    log.clear();
    finish(store->loadMoreContent());
    EXPECT_TRUE(log.withPrefix("[ContentStore]").isEmpty());
    EXPECT_EQ(askedOffsets().size(), 3);

    QList<ListChange> told;
    // Each recorded signal is a list of its arguments, the change being the first: a kind, the
    // first index and a count.
    for (const QList<QVariant>& change : changes)
        told.append(change[0].value<ListChange>());
    EXPECT_EQ(told, QList<ListChange>({ListChange{Kind::Replaced, 0, 20}, ListChange{Kind::Appended, 20, 20},
                                       ListChange{Kind::Appended, 40, 5}}));

    // Once per sign-in.
    log.clear();
    finish(store->loadInitialData());
    EXPECT_EQ(log.withPrefix("[ContentStore]"), QStringList({"[ContentStore] Initial load already done, skipping"}));
}

TEST_F(ContentStoreTest, AFullLastPageEndsWithAnEmptyOneAndKnownItemsAreLeftOut)
{
    const QStringList ids = seed(20);
    EXPECT_EQ(finish(store->loadContent(true)).value, Outcome::Loaded);
    EXPECT_TRUE(store->hasMoreContent());

    LogCapture log;
    finish(store->loadMoreContent());
    EXPECT_EQ(log.withPrefix("[ContentStore]"),
              QStringList({"[ContentStore] Loaded 0 more content items (total: 20), hasMore: false"}));
    EXPECT_EQ(store->contentOffset(), 20);
    EXPECT_FALSE(store->hasMoreContent());

    // A page of items the list already holds adds nothing but moves on by a whole page.
    store->setHasMoreContent(true);
    store->setContentOffset(0);
    finish(store->loadMoreContent());
    EXPECT_EQ(idsOf(store->content()), ids);
    EXPECT_EQ(store->contentOffset(), 20);
}

TEST_F(ContentStoreTest, DeletingAnItemDoesNotSkipOneAtTheNextPage)
{
    const QStringList ids = seed(45);
    finish(store->loadContent(true));

    ASSERT_TRUE(finish(api->deleteContent(ids[3])).succeeded());
    // The backend's list is now one shorter, so what was at position 20 is at 19. Without the step
    // back the next page would start one item too late.
    store->removeContent(ids[3]);
    EXPECT_EQ(store->contentOffset(), 19);

    // An item saved elsewhere, told twice: both entries go with one removal.
    ContentItem copy = store->content()[5];
    store->addContent(copy);
    store->addContent(copy);
    QSignalSpy changes(store.get(), &ContentStore::contentChanged);
    store->removeContent(copy.id);
    // The two adds went to the front, so the original moved from 5 to 7. The removals are told
    // from the back: taking 7 first leaves positions 0 and 1 valid for the second signal.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0][0].value<ListChange>(), (ListChange{Kind::Removed, 7, 1}));
    EXPECT_EQ(changes[1][0].value<ListChange>(), (ListChange{Kind::Removed, 0, 2}));
    ASSERT_TRUE(finish(api->deleteContent(copy.id)).succeeded());
    // Three entries went though the backend lost one item: two known items are asked again and left out.
    EXPECT_EQ(store->contentOffset(), 16);

    // The offset went from 19 to 16, as the adds had not moved it. 18 known items remain, so the
    // page from 16 brings the last two again and misses none.
    pageToEnd();
    QStringList expected = ids;
    expected.removeAll(ids[3]);
    expected.removeAll(copy.id);
    EXPECT_EQ(idsOf(store->content()), expected);

    // Never below the start.
    store->setContentOffset(0);
    store->removeContent(ids[0]);
    EXPECT_EQ(store->contentOffset(), 0);
}

TEST_F(ContentStoreTest, AFirstPageDropsTheNextPageInFlight)
{
    const QStringList ids = seed(65);
    finish(store->loadContent(true));
    finish(store->loadMoreContent());
    ASSERT_EQ(store->contentOffset(), 40);

    // The user scrolled on while the page at 40 is slow, then refreshed as the Library does.
    delayContent(1500);
    auto late = store->loadMoreContent();
    ASSERT_TRUE(store->isLoadingMoreContent());
    // The slow request must have reached the backend before the refresh starts, or the refresh
    // would take the delayed answer meant for it. The offsets asked so far are 0, 20 and 40.
    ASSERT_TRUE(QTest::qWaitFor([&] { return askedOffsets().size() == 3; }, 10000));
    store->setContentOffset(0);
    store->setHasMoreContent(true);
    EXPECT_EQ(finish(store->loadContent(true)).value, Outcome::Loaded);
    EXPECT_FALSE(store->isLoadingMoreContent());
    // Lets the late page arrive before the list is looked at. Had it been applied, items 40 to 59
    // would stand right after the first 20 and the offset would be past 20.
    ASSERT_TRUE(waitUntilAnswered(network));
    EXPECT_EQ(idsOf(store->content()), ids.mid(0, 20));
    EXPECT_EQ(store->contentOffset(), 20);

    pageToEnd();
    EXPECT_EQ(idsOf(store->content()), ids);
}

TEST_F(ContentStoreTest, AResetStoreIsNeverFilledWithThePreviousUsersItems)
{
    const QStringList first = seed(3, "First");
    QStringList seen;
    // Records the list at every change, so an item of the first user that shows only for a moment
    // is caught too.
    QObject::connect(store.get(), &ContentStore::contentChanged, [&] { seen += idsOf(store->content()); });

    delayContent(2000);
    auto inFlight = store->loadInitialData();
    // One recorded request shows that the first user's load is under way and has taken the delay,
    // which therefore cannot fall to the second user's load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return askedOffsets().size() == 1; }, 10000));
    // Ends the loading states without waiting for the running requests; otherwise the second
    // user's load would be turned away as busy.
    store->reset();
    EXPECT_FALSE(store->isLoadingContent());
    EXPECT_FALSE(store->isLoadingEpisodes() || store->isLoadingPodcasts());

    finish(auth->signOut());
    signIn(QStringLiteral("grace@example.org"));
    const QStringList second = seed(2, "Second");
    LogCapture log;
    finish(store->loadInitialData());
    EXPECT_TRUE(log.contains("[ContentStore] Loaded initial 2 content items, hasMore: false"));

    ASSERT_TRUE(waitUntilAnswered(network));
    // The first user's load still runs to its end. It must then leave alone the list, the loading
    // state and the fetch time of the second load.
    finish(std::move(inFlight));
    EXPECT_EQ(idsOf(store->content()), second);
    for (const QString& id : first)
        EXPECT_FALSE(seen.contains(id)) << qPrintable(id);
    EXPECT_FALSE(store->isLoadingContent());
    EXPECT_TRUE(store->lastContentFetch().has_value());
}

TEST_F(ContentStoreTest, OverlappingLoadsAreSkippedWithTheirBusyLine)
{
    seed(1);
    delayContent(300);
    auto running = store->loadContent(true);
    LogCapture log;
    EXPECT_EQ(finish(store->loadContent(true)).value, Outcome::Busy);
    EXPECT_EQ(log.withPrefix("[ContentStore]"), QStringList({"[ContentStore] Content already loading, skipping"}));
    EXPECT_TRUE(store->isLoadingContent());

    // No next page while the first one is on its way.
    log.clear();
    finish(store->loadMoreContent());
    EXPECT_TRUE(log.withPrefix("[ContentStore]").isEmpty());
    EXPECT_EQ(finish(std::move(running)).value, Outcome::Loaded);
    EXPECT_EQ(askedOffsets().size(), 1);
}

TEST_F(ContentStoreTest, FirstPagesStayFreshForFiveMinutes)
{
    seed(2);
    finish(store->loadInitialData());
    LogCapture log;

    // Fresh means younger than 300 000 ms: at 299 000 the three loads send nothing, and 1000 more
    // make the age exactly 300 000, at which content is fetched again.
    clock->advance(299'000);
    EXPECT_EQ(finish(store->loadContent(false)).value, Outcome::Fresh);
    EXPECT_EQ(finish(store->loadEpisodes(false)).value, Outcome::Fresh);
    EXPECT_EQ(finish(store->loadPodcasts(false)).value, Outcome::Fresh);
    EXPECT_EQ(log.withPrefix("[ContentStore]"),
              QStringList({"[ContentStore] Content cache still valid, skipping fetch",
                           "[ContentStore] Episodes cache still valid, skipping fetch",
                           "[ContentStore] Podcasts cache still valid, skipping fetch"}));
    clock->advance(1000);
    EXPECT_EQ(finish(store->loadContent(false)).value, Outcome::Loaded);
    EXPECT_EQ(askedOffsets().size(), 2);
}

TEST_F(ContentStoreTest, ActivationRefreshesOnlyAfterMoreThanFiveMinutes)
{
    seed(2);
    LogCapture log;
    // Before the first load there is nothing to refresh.
    activateAndSettle();
    EXPECT_TRUE(log.withPrefix("[ContentStore]").isEmpty());

    finish(store->loadInitialData());
    const QDateTime loaded = clock->now();
    log.clear();
    // At exactly 300 000 ms activation does nothing yet, though loadContent(false) would already
    // fetch at this age; one more millisecond starts the refresh.
    clock->advance(300'000);
    activateAndSettle();
    activation.deactivate();
    clock->runPending();
    EXPECT_TRUE(log.withPrefix("[ContentStore]").isEmpty());
    EXPECT_EQ(store->lastContentFetch(), loaded);

    clock->advance(1);
    activateAndSettle();
    EXPECT_EQ(withLoadsSorted(log.withPrefix("[ContentStore]"), 2),
              QStringList({"[ContentStore] Cache stale, refreshing in background...",
                           "[ContentStore] Refreshing all data...", "[ContentStore] Loaded 0 podcasts",
                           "[ContentStore] Loaded initial 0 episodes, hasMore: false",
                           "[ContentStore] Loaded initial 2 content items, hasMore: false",
                           "[ContentStore] Refresh complete"}));
    EXPECT_EQ(store->lastContentFetch(), clock->now());
}

TEST_F(ContentStoreTest, AFailedFirstPageKeepsTheListAndAskedAgainOnlyWhenForced)
{
    seed(25);
    finish(store->loadInitialData());
    const auto loaded = store->lastContentFetch();
    // Sets the offset explicitly, so that the 0 found below can only come from the failed load,
    // which starts over at 0 and does not put the old value back.
    store->setContentOffset(20);

    LogCapture log;
    scriptContent(500, QJsonObject{{"error", "boom"}});
    EXPECT_EQ(finish(store->loadContent(true)).value, Outcome::Failed);
    EXPECT_TRUE(log.contains("[ContentStore] Content load error: Server error: 500"));
    EXPECT_EQ(store->errorMessage(), "Server error: 500");
    EXPECT_FALSE(store->isUnauthorized());
    EXPECT_EQ(store->content().size(), 20);
    EXPECT_TRUE(store->hasMoreContent());
    EXPECT_EQ(store->lastContentFetch(), loaded);
    EXPECT_EQ(store->contentOffset(), 0);
    EXPECT_FALSE(store->isLoadingContent());

    // No stamp after a failure of the first load: activation has nothing to compare.
    store->reset();
    scriptContent(200, "not json");
    finish(store->loadInitialData());
    EXPECT_TRUE(store->errorMessage().startsWith("Failed to parse response: ")) << qPrintable(store->errorMessage());
    // An hour is far past the limit, so only the absent fetch time can keep activation quiet.
    clock->advance(3'600'000);
    log.clear();
    activateAndSettle();
    EXPECT_TRUE(log.withPrefix("[ContentStore]").isEmpty());
}

TEST_F(ContentStoreTest, AFailedNextPageIsLoggedAndAskedAgainAtTheSameOffset)
{
    const QStringList ids = seed(25);
    finish(store->loadContent(true));
    LogCapture log;
    // Set after the first page has loaded, so the 503 meets the next page. A next page that fails
    // is only logged: error stays unset and the offset stays at 20, so the repeated call gets the
    // five items that were missed.
    scriptContent(503);
    finish(store->loadMoreContent());
    EXPECT_EQ(log.withPrefix("[ContentStore]"),
              QStringList({"[ContentStore] Load more content error: Server error: 503"}));
    EXPECT_FALSE(store->error());
    EXPECT_TRUE(store->hasMoreContent());
    EXPECT_FALSE(store->isLoadingMoreContent());

    finish(store->loadMoreContent());
    EXPECT_EQ(askedOffsets(), QStringList({"0", "20", "20"}));
    EXPECT_EQ(idsOf(store->content()), ids);
}

TEST_F(ContentStoreTest, AnEpisodesFailureStaysUntilTheNextContentLoad)
{
    seed(1);
    backend.script({{"method", "GET"}, {"path", "/api/episodes"}, {"status", 500}});
    finish(store->loadInitialData());
    EXPECT_EQ(store->errorMessage(), "Server error: 500");
    EXPECT_EQ(store->content().size(), 1);

    // The three loads share one error. Of them only the content load clears it, so successful
    // episode and podcast loads leave the message in place.
    EXPECT_EQ(finish(store->loadEpisodes(true)).value, Outcome::Loaded);
    EXPECT_EQ(finish(store->loadPodcasts(true)).value, Outcome::Loaded);
    EXPECT_EQ(store->errorMessage(), "Server error: 500");
    EXPECT_EQ(finish(store->loadContent(true)).value, Outcome::Loaded);
    EXPECT_FALSE(store->error());
}

TEST_F(ContentStoreTest, ASecondUnauthorisedReplySignsOutAndKeepsTheListsUntilReset)
{
    seed(3);
    finish(store->loadInitialData());
    // Two 401 answers are needed: the client asks again after the first, and the second ends the
    // session.
    scriptContent(401, QJsonObject{{"error", "expired"}}, 2);
    EXPECT_EQ(finish(store->loadContent(true)).value, Outcome::Failed);
    EXPECT_TRUE(store->isUnauthorized());
    EXPECT_EQ(store->errorMessage(), "Please log in again");
    clock->runPending(); // the client's sign-out starts on a later turn
    ASSERT_TRUE(QTest::qWaitFor([&] { return !auth->user(); }, 10000));
    EXPECT_EQ(store->content().size(), 3);

    store->reset();
    EXPECT_TRUE(store->content().isEmpty());
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->lastContentFetch());
    EXPECT_FALSE(store->hasLoadedInitial());
}

TEST_F(ContentStoreTest, TagsRankServerTagsAndLocalTagsOfUntaggedItemsByUse)
{
    // Tags are counted by entry: AI three times (twice in item 2), Crypto twice (items 1 and 4),
    // Startups once. Items 1, 4 and 5 have no server tags, so theirs come from the item itself;
    // item 4 shows that an empty clean text gives way to the raw one. The host fax.com ends in
    // x.com but must give no tag.
    const QJsonArray items{
        QJsonObject{{"id", "1"}, {"title", "bitcoin startup"}, {"aiTags", QJsonArray()}},
        QJsonObject{{"id", "2"}, {"title", "two"}, {"aiTags", QJsonArray{"AI", "AI"}}},
        QJsonObject{{"id", "3"}, {"title", "three"}, {"aiTags", QJsonArray{"AI"}}},
        QJsonObject{{"id", "4"}, {"title", "notes"}, {"cleanText", ""}, {"rawText", "bitcoin wallet"}},
        QJsonObject{{"id", "5"}, {"title", "plain"}, {"sourceUrl", "https://fax.com/x"}},
    };
    scriptContent(200, QJsonObject{{"items", items}});
    EXPECT_TRUE(store->allTags().isEmpty());
    finish(store->loadContent(true));

    const QStringList tags = store->allTags();
    ASSERT_EQ(tags.size(), 3);
    EXPECT_EQ(tags.mid(0, 2), QStringList({"AI", "Crypto"}));
    EXPECT_EQ(tags[2], "Startups");

    // No server tags, so the title and the GitHub address supply local ones. Added twice, the item
    // counts twice: Startups goes from 1 to 3 and ties with AI, while GitHub gets 2 and ties with
    // Crypto.
    ContentItem saved;
    saved.id = "6";
    saved.title = "startup founder";
    saved.sourceUrl = "https://www.github.com/kelvora";
    store->addContent(saved);
    store->addContent(saved);
    // Equal counts may come in any order.
    QStringList ranked = store->allTags();
    ASSERT_EQ(ranked.size(), 4);
    std::sort(ranked.begin(), ranked.begin() + 2);
    std::sort(ranked.begin() + 2, ranked.end());
    EXPECT_EQ(ranked, QStringList({"AI", "Startups", "Crypto", "GitHub"}));
    // Item 2 held two of the three AI uses, so AI drops to 1 and goes from the top to the end.
    store->removeContent("2");
    EXPECT_EQ(store->allTags().first(), "Startups");
    EXPECT_EQ(store->allTags().last(), "AI");
}

// A large library holds each text once, compressed: an item keeps the text it reads (its clean
// text, or the raw one where cleaning left none) and reads it back whole, whichever way it came in.
TEST_F(ContentStoreTest, ItemsKeepOnlyTheTextTheyRead)
{
    // raw and clean are the JSON fields sent, where Undefined means that the field is left out;
    // reads is what text() must return, with nullopt for an item without text.
    struct Case {
        const char* id;
        QJsonValue raw;
        QJsonValue clean;
        std::optional<QString> reads;
    };
    const QList<Case> cases{
        {"cleaned", "  Raw words\n", "Raw words", "Raw words"},
        {"clean-empty", "Only raw", "", "Only raw"},
        {"clean-absent", "Only raw", QJsonValue::Undefined, "Only raw"},
        {"raw-absent", QJsonValue::Undefined, "Only clean", "Only clean"},
        {"no-text", QJsonValue::Undefined, "", std::nullopt},
        {"not-latin", QJsonValue::Undefined, "Lecture lente, 慢读, قراءة 📖", "Lecture lente, 慢读, قراءة 📖"},
    };
    QJsonArray page;
    for (const Case& c : cases) {
        QJsonObject item{{"id", c.id}};
        if (!c.raw.isUndefined())
            item.insert("rawText", c.raw);
        if (!c.clean.isUndefined())
            item.insert("cleanText", c.clean);
        page.append(item);
    }
    scriptContent(200, QJsonObject{{"items", page}, {"count", page.size()}, {"offset", 0}, {"limit", 20}});
    ASSERT_EQ(finish(store->loadContent(true)).value, Outcome::Loaded);
    ContentItem saved;
    saved.id = QStringLiteral("saved");
    saved.rawText = QStringLiteral("Saved raw");
    saved.cleanText = QStringLiteral("Saved clean");
    store->addContent(saved);

    ASSERT_EQ(store->content().size(), cases.size() + 1);
    EXPECT_EQ(store->content()[0].text(), "Saved clean");
    // The added item stands at index 0, so there are cases.size() + 1 entries and case i - 1
    // belongs to index i.
    for (qsizetype i = 0; i <= cases.size(); ++i) {
        const ContentItem& kept = store->content()[i];
        SCOPED_TRACE(kept.id.toStdString());
        EXPECT_EQ(kept.rawText, std::nullopt);
        // The clean text may be absent or empty here, while the raw text has to be absent. With
        // the check of text() below, this shows that the text is kept elsewhere in the item.
        EXPECT_TRUE(kept.cleanText.value_or(QString()).isEmpty());
        if (i > 0)
            EXPECT_EQ(kept.text(), cases[i - 1].reads);
    }
}
