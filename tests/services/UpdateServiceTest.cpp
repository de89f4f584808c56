/*
 * Drives UpdateService together with a real FeedUpdater over HTTP, with a local backend giving the
 * scripted answers. Two kinds of time run side by side: the network answers in real time, while
 * the service's delays and dates come from a virtual scheduler that the tests advance by hand. A
 * typical test scripts the feed, builds the service with make(), starts a check by advancing the
 * scheduler or calling checkForUpdates(), and pumps both with settled(). Results are then read
 * from the service's getters and from the captured log.
 */
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>
#include <gtest/gtest.h>

#include "app/CheckForUpdatesViewModel.h"
#include "platform/linux/FeedUpdater.h"
#include "services/AnalyticsService.h"
#include "services/UpdateService.h"
#include "support/DevBackend.h"
#include "support/LogCapture.h"
#include "support/VirtualScheduler.h"

namespace {

const QString feedPath = QStringLiteral("/updates/feed.json");

// The updater against a feed on the local backend, with the program at version 2.0.
class UpdateServiceTest : public ::testing::Test {
protected:
    std::unique_ptr<UpdateService> make(std::optional<QUrl> feed)
    {
        // The fixture owns the updater and the service is built on it, so a second make() in the
        // same test would destroy the updater under the first service.
        updater = std::make_unique<FeedUpdater>(network, feed, QVersionNumber(2, 0));
        // The lambda reads the flag at the moment the service asks, so a test may change it after
        // the service has been built.
        return std::make_unique<UpdateService>(*updater, [this] { return active; });
    }
    // The path starts with a slash, so resolving it replaces any path of the base URL and keeps
    // its host and port.
    std::unique_ptr<UpdateService> make() { return make(backend.baseUrl().resolved(QUrl(feedPath))); }

    void serveFeed(int status, const QJsonObject& body)
    {
        backend.script({{"method", "GET"}, {"path", feedPath}, {"status", status}, {"body", body}});
    }
    // Lets the feed's answer arrive and the service take it on the main turn after.
    bool settled(UpdateService& service)
    {
        // Both loops are needed: qWaitFor processes Qt's events, which brings in the network
        // reply, and runPending runs what was queued on the scheduler as a result. The limit is
        // ten seconds of real time, after which this returns false.
        return QTest::qWaitFor([&] {
            scheduler->runPending();
            return !service.isChecking();
        }, 10000);
    }
    QStringList updateLog() const { return log.withPrefix("[UpdateService]"); }

