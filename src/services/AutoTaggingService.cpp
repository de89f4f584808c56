/*
 * Turns text into tags by looking up one flat list of keywords and adding up the hits per
 * category. Construction flattens the category table into distinct keywords and gives each
 * category the list positions of its own keywords, so a text is searched once for all categories
 * together. Tagging then takes one found-or-not flag per keyword, weighs the hits, sorts and cuts
 * the categories, and appends the site name read from the address. Tags that an item already
 * carries bypass all of this. The matcher is the only state that changes after construction, and
 * it is built once, on first use.
 */
#include "services/AutoTaggingService.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <utility>

namespace {

// Tags scoring less than this are dropped; one keyword of a category weighted 1.0 or more is
// enough, the categories weighted 0.9 need two.
constexpr double minimumScore = 1.0;
// Limits the category tags only: the site's name is added after them, so a result can hold six
// tags.
constexpr qsizetype maximumCategoryTags = 5;

// Collects the keywords of one category; a keyword written twice there collapses into one and
// cannot count double. The literals are read as Latin-1, so a keyword with characters outside it
// would come out garbled.
QSet<QString> keywordSet(std::initializer_list<const char*> keywords)
{
    QSet<QString> set;
    for (const char* keyword : keywords)
        set.insert(QString::fromLatin1(keyword));
    return set;
}

// In this order: it decides between equal scores.
QList<AutoTaggingService::TagCategory> categoryTable()
{
    // A keyword may stand in several categories and then counts in each at that category's weight:
    // "automation" adds 1.5 to AI and 0.9 to Productivity.
    return {
        {"AI", keywordSet({"artificial intelligence", "machine learning", "deep learning", "neural network", "gpt",
                           "chatgpt", "llm", "large language model", "openai", "anthropic", "claude", "ai agent",
                           "generative ai", "transformer", "diffusion", "midjourney", "stable diffusion", "copilot",
                           "automation", "ml model", "training data", "fine-tuning"}),
         1.5},
        {"Startups", keywordSet({"startup", "founder", "co-founder", "entrepreneur", "bootstrapped", "venture",
                                 "seed round", "series a", "series b", "fundraising", "pitch deck", "mvp",
                                 "product-market fit", "pmf", "runway", "burn rate", "valuation", "exit", "accelerator",
                                 "incubator", "y combinator", "yc", "techstars"}),
         1.3},
        {"Investing", keywordSet({"venture capital", "vc", "angel investor", "investment", "portfolio", "returns",
                                  "equity", "cap table", "term sheet", "due diligence", "fund", "lp", "gp", "carry",
                                  "ipo", "acquisition", "m&a"}),
         1.2},
        {"Product", keywordSet({"product management", "product manager", "roadmap", "user research", "ux",
                                "user experience", "ui design", "feature", "sprint", "agile", "a/b test", "metrics",
                                "kpi", "retention", "engagement", "churn", "onboarding", "conversion", "funnel"}),
         1.1},
        {"Engineering", keywordSet({"software engineer", "developer", "programming", "code", "api", "backend",
                                    "frontend", "full stack", "devops", "infrastructure", "database", "microservices",
                                    "kubernetes", "docker", "aws", "cloud", "typescript", "python", "rust", "golang",
                                    "react", "swift"}),
         1.0},
        {"Business", keywordSet({"business model", "revenue", "profit", "growth", "scale", "market", "competition",
                                 "strategy", "pricing", "sales", "marketing", "b2b", "b2c", "saas", "arr", "mrr", "ltv",
                                 "cac", "unit economics"}),
         1.0},
        {"Crypto", keywordSet({"cryptocurrency", "bitcoin", "ethereum", "blockchain", "web3", "defi", "nft", "token",
                               "smart contract", "wallet", "dao", "solana", "layer 2", "rollup", "consensus",
                               "staking"}),
         1.2},
        {"Science", keywordSet({"research", "study", "experiment", "scientist", "laboratory", "biology", "physics",
                                "chemistry", "neuroscience", "genetics", "climate", "space", "nasa", "quantum",
                                "academic", "peer review"}),
         1.0},
        {"Health", keywordSet({"health", "medical", "healthcare", "biotech", "pharma", "drug", "clinical trial", "fda",
                               "patient", "doctor", "hospital", "mental health", "therapy", "wellness", "fitness",
                               "nutrition"}),
         1.0},
        {"Finance", keywordSet({"finance", "fintech", "banking", "payment", "stock", "trading", "market",
                                "interest rate", "inflation", "fed", "economy", "credit", "lending", "insurance",
                                "wealth", "retirement"}),
         1.0},
        {"Career", keywordSet({"career", "job", "hiring", "interview", "resume", "salary", "promotion", "leadership",
                               "management", "team", "remote work", "layoff", "severance", "negotiation", "mentor"}),
         0.9},
        {"Productivity", keywordSet({"productivity", "efficiency", "workflow", "automation", "tools", "notion",
                                     "obsidian", "habits", "focus", "time management", "calendar", "todo", "gtd",
                                     "second brain"}),
         0.9},
        {"Design", keywordSet({"design", "designer", "figma", "sketch", "visual", "brand", "typography", "color",
                               "layout", "prototype", "wireframe", "interaction design", "design system",
                               "accessibility"}),
         0.9},
        {"Marketing", keywordSet({"marketing", "growth", "seo", "content marketing", "social media", "advertising",
                                  "ads", "campaign", "brand", "influencer", "email marketing", "newsletter", "viral",
                                  "acquisition"}),
         0.9},
    };
}

// Registered domains and the names their sites go by.
constexpr std::array<std::pair<const char*, const char*>, 17> siteTable{{
    {"medium.com", "Medium"},
    {"substack.com", "Substack"},
    {"techcrunch.com", "TechCrunch"},
    {"theverge.com", "The Verge"},
    {"wired.com", "Wired"},
    {"arstechnica.com", "Ars Technica"},
    {"nytimes.com", "NYTimes"},
    {"wsj.com", "WSJ"},
    {"bloomberg.com", "Bloomberg"},
    {"forbes.com", "Forbes"},
    {"news.ycombinator.com", "HackerNews"},
    {"reddit.com", "Reddit"},
    {"twitter.com", "Twitter"},
    {"x.com", "Twitter"},
    {"github.com", "GitHub"},
    {"arxiv.org", "arXiv"},
    {"wikipedia.org", "Wikipedia"},
}};

// Flattens the categories into one list without repeats, so that a keyword shared by several
// categories is searched for only once. Within a category the order is that of a QSet, which is
// unspecified: a position has meaning only together with the very list it was taken from.
QStringList distinctKeywords(const QList<AutoTaggingService::TagCategory>& categories)
{
    QStringList keywords;
    for (const auto& category : categories)
        for (const QString& keyword : category.keywords)
            if (!keywords.contains(keyword))
                keywords.append(keyword);
    return keywords;
}

// Gives, in category order, the positions of each category's keywords in `keywords`. That list
// must hold every keyword of `categories`: one missing would yield -1, which is later used as an
// index into the matcher's flags.
QList<QList<int>> keywordIndexes(const QList<AutoTaggingService::TagCategory>& categories, const QStringList& keywords)
{
    QList<QList<int>> indexes;
    for (const auto& category : categories) {
        QList<int>& own = indexes.emplace_back();
        for (const QString& keyword : category.keywords)
            own.append(int(keywords.indexOf(keyword)));
    }
    return indexes;
}

} // namespace

