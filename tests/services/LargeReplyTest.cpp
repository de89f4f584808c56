#include <QThread>
#include <algorithm>
#include <functional>
#include <vector>
#include <QTest>
#include <gtest/gtest.h>

#include "services/APIService.h"
#include "services/ContentStore.h"
#include "support/ContentScripts.h"
#include "support/ContentStoreFixture.h"
#include "support/IdsOf.h"
#include "support/LogCapture.h"
#include "support/LongTexts.h"
#include "support/MainThreadStall.h"
#include "support/PeakMemory.h"
#include "support/TaskOutcome.h"
#include "support/UnrulyReplies.h"

namespace {

constexpr qsizetype pageBytes = 20 * 1024 * 1024;

// Awaits `task` for its end only.
template <typename T>
QCoro::Task<> ended(QCoro::Task<T> task)
{
    co_await task;
}

// A library page of 20 MB, or a flood of 100 MB, from the local backend: what a reply this large
// does to the window while it is read, and what becomes of it when nobody wants it any more.
class LargeReplyTest : public ContentStoreFixture {
protected:
    // The next content list is a page of 20 items, `pageBytes` in all.
    void scriptPage() { ContentScripts::scriptList(backend, 200, LongTexts::libraryPage(pageBytes, 20)); }

    // The page has arrived whole (it is the first reply of the test); reading it starts now.
    static bool pageArrived(const LogCapture& log) { return !log.withPrefix(arrivalLine).isEmpty(); }
    // `line`, just written, is the page's arrival.
    static bool isPageArrival(const LogCapture& log, const QString& line)
    {
        return line.startsWith(arrivalLine) && log.withPrefix(arrivalLine).size() == 1;
    }

    static inline const QString arrivalLine = QStringLiteral("[API] Status: 200, Body size: ");
};

} // namespace

// The main thread keeps answering while the page is read, and results come back on it in the
// order the replies were handled: a small reply that arrives while the page is being read waits
// for the page.
TEST_F(LargeReplyTest, APageIsReadWhileTheWindowGoesOnAndResultsKeepTheirOrder)
{
    scriptPage();
    LogCapture log;
    MainThreadStall stall;
    log.onLine([&](const QString& line) {
        if (isPageArrival(log, line))
            stall.restart();
    });
    QStringList arrived;
    QList<QThread*> threads;
    auto note = [&](const QString& what) {
        arrived.append(what);
        threads.append(QThread::currentThread());
    };
    auto page = api->fetchContentList(std::nullopt, 20, 0).then([&](const QList<ContentItem>& items) {
        note(QStringLiteral("content %1").arg(items.size()));
    });
    std::optional<QCoro::Task<>> podcasts;
    const bool done = stall.waitUntil(
        [&] {
            // The executor hands its turn on through the program's (virtual) clock.
            clock->runPending();
            if (!podcasts && pageArrived(log))
                podcasts.emplace(api->fetchPodcasts(std::nullopt).then([&](const QList<PodcastItem>&) { note("podcasts"); }));
            return arrived.size() == 2;
        },
        20000);
    ASSERT_TRUE(done) << "arrived: " << arrived.join(", ").toStdString();
    RecordProperty("longestStallMs", int(stall.longestMs()));
    EXPECT_LT(stall.longestMs(), 100) << "the main thread was busy that long while the page was read";
    EXPECT_EQ(arrived, QStringList({"content 20", "podcasts"}));
    EXPECT_EQ(threads, QList<QThread*>(2, QThread::currentThread()));
}

// Signing out while the page is read: the store is empty and stays so; the page, read to its
// end, is dropped rather than shown to whoever signs in next.
TEST_F(LargeReplyTest, APageReadForAResetStoreIsDropped)
{
    scriptPage();
    LogCapture log;
    auto load = store->loadContent(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageArrived(log); }, 20000));
    ASSERT_TRUE(store->content().isEmpty()) << "the page was read before the test could reset the store";
    store->reset();

    EXPECT_EQ(finish(std::move(load)).value, ContentStore::LoadOutcome::Dropped);
    EXPECT_TRUE(log.contains("[API] Decoded 20 content items (offset: 0)"));
    EXPECT_TRUE(store->content().isEmpty());
    EXPECT_FALSE(store->lastContentFetch().has_value());
    EXPECT_FALSE(store->isLoadingContent());
    EXPECT_TRUE(log.withPrefix("[ContentStore] Loaded").isEmpty());

    // The store still loads for the next user.
    ContentScripts::scriptList(backend, 200, LongTexts::libraryPage(64 * 1024, 2, QStringLiteral("Next")));
    EXPECT_EQ(finish(store->loadContent(true)).value, ContentStore::LoadOutcome::Loaded);
    EXPECT_EQ(idsOf(store->content()), QStringList({"Next-0", "Next-1"}));
}

