#pragma once

#include <QObject>
#include <QString>

// The sign-in session. For now it only holds the state the windows follow and the name of
// the notification it posts when the signed-in user changes; signing in arrives with the
// hosted-auth client.
class AuthService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)

public:
    static AuthService& shared();

    // Posted with {"userId": id} when the signed-in user changes, and with no user info on sign-out.
    static const QString userDidChange;

    explicit AuthService(QObject* parent = nullptr);

    bool isReady() const { return m_isReady; }
    bool isLoggedIn() const { return m_isLoggedIn; }

signals:
    // Sent before each change of the published state.
    void aboutToChange();
    void isReadyChanged();
    void isLoggedInChanged();

private:
    bool m_isReady = true;
    bool m_isLoggedIn = false;
};
