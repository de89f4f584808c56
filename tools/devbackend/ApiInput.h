#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "Reply.h"
#include "Request.h"

// Reading what a product API request sends, with the 400 replies for what does not fit.
namespace ApiInput {

// The JSON object body; nothing when the body is not one.
std::optional<QJsonObject> object(const Request& request);
// The text member `key`: nothing when it is absent or not a string, or empty and `allowEmpty` is false.
std::optional<QString> text(const QJsonObject& body, const QString& key, bool allowEmpty = false);

struct Page {
    qint64 limit = 20;
    qint64 offset = 0;
};
// "limit" and "offset" of the query (each optional, whole numbers from 0 up).
std::optional<Page> page(const Request& request, qint64 defaultLimit);

Reply badRequest(const QString& message);
// The answer to a request whose "limit" or "offset" page() refused.
Reply badPage();

} // namespace ApiInput
