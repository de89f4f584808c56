#pragma once

#include <QObject>

class AppSettings;
class AuthService;

// The windows' one state object: it re-announces every coming change of the sign-in session
// and of the settings, so whatever follows it redraws when either changes.
class AppState : public QObject {
    Q_OBJECT

public:
    AppState(AuthService& auth, AppSettings& settings, QObject* parent = nullptr);

    AuthService& auth() const { return m_auth; }
    AppSettings& settings() const { return m_settings; }

signals:
    void aboutToChange();

private:
    void forwardChange() { emit aboutToChange(); }

    AuthService& m_auth;
    AppSettings& m_settings;
};