    // Members are destroyed in reverse order: the updater goes before the network manager it was
    // given, and the scheduler goes last.
    ScopedScheduler scheduler;
    LogCapture log;
    DevBackend backend;
    QNetworkAccessManager network;
    std::unique_ptr<FeedUpdater> updater;
    bool active = true;
};

TEST_F(UpdateServiceTest, CreationLogsTheUpdaterAndSkipsTheAutoCheckWhileInTheBackground)
{
    active = false;
    const auto service = make();
    // The whole list is compared, so an extra line or another order fails too. The interval is one
    // day: 24 * 60 * 60 = 86400 seconds.
    EXPECT_EQ(updateLog(), QStringList({"[UpdateService] Initializing...",
                                        "[UpdateService] Feed URL: " + backend.baseUrl().resolved(QUrl(feedPath)).toString(),
                                        "[UpdateService] Automatic checks: false",
                                        "[UpdateService] Check interval: 86400.0s"}));
    // Checks both sides of the delay: at 2999 the log still has its four opening lines, and one
    // step later, at 3000, the auto-check fires and logs why it does nothing.
    scheduler->advance(2999);
    EXPECT_EQ(updateLog().size(), 4);
    scheduler->advance(1);
    EXPECT_EQ(updateLog().last(), "[UpdateService] App not active, skipping auto-check");
    EXPECT_FALSE(service->isChecking());
    // The skip happens before any request, so the backend has not seen the feed's path at all.
    EXPECT_TRUE(backend.journal(feedPath).isEmpty());
}

TEST_F(UpdateServiceTest, AutoCheckFindsANewerVersionThenAFailureKeepsItAndTheDate)
{
    serveFeed(200, {{"version", "2.1"}, {"build", "210"}, {"url", "https://example.org/kelvora-2.1.tar.gz"}});
    const auto service = make();
    scheduler->advance(3000);
    EXPECT_TRUE(service->isChecking());
    ASSERT_TRUE(settled(*service));
    EXPECT_TRUE(log.contains("[UpdateService] Auto-check triggered"));
    EXPECT_TRUE(log.contains("[UpdateService] ✅ Found update: v2.1 (build 210)"));
    EXPECT_TRUE(log.contains("[UpdateService]    URL: https://example.org/kelvora-2.1.tar.gz"));
    EXPECT_TRUE(service->updateAvailable());
    EXPECT_EQ(service->availableVersion(), "2.1");
    const std::optional<QDateTime> checkedAt = service->lastCheckDate();
    // The date is taken from the virtual clock, so it can be compared exactly.
    EXPECT_EQ(checkedAt, scheduler->now());
    EXPECT_EQ(service->lastError(), std::nullopt);

    // Moves the clock on, so that a failure which wrongly rewrote the date would give a value
    // different from checkedAt.
    scheduler->advance(60000);
    serveFeed(500, {{"error", "down"}});
    service->checkForUpdates();
    ASSERT_TRUE(settled(*service));
    EXPECT_TRUE(log.contains("[UpdateService] ❌ Update check failed:"));
    EXPECT_TRUE(log.contains("[UpdateService]    Domain: KelvoraUpdater"));
    EXPECT_TRUE(service->lastError().has_value());
    EXPECT_TRUE(service->updateAvailable());
    EXPECT_EQ(service->availableVersion(), "2.1");
    EXPECT_EQ(service->lastCheckDate(), checkedAt);
    // The failure is also queued as an analytics event. Only the last one is read, so nothing else
    // may be queued between the failure and this line.
    const QJsonObject error = AnalyticsService::shared().client().queuedEvents().last();
    EXPECT_EQ(error["event"], "app_error");
    EXPECT_EQ(error["properties"].toObject()["context"], "update_check");
}

// The fields keep their own rules (a failure keeps the date of the last check that ended); the
// page reads the one derived state, which never says "up to date" beside an error.
TEST_F(UpdateServiceTest, AFailureAfterFindingNothingReadsAsFailedNotAsUpToDate)
{
    using State = UpdateService::CheckState;
    const auto service = make();
    EXPECT_EQ(service->checkState(), State::NotChecked);
    // One service goes through the rows in order, so each row starts from the state the row before
    // left. The failures therefore follow both a check that found nothing and one that found 2.2,
    // and the last row shows that success clears the error.
    const struct {
        int status;
        QJsonObject feed;
        State after;
        // Compared only in rows that do not fail; a failed row is checked against the service's
        // own error text.
        QString message;
    } checks[] = {
        {200, {{"version", "2.0"}}, State::UpToDate, {}},
        {500, {{"error", "down"}}, State::Failed, {}},
        {200, {{"version", "2.2"}, {"build", "220"}}, State::UpdateAvailable, "2.2"},
        {500, {{"error", "down"}}, State::Failed, {}},
        {200, {{"version", "2.0"}}, State::UpToDate, {}},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.status);
        serveFeed(check.status, check.feed);
        service->checkForUpdates();
        EXPECT_EQ(service->checkState(), State::Checking);
        ASSERT_TRUE(settled(*service));
        EXPECT_EQ(service->checkState(), check.after);
        if (check.after == State::Failed) {
            // The first row succeeds, so a date already exists when the first failure comes.
            EXPECT_TRUE(service->lastCheckDate().has_value()) << "the date of the last check that ended stays";
            EXPECT_EQ(service->checkMessage(), service->lastErrorOrEmpty());
            // Two empty strings would pass the comparison above, so the text must also be there.
            EXPECT_FALSE(service->checkMessage().isEmpty());
        } else {
            EXPECT_EQ(service->checkMessage(), check.message);
        }
    }
}

