/*
 * Parses bodies and queries for the endpoints, returning nothing for unfit input so that each
 * caller picks its own 400 message.
 */
#include "ApiInput.h"

#include <QJsonDocument>

namespace ApiInput {

std::optional<QJsonObject> object(const Request& request)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> text(const QJsonObject& body, const QString& key, bool allowEmpty)
{
    const QJsonValue value = body.value(key);
    // Text of blanks alone counts as empty, yet accepted text is returned untrimmed.
    if (!value.isString() || (!allowEmpty && value.toString().trimmed().isEmpty()))
        return std::nullopt;
    return value.toString();
}

std::optional<Page> page(const Request& request, qint64 defaultLimit)
{
    const QUrlQuery query = request.query();
    Page page{defaultLimit, 0};
    // Each key is paired with the field it fills; a key that is absent leaves the default there.
    for (const auto& [key, field] : {std::pair{"limit", &page.limit}, std::pair{"offset", &page.offset}}) {
        if (!query.hasQueryItem(key))
            continue;
        bool valid = false;
        *field = query.queryItemValue(key).toLongLong(&valid);
        // An empty value, as in "limit=", fails the conversion and refuses the request too.
        if (!valid || *field < 0)
            return std::nullopt;
    }
    return page;
}

Reply badRequest(const QString& message)
{
    return Reply::error(400, message);
}

Reply badPage()
{
    return badRequest("\"limit\" and \"offset\" are whole numbers from 0 up");
}

} // namespace ApiInput
