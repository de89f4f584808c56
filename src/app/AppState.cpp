/*
 * Passes the session's and the settings' change signals on through direct connections, so
 * followers on the emitting thread hear inside the original emit.
 */
#include "app/AppState.h"

#include "models/AppSettings.h"
#include "services/AuthService.h"

AppState::AppState(AuthService& auth, AppSettings& settings, QObject* parent)
    : QObject(parent), m_auth(auth), m_settings(settings)
{
    connect(&m_auth, &AuthService::aboutToChange, this, &AppState::forwardChange, Qt::DirectConnection);
    connect(&m_settings, &AppSettings::aboutToChange, this, &AppState::forwardChange, Qt::DirectConnection);
}
