/*
 * Tests the tagger from three sides: a fixed table of texts with the tags they must give, a
 * comparison of random texts with a plain substring search, and the choice between an item's
 * server tags and tags made from its texts. The reference search reads the categories from the
 * tagger itself, so it follows a change of keywords or weights, while the fixed tables spell their
 * tags out and must be edited with it. Each test builds its own tagger and shares no state with
 * the others.
 */
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <algorithm>

#include "services/AutoTaggingService.h"

namespace {

using Text = std::optional<QString>;

// An absent text and an empty one are different inputs: `{}` in a row gives no text, "" gives a
// text of length zero.
struct TagCase {
    const char* name;
    Text title;
    Text content;
    Text url;
    QStringList expected;
};

// What the tags must be, by plain substring search over the joined, lower-cased text.
QStringList tagsBySubstringSearch(const AutoTaggingService& tagger, const Text& title, const Text& content,
                                  const Text& url)
{
    // Absent texts are left out of the join, but empty ones still bring their blank: three empty
    // texts join to two blanks, which is not empty and so passes the early return below.
    QStringList parts;
    for (const Text& part : {title, content, url})
        if (part)
            parts.append(*part);
    const QString joined = parts.join(u' ').toLower();
    if (joined.isEmpty())
        return {};
    QList<std::pair<double, QString>> scored;
    for (const auto& category : tagger.categories()) {
        // A keyword counts once however often it occurs, and keywords that overlap or lie inside
        // one another count separately.
        const auto found = std::count_if(category.keywords.cbegin(), category.keywords.cend(),
                                         [&](const QString& keyword) { return joined.contains(keyword); });
        if (found > 0)
            scored.append({double(found) * category.weight, category.tag});
    }
    // The sort must be stable, since categories with equal scores have to stay in table order. Two
    // keywords weighted 0.9 score 1.8 and pass the threshold of 1.0 below; one scores 0.9 and does
    // not.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList tags;
    for (const auto& [score, tag] : scored)
        if (score >= 1.0 && tags.size() < 5)
            tags.append(tag);
    // The site tag comes after the limit of five, so a text can end up with six tags, and it needs
    // no score.
    if (url)
        if (const auto site = AutoTaggingService::siteTag(*url))
            tags.append(*site);
    return tags;
}

} // namespace

TEST(AutoTaggingServiceTest, TagsFollowWeightsThresholdTableOrderAndTheSiteRule)
{
    // Half of a surrogate pair, which is not valid UTF-16 by itself; it must neither stop the walk
    // nor hide the keywords next to it.
    const QString surrogateAlone(QChar(0xD800));
    const QList<TagCase> cases{
        {"nothing given", {}, {}, {}, {}},
        {"only empty texts", "", "", "", {}},
        {"one keyword weighted 1.3", "Notes from a founder", {}, {}, {"Startups"}},
        {"keyword inside a word", "help", {}, {}, {"Investing"}},
        {"two keywords in one word", "chatgpt", {}, {}, {"AI", "Investing"}},
        {"one keyword weighted 0.9 is not enough", "design", {}, {}, {}},
        {"two keywords weighted 0.9 are", "design figma", {}, {}, {"Design"}},
        {"team alone", "our team", {}, {}, {}},
        {"team hiring", "team hiring", {}, {}, {"Career"}},
        {"keyword shared by categories", "marketing", {}, {}, {"Business", "Finance"}},
        {"equal scores keep table order", "physics revenue docker", {}, {}, {"Engineering", "Business", "Science"}},
        {"five categories at most, then the site", "bitcoin startup vc hospital kubernetes revenue physics", {},
         "https://github.com/kelvora", {"Startups", "Investing", "Crypto", "Engineering", "Business", "GitHub"}},
        {"case does not matter", "BITCOIN", {}, {}, {"Crypto"}},
        {"content and url count too", {}, "a quiet essay", "https://example.org/startup", {"Startups"}},
        {"www. is dropped", {}, {}, "https://www.techcrunch.com/2026/a", {"TechCrunch"}},
        {"subdomain", {}, {}, "https://blog.medium.com/post", {"Medium"}},
        {"host case", {}, {}, "HTTPS://WWW.GitHub.COM/x", {"GitHub"}},
        {"both domains of one site", {}, {}, "https://x.com/someone", {"Twitter"}},
        {"other name ending in a domain", {}, {}, "https://fax.com/", {}},
        {"other name ending in a domain 2", {}, {}, "https://notwired.com/", {}},
        {"domain inside a longer host", {}, {}, "https://medium.com.example.org/", {}},
        {"listed subdomain only (its text has \"yc\")", {}, {}, "https://ycombinator.com/", {"Startups"}},
        {"listed subdomain", {}, {}, "https://news.ycombinator.com/item?id=1", {"Startups", "HackerNews"}},
        {"no host: no site, text still counts", {}, {}, "techcrunch startup", {"Startups"}},
        {"not a url", {}, {}, "http://[medium.com", {}},
        {"control characters and lone surrogates", surrogateAlone + "\x01startup\x7f" + surrogateAlone,
         QString(QChar(0xDC00)), "https://wired.com/" + surrogateAlone, {"Startups", "Wired"}},
        {"non-ASCII text", "Стартап über café ✓ startup 🚀", {}, {}, {"Startups"}},
    };
    const AutoTaggingService tagger;
    for (const TagCase& tagCase : cases) {
        SCOPED_TRACE(tagCase.name);
        EXPECT_EQ(tagger.generateTags(tagCase.title, tagCase.content, tagCase.url), tagCase.expected);
    }
}

