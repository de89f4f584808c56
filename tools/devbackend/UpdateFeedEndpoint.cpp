/*
 * Answers the feed route with the compiled-in KELVORA_VERSION as both version and build.
 */
#include "UpdateFeedEndpoint.h"

#include <QJsonObject>

#include "DevBackendServer.h"

const char* const UpdateFeedEndpoint::path = "/updates/feed.json";

UpdateFeedEndpoint::UpdateFeedEndpoint(DevBackendServer& server)
{
    // The handler captures `this`, so the endpoint must neither move nor be destroyed while
    // requests can still reach it.
    server.router().add(QStringLiteral("GET"), QString::fromLatin1(path),
                        [this](const Request& request) { return feed(request); });
}

Reply UpdateFeedEndpoint::feed(const Request&) const
{
    const QString version = QStringLiteral(KELVORA_VERSION);
    return Reply::json(200, QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("build"), version}});
}
