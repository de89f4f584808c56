/*
 * Runs AuthService through sign-in, refresh, restart and sign-out against a local backend over
 * real HTTP. The fixture owns one backend, one keychain entry, one notification center and one
 * analytics queue; each create() or start() adds a new client and service on top of them, which is
 * how a restart of the program is played. Tests steer the service side with scripted replies and
 * token lifetimes, then read the outcome from the request journal, the captured log, the posted
 * notifications and the keychain. Recorders and log captures see only what happens after they are
 * made, so where they are placed decides what a test covers.
 */
#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "platform/linux/KeychainSecretStore.h"
#include "services/AnalyticsService.h"
#include "services/AuthClientError.h"
#include "services/AuthError.h"
#include "services/AuthService.h"
#include "services/SupabaseService.h"
#include "support/DevBackend.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "support/TaskOutcome.h"
#include "support/VirtualScheduler.h"

namespace {

// Marks the child process of the last test. Only its presence is checked, not its value.
const char* const withoutSecretService = "KELVORA_TEST_WITHOUT_SECRET_SERVICE";

// Lists the queued events oldest first. This works only while the analytics service is never set
// up, since sent events would leave the queue.
QStringList eventNames(AnalyticsService& analytics)
{
    QStringList names;
    for (const QJsonObject& event : analytics.client().queuedEvents())
        names.append(event["event"].toString());
    return names;
}

// The sign-in session against the local backend's hosted-auth API, with the session kept in the
// test session's real Secret Service.
class AuthServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty address means the backend did not come up; stopping here avoids a string of
        // misleading network failures.
        ASSERT_FALSE(backend.baseUrl().isEmpty());
        // Keeps a proxy configured on the machine from catching the requests to the local backend.
        network.setProxy(QNetworkProxy::NoProxy);
        // Every test starts with nothing kept from an earlier one.
        finish(keychain.remove(AuthClient::sessionKey));
    }

    // The session as a new start of the program builds it (a client of its own, reading what the
    // Secret Service keeps); not yet ready.
    AuthService& create()
    {
        // The client goes into its list first because the service built next keeps working with
        // it. Both lists hold pointers, so references handed out earlier stay valid when the lists
        // grow.
        clients.push_back(std::make_unique<AuthClient>(network, keychain, SupabaseService::authUrl(backend.baseUrl()),
                                                       QStringLiteral("test-key")));
        services.push_back(std::make_unique<AuthService>(*clients.back(), analytics, center));
        return *services.back();
    }
    AuthService& start()
    {
        AuthService& auth = create();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitFor([&] { return auth.isReady(); }, 10000));
        return auth;
    }
    // The client of the newest service. After a second start() the earlier service's client is no
    // longer reachable this way.
    AuthClient& client() { return *clients.back(); }

    // Signs in with the code the backend sends; returns the code.
    QString signIn(AuthService& auth, const QString& email)
    {
        // The send must have finished before the code is read, since the backend reports the last
        // code it issued, whoever it was for.
        EXPECT_TRUE(finish(auth.sendOTP(email)).succeeded());
        const QString code = backend.lastSignInCode();
        EXPECT_TRUE(finish(auth.verifyOTP(email, code)).succeeded());
        EXPECT_TRUE(auth.isLoggedIn());
        return code;
    }

    // A failed read yields an empty session instead of a crash, so a test that relies on the
    // tokens has to check that they are not empty.
    AuthSession currentSession() { return finish(client().session()).value.value_or(AuthSession{}); }

    // The access tokens the service hands out from now on last `seconds`.
    void tokensLast(int seconds)
    {
        const QJsonObject lifetime{{"accessTokenLifetime", seconds}};
        // A failed ASSERT leaves only this helper; the calling test goes on with the old lifetime,
        // though it is already marked as failed.
        ASSERT_EQ(backend.send("POST", "/_control/auth", QJsonDocument(lifetime).toJson()).status, 200);
    }

    // Signed in with an access token that has already run out; the tokens handed out afterwards
    // last an hour.
    AuthService& signedInWithAnExpiredToken(const QString& email)
    {
        // The lifetime applies when a token is issued, so zero has to be set before the sign-in
        // and the hour restored after it. Otherwise the token fetched by a later refresh would
        // have run out as well.
        tokensLast(0);
        AuthService& auth = start();
        signIn(auth, email);
        tokensLast(3600);
        return auth;
    }

    // Starts the last test again in a child process and judges its result; defined at the end,
    // after the test that uses it.
    void runWithoutSecretService();

    // Members are destroyed in reverse order, so the backend, network, keychain and center outlive
    // the clients and services that use them. Keep the lists below last.
    DevBackend backend;
    QNetworkAccessManager network;
    // A service name of its own: the program's shared session in other test processes of the
    // same desktop session reads the real one.
    KeychainSecretStore keychain{SupabaseService::keychainService + QStringLiteral(".tests")};
    NotificationCenter center;
    // Never set up: its events stay in its queue for the tests to read.
    AnalyticsService analytics{network, QStringLiteral("kva_test"), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    // Must stay before the services, which refer to these clients and so have to be destroyed
    // first.
    std::vector<std::unique_ptr<AuthClient>> clients;
    std::vector<std::unique_ptr<AuthService>> services;
};

} // namespace

