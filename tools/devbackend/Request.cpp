/*
 * Copies Qt's HTTP request into the backend's own Request, with the path both decoded and as
 * encoded; target() joins path and query again.
 */
#include "Request.h"

#include <QHttpServerRequest>
#include <QMetaEnum>

namespace {

QString methodName(QHttpServerRequest::Method method)
{
    // The enum key in capitals is the method's name, so Get becomes GET; a value without a key
    // gives null.
    const char* key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QString::fromLatin1(key).toUpper() : QStringLiteral("UNKNOWN");
}

} // namespace

Request Request::from(const QHttpServerRequest& request)
{
    Request result;
    result.method = methodName(request.method());
    const QUrl url = request.url();
    result.path = url.path();
    result.rawPath = url.path(QUrl::FullyEncoded);
    result.rawQuery = url.query(QUrl::FullyEncoded);
    // Lower-case names let handlers look up "range" however the client wrote it.
    for (const auto& [name, value] : request.headers())
        result.headers.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
    result.body = request.body();
    return result;
}

QString Request::target() const
{
    return rawQuery.isEmpty() ? path : path + u'?' + rawQuery;
}
