/*
 * Drives the onboarding page's magic-link send and its signed-in signal through a real auth
 * session, and reads back from the backend's journal what was sent. The page gets the session in
 * SetUp, once the base fixture is ready. Sends finish on the event loop, while a user who is
 * already signed in is passed on by work queued on the fixture's clock.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "support/SignInFixture.h"
#include "views/onboarding/AccountStep.h"

namespace {

// The onboarding's account page over a real session against the local backend.
class AccountStepTest : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        waitUntilReady();
        page.setAuth(auth.get());
    }
    // The journal holds a request's body as text, so it is parsed a second time to reach the
    // email. Addresses come back in the order they were journalled.
    QStringList sentAddresses()
    {
        QStringList emails;
        for (const QJsonValue& request : backend.journal("/auth/v1/otp"))
            emails.append(QJsonDocument::fromJson(request["body"].toString().toUtf8())["email"].toString());
        return emails;
    }
    void waitForSend() { ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isLoading(); }, 10000)); }

    AccountStep page;
};

TEST_F(AccountStepTest, TheAddressGoesAsTypedAndTheOutcomeShows)
{
    page.sendMagicLink();
    EXPECT_FALSE(page.isLoading());
    EXPECT_TRUE(sentAddresses().isEmpty()) << "an empty field sends nothing";

    backend.script({{"path", "/auth/v1/otp"}, {"status", 429}, {"body", QJsonObject{{"msg", "Email rate limit exceeded"}}}});
    // Blanks are not an empty field: they go out unchanged, and it is this request that meets the
    // 429.
    page.setEmail(QStringLiteral("   "));
    page.sendMagicLink();
    EXPECT_TRUE(page.isLoading());
    waitForSend();
    EXPECT_EQ(page.errorMessage(), "Email rate limit exceeded");
    EXPECT_FALSE(page.showMagicLinkSent());

    page.setEmail(QStringLiteral(" Ada@Example.org"));
    page.sendMagicLink();
    EXPECT_FALSE(page.hasError()) << "a new send clears the last failure";
    waitForSend();
    EXPECT_TRUE(page.showMagicLinkSent());
    EXPECT_EQ(sentAddresses(), QStringList({"   ", " Ada@Example.org"}));

    // Resending from the sent view: one request per press, and a failure leaves the view as it is.
    backend.script({{"path", "/auth/v1/otp"}, {"status", 500}, {"body", QJsonObject()}});
    page.sendMagicLink();
    waitForSend();
    EXPECT_TRUE(page.showMagicLinkSent());
    EXPECT_TRUE(page.hasError());
    EXPECT_EQ(sentAddresses().size(), 3);
}

TEST_F(AccountStepTest, ASignedInUserPassesThePageOnlyWhileItIsCurrent)
{
    QSignalSpy passed(&page, &AccountStep::signedIn);
    ASSERT_FALSE(signIn().isEmpty());
    EXPECT_EQ(passed.count(), 0) << "a hidden page passes nothing";
    page.setIsCurrent(true);
    EXPECT_EQ(passed.count(), 0) << "the page change that made it current ends first";
    // Becoming current only queues the signal; running the clock's pending work delivers it.
    clock->runPending();
    EXPECT_EQ(passed.count(), 1);

    finish(auth->signOut());
    EXPECT_EQ(passed.count(), 1) << "signing out passes nothing";
    ASSERT_FALSE(signIn().isEmpty());
    // No clock run is needed here: with the page already current, the signal has come by the time
    // the sign-in returns.
    EXPECT_EQ(passed.count(), 2) << "a sign-in completed while the page shows passes it";

    page.setIsCurrent(false);
    page.setIsCurrent(true);
    clock->runPending();
    EXPECT_EQ(passed.count(), 3) << "coming back to the page signed in passes it again";
}

// A send still running when the page goes writes nothing and harms nothing.
TEST_F(AccountStepTest, APageThatIsGoneIgnoresItsSendsOutcome)
{
    backend.script({{"path", "/auth/v1/otp"}, {"delayMs", 200}});
    auto gone = std::make_unique<AccountStep>();
    gone->setAuth(auth.get());
    gone->setEmail(QStringLiteral("ada@example.org"));
    gone->sendMagicLink();
    // The answer is held back 200 ms, so the page is destroyed with its request still open.
    // Settling then gives the late answer time to arrive.
    gone.reset();
    settle();
    EXPECT_EQ(sentAddresses().size(), 1);
}

} // namespace