TEST_F(AuthServiceTest, SignInRefreshAndSignOutWithNoSecretInAnyLogLine)
{
    // Made before the service starts, so the search for secrets at the end covers the start, the
    // sign-in, both refresh messages and the sign-out.
    LogCapture log;
    NotificationRecorder changes(center, AuthService::userDidChange);
    AuthService& auth = start();
    QSignalSpy cleared(&auth, &AuthService::clearingLocalData);
    QSignalSpy loading(&auth, &AuthService::isLoadingChanged);

    const QString code = signIn(auth, QStringLiteral("ada@example.org"));
    EXPECT_FALSE(auth.isLoading());
    // Sending the code and verifying it each turn loading on and off again: two calls, four
    // changes.
    EXPECT_EQ(loading.count(), 4);
    ASSERT_TRUE(auth.user());
    const QString id = auth.user()->id;
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    // A round trip through QUuid shows that the 36 characters are a real UUID and not just text of
    // the right length. The service keeps it in upper case, while Qt prints lower case.
    EXPECT_EQ(QUuid::fromString(id).toString(QUuid::WithoutBraces), id.toLower());
    EXPECT_EQ(auth.user()->email, "ada@example.org");
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_EQ(changes.posts, QList<QVariantMap>({{{"userId", id}}}));
    EXPECT_TRUE(log.contains("[Auth] OTP sent to ada@example.org"));
    EXPECT_TRUE(log.contains("[Auth] OTP verified successfully with type: email"));
    EXPECT_TRUE(log.contains("[Auth] User signed in"));

    const AuthSession first = currentSession();
    ASSERT_TRUE(finish(auth.refreshSession(true)).succeeded());
    const AuthSession second = currentSession();
    EXPECT_NE(second.accessToken, first.accessToken);
    EXPECT_NE(second.refreshToken, first.refreshToken);
    // The result is an optional inside an optional: the outer one is empty when the call failed,
    // the inner one when nobody is signed in.
    EXPECT_EQ(finish(auth.accessToken()).value.value_or(std::nullopt), second.accessToken);
    // A forced refresh writes both lines: the general one for any new token and its own.
    EXPECT_TRUE(log.contains("[Auth] Token refreshed automatically"));
    EXPECT_TRUE(log.contains("[Auth] Token force-refreshed"));

    ASSERT_TRUE(finish(auth.signOut()).succeeded());
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_FALSE(auth.user());
    EXPECT_EQ(cleared.count(), 1);
    // Signing in posts the user's id; signing out posts a map without one.
    EXPECT_EQ(changes.posts, QList<QVariantMap>({{{"userId", id}}, {}}));
    EXPECT_TRUE(log.contains("[Auth] Logged out successfully"));
    EXPECT_TRUE(log.contains("[Analytics] Reset user identity"));
    EXPECT_EQ(eventNames(analytics), QStringList({"$identify", "login_completed", "logged_out"}));
    const QJsonArray logout = backend.journal("/auth/v1/logout");
    ASSERT_EQ(logout.size(), 1);
    EXPECT_EQ(logout[0]["query"], "scope=global");
    // The refresh replaced the first token, so the sign-out has to present the second; the global
    // scope ends the user's other sessions too.
    EXPECT_EQ(logout[0]["headers"]["authorization"], "Bearer " + second.accessToken);
    for (const QJsonValue& request : backend.journal())
        EXPECT_EQ(request["headers"]["apikey"], "test-key") << request["path"].toString().toStdString();
    // Asks the service directly, since a signed-out state in the program alone would not prove
    // that the token had stopped working.
    EXPECT_EQ(backend.send("GET", "/auth/v1/user", {},
                           {{"apikey", "k"}, {"Authorization", "Bearer " + second.accessToken.toUtf8()}}).status, 401);

    ASSERT_EQ(code.size(), 6);
    for (const QString& secret :
        { code, first.accessToken, first.refreshToken, second.accessToken, second.refreshToken }) {
        // An empty string is contained in any line, so an empty secret would make the check below
        // fail for the wrong reason.
        ASSERT_FALSE(secret.isEmpty());
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains(secret)) << qPrintable(line);
    }
}

