#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

#include "platform/linux/FeedUpdater.h"
#include "services/APIService.h"
#include "services/AuthClientError.h"
#include "services/AuthError.h"
#include "services/UpdateService.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"
#include "support/SignInFixture.h"
#include "support/UnrulyReplies.h"

namespace {

using namespace UnrulyReplies;

// One way a server misbehaves, and what the client should report of it.
struct Misbehaviour {
    const char* name;
    QJsonObject script;
    // The client has to give up on its own: the clock reaches the deadline.
    bool needsDeadline = false;
    // The failure's text; nothing where it is the transport's own words (a cut connection).
    std::optional<QString> text;
    // The transfer failed (rather than bringing an unwelcome status).
    bool isTransportFailure = true;
};

// The sign-in session, the backend client, analytics and the update feed against a local backend
// that trickles, breaks off, redirects to another server or floods, in virtual time. No client
// may wait past its deadline, take in much more than its cap, or send anything to the other
// server.
class UnrulyServerTest : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        ASSERT_FALSE(elsewhere.baseUrl().isEmpty());
        waitUntilReady();
    }

    // The rows every client meets, for a request of `method` to `path` whose reply holds `body`
    // when it comes whole and may be at most `capText`; `redirected` is what the client says of
    // a 307.
    std::vector<Misbehaviour> misbehaviours(const QString& method, const QString& path, const QByteArray& body,
                                            const QString& capText, const QString& redirected)
    {
        const QString tooLarge = QStringLiteral("The reply is larger than the %1 this request accepts").arg(capText);
        return {
            {"trickling", trickle(method, path, body), true, "The request timed out."},
            {"cut after a head that announces a body", cutAfterHead(method, path, 200, 40)},
            {"redirected to another server", redirect(method, path, 307, elsewhere.baseUrl()), false, redirected, false},
            {"100 MB announced", flood(method, path, 200, 100, true), false, tooLarge + " (104857600 bytes)."},
            {"100 MB sent chunked", flood(method, path, 200, 100, false), false, tooLarge + "."},
        };
    }

    // Scripts the row, starts what sends `requests` to `path`, lets the clock reach the deadline
    // where the row needs it, and waits until `ended`. Checks what every row shares: not over
    // before the deadline, nothing past the cap taken in, nothing sent elsewhere, no peak of
    // memory near the flood.
    void run(const Misbehaviour& row, const QString& path, qint64 cap, const std::function<void()>& start,
             const std::function<bool()>& ended, qsizetype requests = 1)
    {
        backend.script(row.script);
        const qsizetype before = backend.journal(path).size();
        network.resetCount();
        const bool measuresMemory = PeakMemory::reset();
        const qint64 memoryBefore = PeakMemory::kilobytes();
        start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal(path).size() >= before + requests; }, 10000));
        if (row.needsDeadline) {
            // The first byte came with the head; one every few seconds follows.
            ASSERT_TRUE(QTest::qWaitFor([&] { return network.mostReceived() >= 1; }, 10000));
            clock->advance(deadlineMs - 1);
            EXPECT_FALSE(ended());
            clock->advance(1);
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                clock->runPending();
                return ended();
            },
            20000));
        EXPECT_LE(network.mostReceived(), cap + slackPastCap);
        if (measuresMemory) {
            EXPECT_LT(PeakMemory::kilobytes() - memoryBefore, 24 * 1024) << "kB of peak memory";
        }
        EXPECT_EQ(elsewhere.journal(), QJsonArray());
        // What the row did not use up is not left for the next.
        backend.send("DELETE", "/_control/script");
    }

    static constexpr qint64 deadlineMs = 60000;
    DevBackend elsewhere;
};

} // namespace

TEST_F(UnrulyServerTest, ASignInCodeIsSentWithinADeadlineAndACap)
{
    const QString path = QStringLiteral("/auth/v1/otp");
    auto rows = misbehaviours("POST", path, R"({"message_id": "0f6b2e1c"})", "1 MB",
                              "The sign-in service answered with status 307");
    // Qt may take a chunked body cut short for a whole one: the sign-in client sees no JSON in it.
    rows.push_back({"cut after a chunked head", cutAfterHead("POST", path, 200)});
    for (const Misbehaviour& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        std::optional<QCoro::Task<>> sending;
        run(row, path, AuthClient::replyCap, [&] { sending = auth->sendOTP(QStringLiteral("ada@example.org")); },
            [&] { return !auth->isLoading(); });
        const auto sent = finish(std::move(*sending));
        ASSERT_TRUE(sent.errorAs<AuthError>());
        EXPECT_EQ(sent.errorAs<AuthError>()->kind(), AuthError::Kind::NetworkError);
        const QString text = sent.errorAs<AuthError>()->text();
        if (row.text) {
            EXPECT_EQ(text, *row.text);
        }
        EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(log.withPrefix("[Auth]"), QStringList({"[Auth] Failed to send OTP: " + text}));
    }
}

