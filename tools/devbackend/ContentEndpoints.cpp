/*
 * Manages the content items of a user's library, which come from pasted text, fixture articles,
 * PDF uploads and made-up video transcripts. Each source first reduces its input to a text and a
 * title, and processed() then turns these into an item of one common shape. processed() stores
 * nothing itself: its callers prepend the item to the library, so the newest comes first, and some
 * do so only if asked. Summary, tags and reading time are worked out from the text by the simple
 * helpers below, so the same text gives the same results.
 */
#include "ContentEndpoints.h"

#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

#include "Accounts.h"
#include "ApiInput.h"
#include "ArticleFixtures.h"
#include "MediaStore.h"
#include "Multipart.h"
#include "PdfText.h"
#include "SpeechSynthesizer.h"
#include "UserLibrary.h"

namespace {

constexpr int readingWordsPerMinute = 200;

qsizetype wordCount(const QString& text)
{
    // Skipping empty parts keeps blanks at either end from counting as words; blank text gives 0.
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
}

QString firstSentence(const QString& text)
{
    // A mark ends the sentence only if a blank or the end of the text follows, so "3.5" does not
    // cut it but "e.g. " does.
    static const QRegularExpression end(QStringLiteral("[.!?](\\s|$)"));
    const QRegularExpressionMatch match = end.match(text);
    // The 1 keeps the mark itself. Text without an end mark is taken whole and then limited to 240
    // characters.
    const QString sentence = match.hasMatch() ? text.left(match.capturedStart() + 1) : text;
    return sentence.simplified().left(240);
}

// The three words of seven letters or more that come up most often.
QJsonArray keywords(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("\\b\\p{L}{7,}\\b"));
    QMap<QString, int> counts;
    for (auto match = word.globalMatch(text.toLower()); match.hasNext();)
        ++counts[match.next().captured()];
    QList<std::pair<QString, int>> ranked(counts.keyValueBegin(), counts.keyValueEnd());
    // The map yields the words in sorted order and a stable sort keeps that order among equal
    // counts, so the tags do not vary between runs: "library" twice, "backend" and "article" once
    // each give library, article, backend.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QJsonArray tags;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, ranked.size()); ++i)
        tags.append(ranked[i].first);
    return tags;
}

QString youTubeVideoId(const QString& url)
{
    // "v=" may stand anywhere in the query: "watch?list=a&v=abcdef" gives "abcdef". Without a
    // match the capture is empty, which the caller takes as a refusal.
    static const QRegularExpression pattern(QStringLiteral(
        "^https?://(?:www\\.|m\\.)?(?:youtube\\.com/(?:watch\\?(?:.*&)?v=|shorts/)|youtu\\.be/)([A-Za-z0-9_-]{6,})"));
    return pattern.match(url.trimmed()).captured(1);
}

} // namespace

ContentEndpoints::ContentEndpoints(Accounts& accounts, MediaStore& media, const ArticleFixtures& articles)
    : m_media(media), m_articles(articles)
{
    accounts.add("GET", "/api/content", [this](const Request& r, UserLibrary& l) { return list(r, l); });
    accounts.add("POST", "/api/content", [this](const Request& r, UserLibrary& l) { return save(r, l); });
    accounts.add("POST", "/api/content/fetch", [this](const Request& r, UserLibrary& l) { return fetch(r, l); });
    accounts.add("POST", "/api/content/pdf", [this](const Request& r, UserLibrary& l) { return uploadPdf(r, l); });
    accounts.add("DELETE", "/api/content/:id", [this](const Request& r, UserLibrary& l) { return remove(r, l); });
    accounts.add("POST", "/api/youtube/transcribe",
                 [this](const Request& r, UserLibrary& l) { return transcribeYouTube(r, l); });
}