TEST_F(AuthServiceTest, TheNextStartRestoresTheSessionFromTheSecretService)
{
    const QString email = QStringLiteral("ada@example.org");
    signIn(start(), email);
    // Copied now, because after create() the last entry in the list is the restarted service, not
    // this one.
    const AuthUser user = *services.back()->user();

    LogCapture log;
    // Made after the sign-in, so it records only what the restored session announces.
    NotificationRecorder changes(center, AuthService::userDidChange);
    // Uses create() and not start(), since the connection below has to be in place before the
    // service becomes ready.
    AuthService& restarted = create();
    // Stays empty if the signal never comes, which the comparison with true below tells apart from
    // being ready but signed out. It captures the state at the very moment of the signal: whoever
    // waits for readiness must already find the user there.
    std::optional<bool> loggedInWhenReady;
    QObject::connect(
        &restarted, &AuthService::isReadyChanged, [&] { loggedInWhenReady = restarted.isAuthenticated(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarted.isReady(); }, 10000));

    EXPECT_EQ(loggedInWhenReady, true);
    EXPECT_EQ(restarted.user(), user);
    // Both the initial event and the restore apply the session; it is announced once.
    EXPECT_EQ(changes.posts, QList<QVariantMap>({{{"userId", user.id}}}));
    // Identifying the user in analytics is not held back like the notification, so applying the
    // session twice logs it twice.
    EXPECT_EQ(log.withPrefix("[Analytics] Identified user: " + user.id).size(), 2);
    EXPECT_TRUE(log.contains("[Auth] Initial session loaded"));
    EXPECT_TRUE(log.contains("[Auth] Existing session found for: " + email));
}

TEST_F(AuthServiceTest, WithNothingStoredTheSessionIsReadyAndSignedOut)
{
    LogCapture log;
    NotificationRecorder changes(center, AuthService::userDidChange);
    AuthService& auth = start();
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_FALSE(auth.user());
    EXPECT_TRUE(changes.posts.isEmpty());
    EXPECT_TRUE(log.contains("[Auth] No existing session: Auth session missing."));

    // Nothing to refresh: both forms fail, nothing reaches the service, nobody is signed out.
    for (const bool force : {true, false}) {
        const auto refreshed = finish(auth.refreshSession(force));
        ASSERT_TRUE(refreshed.errorAs<AuthClientError>());
        EXPECT_EQ(refreshed.errorAs<AuthClientError>()->kind(), AuthClientError::Kind::SessionMissing);
    }
    // The fallback is an empty string on purpose: a failed call would give that and not match, so
    // only a successful call that reports no token passes.
    EXPECT_EQ(finish(auth.accessToken()).value.value_or(QString()), std::nullopt);
    EXPECT_TRUE(backend.journal("/auth/v1/token").isEmpty());
    EXPECT_TRUE(changes.posts.isEmpty());
}

