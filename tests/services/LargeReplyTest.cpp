#include <QThread>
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
#include "support/TaskOutcome.h"

namespace {

constexpr qsizetype pageBytes = 20 * 1024 * 1024;

// A library page of 20 MB from the local backend: what a reply this large does to the window
// while it is read, and what becomes of it when nobody wants it any more.
class LargeReplyTest : public ContentStoreFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ContentStoreFixture::SetUp());
        ContentScripts::scriptList(backend, 200, LongTexts::libraryPage(pageBytes, 20));
    }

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
