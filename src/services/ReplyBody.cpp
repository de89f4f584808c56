#include "services/ReplyBody.h"

#include <QStringDecoder>

#include "foundation/Text.h"
#include "services/CappedReply.h"

namespace ReplyBody {

std::optional<QString> utf8Text(const QByteArray& body)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> errorExcerpt(const QByteArray& body)
{
    const std::optional<QString> text = utf8Text(body);
    return text ? std::optional(CappedReply::excerpt(*text, body.size())) : std::nullopt;
}

std::optional<QString> fetchedExcerpt(const QByteArray& body)
{
    const std::optional<QString> text = utf8Text(body);
    return text ? std::optional(Text::prefix(*text, 500) + QStringLiteral("...")) : std::nullopt;
}

} // namespace ReplyBody