TEST_F(AuthServiceTest, AnExpiredAccessTokenIsRefreshedOnceWhenNext)
{
    // Replaces the clock before the service exists, so the token's hour can be passed by advancing
    // it instead of waiting.
    ScopedScheduler clock;
    AuthService& auth = start();
    signIn(auth, QStringLiteral("ada@example.org"));
    const QString token = finish(auth.accessToken()).value->value_or(QString());
    // Moves to 3569 seconds into the hour. With 31 seconds left the token is still handed out as
    // it is and no request is made.
    clock->advance(60 * 60 * 1000 - 31 * 1000);
    EXPECT_EQ(finish(auth.accessToken()).value.value_or(std::nullopt), token);
    EXPECT_TRUE(backend.journal("/auth/v1/token").isEmpty());

    // Now 29 seconds are left, and the token is renewed although it has not quite run out. The
    // margin therefore lies between 29 and 31 seconds.
    clock->advance(2000);
    // Two requests at the same moment share the one refresh.
    auto first = auth.accessToken();
    // Asked for before the first result is collected; finishing the first call beforehand would
    // make this a plain read of the new token and prove nothing about sharing.
    auto second = auth.accessToken();
    const std::optional<QString> refreshed = finish(std::move(first)).value.value_or(std::nullopt);
    EXPECT_EQ(finish(std::move(second)).value.value_or(std::nullopt), refreshed);
    ASSERT_TRUE(refreshed);
    EXPECT_NE(*refreshed, token);
    EXPECT_EQ(backend.journal("/auth/v1/token").size(), 1);
    EXPECT_TRUE(auth.isLoggedIn());
}

TEST_F(AuthServiceTest, ARefreshTokenTheServiceRefusesEndsTheSession)
{
    AuthService& auth = start();
    signIn(auth, QStringLiteral("ada@example.org"));
    NotificationRecorder changes(center, AuthService::userDidChange);
    backend.reset(); // the service forgets every session

    const auto refreshed = finish(auth.refreshSession(true));
    ASSERT_TRUE(refreshed.errorAs<AuthClientError>());
    EXPECT_EQ(refreshed.errorAs<AuthClientError>()->status(), 400);
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_EQ(changes.posts, QList<QVariantMap>({{}}));
    // A new start is signed out too, so the refused session does not come back from the keychain.
    EXPECT_FALSE(start().isLoggedIn());
}