QJsonObject ContentEndpoints::processed(const QString& text, const QString& title, const QString& type,
                                        const QString& sourceUrl)
{
    // The reading time below rounds up to whole seconds: 201 words give (12060 + 199) / 200 = 61,
    // and no words give 0.
    const qsizetype words = wordCount(text);
    QJsonObject item{
        {"id", Records::newId()},
        {"title", title},
        {"type", type},
        {"rawText", text},
        {"cleanText", text.trimmed()},
        {"aiSummary", firstSentence(text)},
        {"aiTags", keywords(text)},
        {"wordCount", words},
        {"readingTimeSeconds", (words * 60 + readingWordsPerMinute - 1) / readingWordsPerMinute},
        {"createdAt", Records::now()},
    };
    // Items without an address lack the member altogether rather than holding an empty one.
    if (!sourceUrl.isEmpty())
        item.insert("sourceUrl", sourceUrl);
    return item;
}

Reply ContentEndpoints::list(const Request& request, const UserLibrary& library) const
{
    const std::optional<ApiInput::Page> page = ApiInput::page(request, 20);
    if (!page)
        return ApiInput::badPage();
    const QUrlQuery query = request.query();
    // A copy, so the filter below removes items from this reply and not from the library.
    QList<QJsonObject> matching = library.content;
    if (query.hasQueryItem("type")) {
        const QString type = query.queryItemValue("type", QUrl::FullyDecoded);
        matching.removeIf([&](const QJsonObject& item) { return item.value("type").toString() != type; });
    }
    QJsonArray items;
    for (const QJsonObject& item : Records::page(matching, page->offset, page->limit))
        items.append(item);
    // "count" is the number of matches before paging, so a client can tell whether more pages
    // follow.
    return Reply::json(200, QJsonObject{
                                {"items", items},
                                {"count", matching.size()},
                                {"offset", page->offset},
                                {"limit", page->limit},
                            });
}

Reply ContentEndpoints::save(const Request& request, UserLibrary& library) const
{
    const std::optional<QJsonObject> body = ApiInput::object(request);
    const std::optional<QString> rawText = body ? ApiInput::text(*body, "rawText") : std::nullopt;
    const std::optional<QString> type = body ? ApiInput::text(*body, "type") : std::nullopt;
    if (!rawText || !type)
        return ApiInput::badRequest("\"rawText\" and \"type\" are required texts");
    const QJsonValue title = body->value("title");
    const QJsonValue metadata = body->value("metadata");
    // Both may be left out, but an explicit null is not undefined and is refused like any other
    // wrong type.
    if (!(title.isUndefined() || title.isString()) || !(metadata.isUndefined() || metadata.isObject()))
        return ApiInput::badRequest("\"title\" is a text and \"metadata\" an object");
    const QJsonObject metadataObject = metadata.toObject();
    // Left-out metadata is an empty object here and passes.
    if (std::any_of(metadataObject.begin(), metadataObject.end(), [](const QJsonValue& v) { return !v.isString(); }))
        return ApiInput::badRequest("\"metadata\" values are texts");

    // A title that was sent is kept even when empty; only a missing one is replaced by the first
    // sentence, cut to 60 characters.
    QJsonObject item
        = processed(*rawText, title.isString() ? title.toString() : firstSentence(*rawText).left(60), *type);
    if (!metadata.isUndefined())
        item.insert("metadata", metadataObject);
    library.content.prepend(item);
    return Reply::json(201, item);
}

Reply ContentEndpoints::fetch(const Request& request, UserLibrary& library) const
{
    const std::optional<QJsonObject> body = ApiInput::object(request);
    const std::optional<QString> url = body ? ApiInput::text(*body, "url") : std::nullopt;
    if (!url)
        return ApiInput::badRequest("\"url\" is required");
    const std::optional<ArticleFixtures::Article> article = m_articles.find(*url);
    if (!article)
        return Reply::error(422, "Could not fetch " + *url + ": the local backend serves only its fixture articles");

    // Stores the address as the fixture spells it, which can differ from the requested one by a
    // trailing slash.
    const QJsonObject item = processed(article->text, article->title, "url", article->url);
    library.content.prepend(item);
    // Absent or not a boolean counts as false.
    if (body->value("autoProcess").toBool()) {
        const QString audioId = m_media.addSpeech({{article->title + ". " + article->text}});
        // Whole seconds, rounded down: 12900 ms become 12.
        const qint64 seconds = SpeechSynthesizer::estimatedMs(article->text, 1.0) / 1000;
        library.addAudio(audioId, item.value("id").toString(), article->title, "url", seconds, "completed");
    }
    return Reply::json(200, item);
}

