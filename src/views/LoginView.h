#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "foundation/Scheduler.h"
#include "services/AuthService.h"

class Pasteboard;

// The sign-in screen's state and rules: an e-mail step that asks for a one-time code and a
// code step that verifies it. A code of exactly six characters verifies by itself, a six-digit
// code on the clipboard is filled in when the code step appears or the application becomes
// active, and 20 s into the code step a hint offers to send a new code.
//
// The screen only talks to the session service; it stores nothing. Work still running when
// the screen is gone changes nothing.
class LoginView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LoginViewModel)
    Q_PROPERTY(AuthService* auth READ auth WRITE setAuth NOTIFY authChanged REQUIRED)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString otpCode READ otpCode WRITE setOtpCode NOTIFY otpCodeChanged)
    Q_PROPERTY(bool showOTPInput READ showOTPInput NOTIFY showOTPInputChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showSlowEmailHint READ showSlowEmailHint NOTIFY showSlowEmailHintChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY formChanged)
    Q_PROPERTY(bool emailEntered READ emailEntered NOTIFY formChanged)
    Q_PROPERTY(bool codeComplete READ codeComplete NOTIFY formChanged)
    Q_PROPERTY(bool canSendCode READ canSendCode NOTIFY formChanged)
    Q_PROPERTY(bool canVerifyCode READ canVerifyCode NOTIFY formChanged)

public:
    static constexpr int codeLength = 6;
    static constexpr qint64 slowEmailHintDelayMs = 20000;

    // For the QML screen: the session comes through `auth`, the clipboard is the desktop's.
    explicit LoginView(QObject* parent = nullptr);
    LoginView(AuthService& auth, Pasteboard& pasteboard, QObject* parent = nullptr);

    AuthService* auth() const { return m_auth; }
    void setAuth(AuthService* auth);

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString otpCode() const { return m_otpCode; }
    // Reaching exactly six characters starts the verification.
    void setOtpCode(const QString& code);
    bool showOTPInput() const { return m_showOTPInput; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool hasError() const { return m_errorMessage.has_value(); }
    QString errorText() const { return m_errorMessage.value_or(QString()); }
    std::optional<QString> lastPastedClipboardContent() const { return m_lastPastedClipboardContent; }
    bool showSlowEmailHint() const { return m_showSlowEmailHint; }

    // A code is being sent or verified.
    bool isLoading() const;
    // The conditions under which "Continue" and "Verify" are drawn in the accent colour.
    bool emailEntered() const { return !m_email.isEmpty(); }
    bool codeComplete() const;
    // ... and under which they, and Return in their field, act.
    bool canSendCode() const { return emailEntered() && !isLoading(); }
    bool canVerifyCode() const { return codeComplete() && !isLoading(); }

    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void verifyCode();
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void returnToEmailStep();
    void checkClipboardForCode();
    void startSlowEmailTimer();

signals:
    void authChanged();
    void emailChanged();
    void otpCodeChanged();
    void showOTPInputChanged();
    void errorMessageChanged();
    void showSlowEmailHintChanged();
    void formChanged();

private:
    LoginView(AuthService* auth, Pasteboard& pasteboard, QObject* parent);

    // Asks the session for a code; `sent` runs once it is on its way.
    QCoro::Task<> requestCode(QString email, void (LoginView::*sent)());
    QCoro::Task<> requestVerification(QString email, QString code);

    // Sets `field` and sends `changed` when the value differs; tells whether it did.
    template <typename T>
    bool assign(T& field, T value, void (LoginView::*changed)());
    void setShowOTPInput(bool show);
    void showCodeStep();
    void codeStepAppeared();
    void setErrorMessage(std::optional<QString> message);
    void setShowSlowEmailHint(bool show);
    void stopSlowEmailTimer();
    void applicationStateChanged(Qt::ApplicationState state);

    QPointer<AuthService> m_auth;
    QMetaObject::Connection m_loadingConnection;
    Pasteboard& m_pasteboard;

    QString m_email;
    QString m_otpCode;
    bool m_showOTPInput = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_lastPastedClipboardContent;
    bool m_showSlowEmailHint = false;
    std::optional<Scheduler::TimerId> m_slowEmailTimer;
};