TEST_F(AuthServiceTest, ACodeIsTriedAsEachKindInTurn)
{
    const QJsonObject refused{{"code", 403}, {"error_code", "otp_expired"}, {"msg", "Token has expired or is invalid"}};
    // A successful reply that names the user but carries no tokens. It cannot sign anyone in, so
    // the service goes on to the next kind.
    const QJsonObject userOnly { { "id", QUuid::createUuid().toString(QUuid::WithoutBraces) },
        { "email", "ada@example.org" } };
    struct Case {
        const char* name;
        // With "times" set to 2 the first two verify requests get the scripted refusal and the
        // third reaches the backend itself, which accepts the code. With 3 no request reaches it.
        QList<QJsonObject> scripts; // for the verify requests, in turn
        bool rightCode;
        bool signsIn;
        QStringList logLines;
    };
    const QString failed
        = QStringLiteral("[Auth] OTP verification failed with type %1: Token has expired or is invalid");
    const std::vector<Case> cases {
        { "refused as email and signup, accepted as recovery",
            { { { "status", 403 }, { "body", refused }, { "times", 2 } } }, true, true,
            { failed.arg("email"), failed.arg("signup"), "[Auth] OTP verified successfully with type: recovery" } },
        { "answered with a user only under every kind", { { { "status", 200 }, { "body", userOnly }, { "times", 3 } } },
            true, false, {} },
        { "a wrong code", {}, false, false, { failed.arg("email"), failed.arg("signup"), failed.arg("recovery") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reset();
        // The first case ends signed in, so without this the next start would restore its session.
        finish(keychain.remove(AuthClient::sessionKey));
        AuthService& auth = start();
        ASSERT_TRUE(finish(auth.sendOTP(QStringLiteral("ada@example.org"))).succeeded());
        const QString code = backend.lastSignInCode();
        // Taken by value because the path is added to it, while the table stays const.
        for (QJsonObject script : c.scripts) {
            script.insert("path", "/auth/v1/verify");
            backend.script(script);
        }
        // Begins after the code was sent, so only the verification is captured.
        LogCapture log;
        // Appending a digit makes the code longer than the one sent, so it cannot match by chance.
        const auto verified
            = finish(auth.verifyOTP(QStringLiteral("ada@example.org"), c.rightCode ? code : code + "9"));

        EXPECT_EQ(verified.succeeded(), c.signsIn);
        EXPECT_EQ(auth.isLoggedIn(), c.signsIn);
        EXPECT_FALSE(auth.isLoading());
        if (!c.signsIn) {
            ASSERT_TRUE(verified.errorAs<AuthError>());
            EXPECT_EQ(verified.errorAs<AuthError>()->kind(), AuthError::Kind::InvalidOTP);
            EXPECT_EQ(verified.errorAs<AuthError>()->text(), "Invalid verification code");
        }
        QStringList types;
        // The journal keeps each request body as text, so it is parsed again to find the kind that
        // was tried. All three cases are expected to go through the full list in this order.
        for (const QJsonValue& request : backend.journal("/auth/v1/verify"))
            types.append(QJsonDocument::fromJson(request["body"].toString().toUtf8())["type"].toString());
        EXPECT_EQ(types, QStringList({"email", "signup", "recovery"}));
        // The prefix fits both "OTP verification failed" and "OTP verified successfully". The
        // reply with only a user matches neither: that case expects no line at all.
        EXPECT_EQ(log.withPrefix("[Auth] OTP ver"), c.logLines);
    }
}

TEST_F(AuthServiceTest, ACodeThatCannotBeSentIsANetworkError)
{
    struct Case {
        const char* name;
        QJsonObject script;
        QString text;
    };
    // The user sees the service's own message if there is one, otherwise a text with the status. A
    // long message is cut to 1000 characters and its full size added: 512 * 1024 one-byte letters
    // give 524288 bytes.
    const std::vector<Case> cases{
        {"refused by the service",
         {{"path", "/auth/v1/otp"}, {"status", 429}, {"body", QJsonObject{{"msg", "Email rate limit exceeded"}}}},
         "Email rate limit exceeded"},
        {"a reply that is not JSON", {{"path", "/auth/v1/otp"}, {"status", 502}, {"body", "<html>"}},
         "The sign-in service answered with status 502"},
        {"a message of half a megabyte",
         {{"path", "/auth/v1/otp"}, {"status", 500}, {"body", QJsonObject{{"msg", QString(512 * 1024, u'm')}}}},
         QString(1000, u'm') + "… (524288 bytes)"},
    };
    // One service runs through all the rows, so each also shows that a failed send leaves it ready
    // for another try.
    AuthService& auth = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.script(c.script);
        LogCapture log;
        QSignalSpy loading(&auth, &AuthService::isLoadingChanged);
        const auto sent = finish(auth.sendOTP(QStringLiteral("ada@example.org")));
        ASSERT_TRUE(sent.errorAs<AuthError>());
        EXPECT_EQ(sent.errorAs<AuthError>()->kind(), AuthError::Kind::NetworkError);
        EXPECT_EQ(sent.errorAs<AuthError>()->text(), c.text);
        // Compares the whole log, so a second line, such as the uncut message, would fail too.
        EXPECT_EQ(log.lines(), QStringList({"[Auth] Failed to send OTP: " + c.text}));
        EXPECT_FALSE(auth.isLoading());
        // On and off once each: loading must also end when the send fails.
        EXPECT_EQ(loading.count(), 2);
    }
}

TEST_F(AuthServiceTest, ASignOutThatFailsAtTheServiceStillEndsTheSessionForGood)
{
    AuthService& auth = start();
    signIn(auth, QStringLiteral("ada@example.org"));
    QSignalSpy cleared(&auth, &AuthService::clearingLocalData);
    NotificationRecorder changes(center, AuthService::userDidChange);
    backend.script({{"path", "/auth/v1/logout"}, {"status", 500}, {"body", QJsonObject{{"msg", "Database error"}}}});
    LogCapture log;

    // The service's error is only logged; for the caller the sign-out has succeeded, because the
    // local session is gone either way.
    ASSERT_TRUE(finish(auth.signOut()).succeeded());
    EXPECT_TRUE(log.contains("[Auth] Logout error: Database error"));
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_FALSE(auth.user());
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(changes.posts, QList<QVariantMap>({{}}));
    // Counts one name instead of comparing the queue, which also holds the events of the sign-in.
    EXPECT_EQ(eventNames(analytics).count("logged_out"), 1);
    // The session is not kept for the next start either.
    EXPECT_FALSE(start().isLoggedIn());
}

// A forced refresh the service keeps waiting, and the user signs out meanwhile: signed out at once,
// with the keychain emptied and the service told while the refresh still hangs; its late answer,
// a new session, signs nobody back in and is written nowhere.
TEST_F(AuthServiceTest, SigningOutDoesNotWaitForAHangingRefreshWhoseAnswerIsThenDropped)
{
    AuthService& auth = start();
    signIn(auth, QStringLiteral("ada@example.org"));
    // Read while still signed in; once the sign-out has run there is no session left to take the
    // token from.
    const AuthSession held = currentSession();
    NotificationRecorder changes(center, AuthService::userDidChange);
    QSignalSpy cleared(&auth, &AuthService::clearingLocalData);
    // The service's own answer, held back long enough for anything the sign-out waits for.
    constexpr int hangMs = 10000;
    backend.script({{"path", "/auth/v1/token"}, {"delayMs", hangMs}});
    auto refreshing = auth.refreshSession(true);
    // Waits until the refresh has arrived at the backend. Without this the sign-out might come
    // before the request and the two would not overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal("/auth/v1/token").size() == 1; }, 10000));

    LogCapture log;
    // Not finished yet on purpose: the checks that follow look at what the call did before it
    // returned.
    auto signingOut = auth.signOut();
    // No turn of the event loop has passed: the window turns to the sign-in screen now.
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_FALSE(auth.user());
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(changes.posts, QList<QVariantMap>({{}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return signingOut.isReady(); }, hangMs));
    // The proof that the sign-out did not wait: it is complete while the refresh is still held
    // back.
    EXPECT_FALSE(refreshing.isReady());
    EXPECT_EQ(finish(keychain.read(AuthClient::sessionKey)).value->status, SecretStore::Status::NotFound);
    const QJsonArray logout = backend.journal("/auth/v1/logout");
    ASSERT_EQ(logout.size(), 1);
    // The refresh has delivered nothing yet, so the sign-out can only use the token held before
    // it.
    EXPECT_EQ(logout[0]["headers"]["authorization"], "Bearer " + held.accessToken);

    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshing.isReady(); }, 3 * hangMs));
    const auto refreshed = finish(std::move(refreshing));
    ASSERT_TRUE(refreshed.errorAs<AuthClientError>());
    // The late answer is reported to the refresh's caller as a missing session, not as a success,
    // although the service did issue new tokens.
    EXPECT_EQ(refreshed.errorAs<AuthClientError>()->kind(), AuthClientError::Kind::SessionMissing);
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_FALSE(auth.user());
    // The same counts as before the answer came in, so it caused no second clearing and no further
    // notification.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(changes.posts, QList<QVariantMap>({{}}));
    EXPECT_EQ(finish(auth.accessToken()).value.value_or(QString()), std::nullopt);
    EXPECT_EQ(finish(keychain.read(AuthClient::sessionKey)).value->status, SecretStore::Status::NotFound);
    // The whole list of lines: a "Token refreshed" entry here would mean that the dropped answer
    // had been applied.
    EXPECT_EQ(log.withPrefix("[Auth]"), QStringList({"[Auth] User signed out", "[Auth] Logged out successfully"}));
    EXPECT_FALSE(start().isLoggedIn());
}

