/*
 * Routes are kept as method, split pattern and handler, and dispatch tries them against the
 * request's split raw path. The first match fills the request's pathParams just before its handler
 * runs; without a match the request is left unchanged.
 */
#include "Router.h"

#include <QUrl>

void Router::add(const QString& method, const QString& pattern, Handler handler)
{
    m_routes.push_back({method.toUpper(), pattern.split(u'/'), std::move(handler)});
}

std::optional<Reply> Router::dispatch(Request& request) const
{
    // Split before decoding, so that an encoded "/" stays inside its segment.
    QStringList segments = request.rawPath.split(u'/');
    for (QString& segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    for (const Route& route : m_routes) {
        QHash<QString, QString> params;
        if (route.method == request.method && matches(route, segments, params)) {
            request.pathParams = params;
            return route.handler(request);
        }
    }
    return std::nullopt;
}

bool Router::matches(const Route& route, const QStringList& segments, QHash<QString, QString>& params)
{
    if (route.segments.size() != segments.size())
        return false;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& expected = route.segments[i];
        // An empty segment never fills a parameter: for "/api/items/" the pattern segment ":id"
        // falls through to the literal comparison, differs from "" and fails the route.
        if (expected.startsWith(u':') && !segments[i].isEmpty())
            params.insert(expected.mid(1), segments[i]);
        else if (expected != segments[i])
            return false;
    }
    return true;
}
