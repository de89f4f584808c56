#include "views/LoginView.h"

#include <QGuiApplication>
#include <QTextBoundaryFinder>

#include "app/ApplicationActivation.h"
#include "foundation/Text.h"
#include "platform/Pasteboard.h"
#include "services/AuthError.h"

namespace {

// The characters of `text` that are numbers in any script (decimal digits and other number
// characters), in order: "Your code: 123-456" gives "123456".
QString numericCharacters(const QString& text)
{
    QString digits;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        const QString character = text.mid(start, end - start);
        if (QChar::isNumber(character.toUcs4().value(0)))
            digits += character;
        start = end;
    }
    return digits;
}

} // namespace

LoginView::LoginView(QObject* parent) : LoginView(nullptr, Pasteboard::general(), parent)
{
}

LoginView::LoginView(AuthService& auth, Pasteboard& pasteboard, QObject* parent)
    : LoginView(&auth, pasteboard, parent)
{
}

LoginView::LoginView(AuthService* auth, Pasteboard& pasteboard, QObject* parent)
    : QObject(parent), m_pasteboard(pasteboard)
{
    setAuth(auth);
    connect(&ApplicationActivation::shared(), &ApplicationActivation::applicationStateChanged, this,
            &LoginView::applicationStateChanged);
}

void LoginView::setAuth(AuthService* auth)
{
    if (auth == m_auth)
        return;
    disconnect(m_loadingConnection);
    m_auth = auth;
    if (m_auth)
        m_loadingConnection = connect(m_auth, &AuthService::isLoadingChanged, this, &LoginView::formChanged);
    emit authChanged();
    emit formChanged();
}

template <typename T>
bool LoginView::assign(T& field, T value, void (LoginView::*changed)())
{
    if (field == value)
        return false;
    field = std::move(value);
    emit(this->*changed)();
    return true;
}

void LoginView::setEmail(const QString& email)
{
    if (assign(m_email, email, &LoginView::emailChanged))
        emit formChanged();
}

void LoginView::setOtpCode(const QString& code)
{
    if (!assign(m_otpCode, code, &LoginView::otpCodeChanged))
        return;
    emit formChanged();
    if (Text::characterCount(m_otpCode) == codeLength)
        verifyCode();
}

bool LoginView::isLoading() const
{
    return m_auth && m_auth->isLoading();
}

bool LoginView::codeComplete() const
{
    return Text::characterCount(m_otpCode) >= codeLength;
}

void LoginView::sendCode()
{
    if (m_email.isEmpty() || !m_auth)
        return;
    setErrorMessage(std::nullopt);
    requestCode(m_email, &LoginView::showCodeStep);
}

void LoginView::verifyCode()
{
    if (!codeComplete() || !m_auth)
        return;
    setErrorMessage(std::nullopt);
    requestVerification(m_email, m_otpCode);
}

// Neither the address nor a request still running is checked: the user asked for a new code.
void LoginView::resendCode()
{
    if (!m_auth)
        return;
    setErrorMessage(std::nullopt);
    setShowSlowEmailHint(false);
    requestCode(m_email, &LoginView::startSlowEmailTimer);
}

// Everything but the address starts again.
void LoginView::returnToEmailStep()
{
    setShowOTPInput(false);
    setOtpCode({});
    setErrorMessage(std::nullopt);
    m_lastPastedClipboardContent.reset();
    setShowSlowEmailHint(false);
    stopSlowEmailTimer();
}

// A code copied with the words around it, or split by a space or a hyphen, is filled in as its
// digits; the same clipboard text is used once, and a completed code is never overwritten.
void LoginView::checkClipboardForCode()
{
    const std::optional<QString> text = m_pasteboard.string();
    if (!text)
        return;
    const QString digits = numericCharacters(*text);
    if (Text::characterCount(digits) != codeLength)
        return;
    if (m_lastPastedClipboardContent == *text)
        return;
    if (codeComplete())
        return;
    m_lastPastedClipboardContent = *text;
    setOtpCode(digits);
}

void LoginView::startSlowEmailTimer()
{
    setShowSlowEmailHint(false);
    stopSlowEmailTimer();
    m_slowEmailTimer = Scheduler::shared().schedule(slowEmailHintDelayMs, this, [this] {
        m_slowEmailTimer.reset();
        setShowSlowEmailHint(true);
    });
}

// A failure shows in the error row; after a failed resend the hint therefore stays hidden until
// the code step is entered anew.
QCoro::Task<> LoginView::requestCode(QString email, void (LoginView::*sent)())
{
    QPointer<LoginView> self(this);
    const std::optional<QString> failure = co_await failureOf(m_auth->sendOTP(email));
    if (!self)
        co_return;
    if (failure)
        setErrorMessage(failure);
    else
        (this->*sent)();
}

// Success needs nothing here: the session now has a user, and the window leaves this screen.
QCoro::Task<> LoginView::requestVerification(QString email, QString code)
{
    QPointer<LoginView> self(this);
    const std::optional<QString> failure = co_await failureOf(m_auth->verifyOTP(email, code));
    if (!self || !failure)
        co_return;
    setErrorMessage(failure);
    setOtpCode({});
}

void LoginView::setShowOTPInput(bool show)
{
    if (!assign(m_showOTPInput, show, &LoginView::showOTPInputChanged))
        return;
    if (show)
        codeStepAppeared();
    else
        stopSlowEmailTimer();
}

void LoginView::showCodeStep()
{
    setShowOTPInput(true);
}

void LoginView::codeStepAppeared()
{
    checkClipboardForCode();
    startSlowEmailTimer();
}

void LoginView::setErrorMessage(std::optional<QString> message)
{
    assign(m_errorMessage, std::move(message), &LoginView::errorMessageChanged);
}

void LoginView::setShowSlowEmailHint(bool show)
{
    assign(m_showSlowEmailHint, show, &LoginView::showSlowEmailHintChanged);
}

void LoginView::stopSlowEmailTimer()
{
    if (m_slowEmailTimer)
        Scheduler::shared().cancel(*m_slowEmailTimer);
    m_slowEmailTimer.reset();
}

void LoginView::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive && m_showOTPInput)
        checkClipboardForCode();
}