// The sign-out does not refresh the session it ends, but an access token that has run out cannot
// end the user's sessions at the service: the sign-out gets one for that alone.
TEST_F(AuthServiceTest, SigningOutWithAnExpiredTokenStillEndsEverySessionAtTheService)
{
    const QString email = QStringLiteral("ada@example.org");
    AuthService& auth = signedInWithAnExpiredToken(email);
    // The same user on another device.
    const DevBackend::Headers key{{"apikey", "test-key"}};
    // Signs in with plain requests, past the AuthService, so the program knows nothing of this
    // second session and cannot end it by its own means.
    ASSERT_EQ(backend.send("POST", "/auth/v1/otp", QJsonDocument(QJsonObject{{"email", email}}).toJson(), key).status, 200);
    const QJsonObject code{{"email", email}, {"token", backend.lastSignInCode()}, {"type", "email"}};
    const QString elsewhere = backend.send("POST", "/auth/v1/verify", QJsonDocument(code).toJson(), key)
                                  .json()["access_token"].toString();
    ASSERT_FALSE(elsewhere.isEmpty());

    ASSERT_TRUE(finish(auth.signOut()).succeeded());
    EXPECT_FALSE(auth.isLoggedIn());
    // Exactly one token request, the one made for the sign-out. The sign-in itself goes through
    // the verify path and does not count here.
    EXPECT_EQ(backend.journal("/auth/v1/token").size(), 1);
    // The other device's token is refused, which shows that the sign-out was accepted at the
    // service and reached beyond this session.
    EXPECT_EQ(backend.send("GET", "/auth/v1/user", {}, {{"apikey", "k"}, {"Authorization", "Bearer " + elsewhere.toUtf8()}}).status, 401);
    // The token fetched to sign out is kept nowhere.
    EXPECT_EQ(finish(keychain.read(AuthClient::sessionKey)).value->status, SecretStore::Status::NotFound);
    EXPECT_FALSE(start().isLoggedIn());
}

