#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

// The errors of signing in; text() is what the sign-in screens show.
class AuthError : public std::exception {
public:
    // UnusableReply: the service accepted the code, but its answer held no session the program
    // can use; the code is spent, so the user is told to ask for another rather than that it was
    // wrong.
    enum class Kind { NetworkError, RequestFailed, InvalidOTP, NoSession, UnusableReply };

    // NetworkError carries the underlying error's description, which is its text.
    AuthError(Kind kind, QString underlying = {});

    Kind kind() const { return m_kind; }
    QString text() const;

    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_underlying;
    QByteArray m_what;
};

// The text a screen shows for a failed request of the session, or nothing when it succeeded.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> request);
