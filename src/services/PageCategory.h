#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// What kind of web page an address shows, judged from its host and path alone (nothing is
// fetched), and the video identifier of a YouTube address. The raw values are fixed.
class PageCategory {
public:
    enum Value {
        article = 0,
        social = 1,
        video = 2,
        youTube = 3,
        memes = 4,
        search = 5,
        email = 6,
        document = 7,
        code = 8,
        shopping = 9,
        page = 10,
    };

    static Value classify(const QUrl& url);
    static std::optional<QString> youTubeVideoID(const QUrl& url);
    static QString displayName(Value category);
    // The word menu titles use for such a page ("Read this article").
    static QString noun(Value category);

private:
    static Value classifyCodeHost(const QUrl& url, const QString& host);
    static Value classifyByPath(const QUrl& url, const QString& host);
};
