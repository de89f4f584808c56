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

std::optional<QString> errorExcerpt(const QByteArray& head, qint64 bodySize)
{
    // A head cut from a longer body may end inside a character: the decoder keeps such an end
    // for bytes that never come, rather than calling it an error.
    const std::optional<QString> text = utf8Text(head);
    return text ? std::optional(CappedReply::excerpt(*text, bodySize)) : std::nullopt;
}

std::optional<QString> fetchedExcerpt(const QByteArray& body)
{
    const std::optional<QString> text = utf8Text(body);
    return text ? std::optional(Text::prefix(*text, 500) + QStringLiteral("...")) : std::nullopt;
}

} // namespace ReplyBody