// A service too slow for one kind of code would otherwise keep the screen a minute for each.
TEST_F(UnrulyServerTest, TheKindsOfACodeShareOneDeadline)
{
    backend.script({{"path", "/auth/v1/verify"}, {"status", 403}, {"body", QJsonObject{{"msg", "Token has expired or is invalid"}}}});
    const Misbehaviour row{"the second kind trickles", trickle("POST", "/auth/v1/verify", R"({"user": {}})"), true,
                           "The request timed out."};
    LogCapture log;
    std::optional<QCoro::Task<>> verifying;
    run(row, "/auth/v1/verify", AuthClient::replyCap,
        [&] { verifying = auth->verifyOTP(QStringLiteral("ada@example.org"), QStringLiteral("123456")); },
        [&] { return !auth->isLoading(); }, 2);
    const auto verified = finish(std::move(*verifying));
    ASSERT_TRUE(verified.errorAs<AuthError>());
    EXPECT_EQ(verified.errorAs<AuthError>()->kind(), AuthError::Kind::NetworkError);
    EXPECT_EQ(verified.errorAs<AuthError>()->text(), "The request timed out.");
    EXPECT_EQ(backend.journal("/auth/v1/verify").size(), 2) << "no third kind after the deadline";
    EXPECT_EQ(log.withPrefix("[Auth]"),
              QStringList({"[Auth] OTP verification failed with type email: Token has expired or is invalid",
                           "[Auth] OTP verification failed with type signup: The request timed out."}));
}

// Readers of the session and a forced refresh all wait for the one refresh under way, and all
// hear its failure at its deadline; a timeout is not a refusal, so the user stays signed in.
TEST_F(UnrulyServerTest, ATricklingRefreshHoldsEveryReaderOnlyUntilItsDeadline)
{
    signIn();
    clock->advance(60 * 60 * 1000);
    const QByteArray body = R"({"access_token": "a", "refresh_token": "r", "expires_in": 3600})";
    std::optional<QCoro::Task<std::optional<QString>>> first;
    std::optional<QCoro::Task<std::optional<QString>>> second;
    std::optional<QCoro::Task<>> forced;
    run({"trickling", trickle("POST", "/auth/v1/token", body), true}, "/auth/v1/token", AuthClient::replyCap,
        [&] {
            first = auth->accessToken();
            second = auth->accessToken();
            forced = auth->refreshSession(true);
        },
        [&] { return first->isReady() && second->isReady() && forced->isReady(); });

    for (auto* reader : {&first, &second}) {
        const auto read = finish(std::move(**reader));
        ASSERT_TRUE(read.succeeded());
        EXPECT_EQ(*read.value, std::nullopt) << "no token";
    }
    const auto refreshed = finish(std::move(*forced));
    ASSERT_TRUE(refreshed.errorAs<AuthClientError>());
    EXPECT_EQ(refreshed.errorAs<AuthClientError>()->description(), "The request timed out.");
    EXPECT_EQ(backend.journal("/auth/v1/token").size(), 1);
    EXPECT_TRUE(auth->isLoggedIn());

    // The next read tries again, and the service answers now.
    EXPECT_TRUE(finish(auth->accessToken()).value.value_or(std::nullopt).has_value());
    EXPECT_EQ(backend.journal("/auth/v1/token").size(), 2);
}