// The sign-out tells the service after the user is signed out here, while a sign-in may begin. The
// code is verified only once the service has ended the old sessions, or their end would end the
// new one too. (An expired token keeps the sign-out's request from the service for a while.)
TEST_F(AuthServiceTest, ASignInRightAfterASignOutKeepsItsNewSession)
{
    const QString email = QStringLiteral("ada@example.org");
    AuthService& auth = signedInWithAnExpiredToken(email);
    // The sign-out needs a new token before it can tell the service, so delaying that request by
    // five seconds holds its end-all-sessions request back as well.
    backend.script({{"path", "/auth/v1/token"}, {"delayMs", 5000}});

    auto signingOut = auth.signOut();
    EXPECT_FALSE(auth.isLoggedIn());
    // Runs while the sign-out is still under way. If the code were verified at once, the pending
    // request would then end the session just created.
    signIn(auth, email);
    EXPECT_TRUE(finish(std::move(signingOut)).succeeded());
    EXPECT_TRUE(auth.isLoggedIn());
    // Being logged in is only local knowledge; a forced refresh makes the service confirm that the
    // session still exists there.
    EXPECT_TRUE(finish(auth.refreshSession(true)).succeeded()) << "the new session lives at the service";
    EXPECT_TRUE(auth.isLoggedIn());
}

TEST_F(AuthServiceTest, OnlyAChangeOfUserIsAnnounced)
{
    AuthService& auth = start();
    NotificationRecorder changes(center, AuthService::userDidChange);
    signIn(auth, QStringLiteral("ada@example.org"));
    const QString ada = auth.user()->id;
    // The same user signs in again, so nothing is posted.
    signIn(auth, QStringLiteral("ada@example.org"));
    // Changes straight from one user to the other: a single post with the new id and no signed-out
    // post between them.
    signIn(auth, QStringLiteral("bob@example.org"));
    const QString bob = auth.user()->id;
    ASSERT_NE(ada, bob);
    ASSERT_TRUE(finish(auth.signOut()).succeeded());
    signIn(auth, QStringLiteral("bob@example.org"));
    // Five sign-ins and sign-outs, four posts. The last one repeats bob's id because the user had
    // been nobody in between.
    EXPECT_EQ(changes.posts, QList<QVariantMap>({{{"userId", ada}}, {{"userId", bob}}, {}, {{"userId", bob}}}));
}

