/*
 * Checks what the analytics service puts into its events and when it sends them, against a local
 * backend that records each request and can be told to refuse one. An event is first seen in the
 * client's queue, then in the backend's journal once a request has carried it there. Tests about
 * content read only the queue, while those about delivery call setup first and then trigger
 * sending by event count, by virtual time or by the flush at quit. The scheduler moves only when a
 * test advances it, but the network runs in real time, so journal checks wait on the event loop.
 */
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSysInfo>
#include <QTest>
#include <gtest/gtest.h>

#include "services/AnalyticsService.h"
#include "support/DevBackend.h"
#include "support/LogCapture.h"
#include "support/NetworkAnswers.h"
#include "support/VirtualScheduler.h"

namespace {

QJsonObject properties(const QJsonObject& event)
{
    return event["properties"].toObject();
}

// The analytics wrapper and its client, sending to the local backend's batch intake.
class AnalyticsServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a backend address.
        ASSERT_FALSE(backend.baseUrl().isEmpty());
        // Requests to the local backend must not go through a proxy configured on the machine.
        network.setProxy(QNetworkProxy::NoProxy);
    }

    QList<QJsonObject> queued() { return analytics.client().queuedEvents(); }
    // An empty queue gives an empty object, so a missing event shows up as a failed comparison
    // instead of a read past the end.
    QJsonObject last() { return queued().isEmpty() ? QJsonObject() : queued().last(); }

    // The batches the backend has received, decoded.
    const QJsonArray batches()
    {
        // The const return type selects the read-only operator[] on the result, which gives values
        // and not references into a temporary array.
        QJsonArray received;
        // The journal's "batch" is the whole request body; the events are in that body's own
        // "batch" array, hence the repeated key in the tests.
        for (const QJsonValue& request : backend.journal("/batch/"))
            received.append(request["batch"]);
        return received;
    }
    // Waits (on the event loop, not the clock) until `count` batches have arrived.
    bool receive(qsizetype count)
    {
        // A batch can be in the journal before the client has handled its answer, so callers that
        // need an empty queue wait for that separately.
        return QTest::qWaitFor(
            [&] { return batches().size() >= count && analytics.client().queuedEvents().size() < 1000; }, 10000);
    }

    ScopedScheduler clock;
    DevBackend backend;
    QNetworkAccessManager network;
    // Declared last, so it is built after the network manager and backend it is given and
    // destroyed before them.
    AnalyticsService analytics{network, QStringLiteral("kva_test"), backend.baseUrl()};
};

} // namespace

TEST_F(AnalyticsServiceTest, EventsCarryThePlatformAndIdentityProperties)
{
    LogCapture log;
    // The caller's own "platform" loses to the service's value, while "hotkey" passes through.
    analytics.capture("hotkey_triggered", {{"hotkey", "read"}, {"platform", "macos"}});
    EXPECT_EQ(last()["event"], "hotkey_triggered");
    EXPECT_EQ(properties(last())["hotkey"], "read");
    EXPECT_EQ(properties(last())["platform"], "linux");
    const QString anonymous = last()["distinct_id"].toString();

    QCoreApplication::setApplicationVersion({});
    // Without an email the "$set" object has no such key at all, and an empty application version
    // is reported as "unknown".
    analytics.identify("0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F", std::nullopt);
    EXPECT_EQ(last()["event"], "$identify");
    EXPECT_EQ(last()["distinct_id"], "0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F");
    EXPECT_EQ(properties(last())["$anon_distinct_id"], anonymous);
    EXPECT_EQ(properties(last())["$set"], QJsonObject({{"platform", "linux"}, {"app_version", "unknown"}}));

    QCoreApplication::setApplicationVersion("1.4.2");
    analytics.identify("0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F", "ada@example.org");
    EXPECT_EQ(properties(last())["$set"],
              QJsonObject({{"email", "ada@example.org"}, {"platform", "linux"}, {"app_version", "1.4.2"}}));
    // The version is global to the process, and other tests here expect "unknown".
    QCoreApplication::setApplicationVersion({});

    analytics.capture("tts_paused");
    EXPECT_EQ(last()["distinct_id"], "0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F");
    analytics.reset();
    analytics.capture("tts_resumed");
    // A reset must create a new anonymous id: going back to the earlier one would link later
    // events to the identified user.
    EXPECT_NE(last()["distinct_id"], "0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F");
    EXPECT_NE(last()["distinct_id"], anonymous);

    EXPECT_EQ(log.lines(), QStringList({"[Analytics] Identified user: 0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F",
                                        "[Analytics] Identified user: 0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F",
                                        "[Analytics] Reset user identity"}));
}

TEST_F(AnalyticsServiceTest, TheErrorEventDescribesTheError)
{
    LogCapture log;
    // The context argument wins over the "context" property, so "mine" disappears and "feed" is
    // kept.
    analytics.captureError({"The feed could not be read", "UpdateError", "UpdateErrorDomain", 4}, "update_check",
                           {{"context", "mine"}, {"feed", "stable"}});
    EXPECT_EQ(last()["event"], "app_error");
    EXPECT_EQ(properties(last()), QJsonObject({
                                      {"platform", "linux"},
                                      {"context", "update_check"},
                                      {"error_message", "The feed could not be read"},
                                      {"error_type", "UpdateError"},
                                      {"app_version", "unknown"},
                                      {"build_number", "unknown"},
                                      {"macos_version", QSysInfo::prettyProductName()},
                                      {"error_domain", "UpdateErrorDomain"},
                                      {"error_code", 4},
                                      {"feed", "stable"},
                                  }));
    EXPECT_EQ(log.lines(), QStringList({"[Analytics] Captured error: update_check - The feed could not be read"}));
}

