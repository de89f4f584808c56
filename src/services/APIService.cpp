/*
 * Turns backend operations into HTTP requests and their replies into records. Most methods build
 * an address with endpoint() and go through call() or callIgnoringReply(), which take a turn on
 * m_executor and lend it to perform(). That adds the token, sends, and on a first 401 refreshes
 * the session and tries once more. The two multipart uploads skip perform() and do not retry, but
 * they share send(), which caps the reply by its path. Transport, status and decoding failures are
 * thrown as APIError, except that dictation throws its transport and decoding errors bare.
 */
#include "services/APIService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <stdexcept>

#include "foundation/Log.h"
#include "foundation/OffMainThread.h"
#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "models/ContentListResponse.h"
#include "models/AudioListResponse.h"
#include "models/DictationSyncRequest.h"
#include "models/EpisodeListResponse.h"
#include "models/InstantTTSResponse.h"
#include "models/PodcastListResponse.h"
#include "services/AuthClientError.h"
#include "services/AuthService.h"
#include "services/MultipartBody.h"
#include "services/ReplyBody.h"

namespace {

void log(const QString& message)
{
    Log::line(QStringLiteral("API"), message);
}

// Only a missing title is replaced; one that is present but empty is logged as it stands.
QString titleOrUntitled(const std::optional<QString>& title)
{
    return title.value_or(QStringLiteral("Untitled"));
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// How an error reads in a log line: an APIError as its case, others as their own description.
QString debugText(const std::exception_ptr& error)
{
    // APIError has to be caught before std::exception, its base, or the log would show the
    // screen's sentence "Please log in again" where it now shows the case, "unauthorized".
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.debugDescription();
    } catch (const AuthClientError& authError) {
        return authError.description();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

// The body as the record, or a logged decodingError.
template <typename T>
T decoded(const Decoded<T>& record, const QString& failureLine)
{
    // Throwing here ends the calling coroutine, so callers use the returned record without a
    // check. The description is joined straight onto `failureLine`, which therefore brings its own
    // colon and space.
    if (!record) {
        const DecodingError error(record.error());
        log(failureLine + error.description());
        throw APIError::decodingError(error);
    }
    return *record;
}

bool isSuccess(int status)
{
    // 204 counts as success; 304 and 404 do not.
    return status >= 200 && status <= 299;
}

// The shortest decimal text that reads back as `value`, always with a fraction: 1 is "1.0".
QString decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Digits and a minus sign alone mean that no fraction was written: -2 gives "-2" and becomes
    // "-2.0", while "1.25" already holds a point and stays as it is.
    const bool integral = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() || c == u'-'; });
    if (integral)
        text += QStringLiteral(".0");
    return text;
}

// The cap of the reply to a request for `url`, by the first segment of its path under "/api/".
qint64 replyCap(const QUrl& url)
{
    static const QStringList carryLibraryTexts{QStringLiteral("content"), QStringLiteral("episodes"),
                                               QStringLiteral("youtube")};
    const QString path = url.path();
    // The last "/api/" is the one endpoint() appended after the base path, and 5 is its length.
    // "/api/content/42" gives "content" and the library cap; "/api/tts/instant" gives "tts" and
    // the other cap. A path without "/api/" gives an empty segment, which also takes the other
    // cap. A new endpoint that returns library texts must have its first segment in the list
    // above.
    const qsizetype api = path.lastIndexOf(QLatin1String("/api/"));
    const QString segment = api < 0 ? QString() : path.mid(api + 5).section(u'/', 0, 0);
    return carryLibraryTexts.contains(segment) ? APIService::libraryReplyCap : APIService::otherReplyCap;
}

// The request of an upload: `body` goes as multipart form data, not JSON.
QNetworkRequest uploadRequest(const QUrl& url, const MultipartBody& body)
{
    QNetworkRequest request(url);
    // The boundary named in this header must be the one between the parts of the payload, so the
    // header is taken from a MultipartBody made with that boundary.
    request.setRawHeader("Content-Type", body.contentType());
    return request;
}

} // namespace

