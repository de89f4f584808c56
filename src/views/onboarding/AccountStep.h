#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "services/AuthService.h"

// The account page: asks the session to e-mail a sign-in and passes on as soon as a user is
// signed in. It never completes a sign-in itself. A request still running when the page goes
// writes nothing.
class AccountStep : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountStepModel)
    Q_PROPERTY(AuthService* auth READ auth WRITE setAuth NOTIFY authChanged)
    // The page is the one shown: only then does a sign-in pass it on.
    Q_PROPERTY(bool isCurrent READ isCurrent WRITE setIsCurrent NOTIFY isCurrentChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool showMagicLinkSent READ showMagicLinkSent NOTIFY showMagicLinkSentChanged)
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)

public:
    explicit AccountStep(QObject* parent = nullptr);

    AuthService* auth() const { return m_auth; }
    void setAuth(AuthService* auth);
    bool isCurrent() const { return m_isCurrent; }
    void setIsCurrent(bool current);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    bool isLoading() const { return m_isLoading; }
    bool showMagicLinkSent() const { return m_showMagicLinkSent; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString errorText() const { return m_errorMessage.value_or(QString()); }
    bool hasError() const { return m_errorMessage.has_value(); }

    // The address goes exactly as typed; only an empty one is refused.
    Q_INVOKABLE void sendMagicLink();

signals:
    void authChanged();
    void isCurrentChanged();
    void emailChanged();
    void isLoadingChanged();
    void showMagicLinkSentChanged();
    void errorMessageChanged();
    // The page found the user signed in; the flow moves on.
    void signedIn();

private:
    QCoro::Task<> send(QString email);
    void authenticationChanged();
    void passIfSignedIn();
    void setIsLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);

    QPointer<AuthService> m_auth;
    bool m_isCurrent = false;
    bool m_isAuthenticated = false;
    QString m_email;
    bool m_isLoading = false;
    bool m_showMagicLinkSent = false;
    std::optional<QString> m_errorMessage;
};
