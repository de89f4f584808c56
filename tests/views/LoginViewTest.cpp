/*
 * Exercises the sign-in screen's two steps, address and then code, against the real session
 * service and a local backend. A test sets the view model's fields as typing would, calls settle()
 * so that the replies arrive, and then reads both the view model and the backend's record of
 * requests. Delays pass by moving the fixture's clock, and clipboard codes come from a fake
 * pasteboard. Two tests load the QML screen, which has a view model of its own, because they check
 * what is drawn. Those two switch the theme in the shared settings and have to put it back.
 */
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "app/ApplicationActivation.h"
#include "support/FakePasteboard.h"
#include "support/QuickWindowHost.h"
#include "support/ScreenInk.h"
#include "support/SignInFixture.h"
#include "models/AppSettings.h"
#include "theme/Theme.h"
#include "views/LoginView.h"

namespace {

const QString email = QStringLiteral("ada@example.org");
const QString invalidCode = QStringLiteral("Invalid verification code");

// Emits the signals by hand, so no window has to lose or gain focus. Inactive goes first to make
// each call a full return to the application.
void becomeActive()
{
    emit ApplicationActivation::shared().applicationStateChanged(Qt::ApplicationInactive);
    emit ApplicationActivation::shared().applicationStateChanged(Qt::ApplicationActive);
}

// The sign-in screen's rules with the real session service and the local backend.
class LoginViewTest : public SignInFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the view model is built on *auth.
        SignInFixture::SetUp();
        waitUntilReady();
        view = std::make_unique<LoginView>(*auth, pasteboard);
    }

    // Sends the code and waits for the code step; returns the code the backend sent.
    QString reachCodeStep()
    {
        // If the pasteboard already holds a code, it has been tried by the time this returns,
        // since opening the code step reads the clipboard.
        view->setEmail(email);
        view->sendCode();
        settle();
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(view->showOTPInput());
        return backend.lastSignInCode();
    }

    // The sign-in screen itself, brought to its code step through its own view model.
    void openScreenOnCodeStep()
    {
        // An ASSERT in here ends only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well.
        screen = std::make_unique<QuickWindowHost>(QStringLiteral("views/LoginView.qml"),
                                                   QVariantMap{{"auth", QVariant::fromValue(auth.get())}}, QSize(700, 700));
        ASSERT_TRUE(screen->root()) << screen->error.toStdString();
        screen->root()->setHeight(700);
        screenModel = screen->findObject<LoginView>(QStringLiteral("loginViewModel"));
        ASSERT_TRUE(screenModel);
        screenModel->setEmail(email);
        screenModel->sendCode();
        settle();
    }

    FakePasteboard pasteboard;
    std::unique_ptr<LoginView> view;
    std::unique_ptr<QuickWindowHost> screen;
    // Belongs to the loaded screen and must not be used once `screen` is reset.
    LoginView* screenModel = nullptr;
};

TEST_F(LoginViewTest, TheEmailStepSendsTheAddressAsTypedAndShowsWhyASendFailed)
{
    EXPECT_FALSE(view->canSendCode());
    // Called although the button would be disabled: the view model itself has to refuse, so no
    // request is recorded.
    view->sendCode();
    EXPECT_TRUE(backend.journal("/auth/v1/otp").isEmpty());

    // Spaces count as an entered address. They are neither trimmed nor refused here; the backend
    // gets all three and its message is what the user sees.
    view->setEmail(QStringLiteral("   "));
    EXPECT_TRUE(view->emailEntered());
    view->sendCode();
    // Before settle() the request is still under way, and a second send is barred until it ends.
    EXPECT_TRUE(view->isLoading());
    EXPECT_FALSE(view->canSendCode());
    settle();

    const QJsonArray sent = backend.journal("/auth/v1/otp");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(sent[0]["body"].toString().toUtf8())["email"], "   ");
    EXPECT_FALSE(view->showOTPInput());
    EXPECT_EQ(view->errorMessage(), "Unable to validate email address: invalid format");
    EXPECT_TRUE(view->canSendCode());

    // The next send clears the row; its success opens the code step.
    view->setEmail(email);
    view->sendCode();
    EXPECT_FALSE(view->hasError());
    settle();
    EXPECT_TRUE(view->showOTPInput());
    EXPECT_FALSE(view->hasError());
}

