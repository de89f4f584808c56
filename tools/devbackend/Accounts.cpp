/*
 * Wraps each product route so that the token check runs first and the handler starts with the
 * library of the caller already looked up.
 */
#include "Accounts.h"

#include "AuthEndpoints.h"
#include "DevBackendServer.h"

Accounts::Accounts(DevBackendServer& server, const AuthEndpoints& auth) : m_server(server), m_auth(auth)
{
    server.onReset([this] { m_libraries.clear(); });
}

void Accounts::add(const QString& method, const QString& pattern, Handler handler)
{
    m_server.router().add(method, pattern, [this, handler = std::move(handler)](const Request& request) {
        const std::optional<QString> userId = m_auth.userIdFor(request);
        if (!userId)
            return Reply::error(401, "Missing or expired bearer token");
        // operator[] inserts an empty library on a user's first request, so handlers need no case
        // for a new user.
        UserLibrary& library = m_libraries[*userId];
        library.userId = *userId;
        return handler(request, library);
    });
}
