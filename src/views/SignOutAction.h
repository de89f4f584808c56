#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include "services/AuthService.h"

// Signing out from a view: the click starts the session's sign-out and returns at once; the
// session clears its user either way, and the main window turns to the sign-in screen.
class SignOutAction : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AuthService* auth READ auth WRITE setAuth NOTIFY authChanged REQUIRED)

public:
    using QObject::QObject;

    AuthService* auth() const { return m_auth; }
    void setAuth(AuthService* auth);

    Q_INVOKABLE void trigger();

signals:
    void authChanged();

private:
    QPointer<AuthService> m_auth;
};