TEST_F(LoginViewTest, TheSixthTypedCharacterVerifiesWithoutAKeyPress)
{
    const QString code = reachCodeStep();
    // Runs over the first characters of the code, each time one short of complete at most, and
    // none of these steps may send anything.
    for (int typed = 1; typed < LoginView::codeLength; ++typed) {
        view->setOtpCode(code.left(typed));
        EXPECT_FALSE(view->codeComplete());
        EXPECT_FALSE(view->canVerifyCode());
    }
    EXPECT_TRUE(verifiedCodes().isEmpty());

    view->setOtpCode(code);
    EXPECT_TRUE(view->isLoading());
    // The code is complete, but its check has already begun, so there is nothing left for the
    // button to do.
    EXPECT_FALSE(view->canVerifyCode());
    settle();
    // The right code takes a single request, where a rejected one takes three.
    EXPECT_EQ(verifiedCodes(), QStringList({code}));
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_FALSE(view->hasError());
}

// Seven characters at once wait for "Verify", which sends them all; letters count as
// characters; a rejected code empties the field and says so.
TEST_F(LoginViewTest, ARejectedCodeIsShownAndTheFieldEmptied)
{
    reachCodeStep();
    view->setOtpCode(QStringLiteral("1234567"));
    EXPECT_TRUE(view->canVerifyCode());
    EXPECT_TRUE(verifiedCodes().isEmpty());

    view->verifyCode();
    settle();
    // One rejected attempt reaches the backend as three requests, each with the whole seven
    // characters.
    EXPECT_EQ(verifiedCodes(), QStringList(3, QStringLiteral("1234567")));
    EXPECT_EQ(view->errorMessage(), invalidCode);
    EXPECT_EQ(view->otpCode(), "");
    EXPECT_FALSE(auth->isLoggedIn());

    // Goes from five characters to six as typing does; the sixth starts the check although not all
    // of them are digits.
    view->setOtpCode(QStringLiteral("abc12"));
    view->setOtpCode(QStringLiteral("abc12é"));
    EXPECT_TRUE(view->isLoading());
    EXPECT_FALSE(view->hasError());
    settle();
    // mid(3) skips the requests of the first attempt.
    EXPECT_EQ(verifiedCodes().mid(3), QStringList(3, QStringLiteral("abc12é")));
    EXPECT_EQ(view->errorMessage(), invalidCode);
    EXPECT_EQ(view->otpCode(), "");
}

// The service takes the code but answers with no session the program can use: the code was
// right and is spent, so the row says the answer could not be used, not that the code was
// wrong, and no other kind of code is tried.
TEST_F(LoginViewTest, AnAnswerWithNoUsableSessionIsNotCalledAWrongCode)
{
    const QString unusable = QStringLiteral("The sign-in server's answer could not be used. Please request a new code.");
    const QJsonObject user{{"id", "3f1c2a9e-5b7d-4e8f-9a0b-1c2d3e4f5a6b"}, {"email", email}};
    // A complete session. The first two rows each spoil one part of it, so a failure points at
    // that part.
    const QJsonObject session{{"access_token", "a.b.c"}, {"refresh_token", "r1"}, {"expires_in", 3600}, {"user", user}};
    QJsonObject withoutRefresh = session;
    withoutRefresh.remove("refresh_token");
    QJsonObject foreignUser = session;
    foreignUser.insert("user", QJsonObject{{"id", "42"}, {"email", email}});
    const struct {
        const char* name;
        QJsonValue body;
    } rows[] = {
        {"a session without its refresh token", withoutRefresh},
        {"a user id that is no UUID", foreignUser},
        {"a text instead of a JSON object", QStringLiteral("<html>Bad gateway</html>")},
    };
    ASSERT_NO_FATAL_FAILURE(openScreenOnCodeStep());
    const QString code = backend.lastSignInCode();
    QQuickItem* shown = screen->find(QStringLiteral("errorMessage"));
    ASSERT_TRUE(shown);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Counted anew for each row, because the code must add exactly one request and not the
        // three of a rejected code.
        const qsizetype asked = verifiedCodes().size();
        // The scripted reply stands in for the backend's own check, so the same code can serve in
        // every row.
        backend.script({{"path", "/auth/v1/verify"}, {"status", 200}, {"body", row.body}});
        screenModel->setOtpCode(code);
        settle();
        EXPECT_EQ(verifiedCodes().size(), asked + 1);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->property("text").toString(), unusable);
        EXPECT_FALSE(auth->isLoggedIn());
    }
    QDir().mkpath(QStringLiteral("artifacts"));
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppSettings::shared().setThemeMode(mode);
        // The pictures are saved for a person to look at; nothing compares them.
        screen->window.grabWindow().save(mode == ThemeMode::Dark ? "artifacts/sign-in-unusable-answer-dark.png"
                                                                : "artifacts/sign-in-unusable-answer-light.png");
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

