#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QUrlQuery>

class QHttpServerRequest;

// One request as the backend's handlers see it, copied out of Qt's request once on arrival so that
// the journal, the scripted replies and the routes all read the same values.
struct Request {
    QString method; // upper-case: "GET", "POST", ...
    QString path; // decoded, without the query
    QString rawPath; // as received, percent-encoding kept (an id holding "/" arrives as %2F)
    QString rawQuery; // the query text after '?', as received
    QMap<QString, QString> headers; // lower-case names
    QByteArray body;
    QHash<QString, QString> pathParams; // filled by the router from ":name" segments

    static Request from(const QHttpServerRequest& request);

    QUrlQuery query() const { return QUrlQuery(rawQuery); }
    QString header(const QString& lowerCaseName) const { return headers.value(lowerCaseName); }
    // "/path?query", for log lines.
    QString target() const;
};
