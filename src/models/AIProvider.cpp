#include "models/AIProvider.h"

namespace {

QString chatAddress(AIProvider provider)
{
    switch (provider) {
    case AIProvider::ChatGPT:
        return QStringLiteral("https://chatgpt.com/?q=");
    case AIProvider::Claude:
        return QStringLiteral("https://claude.ai/new?q=");
    case AIProvider::Perplexity:
        return QStringLiteral("https://www.perplexity.ai/?q=");
    }
    return {};
}

// Everything but the unreserved characters and the sub-delimiters that carry no meaning inside
// one query value is escaped: "&", "=", "+", "#" and "?" would otherwise cut or change the
// prompt on its way to the site.
QByteArray queryValue(const QString& text)
{
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,;:@/"));
}

} // namespace

std::optional<QUrl> chatURL(AIProvider provider, const QString& text)
{
    const QUrl url(chatAddress(provider) + QString::fromLatin1(queryValue(text)), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}
