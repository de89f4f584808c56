#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

#include "foundation/SerialExecutor.h"
#include "models/AudioItem.h"
#include "models/AudioResponse.h"
#include "models/ContentItem.h"
#include "models/DictationDeleteResponse.h"
#include "models/DictationListResponse.h"
#include "models/DictationResult.h"
#include "models/DictationSyncItem.h"
#include "models/DictationSyncResponse.h"
#include "models/EpisodeDetailResponse.h"
#include "models/EpisodeItem.h"
#include "models/GeneratePodcastResponse.h"
#include "models/PodcastDetailResponse.h"
#include "models/PodcastItem.h"
#include "models/VoiceSettings.h"
#include "models/YouTubeTranscriptionResult.h"
#include "services/APIError.h"
#include "services/CappedReply.h"

class AuthService;
class QNetworkAccessManager;
class QNetworkRequest;

// The one client of the product's REST backend ("<base>/api/..."). JSON requests carry the
// session's bearer token; an unauthorised reply gets one forced token refresh and one retry, and a
// second one signs the user out. The PDF and dictation uploads are multipart bodies that report an
// unauthorised reply at once. Failures are thrown as APIError, except where an upload hands on the
// transport's (TransportError), the decoder's (DecodingError) or the file's own error. Nothing is
// kept between calls.
//
// Operations run on the main thread, one at a time between their waits: a call gives its turn up
// while it waits for the session, the network or a refresh, so transfers of many calls overlap,
// and each reply is handled when no other call is working.
class APIService : public QObject {
    Q_OBJECT

public:
    using APIError = ::APIError;
    using VoiceSettings = ::VoiceSettings;
    using Headers = QMap<QByteArray, QByteArray>;

    // A complete HTTP reply with a 2xx status.
    struct Response {
        QByteArray body;
        int statusCode = 0;
    };

    static constexpr qint64 defaultTimeoutMs = 60000;
    // The most a reply may bring. Replies that carry library texts (content pages and items,
    // episodes with their sources, YouTube transcripts): a page of 20 items that each hold a long
    // book's text twice, raw and clean, comes to about 60 MB. Every other reply (audio, speech,
    // profile, dictations, podcasts) is a few kilobytes, a page of dictations under 1 MB.
    static constexpr qint64 libraryReplyCap = 64 * 1024 * 1024;
    static constexpr qint64 otherReplyCap = 4 * 1024 * 1024;
    // What is kept of a failed reply's body: enough for its line in the log, however long the
    // body.
    static constexpr qint64 errorBodyKept = 16 * 1024;
    qint64 dictationTimeoutMs() const { return m_timeoutMs * 3 / 2; }

    static APIService& shared();

    // `baseUrl` is the backend's address without "/api"; a request not answered within
    // `timeoutMs` fails as a network error.
    APIService(QNetworkAccessManager& network, AuthService& auth, QUrl baseUrl, qint64 timeoutMs = defaultTimeoutMs,
               QObject* parent = nullptr);

    // "Content-Type: application/json", and "Authorization: Bearer <token>" when there is a session.
    QCoro::Task<Headers> authHeaders();
    // A JSON request; `method` is "GET", "POST", "PATCH" or "DELETE". Endpoints pass retry false.
    QCoro::Task<Response> request(QUrl url, QByteArray method, std::optional<QByteArray> body, bool retry);