// A clipboard text is used once: a rejected code does not come back on the next activation,
// while a new text does; after "Use a different email" the same text may fill again.
TEST_F(LoginViewTest, AClipboardCodeFillsInOnceAndVerifies)
{
    const QString copied = QStringLiteral("Your code: 123-456");
    pasteboard.setString(copied);
    // No activation is needed here: the clipboard is read as the code step opens, and "123-456"
    // becomes 123456 without its hyphen.
    const QString code = reachCodeStep();
    // The backend's code must differ from the copied one, or the rejection tested below would be a
    // sign-in.
    ASSERT_NE(code, "123456");
    EXPECT_EQ(verifiedCodes(), QStringList(3, QStringLiteral("123456")));
    EXPECT_EQ(view->errorMessage(), invalidCode);
    EXPECT_EQ(view->otpCode(), "");
    // The whole text is remembered, not the digits taken from it, so a new message is told apart
    // by its full wording.
    EXPECT_EQ(view->lastPastedClipboardContent(), copied);

    becomeActive();
    becomeActive();
    EXPECT_EQ(view->otpCode(), "");
    EXPECT_EQ(verifiedCodes().size(), 3);

    view->returnToEmailStep();
    EXPECT_EQ(view->lastPastedClipboardContent(), std::nullopt);
    // The address survives the return to the first step, so it need not be set again. The
    // forgotten text then fills in once more, making 3 + 3 requests.
    view->sendCode();
    settle();
    EXPECT_EQ(verifiedCodes().size(), 6);

    // Fetched again because the second send made a new code. It is copied as two groups of three,
    // which must be joined.
    const QString signInCode = backend.lastSignInCode();
    pasteboard.setString(QStringLiteral("Kelvora sign-in: %1 %2").arg(signInCode.left(3), signInCode.mid(3)));
    becomeActive();
    settle();
    EXPECT_EQ(verifiedCodes().mid(6), QStringList({signInCode}));
    EXPECT_TRUE(auth->isLoggedIn());
}