TEST_F(AuthServiceTest, TheSettingsStoreFollowsAChangeOfUserBeforeOtherObservers)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    // Built before the observer below is added, so it hears of the change first. If observers were
    // called in another order, the recorded values would still be those of the previous user.
    AppSettings settings(defaults, center);
    // Registered after the settings store, as the dictation history is.
    QList<QPair<std::optional<QString>, bool>> seen;
    center.addObserver(AuthService::userDidChange,
                       [&](const QVariantMap&) { seen.append({settings.currentUserId(), settings.privacyMode()}); });

    AuthService& auth = start();
    signIn(auth, QStringLiteral("ada@example.org"));
    const QString ada = auth.user()->id;
    // Stored for ada only. After the sign-out the value reads true again, and false returns with
    // her next sign-in.
    settings.setPrivacyMode(false);
    ASSERT_TRUE(finish(auth.signOut()).succeeded());
    signIn(auth, QStringLiteral("ada@example.org"));

    // In order: ada with the default, nobody with the default, ada with her own choice. A stale
    // store would show the earlier user or value in one of these places.
    const QList<QPair<std::optional<QString>, bool>> expected{{ada, true}, {std::nullopt, true}, {ada, false}};
    EXPECT_EQ(seen, expected);
}

// QtKeychain settles on its backend once per process, so this test runs itself again in a child
// process whose session bus is gone.
TEST_F(AuthServiceTest, WithoutASecretServiceTheSessionLastsThisRunAndIsWrittenNowhere)
{
    // The parent takes this branch and leaves the checks to the child. The variable also keeps the
    // child from starting a child of its own.
    if (!qEnvironmentVariableIsSet(withoutSecretService)) {
        runWithoutSecretService();
        return;
    }
    LogCapture log;
    AuthService& auth = start();
    EXPECT_FALSE(auth.isLoggedIn());
    signIn(auth, QStringLiteral("ada@example.org"));
    ASSERT_TRUE(finish(auth.refreshSession(true)).succeeded());
    const AuthSession session = currentSession();
    // The warning comes once, even though the sign-in and the refresh both produce a session to be
    // kept.
    EXPECT_EQ(log.withPrefix("[Auth] No Secret Service answers").size(), 1) << qPrintable(log.lines().join('\n'));
    // Another service in the same process finds no session, so the fallback memory is not shared
    // between clients.
    EXPECT_FALSE(start().isLoggedIn());

    for (const QString& root : {QDir::homePath(), qEnvironmentVariable("XDG_CONFIG_HOME"),
                                qEnvironmentVariable("XDG_DATA_HOME")}) {
        // Hidden files and subfolders are included, since settings and caches are usually kept
        // there.
        QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // Files of 16 MiB or more and those that cannot be opened are passed over. The refresh
            // token is searched for because it is what would bring the session back.
            if (file.size() < 16 * 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
                EXPECT_FALSE(file.readAll().contains(session.refreshToken.toUtf8())) << qPrintable(file.fileName());
            }
        }
    }
}

void AuthServiceTest::runWithoutSecretService()
{
    QProcess child;
    // Starts from the parent's environment, so the child differs from it only in the two variables
    // set below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(withoutSecretService, "1");
    // Names a socket that does not exist, so connecting to the session bus fails and no Secret
    // Service can be found.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvora-test-bus");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The filter is built from the running test's own names, so it still fits if the test is
    // renamed.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    // The child runs the full sign-in and file search, so it gets a minute; a hang counts as a
    // failure.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // The exit code alone is not enough: googletest also returns 0 when the filter matches no
    // test, and then reports 0 tests instead of 1.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}