// A quit while the service never answers a refresh: the quit waits for the answer until the
// refresh's own deadline and no longer, and the kept session stays as it was, for the next start
// to try; the quit signs nobody out.
TEST_F(UnrulyServerTest, AQuitWaitsForARefreshUntilItsDeadlineAndKeepsTheSession)
{
    signIn();
    const QByteArray kept = finish(keychain.read(AuthClient::sessionKey)).value->data;
    clock->advance(60 * 60 * 1000);
    backend.script(trickle("POST", "/auth/v1/token", R"({"access_token": "a"})"));
    auto reading = auth->accessToken();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal("/auth/v1/token").size() == 1; }, 10000));

    // The clock moves from inside the quit's wait: to a moment before the deadline, then to it.
    const qint64 quitAt = clock->monotonicMs();
    bool returned = false;
    std::optional<bool> waitingBeforeTheDeadline;
    QTimer::singleShot(0, [&] {
        clock->advance(deadlineMs - 1);
        QTimer::singleShot(0, [&] {
            waitingBeforeTheDeadline = !returned;
            if (!returned)
                clock->advance(1);
        });
    });
    client.keepSessionBeforeQuit();
    returned = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitingBeforeTheDeadline.has_value(); }, 10000));
    EXPECT_TRUE(*waitingBeforeTheDeadline) << "the quit gave up while the answer could still come";
    EXPECT_EQ(clock->monotonicMs() - quitAt, deadlineMs);

    const auto read = finish(std::move(reading));
    ASSERT_TRUE(read.succeeded());
    EXPECT_EQ(*read.value, std::nullopt) << "no token";
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(finish(keychain.read(AuthClient::sessionKey)).value->data, kept);
}

TEST_F(UnrulyServerTest, ADictationWaitsForATricklingRefreshNoLongerThanItsDeadline)
{
    signIn();
    APIService api(network, *auth, backend.baseUrl());
    QTemporaryFile recording;
    ASSERT_TRUE(recording.open());
    recording.write(QByteArray(16000, '\0'));
    recording.close();
    clock->advance(60 * 60 * 1000);
    LogCapture log;
    std::optional<QCoro::Task<DictationResult>> upload;
    run({"trickling", trickle("POST", "/auth/v1/token", R"({"access_token": "a"})"), true}, "/auth/v1/token",
        AuthClient::replyCap,
        [&] { upload = api.transcribeDictation(QUrl::fromLocalFile(recording.fileName()), {}, std::nullopt, "c"); },
        [&] { return !backend.journal("/api/dictation").isEmpty(); });

    // It goes without a token, as with no session, and hears the backend's answer.
    EXPECT_TRUE(log.contains("[API] WARNING: No auth session for dictation!"));
    EXPECT_FALSE(backend.journal("/api/dictation")[0].toObject()["headers"].toObject().contains("authorization"));
    const auto uploaded = finish(std::move(*upload));
    ASSERT_TRUE(uploaded.errorAs<APIError>());
    EXPECT_EQ(uploaded.errorAs<APIError>()->kind(), APIError::Kind::Unauthorized);
}

TEST_F(UnrulyServerTest, ABackendRequestEndsWithinItsDeadlineAndItsEndpointsCap)
{
    signIn();
    APIService api(network, *auth, backend.baseUrl());
    const QString path = QStringLiteral("/api/audio");
    for (const Misbehaviour& row : misbehaviours("GET", path, R"({"items": []})", "4 MB", "Server error: 307")) {
        SCOPED_TRACE(row.name);
        std::optional<QCoro::Task<QList<AudioItem>>> listing;
        run(row, path, APIService::otherReplyCap, [&] { listing = api.fetchAudioList(std::nullopt); },
            [&] { return listing->isReady(); });
        const auto listed = finish(std::move(*listing));
        ASSERT_TRUE(listed.errorAs<APIError>());
        const APIError error = *listed.errorAs<APIError>();
        EXPECT_EQ(error.kind(), row.isTransportFailure ? APIError::Kind::NetworkError : APIError::Kind::ServerError);
        if (row.text) {
            EXPECT_EQ(error.text(), row.isTransportFailure ? "Network error: " + *row.text : *row.text);
        }
    }
}

