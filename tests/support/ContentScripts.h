#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QUrlQuery>

#include "support/DevBackend.h"

// The library's side of the local backend as tests drive it: scripted answers to the content
// list and the offsets it was asked for.
namespace ContentScripts {

// The next `times` content list requests get `status` (and `body` when given).
inline void scriptList(DevBackend& backend, int status, const QJsonValue& body = {}, int times = 1)
{
    QJsonObject script{{"method", "GET"}, {"path", "/api/content"}, {"status", status}, {"times", times}};
    if (!body.isUndefined())
        script.insert("body", body);
    backend.script(script);
}

// The "offset" of each content list request so far.
inline QStringList askedOffsets(DevBackend& backend)
{
    QStringList offsets;
    for (const QJsonValue& entry : backend.journal("/api/content"))
        if (entry["method"].toString() == "GET")
            offsets.append(QUrlQuery(entry["query"].toString()).queryItemValue("offset"));
    return offsets;
}

} // namespace ContentScripts
