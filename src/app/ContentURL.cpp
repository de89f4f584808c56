#include "app/ContentURL.h"

#include "foundation/Text.h"

#include <QStringList>
#include <QUrl>

namespace {

const QString scheme = QStringLiteral("kelvora");
const QString readHost = QStringLiteral("read");
// Far beyond any real content address; longer ones are refused rather than posted.
constexpr qsizetype maximumUrlLength = 8192;

// The path split as the desktop splits it: "/" first, then each non-empty segment.
QStringList pathComponents(const QString& path)
{
    QStringList components;
    if (path.startsWith(QLatin1Char('/')))
        components.append(QStringLiteral("/"));
    components.append(path.split(QLatin1Char('/'), Qt::SkipEmptyParts));
    return components;
}

} // namespace

QString ContentURL::contentId(const QString& url)
{
    if (url.size() > maximumUrlLength || !url.startsWith(scheme + QLatin1Char(':')) || Text::rawHost(url) != readHost)
        return {};
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return {};
    const QString path = parsed.path(QUrl::FullyDecoded);
    const QStringList components = pathComponents(path);
    if (components.size() > 1)
        return components.at(1);
    return QString(path).remove(QLatin1Char('/'));
}
