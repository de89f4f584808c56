/*
 * Sorts a web address into a category from the text of its host, path and query. classify walks
 * the domain tables in order and lets the first that holds the host decide, with a further look at
 * the address for video, search and code hosts; a host in no table is judged by classifyByPath.
 * youTubeVideoID works apart from classify and does not consult its result. The tables and host
 * sets are function-local statics, built on first use and only read afterwards.
 */
#include "services/PageCategory.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <array>
#include <initializer_list>

namespace {

// The domain lists in the order they are tried; the first that holds the host decides.
enum class DomainList { news, social, forums, video, memes, search, webmail, docs, code, shops };

struct DomainTable {
    DomainList list;
    QSet<QString> domains;
};

// Entries are plain ASCII host names, so reading them as Latin-1 loses nothing; one listed twice
// is kept once.
QSet<QString> domainSet(std::initializer_list<const char*> domains)
{
    QSet<QString> set;
    for (const char* domain : domains)
        set.insert(QString::fromLatin1(domain));
    return set;
}

// Google's mail and document hosts sit under google.com, which the search list takes first;
// webmail and docs list hosts that can still reach them.
const std::array<DomainTable, 10>& domainTables()
{
    // The row order is the order of the search, so moving a row can change the answer for a host
    // two rows cover. An entry covers its subdomains too, which is why a parent domain in an early
    // row hides a subdomain in a later one. The size 10 must grow with a new row, or the
    // initialiser does not compile.
    static const std::array<DomainTable, 10> tables{{
        {DomainList::news,
         domainSet({"nytimes.com",        "washingtonpost.com", "theguardian.com",   "bbc.com",
                    "bbc.co.uk",          "cnn.com",            "reuters.com",       "apnews.com",
                    "bloomberg.com",      "wsj.com",            "ft.com",            "economist.com",
                    "npr.org",            "latimes.com",        "usatoday.com",      "nbcnews.com",
                    "cbsnews.com",        "abcnews.go.com",     "foxnews.com",       "politico.com",
                    "axios.com",          "theatlantic.com",    "newyorker.com",     "time.com",
                    "forbes.com",         "businessinsider.com", "cnbc.com",         "fortune.com",
                    "marketwatch.com",    "vox.com",            "slate.com",         "salon.com",
                    "huffpost.com",       "independent.co.uk",  "telegraph.co.uk",   "aljazeera.com",
                    "dw.com",             "france24.com",       "lemonde.fr",        "spiegel.de",
                    "techcrunch.com",     "theverge.com",       "wired.com",         "arstechnica.com",
                    "engadget.com",       "gizmodo.com",        "mashable.com",      "zdnet.com",
                    "cnet.com",           "venturebeat.com",    "thenextweb.com",    "9to5mac.com",
                    "macrumors.com",      "androidcentral.com", "tomshardware.com",  "theregister.com",
                    "technologyreview.com", "fastcompany.com",  "inc.com",           "hbr.org",
                    "producthunt.com",    "crunchbase.com",     "betalist.com",      "techmeme.com",
                    "medium.com",         "substack.com",       "wordpress.com",     "blogger.com",
                    "ghost.io",           "dev.to",             "hashnode.com",      "tumblr.blog",
                    "wikipedia.org",      "en.wikipedia.org",   "developer.mozilla.org", "docs.python.org",
                    "news.ycombinator.com", "theinformation.com"})},
        {DomainList::social,
         domainSet({"facebook.com", "m.facebook.com", "fb.com", "instagram.com", "twitter.com", "mobile.twitter.com",
                    "x.com", "t.co", "linkedin.com", "threads.net", "mastodon.social", "bsky.app", "tumblr.com",
                    "pinterest.com", "discord.com", "t.me"})},
        {DomainList::forums,
         domainSet({"reddit.com", "old.reddit.com", "redd.it", "teddit.net", "libreddit.spike.codes", "quora.com",
                    "lobste.rs", "tildes.net", "lemmy.world"})},
        {DomainList::video,
         domainSet({"youtube.com", "youtu.be", "youtube-nocookie.com", "vimeo.com", "dailymotion.com", "twitch.tv",
                    "netflix.com", "hulu.com", "disneyplus.com", "primevideo.com", "tiktok.com", "rumble.com",
                    "bilibili.com"})},
        {DomainList::memes,
         domainSet({"9gag.com", "imgur.com", "giphy.com", "tenor.com", "knowyourmeme.com", "memedroid.com",
                    "imgflip.com", "ifunny.co"})},
        {DomainList::search,
         domainSet({"google.com", "google.co.uk", "google.de", "google.fr", "google.ca", "google.com.au",
                    "google.co.jp", "google.es", "google.it", "bing.com", "duckduckgo.com", "search.yahoo.com",
                    "yandex.com", "baidu.com", "ecosia.org", "perplexity.ai", "you.com"})},
        {DomainList::webmail,
         domainSet({"gmail.com", "mail.yahoo.com", "outlook.live.com", "outlook.office.com", "outlook.office365.com",
                    "mail.proton.me", "mail.aol.com", "mail.zoho.com", "fastmail.com", "tuta.com", "icloud.com"})},
        {DomainList::docs,
         domainSet({"notion.so", "notion.site", "coda.io", "quip.com", "airtable.com", "dropbox.com", "box.com",
                    "onedrive.live.com", "sharepoint.com", "office.com", "atlassian.net", "evernote.com",
                    "onenote.com", "slides.com", "scribd.com"})},
        {DomainList::code,
         domainSet({"github.com", "gitlab.com", "bitbucket.org", "stackoverflow.com", "stackexchange.com",
                    "superuser.com", "serverfault.com", "codepen.io", "replit.com", "codesandbox.io", "npmjs.com",
                    "pypi.org", "crates.io", "hub.docker.com"})},
        {DomainList::shops,
         domainSet({"amazon.com", "amazon.co.uk", "amazon.de", "amazon.fr", "amazon.ca", "amazon.co.jp", "ebay.com",
                    "etsy.com", "walmart.com", "target.com", "aliexpress.com", "bestbuy.com"})},
    }};
    return tables;
}

const QSet<QString>& youTubeHosts()
{
    static const QSet<QString> hosts = domainSet({"youtube.com", "www.youtube.com", "m.youtube.com", "youtu.be"});
    return hosts;
}

const QString& youTubeShortLinkHost()
{
    static const QString host = QStringLiteral("youtu.be");
    return host;
}

// Looked for anywhere in the lower-cased path, slashes included: "/blog/tea" matches, while a path
// that ends in "/blog" does not.
constexpr std::array articlePathMarkers{"/blog/",    "/post/",  "/posts/",   "/article/", "/articles/", "/news/",
                                        "/story/",   "/stories/", "/entry/", "/entries/", "/read/",     "/p/"};
// Looked for anywhere in the host, not only as a whole label: "myblog.example" matches through
// "blog".
constexpr std::array articleHostWords{"blog", "news", "magazine", "journal", "times", "post", "tribune"};
// Each ends in a slash, so what follows it in the path begins with the identifier.
constexpr std::array videoIdPathPrefixes{"/embed/", "/shorts/", "/v/"};

// An exact lookup first; only then the walk over the entries for a subdomain.
bool listHolds(const QSet<QString>& domains, const QString& host)
{
    if (domains.contains(host))
        return true;
    for (const QString& domain : domains) {
        // Where the dot before the domain must stand. For "m.reddit.com" (12) and "reddit.com"
        // (10) it is 1, and a dot is there; for "notreddit.com" it is 2, a "t", so a mere common
        // ending does not count. A domain as long as the host or longer gives a negative position,
        // which the test for dot > 0 stops before host.at reads it.
        const qsizetype dot = host.size() - domain.size() - 1;
        if (dot > 0 && host.at(dot) == u'.' && host.endsWith(domain))
            return true;
    }
    return false;
}

// The comparison minds case and the words are in lower case, so `text` must be lower-cased by the
// caller.
template <std::size_t N>
bool containsAny(const QString& text, const std::array<const char*, N>& words)
{
    for (const char* word : words) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// Lower case matters because the set lookups and comparisons on the host are exact.
QString lowerCaseHost(const QUrl& url)
{
    return url.host(QUrl::FullyDecoded).toLower();
}

} // namespace

PageCategory::Value PageCategory::classify(const QUrl& url)
{
    const QString fullHost = lowerCaseHost(url);
    // An address without a host, such as a local file's or an empty one, has nothing to look up.
    if (fullHost.isEmpty())
        return page;
    const QString host = fullHost.startsWith(QLatin1String("www.")) ? fullHost.mid(4) : fullHost;
    for (const DomainTable& table : domainTables()) {
        if (!listHolds(table.domains, host))
            continue;
        switch (table.list) {
        case DomainList::news:
            return article;
        case DomainList::social:
        case DomainList::forums:
            return social;
        case DomainList::video:
            return youTubeHosts().contains(fullHost) ? youTube : video;
        case DomainList::memes:
            return memes;
        case DomainList::search:
            // A search host also serves other pages, so the address must show a search:
            // "google.com/search?q=tea" is one, "google.com/maps" is a page. Either sign is
            // enough.
            return url.path(QUrl::FullyDecoded).contains(QLatin1String("search")) ||
                           url.query(QUrl::FullyEncoded).contains(QLatin1String("q="))
                       ? search
                       : page;
        case DomainList::webmail:
            return email;
        case DomainList::docs:
            return document;
        case DomainList::code:
            return classifyCodeHost(url, host);
        case DomainList::shops:
            return shopping;
        }
    }
    // Reached only when no table holds the host, since each case of the switch returns.
    return classifyByPath(url, host);
}

// Called for hosts of the code table alone; the tests on the host tell its sites apart, subdomains
// such as gist.github.com included.
PageCategory::Value PageCategory::classifyCodeHost(const QUrl& url, const QString& host)
{
    const QString path = url.path(QUrl::FullyDecoded).toLower();
    if (host.contains(QLatin1String("github")) || host.contains(QLatin1String("gitlab"))) {
        // Tested before the discussion paths, so a file inside a folder named "issues", as in
        // "/o/r/blob/main/issues/a.md", stays code.
        if (path.contains(QLatin1String("/blob/")))
            return code;
        // The closing slash asks for a single entry: "/o/r/issues/12" is social, the list at
        // "/o/r/issues" remains code.
        if (path.contains(QLatin1String("/issues/")) || path.contains(QLatin1String("/pull/")) ||
            path.contains(QLatin1String("/discussions/")))
            return social;
        return code;
    }
    // A question page reads as an article; the sites' other pages, and the remaining hosts of the
    // table, are code.
    if (host.contains(QLatin1String("stackoverflow")) || host.contains(QLatin1String("stackexchange")))
        return path.contains(QLatin1String("/questions/")) ? article : code;
    return code;
}

PageCategory::Value PageCategory::classifyByPath(const QUrl& url, const QString& host)
{
    // \d with Unicode properties: digits of every script count, as in the date of any locale.
    static const QRegularExpression datedPath(QStringLiteral("/20\\d{2}/\\d{2}/"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    const QString path = url.path(QUrl::FullyDecoded).toLower();
    // One sign of the three is enough. The date needs a two-digit month and a slash after it:
    // "/2024/05/tea" matches, "/2024/5/tea" does not.
    if (containsAny(path, articlePathMarkers) || datedPath.match(path).hasMatch() ||
        containsAny(host, articleHostWords))
        return article;
    return page;
}

// The host is compared only with the short-link one. On other hosts a "v" parameter or a known
// path prefix gives an answer whatever the site, so the result names a YouTube video only when the
// caller knows the address is YouTube's.
std::optional<QString> PageCategory::youTubeVideoID(const QUrl& url)
{
    const QString host = lowerCaseHost(url);
    const QString path = url.path(QUrl::FullyDecoded);
    // A short link carries the identifier as its path, and its query is not read. Slashes are
    // trimmed at both ends: for "/abc/" start becomes 1 and end 4, which leaves "abc". For "/" the
    // two meet and there is no identifier.
    if (host == youTubeShortLinkHost()) {
        qsizetype start = 0;
        qsizetype end = path.size();
        while (start < end && path.at(start) == u'/')
            ++start;
        while (end > start && path.at(end - 1) == u'/')
            --end;
        if (start == end)
            return std::nullopt;
        return path.sliced(start, end - start);
    }
    // The first "v" decides. If it is empty, later ones are not read and the search goes on with
    // the path.
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("v")) {
            if (!value.isEmpty())
                return value;
            break;
        }
    }
    for (const char* prefix : videoIdPathPrefixes) {
        if (!path.startsWith(QLatin1String(prefix)))
            continue;
        // Only the first segment after the prefix counts: "/embed/abc/x" gives "abc". A bare
        // "/embed/" gives an empty one, and the loop goes on.
        const QString first = path.sliced(qstrlen(prefix)).section(u'/', 0, 0);
        if (!first.isEmpty())
            return first;
    }
    return std::nullopt;
}

QString PageCategory::displayName(Value category)
{
    // With no default case, a compiler that checks enum switches can point out a category added
    // without a name. The return after the switch serves a value outside the enum and gives a null
    // string.
    switch (category) {
    case article: return QStringLiteral("Article");
    case social: return QStringLiteral("Social");
    case video: return QStringLiteral("Video");
    case youTube: return QStringLiteral("YouTube");
    case memes: return QStringLiteral("Memes");
    case search: return QStringLiteral("Search");
    case email: return QStringLiteral("Email");
    case document: return QStringLiteral("Document");
    case code: return QStringLiteral("Code");
    case shopping: return QStringLiteral("Shopping");
    case page: return QStringLiteral("Page");
    }
    return {};
}

// Categories without a word of their own share "page". This includes video: only youTube is called
// a "video".
QString PageCategory::noun(Value category)
{
    switch (category) {
    case article: return QStringLiteral("article");
    case social: return QStringLiteral("post");
    case youTube: return QStringLiteral("video");
    case email: return QStringLiteral("email");
    case document: return QStringLiteral("document");
    case video:
    case memes:
    case search:
    case code:
    case shopping:
    case page: return QStringLiteral("page");
    }
    return {};
}