// The network manager is used by reference, so it must outlive this service and the requests still
// running on it.
APIService::APIService(QNetworkAccessManager& network, AuthService& auth, QUrl baseUrl, qint64 timeoutMs,
                       QObject* parent)
    : QObject(parent), m_network(network), m_auth(auth), m_baseUrl(std::move(baseUrl)), m_timeoutMs(timeoutMs)
{
}

// The pipeline

QUrl APIService::endpoint(const QString& path, const std::optional<QString>& id, const Query& query) const
{
    QUrl url = m_baseUrl;
    // The base may have a path of its own and trailing slashes: "/v2/" with "content" becomes
    // "/v2/api/content". The path is read encoded and set back in tolerant mode, so escapes
    // already in it are not encoded a second time.
    QString fullPath = url.path(QUrl::FullyEncoded);
    while (fullPath.endsWith(u'/'))
        fullPath.chop(1);
    fullPath += QStringLiteral("/api/") + path;
    if (id) {
        // Percent-encoding leaves dots alone, and the path is normalised: "." and ".." would
        // name the collection or its parent, an empty id the collection itself.
        if (id->isEmpty() || *id == u"." || *id == u"..")
            throw APIError::invalidURL();
        // Encoding keeps the id to one path segment: "a/b" goes in as "a%2Fb" and cannot reach a
        // different endpoint.
        fullPath += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(*id));
    }
    url.setPath(fullPath, QUrl::TolerantMode);
    QStringList items;
    for (const auto& [key, value] : query) {
        // A key without a value is left out, which is how optional filters are passed. Values are
        // encoded, so an "&" or "=" inside one does not start another item; keys go in as written
        // and must need no encoding.
        if (value)
            items.append(key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(*value)));
    }
    // A null string removes the query altogether, so no bare "?" is left, and a query on the base
    // URL is not carried over.
    url.setQuery(items.isEmpty() ? QString() : items.join(u'&'), QUrl::TolerantMode);
    // A base URL without a scheme or host is refused here, before a turn is spent on sending.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw APIError::invalidURL();
    return url;
}

QCoro::Task<APIService::Headers> APIService::authHeaders()
{
    Headers headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    const std::optional<QString> token = co_await m_auth.accessToken();
    // Having no token is not an error at this point: the request goes out without the header, and
    // a 401 is then handled in perform().
    if (token)
        headers.insert(QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8());
    co_return headers;
}

// Gives the raw reply of one request, undecoded. Passing `retry` as true says that this already is
// the second try, so a 401 signs out instead of refreshing. The arguments are taken by value
// because a coroutine may still need them after its caller has moved on; a reference could dangle
// after the first suspension.
QCoro::Task<APIService::Response> APIService::request(QUrl url, QByteArray method, std::optional<QByteArray> body,
                                                      bool retry)
{
    SerialExecutor::Turn turn = co_await m_executor.turn();
    co_return co_await perform(turn, url, method, body, retry);
}

