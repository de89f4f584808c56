/*
 * Reads the article fixtures once, in the constructor, and afterwards answers lookups from memory.
 * A file that cannot be opened or parsed is skipped without a message, so a broken fixture shows
 * up only as an address that find() does not know.
 */
#include "ArticleFixtures.h"

#include <QDirIterator>
#include <QFile>

namespace {

std::optional<ArticleFixtures::Article> articleFrom(const QString& fixture)
{
    // The first blank line ends the header and later ones stay in the text. With "\r\n" line ends
    // there is no "\n\n", and the fixture is dropped.
    const qsizetype split = fixture.indexOf(QLatin1String("\n\n"));
    if (split < 0)
        return std::nullopt;
    ArticleFixtures::Article article;
    for (const QString& line : fixture.left(split).split(u'\n')) {
        // Cutting at the first ": " keeps later ones in the value: "Title: Birds: a guide" gives
        // "Birds: a guide".
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 2).trimmed();
        if (key == QLatin1String("Title"))
            article.title = value;
        else if (key == QLatin1String("URL"))
            article.url = value;
        else if (key == QLatin1String("Author"))
            article.author = value;
    }
    article.text = fixture.mid(split + 2).trimmed();
    // Only the author may be missing.
    if (article.url.isEmpty() || article.title.isEmpty() || article.text.isEmpty())
        return std::nullopt;
    return article;
}

} // namespace

ArticleFixtures::ArticleFixtures()
{
    QDirIterator files(QStringLiteral(":/fixtures/articles"), {QStringLiteral("*.txt")});
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (const std::optional<Article> article = articleFrom(QString::fromUtf8(file.readAll())))
            m_articles.append(*article);
    }
}

std::optional<ArticleFixtures::Article> ArticleFixtures::find(const QString& url) const
{
    const QString wanted = normalized(url);
    for (const Article& article : m_articles) {
        if (normalized(article.url) == wanted)
            return article;
    }
    return std::nullopt;
}

QString ArticleFixtures::normalized(const QString& url)
{
    QString text = url.trimmed();
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}