    QCoro::Task<QList<ContentItem>> fetchContentList(std::optional<QString> type, qint64 limit, qint64 offset);
    QCoro::Task<ContentItem> fetchURLContent(QString url);
    QCoro::Task<> deleteContent(QString id);
    QCoro::Task<ContentItem> saveTextContent(QString rawText, std::optional<QString> title, QString type,
                                             std::optional<QMap<QString, QString>> metadata);
    QCoro::Task<ContentItem> uploadPDF(QByteArray pdf, QString fileName, bool saveToLibrary);
    QCoro::Task<QList<AudioItem>> fetchAudioList(std::optional<QString> contentId);
    QCoro::Task<AudioResponse> fetchAudio(QString id);
    QCoro::Task<> updatePlaybackPosition(QString audioId, qint64 position);
    // The address of the generated speech.
    QCoro::Task<QUrl> generateInstantTTS(QString text, std::optional<QString> voiceId,
                                         std::optional<VoiceSettings> voiceSettings);
    // `clientId` is sent also when empty; an empty vocabulary or prompt is left out.
    //
    // Its transfer may take half as long again as other requests: a dictation's own limit, which
    // starts before the upload, is what ends a dictation that waits too long, and what it keeps
    // of the recording depends on that.
    QCoro::Task<DictationResult> transcribeDictation(QUrl audioFile, QStringList vocabulary,
                                                     std::optional<QString> transformPrompt,
                                                     std::optional<QString> clientId);
    // The same for a recording held in memory.
    QCoro::Task<DictationResult> transcribeDictationAudio(QByteArray audio, QStringList vocabulary,
                                                          std::optional<QString> transformPrompt,
                                                          std::optional<QString> clientId);
    QCoro::Task<YouTubeTranscriptionResult> transcribeYouTube(QString url, bool saveToLibrary,
                                                              std::optional<QString> language);
    // Only what is given is sent.
    QCoro::Task<> updateProfile(std::optional<QString> preferredVoiceId, std::optional<qint64> wordsPerMinute,
                                std::optional<double> audioPlaybackSpeed, std::optional<bool> privacyMode);
    QCoro::Task<DictationListResponse> fetchDictations(qint64 limit, qint64 offset);
    QCoro::Task<DictationSyncResponse> syncDictations(QList<DictationSyncItem> items);
    QCoro::Task<DictationDeleteResponse> deleteAllDictations();
    QCoro::Task<QList<EpisodeItem>> fetchEpisodes(qint64 limit, qint64 offset);
    QCoro::Task<EpisodeItem> createEpisode(QString title, QStringList sourceIds);
    QCoro::Task<EpisodeDetailResponse> fetchEpisodeDetail(QString id);
    QCoro::Task<> deleteEpisode(QString id);
    QCoro::Task<QList<PodcastItem>> fetchPodcasts(std::optional<QString> episodeId);
    QCoro::Task<GeneratePodcastResponse> generatePodcast(QString episodeId, QString style, QString duration,
                                                         QString primaryHost, QString secondaryHost);
    QCoro::Task<PodcastDetailResponse> fetchPodcastDetail(QString id);

private:
    using Query = QList<std::pair<QString, std::optional<QString>>>;

    using Transfer = CappedReply::Transfer;

    // "<base>/api/<path>", then "/<id>" percent-encoded as one segment, then the query items
    // that have a value, in order, each value percent-encoded. Throws invalidURL, also for an
    // id that would not stay one segment ("", ".", "..").
    QUrl endpoint(const QString& path, const std::optional<QString>& id = std::nullopt, const Query& query = {}) const;
    // A JSON request whose reply is read as Record; one that does not read is logged after
    // `decodeFailure` ("Decoding error for …: ").
    template <typename Record>
    QCoro::Task<Record> call(QUrl url, QByteArray method, std::optional<QByteArray> body, QString decodeFailure);
    // A JSON request whose reply body is ignored.
    QCoro::Task<> callIgnoringReply(QUrl url, QByteArray method, std::optional<QByteArray> body);
    // The steps of `request` inside the caller's turn.
    QCoro::Task<Response> perform(SerialExecutor::Turn& turn, QUrl url, QByteArray method,
                                  std::optional<QByteArray> body, bool retry);
    // The reply to `method` on the shared session, ended after `timeoutMs` or when it brings more
    // than its endpoint's cap.
    QCoro::Task<Transfer> send(QNetworkRequest request, QByteArray method, std::optional<QByteArray> body,
                               qint64 timeoutMs);
    void startSignOut();
    static void logErrorBody(const Transfer& transfer);

    QNetworkAccessManager& m_network;
    AuthService& m_auth;
    QUrl m_baseUrl;
    qint64 m_timeoutMs;
    SerialExecutor m_executor;
};
