/*
 * Takes in one batch: the body is inflated if its header says so, parsed, checked for the two
 * required members and only then written to the journal.
 */
#include "AnalyticsEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "DevBackendServer.h"
#include "foundation/Gzip.h"

namespace {

// Far beyond a batch of a hundred events; a larger inflated body is refused.
constexpr qsizetype maximumBatchBytes = 16 * 1024 * 1024;

} // namespace

AnalyticsEndpoints::AnalyticsEndpoints(DevBackendServer& server) : m_server(server)
{
    server.router().add("POST", "/batch/", [this](const Request& r) { return receiveBatch(r); });
}

Reply AnalyticsEndpoints::receiveBatch(const Request& request)
{
    // Optional so that a failed inflation, which leaves nothing, differs from a body of zero
    // length.
    std::optional<QByteArray> body = request.body;
    if (request.header("content-encoding").compare("gzip", Qt::CaseInsensitive) == 0)
        body = Gzip::decompress(request.body, maximumBatchBytes);
    if (!body)
        return Reply::error(400, "The body is not a gzip stream");
    // A body that is not JSON turns into an empty object here and is refused by the next check.
    const QJsonObject batch = QJsonDocument::fromJson(*body).object();
    if (!batch.value("api_key").isString() || !batch.value("batch").isArray())
        return Reply::error(400, "A batch needs \"api_key\" and a \"batch\" array");
    m_server.annotate("batch", batch);
    return Reply::json(200, QJsonObject{{"status", 1}});
}
