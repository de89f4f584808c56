/*
 * Pins down how PageCategory turns an address into a category and a video identifier, and a
 * category into a name and a noun, with tables of inputs and expected results. Classification
 * stops at the first rule that applies: a known host decides by itself, sometimes with the help of
 * its path, then path patterns are tried, and last come words within the host name. One loop runs
 * through each table and prints the failing address, so a new case needs just a new row.
 */
#include <gtest/gtest.h>

#include "services/PageCategory.h"

namespace {

struct Classified {
    const char* url;
    PageCategory::Value category;
};

// Hosts, lists and paths as people meet them, with the corners of each rule.
TEST(PageCategoryTest, ClassifiesByHostListThenPathThenHostWords)
{
    // A list entry also covers subdomains, but only at a dot: old.reddit.com is social, while
    // notgithub.com is not taken for github.com. A listed host ends the search, so
    // bing.com/news/p/1 stays a page although /p/ makes an article on example.com. On github.com,
    // blob outweighs a later issues part, and pull/3 is social where pulls is code. Letter case is
    // ignored in /Blog/ but counts in bing.com/Search.
    const Classified cases[] = {
        {"file:///home/me/a.html", PageCategory::page},
        {"about:blank", PageCategory::page},
        {"https://WWW.NYTimes.com/x", PageCategory::article},
        {"https://www.www.nytimes.com/x", PageCategory::article}, // subdomain of nytimes.com anyway
        {"https://www.www.example.com/", PageCategory::page},     // only one www. goes
        {"https://en.wikipedia.org/wiki/Cat", PageCategory::article},
        {"https://de.wikipedia.org/wiki/Katze", PageCategory::article},
        {"https://notgithub.com/a/b/blob/x", PageCategory::page},
        {"https://example.com/p/123", PageCategory::article},
        {"https://example.com/2024/05/day", PageCategory::article},
        {"https://example.com/1999/05/day", PageCategory::page},
        {"https://example.com/２０２４/０５/x", PageCategory::page}, // "20" itself must be written in ASCII
        {"https://example.com/20２４/０５/x", PageCategory::article},
        {"https://example.com/Blog/Hello", PageCategory::article},
        {"https://example.com/%2Fpost%2F", PageCategory::article}, // the path is read decoded
        {"https://compost.example/", PageCategory::article},
        {"https://latimesheets.org/", PageCategory::article},
        {"https://example.com/", PageCategory::page},
        {"https://reddit.com/r/cpp/comments/1", PageCategory::social},
        {"https://old.reddit.com/", PageCategory::social},
        {"https://twitter.com/someone", PageCategory::social},
        {"https://www.youtube.com/watch?v=abc", PageCategory::youTube},
        {"https://youtu.be/abc", PageCategory::youTube},
        {"https://music.youtube.com/watch?v=abc", PageCategory::video},
        {"https://vimeo.com/1", PageCategory::video},
        {"https://imgur.com/a", PageCategory::memes},
        {"https://www.google.com/search?q=x", PageCategory::search},
        {"https://www.google.com/maps", PageCategory::page},
        {"https://mail.google.com/mail/u/0/", PageCategory::page}, // google.com decides first
        {"https://duckduckgo.com/?faq=1", PageCategory::search},
        {"https://www.bing.com/Search", PageCategory::page},
        {"https://www.bing.com/news/p/1", PageCategory::page}, // later rules are not tried
        {"https://gmail.com/", PageCategory::email},
        {"https://www.notion.so/page", PageCategory::document},
        {"https://github.com/a/b/blob/main/x/issues/1", PageCategory::code},
        {"https://github.com/a/b/pulls", PageCategory::code},
        {"https://github.com/a/b/pull/3", PageCategory::social},
        {"https://github.com/a/b/discussions/4", PageCategory::social},
        {"https://gitlab.com/a/b/-/issues/5", PageCategory::social},
        {"https://stackoverflow.com/questions/1/x", PageCategory::article},
        {"https://stackoverflow.com/users/1", PageCategory::code},
        {"https://unix.stackexchange.com/questions/2", PageCategory::article},
        {"https://pypi.org/project/x/", PageCategory::code},
        {"https://www.amazon.com/dp/1", PageCategory::shopping},
        {"http://127.0.0.1:8080/news/1", PageCategory::article},
        {"http://[::1]/", PageCategory::page},
        {"https://nytimes.com./", PageCategory::article}, // no list match; "times" in the host
        {"https://bücher.example/blog/1", PageCategory::article},
        {"https://xn--bcher-kva.example/", PageCategory::page},
    };
    // The table is UTF-8 text, and fromUtf8 keeps the full-width digits and the ü intact, which a
    // Latin-1 reading would break.
    for (const Classified& c : cases)
        EXPECT_EQ(PageCategory::classify(QUrl(QString::fromUtf8(c.url))), c.category) << c.url;
}

TEST(PageCategoryTest, AHugeAddressIsClassifiedWithoutTrouble)
{
    // 102,400 letters stand before the /p/ that makes this an article, so the right answer shows
    // that the path is read to its end. There is no v parameter, hence no identifier.
    const QUrl url(QStringLiteral("https://example.com/") + QString(100 * 1024, u'a') + QStringLiteral("/p/"));
    EXPECT_EQ(PageCategory::classify(url), PageCategory::article);
    EXPECT_EQ(PageCategory::youTubeVideoID(url), std::nullopt);
}

TEST(PageCategoryTest, FindsTheVideoIdentifier)
{
    // On youtu.be the identifier is the first path part that is not empty, so //abc// gives abc,
    // and the query is not consulted. Elsewhere the first v parameter counts, even on example.com,
    // and an empty v followed by v=second gives nothing. With v empty, the part after shorts in
    // the path is used. After embed an empty part gives nothing, as in embed//x, since slashes are
    // not skipped there.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"https://youtu.be/abc", "abc"},
        {"https://YOUTU.BE//abc//", "abc"},
        {"https://youtu.be/", std::nullopt},
        {"https://youtu.be/?v=xyz", std::nullopt}, // the short host decides alone
        {"https://www.youtube.com/watch?v=abc&t=1", "abc"},
        {"https://www.youtube.com/watch?v=&v=second", std::nullopt},
        {"https://www.youtube.com/shorts/abc/more?v=", "abc"},
        {"https://www.youtube.com/embed/", std::nullopt},
        {"https://www.youtube.com/embed//x", std::nullopt},
        {"https://www.youtube.com/v/abc", "abc"},
        {"https://example.com/page?v=zzz", "zzz"},
        {"https://example.com/page?x=1", std::nullopt},
        {"https://www.youtube.com/watch?v=a%20b", "a b"},
    };
    // A missing identifier is nullopt, not an empty string, and this comparison tells the two
    // apart.
    for (const auto& [url, id] : cases)
        EXPECT_EQ(PageCategory::youTubeVideoID(QUrl(QString::fromUtf8(url))), id) << url;
}