Reply ContentEndpoints::uploadPdf(const Request& request, UserLibrary& library) const
{
    const auto parts = Multipart::parse(request.header("content-type"), request.body);
    const Multipart::Part* file = parts ? Multipart::find(*parts, "file") : nullptr;
    if (!file || !PdfText::isPdf(file->data))
        return ApiInput::badRequest("A multipart body with a PDF in \"file\" is required");
    const Multipart::Part* fileName = Multipart::find(*parts, "filename");
    const Multipart::Part* saveToLibrary = Multipart::find(*parts, "saveToLibrary");
    // The "filename" field wins over the name sent with the file part, and "document.pdf" stands
    // in when both are missing.
    QString name = fileName ? QString::fromUtf8(fileName->data) : file->fileName.value_or("document.pdf");
    QString text = PdfText::extract(file->data);
    // A PDF without readable text still makes an item, with this sentence as its text. It is built
    // before the ending is cut off, so it shows the full file name.
    if (text.isEmpty())
        text = "The local backend could not read any text in " + name + ".";
    if (name.endsWith(".pdf", Qt::CaseInsensitive))
        name.chop(4);

    QJsonObject item = processed(text, name, "pdf");
    // Only the exact text "true" saves. Otherwise the reply is the same 201 with an item whose id
    // the library does not know.
    if (saveToLibrary && saveToLibrary->data == "true")
        library.content.prepend(item);
    return Reply::json(201, item);
}

Reply ContentEndpoints::remove(const Request& request, UserLibrary& library) const
{
    const QString id = request.pathParams.value("id");
    // removeIf() returns how many items went; 0 means the id was unknown.
    if (!library.content.removeIf([&](const QJsonObject& item) { return item.value("id").toString() == id; }))
        return Reply::error(404, "No content item " + id);
    // Audio made from the item goes with it, or the audio list would keep entries whose content is
    // gone. The speech in m_media is not touched here.
    library.audio.removeIf([&](const QJsonObject& audio) { return audio.value("contentId").toString() == id; });
    return Reply{204, {}, {}};
}

Reply ContentEndpoints::transcribeYouTube(const Request& request, UserLibrary& library) const
{
    const std::optional<QJsonObject> body = ApiInput::object(request);
    const std::optional<QString> url = body ? ApiInput::text(*body, "url") : std::nullopt;
    // Needs a real JSON boolean: the text "true", which uploadPdf() expects in its form field, is
    // refused here.
    if (!url || !body->value("saveToLibrary").isBool())
        return ApiInput::badRequest("\"url\" and \"saveToLibrary\" are required");
    const QString videoId = youTubeVideoId(*url);
    if (videoId.isEmpty())
        return ApiInput::badRequest("Not a YouTube address: " + *url);
    // Also "en" when the member is blank or not text. The value is only echoed; the transcript
    // stays English.
    const QString language = ApiInput::text(*body, "language").value_or("en");

    const QString title = "Local video " + videoId;
    const QString transcript = "Welcome to this video. The local backend cannot reach YouTube, so this transcript "
                               "of video " + videoId + " is made up. It still has sentences to read, save and listen to. "
                               "Thanks for watching.";
    // Apart from the id, the language and what follows from them, these values are the same for
    // every video.
    QJsonObject result{
        {"videoId", videoId},
        {"title", title},
        {"author", "Kelvora local backend"},
        {"duration", "2:05"},
        {"durationSeconds", 125},
        {"thumbnailUrl", "https://i.ytimg.com/vi/" + videoId + "/hqdefault.jpg"},
        {"transcript", transcript},
        {"transcriptLanguage", language},
        {"processingTimeMs", 42},
        {"aiSummary", firstSentence(transcript)},
        {"aiTags", keywords(transcript)},
        {"cost", QJsonObject{{"transcription", 0.0}, {"total", 0.0}}},
    };
    if (body->value("saveToLibrary").toBool()) {
        const QJsonObject item = processed(transcript, title, "youtube", *url);
        library.content.prepend(item);
        // Present only when the item was saved, and equal to the id that list() shows and remove()
        // takes.
        result.insert("savedContentId", item.value("id"));
    }
    return Reply::json(200, result);
}