TEST(AutoTaggingServiceTest, OneWalkFindsWhatSubstringSearchFinds)
{
    const AutoTaggingService tagger;
    // Pieces of keywords, whole keywords, cases and separators, so that matches overlap, nest
    // and break off in every way.
    // Also characters whose lower case is ASCII or longer: the Kelvin sign, the dotted capital I.
    QStringList pieces{" ", " ", "-", "/", "&", ".", "\n", "é", "A", "I", "i", "x", "ed", "ing", "co", "er",
                       "\u212A", "\u0130", "\u0130T", "EX\u0130T", "\u212Aubernetes", "\U0001F600", "\u03A3"};
    for (const auto& category : tagger.categories())
        for (const QString& keyword : category.keywords) {
            // The two halves overlap by one character: "docker" gives "dock" and "KER". Put
            // together they make near misses, and the upper-case half also tests the folding.
            pieces.append(keyword);
            pieces.append(keyword.left(keyword.size() / 2 + 1));
            pieces.append(keyword.mid(keyword.size() / 2).toUpper());
        }
    // The fixed seed gives the same texts on every run as long as the pieces stay the same, so a
    // failure can be repeated.
    QRandomGenerator random(18);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // The upper bound is exclusive: a text has 1 to 11 pieces.
        const int length = random.bounded(1, 12);
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(pieces.size())];
        SCOPED_TRACE(text.toStdString());
        ASSERT_EQ(tagger.generateTags(text, {}, {}), tagsBySubstringSearch(tagger, text, {}, {}));
        // Split in two, the parts are joined by a blank that takes part in matches.
        const qsizetype cut = random.bounded(text.size() + 1);
        // The cut may fall at either end, leaving one part empty but present, or between the two
        // surrogates of the emoji.
        const Text title = text.left(cut), content = text.mid(cut);
        ASSERT_EQ(tagger.generateTags(title, content, {}), tagsBySubstringSearch(tagger, title, content, {}));
    }
}

TEST(AutoTaggingServiceTest, AnItemShowsItsServerTagsElseTagsOfItsTitleTextAndAddress)
{
    const AutoTaggingService tagger;
    ContentItem item;
    item.id = "1";
    item.title = "Weekly notes";
    item.cleanText = "";
    item.rawText = "bitcoin wallet";
    item.sourceUrl = "https://arxiv.org/abs/1";
    // Cleaning that left nothing does not hide the raw text.
    EXPECT_EQ(tagger.tags(item), QStringList({"Crypto", "arXiv"}));
    // Once there is cleaned text the raw text no longer counts: "Crypto" goes, and the site tag
    // stays.
    item.cleanText = "kubernetes";
    EXPECT_EQ(tagger.tags(item), QStringList({"Engineering", "arXiv"}));
    // An empty list of server tags counts as none, so the tags are still made from the texts.
    item.aiTags = QStringList();
    EXPECT_EQ(tagger.tags(item), QStringList({"Engineering", "arXiv"}));
    // Server tags are passed on as they are: the duplicate stays and no site tag is added.
    item.aiTags = QStringList({"AI", "AI"});
    EXPECT_EQ(tagger.tags(item), QStringList({"AI", "AI"}));
}
