#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include "services/AuthService.h"

// The "Your account" page's texts: who is signed in. Follows every change of the session's
// user; keeps no state of its own.
class AccountSettingsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountSettingsViewModel)
    Q_PROPERTY(AuthService* auth READ auth WRITE setAuth NOTIFY authChanged REQUIRED)
    Q_PROPERTY(QString initial READ initial NOTIFY userChanged)
    Q_PROPERTY(QString emailLine READ emailLine NOTIFY userChanged)

public:
    using QObject::QObject;

    AuthService* auth() const { return m_auth; }
    void setAuth(AuthService* auth);

    // The address's first character (a whole grapheme), upper-cased; "?" without an address.
    QString initial() const;
    // The address as it is; "Not logged in" without an address.
    QString emailLine() const;

    // The two texts for a user's address, or for no address.
    static QString initial(const std::optional<QString>& email);
    static QString emailLine(const std::optional<QString>& email);

signals:
    void authChanged();
    void userChanged();

private:
    std::optional<QString> email() const;

    QPointer<AuthService> m_auth;
};