// One attempt, plus at most one more after a token refresh. `turn` belongs to the caller and is
// only borrowed, so it must stay alive until this task is finished; the callers here await it in
// the frame that holds the turn. The second attempt runs on the same turn and does not ask the
// executor for another.
QCoro::Task<APIService::Response> APIService::perform(SerialExecutor::Turn& turn, QUrl url, QByteArray method,
                                                      std::optional<QByteArray> body, bool retry)
{
    QNetworkRequest request(url);
    // Headers are built anew in each attempt, so the one after a refresh asks for the token again
    // and does not resend the refused one.
    const Headers headers = co_await turn.during(authHeaders());
    for (auto header = headers.begin(); header != headers.end(); ++header)
        request.setRawHeader(header.key(), header.value());
    log(QString::fromLatin1(method) + u' ' + url.toString(QUrl::FullyEncoded));

    const Transfer transfer = co_await turn.during(send(request, method, body, m_timeoutMs));
    // A transport failure is looked at before the status, so it is reported as a network error
    // whether or not a status had arrived.
    if (transfer.failure) {
        log(QStringLiteral("Network error: ") + transfer.failure->description());
        throw APIError::networkError(*transfer.failure);
    }
    if (!transfer.statusCode) {
        log(QStringLiteral("Invalid response type"));
        throw APIError::invalidResponse();
    }
    const int status = *transfer.statusCode;
    log(QStringLiteral("Status: %1, Body size: %2 bytes").arg(status).arg(transfer.bodySize));

    // With `retry` false, a 401 leads to a refresh and a second attempt with `retry` true. If that
    // also ends in 401, the inner call starts the sign-out and throws, and the outer call catches
    // this and throws unauthorized again. The flag is what stops the recursion at two requests.
    if (status == 401) {
        log(QStringLiteral("Unauthorized - token may be expired"));
        if (retry) {
            startSignOut();
            throw APIError::unauthorized();
        }
        log(QStringLiteral("Attempting token refresh..."));
        std::optional<Response> retried;
        std::exception_ptr failure;
        try {
            // The refresh must finish before the second attempt, which reads the session's token
            // for its headers. If the refresh throws, there is no second attempt and no sign-out
            // is started from here.
            co_await turn.during(m_auth.refreshSession(true));
            retried = co_await perform(turn, url, method, body, true);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The caller gets unauthorized whatever went wrong in the refresh or the second
            // attempt; the actual cause, for instance serverError(500), is kept only in this log
            // line.
            log(QStringLiteral("Token refresh failed: ") + debugText(failure));
            throw APIError::unauthorized();
        }
        // Without a failure the second attempt has returned, so `retried` holds a value.
        co_return Response(*retried);
    }
    if (!isSuccess(status)) {
        logErrorBody(transfer);
        throw APIError::serverError(status);
    }
    co_return Response{transfer.body, status};
}

// Sends one request and decodes its reply as `Record`, for which WireCoding::decodeBody must
// exist. The turn lives to the end of the coroutine, so it is held through the decoding as well as
// the transfer. `decodeFailure` is the start of the log line written if the body does not fit; the
// caller then gets a decodingError.
template <typename Record>
QCoro::Task<Record> APIService::call(QUrl url, QByteArray method, std::optional<QByteArray> body,
                                     QString decodeFailure)
{
    SerialExecutor::Turn turn = co_await m_executor.turn();
    const Response response = co_await perform(turn, url, method, body, false);
    const Decoded<Record> record = co_await ReplyBody::read(response.body, &WireCoding::decodeBody<Record>);
    co_return decoded(record, decodeFailure);
}

// Only the reply's body is ignored: a transport failure, a 401 or a status outside 200 to 299
// still throws as it does in call().
QCoro::Task<> APIService::callIgnoringReply(QUrl url, QByteArray method, std::optional<QByteArray> body)
{
    SerialExecutor::Turn turn = co_await m_executor.turn();
    co_await perform(turn, url, method, body, false);
}

// Transport failures and HTTP error statuses come back inside the Transfer, not as exceptions, so
// each caller decides what to throw for them.
QCoro::Task<APIService::Transfer> APIService::send(QNetworkRequest request, QByteArray method,
                                                   std::optional<QByteArray> body, qint64 timeoutMs)
{
    // The same limits are used to prepare the request and to read its reply, so prepare() must
    // come before the request is sent.
    const CappedReply::Limits limits{replyCap(request.url()), timeoutMs, errorBodyKept};
    CappedReply::prepare(request, limits);
    // A body that is present but empty is still sent as a body; only a missing one takes the call
    // without data.
    QNetworkReply* reply = body ? m_network.sendCustomRequest(request, method, *body)
                                : m_network.sendCustomRequest(request, method);
    const Transfer transfer = co_await CappedReply::read(reply, limits);
    // The reply is released here once read. deleteLater() waits for the event loop, because this
    // coroutine may be resuming from inside one of the reply's own signals.
    reply->deleteLater();
    co_return transfer;
}

void APIService::startSignOut()
{
    // Its own task on a later turn: the caller hears "unauthorized" without waiting for it.
    Scheduler::shared().later(this, [this] { m_auth.signOut(); });
}

void APIService::logErrorBody(const Transfer& transfer)
{
    // When there is no excerpt to show, nothing is logged; the status has been logged by then in
    // any case.
    if (const std::optional<QString> shown = ReplyBody::errorExcerpt(transfer.body, transfer.bodySize))
        log(QStringLiteral("Error response: ") + *shown);
}

