#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

#include "models/ContentItem.h"
#include "services/KeywordMatcher.h"

// Topic and site tags for library items the backend has not tagged: up to five topic categories
// chosen by weighted keyword matches over the item's title, text and address, then the name of a
// well-known site taken from the address. Pure and local; nothing is kept between calls.
class AutoTaggingService {
public:
    struct TagCategory {
        QString tag;
        QSet<QString> keywords; // lower case
        double weight = 0;
    };

    static AutoTaggingService& shared();

    AutoTaggingService();

    const QList<TagCategory>& categories() const { return m_categories; }

    // Category tags by score (ties in table order), those scoring at least 1.0, at most five,
    // then the site's name when the url names a listed site. Nothing when no argument is given.
    QStringList generateTags(const std::optional<QString>& title, const std::optional<QString>& content,
                             const std::optional<QString>& url) const;
    // The tags a library item shows: its server tags when it has some, else generated ones.
    QStringList tags(const ContentItem& item) const;

    // The display name of the listed site `url` is on: its host equals a listed domain or ends
    // in "." and that domain ("www." aside).
    static std::optional<QString> siteTag(const QString& url);

private:
    QList<TagCategory> m_categories;
    // Every distinct keyword once, and for each category the indexes of its keywords there.
    QStringList m_keywords;
    QList<QList<int>> m_categoryKeywords;
    // Built on the first tagging: half a megabyte that a program showing no library never needs.
    mutable std::once_flag m_matcherBuilt;
    mutable std::optional<KeywordMatcher> m_matcher;
    const KeywordMatcher& matcher() const;
};