TEST_F(AnalyticsServiceTest, OnlyIdentifiedUsersGetAPersonProfile)
{
    analytics.setup();
    analytics.capture("app_launched");
    EXPECT_EQ(properties(last())["$process_person_profile"], false);
    analytics.identify("0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F", std::nullopt);
    analytics.capture("tts_started");
    // After identification the key is absent, not set to true.
    EXPECT_FALSE(properties(last()).contains("$process_person_profile"));
}

TEST_F(AnalyticsServiceTest, SetUpRunsOnceAndSendsQueuedEventsInGzipBatches)
{
    analytics.capture("app_launched");
    LogCapture log;
    analytics.setup();
    analytics.setup();
    EXPECT_TRUE(analytics.isInitialized());
    EXPECT_EQ(log.lines(), QStringList({"[Analytics] Analytics client initialized"}));
    // One event captured before setup plus one launch event; a second launch event would make
    // three.
    ASSERT_EQ(queued().size(), 2);
    EXPECT_EQ(queued()[1]["event"], "Application Opened");

    // 2 + 17 = 19 queued events, one short of the 20 that trigger a batch without the timer.
    for (int i = 0; i < 17; ++i)
        analytics.capture("dictation_started", {{"mode", "hands_free"}});
    ASSERT_TRUE(waitUntilAnswered(network));
    EXPECT_TRUE(batches().isEmpty());

    analytics.capture("overlay_opened", {{"has_text", true}, {"has_url", false}, {"source_app", "Firefox"}});
    ASSERT_TRUE(receive(1));
    const QJsonObject batch = batches()[0].toObject();
    EXPECT_EQ(batch["api_key"], "kva_test");
    const QJsonArray events = batch["batch"].toArray();
    ASSERT_EQ(events.size(), 20);
    EXPECT_EQ(events[0]["event"], "app_launched");
    EXPECT_EQ(events[19]["properties"]["has_text"], true);
    EXPECT_EQ(events[19]["timestamp"], "2026-01-01T12:00:00.000Z");
    const QJsonArray requests = backend.journal("/batch/");
    EXPECT_EQ(requests[0]["headers"]["content-encoding"], "gzip");
    EXPECT_TRUE(QTest::qWaitFor([&] { return queued().isEmpty(); }, 10000));
}

TEST_F(AnalyticsServiceTest, FewEventsGoOutEvery30SecondsAndUndeliveredOnesWait)
{
    analytics.setup();
    analytics.capture("tts_started", {{"source", "hotkey"}, {"text_length", 42}});
    clock->advance(29999);
    ASSERT_TRUE(waitUntilAnswered(network));
    EXPECT_TRUE(batches().isEmpty());

    // Scripted just before the last millisecond of the 30 s, so the first timed batch is the one
    // refused.
    backend.script({{"path", "/batch/"}, {"status", 503}});
    clock->advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal("/batch/").size() == 1; }, 10000));
    ASSERT_TRUE(waitUntilAnswered(network));
    // Events leave the queue on delivery, not on sending, so both survive the 503.
    EXPECT_EQ(queued().size(), 2);

    clock->advance(30000);
    ASSERT_TRUE(receive(2));
    // Index 0 is the refused request, which the journal also keeps; index 1 is the retry with the
    // same two events.
    EXPECT_EQ(batches()[1]["batch"].toArray().size(), 2);
    EXPECT_EQ(batches()[1]["batch"][1]["properties"]["text_length"], 42);
    EXPECT_TRUE(QTest::qWaitFor([&] { return queued().isEmpty(); }, 10000));
}

// At quit nothing waits for the next 30 s: the queue goes out, batch after batch.
TEST_F(AnalyticsServiceTest, AtQuitTheQueueIsSentInFull)
{
    analytics.setup();
    for (int i = 0; i < 250; ++i)
        analytics.capture("hotkey_triggered", {{"n", i}});
    analytics.flushBeforeQuit();
    // Checked without waiting, because the flush returns only when the sending is over.
    EXPECT_TRUE(queued().isEmpty());
    qsizetype sent = 0;
    for (const QJsonValue& batch : batches())
        sent += batch["batch"].toArray().size();
    EXPECT_EQ(sent, 251) << "with the launch event";

    // An undelivered batch ends the wait, and its events stay queued.
    backend.script({{"path", "/batch/"}, {"status", 503}});
    analytics.capture("app_launched");
    analytics.flushBeforeQuit();
    EXPECT_EQ(queued().size(), 1);
}

TEST_F(AnalyticsServiceTest, OfflineTheQueueKeepsTheNewestThousandEvents)
{
    backend.stop();
    analytics.setup();
    for (int i = 0; i < 1200; ++i)
        analytics.capture("hotkey_triggered", {{"n", i}});
    clock->advance(30000);
    ASSERT_TRUE(waitUntilAnswered(network));
    const QList<QJsonObject> waiting = queued();
    ASSERT_EQ(waiting.size(), 1000);
    // With the launch event 1201 were queued, so the oldest 201 are dropped: the launch event and
    // n = 0 to 199.
    EXPECT_EQ(properties(waiting.first())["n"], 200);
    EXPECT_EQ(properties(waiting.last())["n"], 1199);
}
