#pragma once

#include <QJsonObject>
#include <QString>

#include "Reply.h"
#include "Request.h"

class Accounts;
class ArticleFixtures;
class MediaStore;
struct UserLibrary;

// The user's library:
//   GET    /api/content?limit&offset&type   {"items", "count", "offset", "limit"}, newest first
//   POST   /api/content {"rawText", "type", "title"?, "metadata"?}   the saved item
//   POST   /api/content/fetch {"url", "autoProcess"}   an article of the fixtures, saved; with
//          autoProcess also read aloud into an audio of the library; 422 for any other address
//   POST   /api/content/pdf   multipart "file" (a PDF), "saveToLibrary", "filename": the item with
//          the PDF's text
//   DELETE /api/content/:id   204; its audio goes too
//   POST   /api/youtube/transcribe {"url", "saveToLibrary", "language"?}   a made-up transcript
//          of any YouTube address
// Items get what the backend's processing adds: a clean text, a summary, tags, word count and
// reading time.
class ContentEndpoints {
public:
    ContentEndpoints(Accounts& accounts, MediaStore& media, const ArticleFixtures& articles);

private:
    Reply list(const Request& request, const UserLibrary& library) const;
    Reply save(const Request& request, UserLibrary& library) const;
    Reply fetch(const Request& request, UserLibrary& library) const;
    Reply uploadPdf(const Request& request, UserLibrary& library) const;
    Reply remove(const Request& request, UserLibrary& library) const;
    Reply transcribeYouTube(const Request& request, UserLibrary& library) const;

    // An item for `text` as the backend's processing describes it.
    static QJsonObject processed(const QString& text, const QString& title, const QString& type,
                                 const QString& sourceUrl = {});

    MediaStore& m_media;
    const ArticleFixtures& m_articles;
};