// The uploads

QCoro::Task<ContentItem> APIService::uploadPDF(QByteArray pdf, QString fileName, bool saveToLibrary)
{
    // The upload follows its own path because perform() would label the body as JSON. It repeats
    // the checks of perform() in the same order, but a 401 is thrown at once, with no refresh and
    // no sign-out.
    SerialExecutor::Turn turn = co_await m_executor.turn();
    const QUrl url = endpoint(QStringLiteral("content/pdf"));
    // Made outside the lambda because it is needed twice: between the parts of the body and in the
    // request's Content-Type.
    const QByteArray boundary = "Boundary-" + Text::newUuidText().toLatin1();
    // Copying a document of tens of megabytes into the body would stall the HUD's animation.
    // (Named, not a temporary inside the co_await: g++ 12 destroys such a lambda's captures twice.)
    std::function<QByteArray()> assemble = [boundary, pdf, fileName, saveToLibrary] {
        // The lambda works on its own copies, so it does not reach into this coroutine's frame. Qt
        // shares the bytes behind a copied QByteArray, so capturing `pdf` does not duplicate the
        // document.
        MultipartBody body(boundary);
        body.addFile("file", fileName, "application/pdf", pdf);
        body.addField("saveToLibrary", saveToLibrary ? "true" : "false");
        body.addField("filename", fileName.toUtf8());
        return body.finished();
    };
    const QByteArray payload = co_await turn.during(offMainThread(std::move(assemble)));
    // This MultipartBody stays empty and serves only to give the Content-Type for the boundary;
    // the parts are in `payload`.
    QNetworkRequest request = uploadRequest(url, MultipartBody(boundary));
    // The token is asked for after the body is assembled, so the time that takes does not use up
    // its life.
    const std::optional<QString> token = co_await turn.during(m_auth.accessToken());
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    // The size logged is that of the PDF alone; the payload also has the boundaries, part headers
    // and fields.
    log(QStringLiteral("POST %1 (PDF upload, %2 bytes)").arg(url.toString(QUrl::FullyEncoded)).arg(pdf.size()));

    const Transfer transfer = co_await turn.during(send(request, "POST", payload, m_timeoutMs));
    if (transfer.failure) {
        log(QStringLiteral("Network error: ") + transfer.failure->description());
        throw APIError::networkError(*transfer.failure);
    }
    if (!transfer.statusCode)
        throw APIError::invalidResponse();
    const int status = *transfer.statusCode;
    log(QStringLiteral("Status: %1").arg(status));
    if (status == 401)
        throw APIError::unauthorized();
    if (!isSuccess(status)) {
        logErrorBody(transfer);
        throw APIError::serverError(status);
    }
    const Decoded<ContentItem> uploaded = co_await ReplyBody::read(transfer.body, &WireCoding::decodeBody<ContentItem>);
    const ContentItem item = decoded(uploaded, QStringLiteral("Decoding error for PDF upload: "));
    log(QStringLiteral("Uploaded PDF: ") + titleOrUntitled(item.title));
    co_return item;
}