TEST_F(LoginViewTest, OnlyClipboardTextsWithSixNumbersFillTheCode)
{
    reachCodeStep();
    // Five digits are too few, and seven are not cut down to six. The last row's digits take two
    // UTF-16 units each, so its six digits make a QString of length 12 and must still count as
    // six.
    const struct {
        const char* name;
        QString text;
        QString filled; // empty: nothing is filled in
    } cases[] = {
        {"five digits", "Code 12-345", ""},
        {"seven digits", "1234567", ""},
        {"an empty text", "", ""},
        {"digits of another script", "رمزك ١٢٣٤٥٦", "١٢٣٤٥٦"},
        {"digits beyond the basic plane", "𝟙𝟚𝟛𝟜𝟝𝟞", "𝟙𝟚𝟛𝟜𝟝𝟞"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = verifiedCodes().size();
        pasteboard.setString(c.text);
        becomeActive();
        settle();
        // A text that fills nothing is not remembered as used either.
        EXPECT_EQ(view->lastPastedClipboardContent().has_value(), !c.filled.isEmpty());
        if (c.filled.isEmpty())
            EXPECT_EQ(verifiedCodes().size(), before);
        else
            EXPECT_EQ(verifiedCodes().mid(before), QStringList(3, c.filled));
        // Cleared before the next send, or the same text would be tried again as the code step
        // reopens and blur the next case's count.
        pasteboard.clear();
        view->returnToEmailStep();
        view->sendCode();
        settle();
    }

    // A code the user has completed is never overwritten.
    view->setOtpCode(QStringLiteral("abcdefg"));
    pasteboard.setString(QStringLiteral("654321"));
    becomeActive();
    EXPECT_EQ(view->otpCode(), "abcdefg");
    // Outside the code step the clipboard is not read.
    view->returnToEmailStep();
    becomeActive();
    EXPECT_EQ(view->otpCode(), "");
}

TEST_F(LoginViewTest, TheSlowMailHintComesAfterTwentySecondsOnTheCodeStepOnly)
{
    reachCodeStep();
    // One millisecond short and then exactly on time, which pins the delay from both sides.
    clock->advance(LoginView::slowEmailHintDelayMs - 1);
    EXPECT_FALSE(view->showSlowEmailHint());
    clock->advance(1);
    EXPECT_TRUE(view->showSlowEmailHint());

    view->setOtpCode(QStringLiteral("12"));
    view->returnToEmailStep();
    EXPECT_FALSE(view->showOTPInput());
    EXPECT_FALSE(view->showSlowEmailHint());
    EXPECT_EQ(view->otpCode(), "");
    EXPECT_EQ(view->email(), email);

    view->sendCode();
    settle();
    // Leaves the code step halfway through the delay. The hint must stay away however long one
    // waits, and a pending count of 0 shows that its timer was cancelled, not just ignored.
    clock->advance(LoginView::slowEmailHintDelayMs / 2);
    view->returnToEmailStep();
    clock->advance(10 * LoginView::slowEmailHintDelayMs);
    EXPECT_FALSE(view->showSlowEmailHint());
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(LoginViewTest, AFailedResendKeepsTheHintHiddenAndASuccessfulOneStartsItsTimerAgain)
{
    reachCodeStep();
    clock->advance(LoginView::slowEmailHintDelayMs);
    ASSERT_TRUE(view->showSlowEmailHint());

    // The script answers one request only, so the second resend below reaches the backend's normal
    // reply.
    backend.script({{"path", "/auth/v1/otp"}, {"status", 429}, {"body", QJsonObject{{"msg", "Email rate limit exceeded"}}}});
    view->resendCode();
    // The hint goes as soon as the resend starts, before its outcome is known.
    EXPECT_FALSE(view->showSlowEmailHint());
    settle();
    EXPECT_EQ(view->errorMessage(), "Email rate limit exceeded");
    clock->advance(10 * LoginView::slowEmailHintDelayMs);
    EXPECT_FALSE(view->showSlowEmailHint());
    EXPECT_TRUE(view->showOTPInput());

    view->resendCode();
    EXPECT_FALSE(view->hasError());
    settle();
    // The first send, the refused resend and the one that worked.
    EXPECT_EQ(backend.journal("/auth/v1/otp").size(), 3);
    clock->advance(LoginView::slowEmailHintDelayMs - 1);
    EXPECT_FALSE(view->showSlowEmailHint());
    clock->advance(1);
    EXPECT_TRUE(view->showSlowEmailHint());
}

// Replies that arrive after the screen is gone change nothing and break nothing.
TEST_F(LoginViewTest, RepliesAfterTheScreenIsGoneAreDropped)
{
    const QString code = reachCodeStep();
    // Picks a code that is surely wrong: "000000", or "111111" if the backend happened to send
    // "000000".
    view->setOtpCode(QStringLiteral("000000") == code ? QStringLiteral("111111") : QStringLiteral("000000"));
    ASSERT_TRUE(auth->isLoading());
    // Destroyed while the check is still running, so its reply finds no view model.
    view.reset();
    settle();
    EXPECT_EQ(clock->pendingCount(), 0);

    view = std::make_unique<LoginView>(*auth, pasteboard);
    view->setEmail(email);
    view->sendCode();
    // The same for a send: its success would open the code step and start the hint's timer, so the
    // clock is moved well past that delay.
    view.reset();
    settle();
    clock->advance(10 * LoginView::slowEmailHintDelayMs);
    EXPECT_EQ(clock->pendingCount(), 0);
}

// The code step opens with its field focused and empty: the "000000" it asks for shows all the
// same (Qt's styles hide a centred placeholder from a focused field).
TEST_F(LoginViewTest, TheFocusedEmptyCodeFieldShowsWhatToType)
{
    ASSERT_NO_FATAL_FAILURE(openScreenOnCodeStep());
    QQuickItem* field = screen->find(QStringLiteral("codeField"));
    ASSERT_TRUE(field && field->isVisible());
    screen->window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen->window));
    field->forceActiveFocus();
    // The field can take the focus only once it is enabled again after the send.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus() && field->isEnabled(); }, 10000));

    // Left of the centre, where the placeholder's first digits stand and the cursor does not.
    const QRectF inner = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
    // For a field 200 wide and 48 high at (250, 300) the centre is at x 350, so this is 30 x 20 at
    // (310, 314). It ends 10 pixels short of the cursor, and the 14 cut off above and below keep
    // the border out.
    const QRect digits(int(inner.center().x()) - 40, int(inner.top()) + 14, 30, int(inner.height()) - 28);
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppSettings::shared().setThemeMode(mode);
        const QImage shot = screen->window.grabWindow();
        // The background colour is read after the mode is switched, so it matches the picture just
        // taken.
        EXPECT_GT(inkIn(shot, digits, Theme::shared().textBackground()), 5);
        QDir().mkpath(QStringLiteral("artifacts"));
        shot.save(mode == ThemeMode::Dark ? "artifacts/sign-in-code-dark.png" : "artifacts/sign-in-code-light.png");
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);
    QQuickItem* placeholder = screen->find(QStringLiteral("codePlaceholder"));
    ASSERT_TRUE(placeholder);
    field->setProperty("text", QStringLiteral("12"));
    EXPECT_FALSE(placeholder->isVisible()) << "typed digits replace it";
}

} // namespace