// An error status stands whatever the size of its body: the cap still ends the download, and the
// caller hears the server's error rather than of a reply too large; the log has the status, the
// size as far as it is known, and the body's start.
TEST_F(UnrulyServerTest, AnErrorReplyPastTheCapIsTheServersError)
{
    signIn();
    APIService api(network, *auth, backend.baseUrl());
    const QString path = QStringLiteral("/api/audio");
    for (const bool announced : {true, false}) {
        const Misbehaviour row{announced ? "500 of 60 MB announced" : "500 of 60 MB sent chunked",
                               flood("GET", path, 500, 60, announced), false, "Server error: 500", false};
        SCOPED_TRACE(row.name);
        LogCapture log;
        std::optional<QCoro::Task<QList<AudioItem>>> listing;
        run(row, path, APIService::otherReplyCap, [&] { listing = api.fetchAudioList(std::nullopt); },
            [&] { return listing->isReady(); });
        const auto listed = finish(std::move(*listing));
        ASSERT_TRUE(listed.errorAs<APIError>());
        EXPECT_EQ(listed.errorAs<APIError>()->kind(), APIError::Kind::ServerError);
        EXPECT_EQ(listed.errorAs<APIError>()->text(), *row.text);
        ASSERT_EQ(log.withPrefix("[API] Status: ").size(), 1);
        if (announced) {
            EXPECT_EQ(log.withPrefix("[API] Status: ")[0], "[API] Status: 500, Body size: 62914560 bytes");
        }
        EXPECT_EQ(log.withPrefix("[API] Error response: xxx").size(), 1);
        EXPECT_TRUE(log.withPrefix("[API] Network error: ").isEmpty());
    }
}

// The library's pages carry whole texts: a page of 5 MB is an ordinary answer there, and its
// cap is what a flood meets. This flood announces its length: read for 64 MB, it would give
// Qt's read-ahead limit, which a main thread starved of time can see overrun, a long time to
// fail. What is taken in past a cap is measured with the smaller caps above.
TEST_F(UnrulyServerTest, ALibraryPageMayBeLargeButNotEndless)
{
    signIn();
    APIService api(network, *auth, backend.baseUrl());
    const QString text(5 * megabyte, u'a');
    backend.script({{"method", "GET"}, {"path", "/api/content"}, {"status", 200},
                    {"body", QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "c1"}, {"rawText", text}}}}}}});
    const auto page = finish(api.fetchContentList(std::nullopt, 20, 0));
    ASSERT_TRUE(page.succeeded());
    EXPECT_EQ(page.value->value(0).text(), text);

    backend.script(flood("GET", "/api/content", 200, 100, true));
    const auto flooded = finish(api.fetchContentList(std::nullopt, 20, 0));
    ASSERT_TRUE(flooded.errorAs<APIError>());
    EXPECT_EQ(flooded.errorAs<APIError>()->text(),
              "Network error: The reply is larger than the 64 MB this request accepts (104857600 bytes).");
}

TEST_F(UnrulyServerTest, AnAnalyticsBatchEndsWithinADeadlineAndStaysQueued)
{
    AnalyticsClient sender(network);
    // Batches go out only when the test flushes.
    sender.setup({QStringLiteral("kva_test"), backend.baseUrl(), false, 20, 24 * 60 * 60 * 1000});
    sender.capture(QStringLiteral("app_launched"), {});
    QSignalSpy ended(&sender, &AnalyticsClient::batchEnded);
    const QString path = QStringLiteral("/batch/");
    for (const Misbehaviour& row : misbehaviours("POST", path, R"({"status": 1})", "64 KB", {})) {
        SCOPED_TRACE(row.name);
        ended.clear();
        run(row, path, 64 * 1024, [&] { sender.flush(); }, [&] { return ended.count() == 1; });
        EXPECT_EQ(sender.queuedEvents().size(), 1) << "kept for the next try";
    }
}

TEST_F(UnrulyServerTest, AnUpdateCheckEndsWithinADeadlineAndACap)
{
    const QString path = QStringLiteral("/updates/feed.json");
    FeedUpdater updater(network, backend.baseUrl().resolved(QUrl(path)), QVersionNumber(2, 0));
    UpdateService service(updater, [] { return false; });
    for (const Misbehaviour& row :
         misbehaviours("GET", path, R"({"version": "2.1"})", "64 KB", "the server answered with status 307")) {
        SCOPED_TRACE(row.name);
        run(row, path, 64 * 1024, [&] { service.checkForUpdates(); }, [&] { return !service.isChecking(); });
        ASSERT_TRUE(service.lastError().has_value());
        EXPECT_TRUE(service.lastError()->startsWith("The update feed could not be reached: "));
        if (row.text) {
            EXPECT_EQ(*service.lastError(), "The update feed could not be reached: " + *row.text);
        }
        EXPECT_FALSE(service.updateAvailable());
    }
}
