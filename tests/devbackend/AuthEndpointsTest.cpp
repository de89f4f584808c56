/*
 * Checks the sign-in endpoints of the local backend: emailed codes, the sessions they open, token
 * refresh, the user endpoint and sign-out. The helpers sendCode() and verify() are chained into
 * one sign-in, and each new session needs a newly requested code. Expiry is tested by setting
 * lifetimes to zero through a control route, so no test has to wait.
 */
#include <QJsonDocument>
#include <QUuid>
#include <gtest/gtest.h>

#include "support/DevBackend.h"

namespace {

const DevBackend::Headers apiKey{{"apikey", "test-key"}};

QByteArray body(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The hosted-auth API of the local backend, spoken to directly.
class AuthEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(backend.baseUrl().isEmpty()); }

    // Headers default to the API key; passing {} leaves it out, both for the missing-key case and
    // for the control route, which needs none. They are taken by value, so the append below does
    // not touch the shared constant.
    DevBackend::Response post(
        const QString& pathAndQuery, const QJsonObject& json, DevBackend::Headers headers = apiKey)
    {
        headers.append(QNetworkReply::RawHeaderPair("Content-Type", "application/json"));
        return backend.send("POST", pathAndQuery, body(json), headers);
    }

    QString sendCode(const QString& email)
    {
        // ASSERT macros need a function returning void, so a failed request is only recorded here
        // and the test goes on.
        EXPECT_EQ(post("/auth/v1/otp", {{"email", email}, {"create_user", true}}).status, 200);
        return backend.lastSignInCode();
    }

    DevBackend::Response verify(const QString& email, const QString& code, const QString& type = "email")
    {
        return post("/auth/v1/verify", {{"email", email}, {"token", code}, {"type", type}});
    }

    DevBackend::Response withBearer(const QByteArray& verb, const QString& path, const QJsonValue& session)
    {
        const QByteArray token = session["access_token"].toString().toUtf8();
        return backend.send(verb, path, {}, {{"apikey", "test-key"}, {"Authorization", "Bearer " + token}});
    }

    void configure(const QJsonObject& lifetimes)
    {
        ASSERT_EQ(post("/_control/auth", lifetimes, {}).status, 200);
    }

    DevBackend backend;
};

} // namespace

TEST_F(AuthEndpointsTest, ACodeOpensOneSessionForTheUserItCreated)
{
    // The code is requested in mixed case and verified in lower case: the address is matched
    // without regard to case and reported in lower case.
    const QString code = sendCode("Ada@Example.org");
    ASSERT_EQ(code.size(), 6);

    // The wrong code is picked so that it can never equal the real one. The refusal must not use
    // the real code up, as the next request still opens a session with it.
    EXPECT_EQ(verify("ada@example.org", code == "000000" ? "111111" : "000000").status, 403);
    const auto opened = verify("ada@example.org", code, "signup");
    ASSERT_EQ(opened.status, 200);
    const QJsonValue session = opened.json();
    EXPECT_EQ(session["token_type"], "bearer");
    EXPECT_EQ(session["expires_in"], 3600);
    EXPECT_FALSE(session["refresh_token"].toString().isEmpty());
    EXPECT_EQ(session["user"]["email"], "ada@example.org");
    EXPECT_FALSE(QUuid::fromString(session["user"]["id"].toString()).isNull());

    const auto reused = verify("ada@example.org", code);
    EXPECT_EQ(reused.status, 403);
    EXPECT_EQ(reused.json()["error_code"], "otp_expired");

    const auto me = withBearer("GET", "/auth/v1/user", session);
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.json()["id"], session["user"]["id"]);

    // The same address later is the same user.
    const QJsonValue again = verify("ada@example.org", sendCode("ada@example.org"), "recovery").json();
    EXPECT_EQ(again["user"]["id"], session["user"]["id"]);
}

TEST_F(AuthEndpointsTest, RequestsAreRefusedWithoutKeyOrWithBadInput)
{
    EXPECT_EQ(post("/auth/v1/otp", {{"email", "a@b.c"}}, {}).status, 401);
    EXPECT_EQ(post("/auth/v1/otp", {{"email", "not-an-address"}}).status, 400);
    // With create_user off, an unknown address is refused instead of becoming a new user.
    EXPECT_EQ(post("/auth/v1/otp", {{"email", "new@b.c"}, {"create_user", false}}).status, 422);
    // The code itself is good here, so the 400 comes from the type.
    EXPECT_EQ(verify("a@b.c", sendCode("a@b.c"), "phone_change").status, 400);
    EXPECT_EQ(post("/auth/v1/token?grant_type=password", {{"refresh_token", "x"}}).status, 400);
    EXPECT_EQ(backend.send("GET", "/auth/v1/user", {}, apiKey).status, 401);
}

TEST_F(AuthEndpointsTest, CodesAndAccessTokensExpire)
{
    // With a lifetime of zero the code has expired by the time it is verified.
    configure({{"otpLifetime", 0}});
    EXPECT_EQ(verify("a@b.c", sendCode("a@b.c")).status, 403);

    // Codes must last again, or no session would open. The access token now expires at once, so
    // sign-in succeeds but using the token gives 401.
    configure({{"otpLifetime", 3600}, {"accessTokenLifetime", 0}});
    const QJsonValue session = verify("a@b.c", sendCode("a@b.c")).json();
    EXPECT_EQ(session["expires_in"], 0);
    EXPECT_EQ(withBearer("GET", "/auth/v1/user", session).status, 401);

    EXPECT_EQ(post("/_control/auth", {{"otpLifetime", -1}}, {}).status, 400);
    EXPECT_EQ(post("/_control/auth", {{"accessTokenLifetime", 1.5}}, {}).status, 400);
    // A reset also restores the default lifetimes, seen in the 3600 seconds below.
    backend.reset();
    EXPECT_EQ(verify("a@b.c", sendCode("a@b.c")).json()["expires_in"], 3600);
}

TEST_F(AuthEndpointsTest, RefreshTokensWorkOnceAndGlobalSignOutEndsEverySession)
{
    // Two sessions of one user, so that signing out of the first can be seen to end the second.
    const QJsonValue first = verify("a@b.c", sendCode("a@b.c")).json();
    const QJsonValue second = verify("a@b.c", sendCode("a@b.c")).json();
    const QJsonObject refreshBody{{"refresh_token", first["refresh_token"]}};

    const auto refreshed = post("/auth/v1/token?grant_type=refresh_token", refreshBody);
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_NE(refreshed.json()["access_token"], first["access_token"]);
    const auto reused = post("/auth/v1/token?grant_type=refresh_token", refreshBody);
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.json()["msg"], "Invalid Refresh Token: Already Used");

    // Signing out uses the refreshed token, which still works after the old refresh token was
    // refused.
    const auto out = backend.send("POST", "/auth/v1/logout?scope=global", {},
        { { "apikey", "test-key" },
            { "Authorization", "Bearer " + refreshed.json()["access_token"].toString().toUtf8() } });
    EXPECT_EQ(out.status, 204);
    EXPECT_EQ(withBearer("GET", "/auth/v1/user", second).status, 401);
    // Neither the access token nor the refresh token of the other session survives.
    EXPECT_EQ(
        post("/auth/v1/token?grant_type=refresh_token", { { "refresh_token", second["refresh_token"] } }).status, 400);
    EXPECT_EQ(withBearer("POST", "/auth/v1/logout?scope=global", second).status, 401);
}