TEST_F(UpdateServiceTest, AFeedOnAClosedPortEndsTheCheckWithTheErrorAndKeepsTheDate)
{
    // Relies on nothing listening on port 9 of this machine: the check has to fail at the
    // connection, without any HTTP status.
    const auto service = make(QUrl("http://127.0.0.1:9/feed"));
    service->checkForUpdates();
    EXPECT_TRUE(service->isChecking());
    ASSERT_TRUE(settled(*service));
    EXPECT_TRUE(log.contains("[UpdateService] ❌ Update check failed:"));
    EXPECT_TRUE(log.contains("[UpdateService]    Code: 2"));
    ASSERT_TRUE(service->lastError().has_value());
    EXPECT_TRUE(service->lastError()->startsWith("The update feed could not be reached: ")) << service->lastError()->toStdString();
    EXPECT_FALSE(service->isChecking());
    EXPECT_EQ(service->lastCheckDate(), std::nullopt);
    EXPECT_FALSE(service->updateAvailable());
    // The failed check has released the updater, so another can be started.
    EXPECT_TRUE(service->updater().canCheckForUpdates());
}

TEST_F(UpdateServiceTest, ManualCheckOfTheSameVersionFindsNothing)
{
    serveFeed(200, {{"version", "2.0"}});
    const auto service = make();
    service->checkForUpdates();
    EXPECT_TRUE(service->isChecking());
    ASSERT_TRUE(settled(*service));
    EXPECT_TRUE(log.contains("[UpdateService] Manual check triggered"));
    EXPECT_TRUE(log.contains("[UpdateService] ℹ️ No update available"));
    EXPECT_FALSE(service->updateAvailable());
    EXPECT_EQ(service->availableVersion(), std::nullopt);
    EXPECT_TRUE(service->lastCheckDate().has_value());
    EXPECT_EQ(service->lastError(), std::nullopt);
}

TEST_F(UpdateServiceTest, MenuCommandAsksTheUpdaterDirectlyAndIsOffWhileItCannotCheck)
{
    serveFeed(200, {{"version", "3.0"}});
    const auto service = make();
    CheckForUpdatesViewModel menu(service->updater());
    EXPECT_TRUE(menu.canCheckForUpdates());
    menu.checkForUpdates();
    EXPECT_FALSE(menu.canCheckForUpdates());
    // The menu goes past the service to the updater, so the service does not count this as a check
    // of its own.
    EXPECT_FALSE(service->isChecking());
    // settled() would return at once here, because isChecking() is already false. The wait is for
    // the result, which the updater still hands to the service.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler->runPending();
        return service->updateAvailable();
    }, 10000));
    EXPECT_TRUE(menu.canCheckForUpdates());
    EXPECT_FALSE(log.contains("[UpdateService] Manual check triggered"));
}

TEST_F(UpdateServiceTest, WithoutAFeedNothingIsOfferedAndNothingClaimsUpToDate)
{
    const auto service = make(std::nullopt);
    CheckForUpdatesViewModel menu(service->updater());
    EXPECT_FALSE(menu.canCheckForUpdates());
    EXPECT_TRUE(log.contains("[UpdateService] Feed URL: nil"));
    scheduler->advance(3000);
    // The program counts as active here, so the missing feed is the reason logged.
    EXPECT_EQ(updateLog().last(), "[UpdateService] No update feed configured, skipping auto-check");

    service->checkForUpdates();
    ASSERT_TRUE(settled(*service));
    EXPECT_EQ(service->lastCheckDate(), std::nullopt);
    EXPECT_EQ(service->lastError(), "No update feed is configured");
}

TEST_F(UpdateServiceTest, AFailedDownloadKeepsTheCheckRunning)
{
    serveFeed(200, {{"version", "2.0"}});
    const auto service = make();
    service->checkForUpdates();
    // Called directly in the updater's place while the feed's answer is still out.
    service->failedToDownloadUpdate({"2.1", "210", std::nullopt}, {"disk full", "KelvoraUpdater", 9});
    // Runs the scheduler without the event wait of settled(), so that the feed's answer does not
    // end the check before it is looked at.
    scheduler->runPending();
    EXPECT_TRUE(service->isChecking());
    EXPECT_EQ(service->lastError(), "Download failed: disk full");
    EXPECT_TRUE(log.contains("[UpdateService]    Version: 2.1"));
}

} // namespace