// Bodies of tens of megabytes that nobody reads as content: a flood cut at the library's cap of
// 64 MB, and replies read whole only for a line of the log. Taking them in, cutting them and
// dropping them never keeps the window from its frames for long: each piece costs a frame at the
// most. Before, the body was kept in one buffer copied whole as it grew, and read as text whole:
// 160 ms to 1 s of main thread at a time on this busy machine, where the pieces cost 5-25 ms.
TEST_F(LargeReplyTest, LargeBodiesNobodyReadsKeepTheWindowGoing)
{
    using UnrulyReplies::flood;
    struct Case {
        const char* name;
        QJsonObject script;
        std::function<QCoro::Task<>()> start;
        QString error;
        QString logPrefix;
    };
    const auto listing = [&] { return ended(api->fetchContentList(std::nullopt, 20, 0)); };
    const QString tooLarge = QStringLiteral("Network error: The reply is larger than the 64 MB this request accepts.");
    const std::vector<Case> cases{
        {"100 MB sent chunked", flood("GET", "/api/content", 200, 100, false), listing, tooLarge, "[API] Network error: "},
        {"an error reply of 60 MB", flood("GET", "/api/content", 500, 60, false), listing, "Server error: 500",
         "[API] Error response: xxx"},
        {"a fetched page of 60 MB that is no item", flood("POST", "/api/content/fetch", 200, 60, false),
         [&] { return ended(api->fetchURLContent(QStringLiteral("https://example.org/long"))); },
         "Failed to parse response: ", "[API] Fetch URL response: xxx"},
    };
    // The main thread's longest stall while `c` runs, once it has ended as it should.
    const auto longestStall = [&](const Case& c) -> qint64 {
        backend.script(c.script);
        LogCapture log;
        MainThreadStall stall;
        stall.restart();
        auto request = c.start();
        const bool ended = stall.waitUntil(
            [&] {
                clock->runPending();
                return request.isReady();
            },
            30000);
        stall.stop();
        EXPECT_TRUE(ended);
        const auto outcome = finish(std::move(request));
        const std::optional<APIError> error = outcome.errorAs<APIError>();
        EXPECT_TRUE(error && error->text().startsWith(c.error)) << qPrintable(error ? error->text() : "no APIError");
        EXPECT_EQ(log.withPrefix(c.logPrefix).size(), 1);
        return stall.longestMs();
    };
    // A frame, with room for a machine busy with other work.
    constexpr qint64 boundMs = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The best of three tries: a busy host now and then holds the whole machine longer than a
        // frame, in the middle of any work; the program's own long stalls come back every time.
        qint64 best = longestStall(c);
        for (int retry = 0; retry < 2 && best >= boundMs; ++retry)
            best = std::min(best, longestStall(c));
        RecordProperty(std::string("longestStallMs ") + c.name, int(best));
        EXPECT_LT(best, boundMs) << "the main thread was busy that long with the reply";
    }
}

// A failed reply serves only a line of the log: a 500 of 60 MB passes through without being kept,
// while the log still tells its length and shows its start.
TEST_F(LargeReplyTest, AnErrorReplyKeepsOnlyWhatItsLogLineShows)
{
    backend.script(UnrulyReplies::flood("GET", "/api/content", 500, 60, false));
    LogCapture log;
    const bool measuresMemory = PeakMemory::reset();
    const qint64 memoryBefore = PeakMemory::kilobytes();
    auto listing = api->fetchContentList(std::nullopt, 20, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock->runPending();
            return listing.isReady();
        },
        30000));
    if (measuresMemory) {
        EXPECT_LT(PeakMemory::kilobytes() - memoryBefore, 24 * 1024) << "kB of peak memory";
    }
    const std::optional<APIError> error = finish(std::move(listing)).errorAs<APIError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "Server error: 500");
    EXPECT_TRUE(log.contains("[API] Status: 500, Body size: 62914560 bytes"));
    EXPECT_EQ(log.withPrefix("[API] Error response: "),
              QStringList("[API] Error response: " + QString(1000, u'x') + "… (62914560 bytes)"));
}