// Each initializer reads the members before it, so this relies on the header declaring the
// categories, the keywords and the indexes in this order.
AutoTaggingService::AutoTaggingService()
    : m_categories(categoryTable()),
      m_keywords(distinctKeywords(m_categories)),
      m_categoryKeywords(keywordIndexes(m_categories, m_keywords))
{
}

const KeywordMatcher& AutoTaggingService::matcher() const
{
    // Several threads may tag at once through const calls: one builds the matcher while the others
    // wait for it. Should the building throw, the flag stays unset and the next call tries again.
    std::call_once(m_matcherBuilt, [this] { m_matcher.emplace(m_keywords); });
    return *m_matcher;
}

QStringList AutoTaggingService::generateTags(const std::optional<QString>& title,
                                             const std::optional<QString>& content,
                                             const std::optional<QString>& url) const
{
    // These are views into the arguments, not copies; the arguments outlive their use here.
    QList<QStringView> present;
    for (const auto* part : {&title, &content, &url})
        if (*part)
            present.append(**part);
    // Joined, empty parts still leave the blanks between them.
    if (present.isEmpty() || (present.size() == 1 && present.first().isEmpty()))
        return {};

    // One flag per entry of m_keywords, in the same order, which is what lets the category indexes
    // be used on it directly.
    const std::vector<bool> found = matcher().find(present);
    QList<std::pair<double, QString>> scored;
    for (qsizetype i = 0; i < m_categories.size(); ++i) {
        // Counts distinct keywords found, not occurrences: a word repeated ten times in the text
        // still counts once.
        const qsizetype matches = std::count_if(m_categoryKeywords[i].cbegin(), m_categoryKeywords[i].cend(),
                                                [&](int keyword) { return found[keyword]; });
        const double score = double(matches) * m_categories[i].weight;
        if (score > 0)
            scored.append({score, m_categories[i].tag});
    }
    // Must be stable, since equal scores keep the table's order. With only "growth" and "brand"
    // found, Business scores 1.0, Design 0.9 and Marketing 1.8, which sorts to Marketing,
    // Business, Design; the minimum then drops Design.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    QStringList tags;
    for (const auto& [score, tag] : scored)
        if (score >= minimumScore && tags.size() < maximumCategoryTags)
            tags.append(tag);
    // The site's name depends on neither score nor limit, so an address alone can yield a tag even
    // when no category qualifies.
    if (url)
        if (const std::optional<QString> site = siteTag(*url))
            tags.append(*site);
    return tags;
}

QStringList AutoTaggingService::tags(const ContentItem& item) const
{
    // An empty list of server tags is treated like a missing one; a filled one is returned as it
    // is, without the minimum or the limit applied to generated tags.
    if (item.aiTags && !item.aiTags->isEmpty())
        return *item.aiTags;
    return generateTags(item.title, item.text(), item.sourceUrl);
}

std::optional<QString> AutoTaggingService::siteTag(const QString& url)
{
    // An address without a scheme, such as "medium.com/story", parses as a relative path with no
    // host and so gets no site tag.
    const QUrl parsed(url, QUrl::StrictMode);
    QString host = parsed.isValid() ? parsed.host().toLower() : QString();
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    // The dot test accepts subdomains: "old.reddit.com" has 14 characters and "reddit.com" 10, so
    // the character at index 3 is checked, and it is a dot. Equality is tested first because equal
    // lengths would make that index -1.
    for (const auto& [domain, name] : siteTable) {
        const QLatin1String registered(domain);
        // A suffix alone would also take unrelated names that end in the domain ("fax.com").
        if (host == registered || (host.endsWith(registered) && host.at(host.size() - registered.size() - 1) == u'.'))
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}
