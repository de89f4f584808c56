#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "Reply.h"
#include "Request.h"

// Maps method + path pattern to a handler. A pattern is a path whose segments are literal or
// ":name", which matches any one non-empty segment and lands, percent-decoded, in
// Request::pathParams["name"]:
//   router.add("GET", "/api/items/:id", [](const Request& r) { return Reply::json(200, r.pathParams.value("id")); });
// Routes are tried in the order they were added.
class Router {
public:
    using Handler = std::function<Reply(const Request&)>;

    void add(const QString& method, const QString& pattern, Handler handler);
    // The first matching route's reply, or nothing when no route matches method and path.
    std::optional<Reply> dispatch(Request& request) const;

private:
    struct Route {
        QString method;
        QStringList segments;
        Handler handler;
    };

    static bool matches(const Route& route, const QStringList& segments, QHash<QString, QString>& params);

    std::vector<Route> m_routes;
};
