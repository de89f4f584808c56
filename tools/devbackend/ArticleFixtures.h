#pragma once

#include <QList>
#include <QString>
#include <optional>

// The articles the backend "fetches": it never reaches the internet, and answers only for the
// addresses of the fixtures it ships (fixtures/articles/*.txt, built in as resources). A fixture
// is a few header lines ("Title: ", "URL: ", "Author: "), a blank line and the text, paragraphs
// separated by blank lines.
class ArticleFixtures {
public:
    struct Article {
        QString url;
        QString title;
        QString author;
        QString text;
    };

    ArticleFixtures();

    // The article at `url` (a trailing "/" and surrounding blanks do not matter).
    std::optional<Article> find(const QString& url) const;
    const QList<Article>& all() const { return m_articles; }

private:
    static QString normalized(const QString& url);

    QList<Article> m_articles;
};