QCoro::Task<DictationResult> APIService::transcribeDictation(QUrl audioFile, QStringList vocabulary,
                                                             std::optional<QString> transformPrompt,
                                                             std::optional<QString> clientId)
{
    // Reads the whole recording into memory before a turn is taken. A file that cannot be opened
    // gives a std::runtime_error with QFile's own message, so callers cannot count on APIError
    // alone.
    QFile file(audioFile.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    QByteArray audio = file.readAll();
    // `file` lives in the coroutine's frame until the transcription ends; without this the
    // recording would stay open through the whole request.
    file.close();
    // Moving hands the recording over, so this frame does not keep a second hold on it while the
    // request runs.
    co_return co_await transcribeDictationAudio(std::move(audio), std::move(vocabulary), std::move(transformPrompt),
                                                std::move(clientId));
}

// Sends a recording already in memory. Failures differ in type from those of the other calls: a
// TransportError or DecodingError is thrown as itself, and only a bad status or a missing one
// becomes an APIError. A 401 is not retried.
QCoro::Task<DictationResult> APIService::transcribeDictationAudio(QByteArray audio, QStringList vocabulary,
                                                                  std::optional<QString> transformPrompt,
                                                                  std::optional<QString> clientId)
{
    SerialExecutor::Turn turn = co_await m_executor.turn();
    const QUrl url = endpoint(QStringLiteral("dictation"));
    MultipartBody body(Text::newUuidText().toLatin1());
    body.addFile("audio", QStringLiteral("dictation.m4a"), "audio/mp4", audio);
    // A coroutine's parameters live until it ends, so this frame's hold on the audio is dropped as
    // soon as the body has it.
    audio = QByteArray();
    // The words go as one field holding a JSON array, such as ["Qt","QML"]. An empty list sends no
    // field.
    if (!vocabulary.isEmpty())
        body.addField("vocabulary", QJsonDocument(QJsonArray::fromStringList(vocabulary)).toJson(QJsonDocument::Compact));
    // An empty prompt counts as none, whereas an empty `clientId` is still sent.
    if (transformPrompt && !transformPrompt->isEmpty())
        body.addField("transformPrompt", transformPrompt->toUtf8());
    if (clientId)
        body.addField("clientId", clientId->toUtf8());
    QNetworkRequest request = uploadRequest(url, body);
    const std::optional<QString> token = co_await turn.during(m_auth.accessToken());
    if (token) {
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        log(QStringLiteral("Auth token set for dictation"));
    } else {
        log(QStringLiteral("WARNING: No auth session for dictation!"));
    }
    log(QStringLiteral("POST ") + url.toString(QUrl::FullyEncoded));

    // Dictation has its own time limit in place of m_timeoutMs, which the other requests use.
    const Transfer transfer = co_await turn.during(send(request, "POST", body.finished(), dictationTimeoutMs()));
    if (transfer.failure)
        throw *transfer.failure;
    if (!transfer.statusCode)
        throw APIError::invalidResponse();
    if (*transfer.statusCode == 401)
        throw APIError::unauthorized();
    if (!isSuccess(*transfer.statusCode))
        throw APIError::serverError(*transfer.statusCode);
    const Decoded<DictationResult> result = co_await ReplyBody::read(transfer.body, &WireCoding::decodeBody<DictationResult>);
    // Unlike decoded(), this writes no log line; the caller receives the decoder's error itself.
    if (!result)
        throw DecodingError(result.error());
    co_return *result;
}

// Content

QCoro::Task<QList<ContentItem>> APIService::fetchContentList(std::optional<QString> type, qint64 limit, qint64 offset)
{
    // Uses perform() directly and not call(), because the reply may have to be decoded twice, in
    // two shapes.
    SerialExecutor::Turn turn = co_await m_executor.turn();
    const Query query{{QStringLiteral("limit"), QString::number(limit)},
                      {QStringLiteral("offset"), QString::number(offset)},
                      {QStringLiteral("type"), type}};
    const QUrl url = endpoint(QStringLiteral("content"), std::nullopt, query);
    const Response response = co_await perform(turn, url, "GET", std::nullopt, false);

    QList<ContentItem> items;
    const Decoded<ContentListResponse> page
        = co_await ReplyBody::read(response.body, &WireCoding::decodeBody<ContentListResponse>);
    if (page) {
        items = page->items;
    } else {
        // Some replies are the bare array of items.
        log(QStringLiteral("Decoding error: ") + page.error().description());
        const Decoded<QList<ContentItem>> array
            = co_await ReplyBody::read(response.body, &WireCoding::decodeListBody<ContentItem>);
        // When neither shape fits, the error reported is that of the first, the page object, and
        // not that of the bare array.
        if (!array)
            throw APIError::decodingError(DecodingError(page.error()));
        log(QStringLiteral("Fallback: decoded as array directly"));
        items = *array;
    }
    log(QStringLiteral("Decoded %1 content items (offset: %2)").arg(items.size()).arg(offset));
    co_return items;
}

QCoro::Task<ContentItem> APIService::fetchURLContent(QString url)
{
    SerialExecutor::Turn turn = co_await m_executor.turn();
    const QUrl address = endpoint(QStringLiteral("content/fetch"));
    const QJsonObject body{{QStringLiteral("url"), url}, {QStringLiteral("autoProcess"), true}};
    const Response response = co_await perform(turn, address, "POST", compact(body), false);
    // The excerpt is logged before decoding, so a reply that then fails to decode has already left
    // its trace in the log.
    if (const std::optional<QString> shown = co_await ReplyBody::read(response.body, &ReplyBody::fetchedExcerpt))
        log(QStringLiteral("Fetch URL response: ") + *shown);
    const Decoded<ContentItem> fetched = co_await ReplyBody::read(response.body, &WireCoding::decodeBody<ContentItem>);
    const ContentItem item = decoded(fetched, QStringLiteral("Decoding error for fetched content: "));
    log(QStringLiteral("Saved content: ") + titleOrUntitled(item.title));
    co_return item;
}

QCoro::Task<> APIService::deleteContent(QString id)
{
    // endpoint() throws for an empty or dot id before anything is sent; otherwise the DELETE would
    // be addressed to the collection and not to one item.
    const QUrl url = endpoint(QStringLiteral("content"), id);
    co_await callIgnoringReply(url, "DELETE", std::nullopt);
}

QCoro::Task<ContentItem> APIService::saveTextContent(QString rawText, std::optional<QString> title, QString type,
                                                     std::optional<QMap<QString, QString>> metadata)
{
    const QUrl url = endpoint(QStringLiteral("content"));
    QJsonObject body{{QStringLiteral("rawText"), rawText}, {QStringLiteral("type"), type}};
    if (title)
        body.insert(QStringLiteral("title"), *title);
    // A missing map leaves the key out, while an empty one is sent as an empty object.
    if (metadata) {
        QJsonObject values;
        for (auto entry = metadata->begin(); entry != metadata->end(); ++entry)
            values.insert(entry.key(), entry.value());
        body.insert(QStringLiteral("metadata"), values);
    }
    const ContentItem item
        = co_await call<ContentItem>(url, "POST", compact(body), QStringLiteral("Decoding error for saved content: "));
    log(QStringLiteral("Saved text content: ") + titleOrUntitled(item.title));
    co_return item;
}

// Audio and speech

QCoro::Task<QList<AudioItem>> APIService::fetchAudioList(std::optional<QString> contentId)
{
    // Without a `contentId` the address has no query, so the list is asked for unfiltered.
    const QUrl url = endpoint(QStringLiteral("audio"), std::nullopt, {{QStringLiteral("contentId"), contentId}});
    const AudioListResponse list = co_await call<AudioListResponse>(
        url, "GET", std::nullopt, QStringLiteral("Decoding error for audio list: "));
    log(QStringLiteral("Decoded %1 audio items").arg(list.items.size()));
    co_return list.items;
}

QCoro::Task<AudioResponse> APIService::fetchAudio(QString id)
{
    const QUrl url = endpoint(QStringLiteral("audio"), id);
    co_return co_await call<AudioResponse>(url, "GET", std::nullopt, QStringLiteral("Decoding error for audio URL: "));
}

QCoro::Task<> APIService::updatePlaybackPosition(QString audioId, qint64 position)
{
    const QUrl url = endpoint(QStringLiteral("audio"), audioId);
    const QJsonObject body{{QStringLiteral("playbackPosition"), position}};
    // The position goes as a JSON number, unlike the numbers in updateProfile(), which go as text.
    co_await callIgnoringReply(url, "PATCH", compact(body));
}

QCoro::Task<QUrl> APIService::generateInstantTTS(QString text, std::optional<QString> voiceId,
                                                 std::optional<VoiceSettings> voiceSettings)
{
    const QUrl url = endpoint(QStringLiteral("tts/instant"));
    QJsonObject body{{QStringLiteral("text"), text}};
    if (voiceId)
        body.insert(QStringLiteral("voiceId"), *voiceId);
    if (voiceSettings)
        body.insert(QStringLiteral("voiceSettings"), voiceSettings->toJson());
    const InstantTTSResponse reply = co_await call<InstantTTSResponse>(
        url, "POST", compact(body), QStringLiteral("Decoding error for instant TTS: "));
    // A reply can decode well and still carry no usable address, so the text is parsed strictly,
    // without QUrl's usual repairs, and an empty or malformed one is thrown as invalidResponse.
    const QUrl audioUrl(reply.audioUrl, QUrl::StrictMode);
    if (reply.audioUrl.isEmpty() || !audioUrl.isValid())
        throw APIError::invalidResponse();
    log(QStringLiteral("Generated instant TTS: ") + Text::prefix(reply.audioUrl, 50) + QStringLiteral("..."));
    co_return audioUrl;
}

QCoro::Task<YouTubeTranscriptionResult> APIService::transcribeYouTube(QString url, bool saveToLibrary,
                                                                      std::optional<QString> language)
{
    // `address` is the endpoint and `url` the video, which travels in the body. The "youtube"
    // segment gives this reply the library cap.
    const QUrl address = endpoint(QStringLiteral("youtube/transcribe"));
    QJsonObject body{{QStringLiteral("url"), url}, {QStringLiteral("saveToLibrary"), saveToLibrary}};
    if (language)
        body.insert(QStringLiteral("language"), *language);
    const YouTubeTranscriptionResult result = co_await call<YouTubeTranscriptionResult>(
        address, "POST", compact(body), QStringLiteral("Decoding error for YouTube transcription: "));
    log(QStringLiteral("Transcribed YouTube video: ") + result.title);
    co_return result;
}

// Profile

QCoro::Task<> APIService::updateProfile(std::optional<QString> preferredVoiceId, std::optional<qint64> wordsPerMinute,
                                        std::optional<double> audioPlaybackSpeed, std::optional<bool> privacyMode)
{
    const QUrl url = endpoint(QStringLiteral("profile"));
    // The backend takes the numbers as text.
    QJsonObject body;
    // Only the values given are sent, and false or 0 counts as given. 300 words per minute goes as
    // "300" and a speed of 1 as "1.0", while privacyMode stays a JSON boolean. With nothing given,
    // an empty object is still sent.
    if (preferredVoiceId)
        body.insert(QStringLiteral("preferredVoiceId"), *preferredVoiceId);
    if (wordsPerMinute)
        body.insert(QStringLiteral("rsvpWpm"), QString::number(*wordsPerMinute));
    if (audioPlaybackSpeed)
        body.insert(QStringLiteral("audioPlaybackSpeed"), decimalText(*audioPlaybackSpeed));
    if (privacyMode)
        body.insert(QStringLiteral("privacyMode"), *privacyMode);
    // Serialised once, so the log shows exactly the text that is sent.
    const QByteArray text = compact(body);
    log(QStringLiteral("updateProfile body: ") + QString::fromUtf8(text));
    co_await callIgnoringReply(url, "PATCH", text);
}

// Dictation history

QCoro::Task<DictationListResponse> APIService::fetchDictations(qint64 limit, qint64 offset)
{
    const Query query{{QStringLiteral("limit"), QString::number(limit)},
                      {QStringLiteral("offset"), QString::number(offset)}};
    const QUrl url = endpoint(QStringLiteral("dictations"), std::nullopt, query);
    co_return co_await call<DictationListResponse>(url, "GET", std::nullopt,
                                                   QStringLiteral("Decoding error for dictations: "));
}

QCoro::Task<DictationSyncResponse> APIService::syncDictations(QList<DictationSyncItem> items)
{
    const QUrl url = endpoint(QStringLiteral("dictations"));
    DictationSyncRequest body;
    body.dictations = items;
    co_return co_await call<DictationSyncResponse>(url, "POST", compact(body.toJson()),
                                                   QStringLiteral("Decoding error for dictation sync: "));
}

QCoro::Task<DictationDeleteResponse> APIService::deleteAllDictations()
{
    // The bare collection address is intended here: with DELETE it stands for the whole history,
    // which is what endpoint() keeps an empty id from doing by accident.
    const QUrl url = endpoint(QStringLiteral("dictations"));
    co_return co_await call<DictationDeleteResponse>(url, "DELETE", std::nullopt,
                                                     QStringLiteral("Decoding error for dictation delete: "));
}

// Episodes and podcasts

QCoro::Task<QList<EpisodeItem>> APIService::fetchEpisodes(qint64 limit, qint64 offset)
{
    const Query query{{QStringLiteral("limit"), QString::number(limit)},
                      {QStringLiteral("offset"), QString::number(offset)}};
    const QUrl url = endpoint(QStringLiteral("episodes"), std::nullopt, query);
    const EpisodeListResponse list = co_await call<EpisodeListResponse>(
        url, "GET", std::nullopt, QStringLiteral("Decoding error for episodes: "));
    log(QStringLiteral("Decoded %1 episodes (offset: %2)").arg(list.items.size()).arg(offset));
    co_return list.items;
}

QCoro::Task<EpisodeItem> APIService::createEpisode(QString title, QStringList sourceIds)
{
    const QUrl url = endpoint(QStringLiteral("episodes"));
    // The source ids keep the order given; an empty list goes as an empty array and is not refused
    // here.
    const QJsonObject body{{QStringLiteral("title"), title},
                           {QStringLiteral("sourceIds"), QJsonArray::fromStringList(sourceIds)}};
    const EpisodeItem episode = co_await call<EpisodeItem>(url, "POST", compact(body),
                                                           QStringLiteral("Decoding error for created episode: "));
    log(QStringLiteral("Created episode: ") + episode.id);
    co_return episode;
}

QCoro::Task<EpisodeDetailResponse> APIService::fetchEpisodeDetail(QString id)
{
    const QUrl url = endpoint(QStringLiteral("episodes"), id);
    co_return co_await call<EpisodeDetailResponse>(url, "GET", std::nullopt,
                                                   QStringLiteral("Decoding error for episode detail: "));
}

QCoro::Task<> APIService::deleteEpisode(QString id)
{
    const QUrl url = endpoint(QStringLiteral("episodes"), id);
    co_await callIgnoringReply(url, "DELETE", std::nullopt);
}

QCoro::Task<QList<PodcastItem>> APIService::fetchPodcasts(std::optional<QString> episodeId)
{
    // As with the audio list, a missing `episodeId` leaves the query out. "podcasts" is not among
    // the library segments, so these replies take the other cap, while those under "episodes" take
    // the library cap.
    const QUrl url = endpoint(QStringLiteral("podcasts"), std::nullopt, {{QStringLiteral("episodeId"), episodeId}});
    const PodcastListResponse list = co_await call<PodcastListResponse>(
        url, "GET", std::nullopt, QStringLiteral("Decoding error for podcasts: "));
    log(QStringLiteral("Decoded %1 podcasts").arg(list.items.size()));
    co_return list.items;
}

QCoro::Task<GeneratePodcastResponse> APIService::generatePodcast(QString episodeId, QString style, QString duration,
                                                                 QString primaryHost, QString secondaryHost)
{
    const QUrl url = endpoint(QStringLiteral("podcasts/generate"));
    // The two hosts are nested in an object of their own inside the body. All the values are
    // passed on as given, with no check here that the backend knows the style, duration or host.
    const QJsonObject hosts{{QStringLiteral("primary"), primaryHost}, {QStringLiteral("secondary"), secondaryHost}};
    const QJsonObject body{{QStringLiteral("episodeId"), episodeId},
                           {QStringLiteral("style"), style},
                           {QStringLiteral("duration"), duration},
                           {QStringLiteral("hosts"), hosts}};
    co_return co_await call<GeneratePodcastResponse>(url, "POST", compact(body),
                                                     QStringLiteral("Decoding error for podcast generation: "));
}

QCoro::Task<PodcastDetailResponse> APIService::fetchPodcastDetail(QString id)
{
    const QUrl url = endpoint(QStringLiteral("podcasts"), id);
    co_return co_await call<PodcastDetailResponse>(url, "GET", std::nullopt,
                                                   QStringLiteral("Decoding error for podcast detail: "));
}
