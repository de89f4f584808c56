#pragma once

#include <QHash>
#include <QString>

#include <functional>

#include "Reply.h"
#include "Request.h"
#include "UserLibrary.h"

class AuthEndpoints;
class DevBackendServer;

// The product API's routes and each user's library behind them. A route added here answers
// 401 {"error"} unless the request carries a valid bearer token of the hosted-auth endpoints; its
// handler gets the library of the token's user. A reset forgets every library.
class Accounts {
public:
    using Handler = std::function<Reply(const Request&, UserLibrary&)>;

    Accounts(DevBackendServer& server, const AuthEndpoints& auth);

    void add(const QString& method, const QString& pattern, Handler handler);

private:
    DevBackendServer& m_server;
    const AuthEndpoints& m_auth;
    QHash<QString, UserLibrary> m_libraries;
};