TEST(PageCategoryTest, EachCaseHasItsNameNounAndRawValue)
{
    // The raw numbers are written out and not counted by the loop, so moving an enumerator fails
    // here for the rows whose value shifts. Nouns do not follow from names: social gives post and
    // youTube gives video, while video itself gives page.
    const std::tuple<PageCategory::Value, int, const char*, const char*> cases[] = {
        {PageCategory::article, 0, "Article", "article"}, {PageCategory::social, 1, "Social", "post"},
        {PageCategory::video, 2, "Video", "page"},        {PageCategory::youTube, 3, "YouTube", "video"},
        {PageCategory::memes, 4, "Memes", "page"},        {PageCategory::search, 5, "Search", "page"},
        {PageCategory::email, 6, "Email", "email"},       {PageCategory::document, 7, "Document", "document"},
        {PageCategory::code, 8, "Code", "page"},          {PageCategory::shopping, 9, "Shopping", "page"},
        {PageCategory::page, 10, "Page", "page"},
    };
    for (const auto& [category, raw, name, noun] : cases) {
        EXPECT_EQ(int(category), raw);
        EXPECT_EQ(PageCategory::displayName(category), QString::fromLatin1(name));
        EXPECT_EQ(PageCategory::noun(category), QString::fromLatin1(noun));
    }
}

} // namespace
