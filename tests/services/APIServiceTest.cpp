/*
 * Tests the backend client over HTTP against a local backend: a test may script replies for a
 * method and path, calls the client, waits for the outcome with finish and reads the backend's
 * journal to see what was sent. Requests without a script are answered by the backend itself,
 * which keeps a library, episodes and dictations, so that the later tests can follow records from
 * creation to deletion. The client takes its token from an AuthService that signs in at the same
 * backend, which is why the /auth/v1 paths are watched as well. Many tests also compare log lines
 * word for word, so rewording a message in the client breaks them.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

#include "foundation/NotificationCenter.h"
#include "platform/linux/KeychainSecretStore.h"
#include "platform/linux/WavFileWriter.h"
#include "services/APIService.h"
#include "services/AnalyticsService.h"
#include "services/AuthService.h"
#include "services/SupabaseService.h"
#include "support/DevBackend.h"
#include "support/LogCapture.h"
#include "support/NetworkAnswers.h"
#include "support/NotificationRecorder.h"
#include "support/OnePagePdf.h"
#include "support/TaskOutcome.h"
#include "support/VirtualScheduler.h"

namespace {

using Kind = APIError::Kind;

// The body a journal entry recorded, as bytes.
QByteArray bodyOf(const QJsonValue& entry)
{
    // The journal is JSON and cannot hold arbitrary bytes, so a binary body arrives as base64 with
    // bodyBase64 set. A missing flag reads as false and the body as plain text.
    const QString body = entry["body"].toString();
    return entry["bodyBase64"].toBool() ? QByteArray::fromBase64(body.toLatin1()) : body.toUtf8();
}

// A body that is no JSON object gives an empty object, so that a comparison with expected fields
// fails instead of crashing.
QJsonObject jsonBodyOf(const QJsonValue& entry)
{
    return QJsonDocument::fromJson(bodyOf(entry)).object();
}

// Empty when the task succeeded or failed with an error of another type; a task that never
// finished is reported here.
template <typename T>
std::optional<APIError> apiError(const TaskOutcome<T>& outcome)
{
    EXPECT_TRUE(outcome.finished);
    return outcome.template errorAs<APIError>();
}

// The ASSERT leaves this helper only, so a test goes on after a failure here.
template <typename T>
void expectApiError(const TaskOutcome<T>& outcome, Kind kind, const QString& text)
{
    const std::optional<APIError> error = apiError(outcome);
    ASSERT_TRUE(error) << "no APIError";
    EXPECT_EQ(error->kind(), kind) << qPrintable(error->text());
    EXPECT_EQ(error->text(), text);
}

// A reply that did not read as its record: the user reads that much, the log where and why.
template <typename T>
void expectDecodingError(const TaskOutcome<T>& outcome, const QString& where)
{
    // The text for the user is the same for every decoding error, while the debugging form names
    // the place: a where of "items: is missing" has to appear as "decodingError(items: is
    // missing)".
    expectApiError(outcome, Kind::DecodingError, "Failed to parse response: " + DecodingError::localizedDescription());
    if (const std::optional<APIError> error = apiError(outcome)) {
        EXPECT_EQ(error->debugDescription(), "decodingError(" + where + ")");
    }
}

// The backend client against the local backend, with the sign-in session of its hosted-auth API
// kept in the test session's Secret Service.
class APIServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(backend.baseUrl().isEmpty());
        // The backend runs locally, so requests must not be sent through a proxy set on the
        // system.
        network.setProxy(QNetworkProxy::NoProxy);
        // A session left in the store by an earlier test would be found again by the AuthService,
        // so it is removed before that is built. The result is not checked, since there may be
        // nothing to remove.
        finish(keychain.remove(AuthClient::sessionKey));
        // Built here and not where it is declared, because the old session has to be gone first.
        // It becomes ready only while the event loop runs, hence the wait before the client is
        // made from it.
        auth = std::make_unique<AuthService>(client, analytics, center);
        ASSERT_TRUE(QTest::qWaitFor([&] { return auth->isReady(); }, 10000));
        api = std::make_unique<APIService>(network, *auth, backend.baseUrl());
    }

    // lastSignInCode reads back the code that sendOTP made the backend issue, so the two steps
    // cannot change places. A failure returns from this helper only.
    void signIn()
    {
        ASSERT_TRUE(finish(auth->sendOTP(QStringLiteral("ada@example.org"))).succeeded());
        ASSERT_TRUE(finish(auth->verifyOTP(QStringLiteral("ada@example.org"), backend.lastSignInCode())).succeeded());
        ASSERT_TRUE(auth->isLoggedIn());
    }

    // The value is an optional inside an optional: the outer one is empty if the task failed, the
    // inner one if there is no token. Both end as an empty string.
    QString accessToken() { return finish(auth->accessToken()).value.value_or(std::nullopt).value_or(QString()); }

    // Sets the reply for the next `times` requests of this method and path. Scripts for the same
    // path are used up in the order they were added, and after that the backend answers by itself
    // again; several tests rely on both.
    void script(const QString& method, const QString& path, int status, const QJsonValue& body = {}, int times = 1,
                int delayMs = 0)
    {
        QJsonObject scripted{{"method", method}, {"path", path}, {"status", status}, {"times", times},
                             {"delayMs", delayMs}};
        if (!body.isUndefined())
            scripted.insert("body", body);
        backend.script(scripted);
    }

    // A recording of `ms` of silence, written by the recorder's own WAV writer; its address.
    QUrl recording(int ms)
    {
        const QString path = files.filePath(QStringLiteral("dictation.wav"));
        WavFileWriter writer(path, 16000);
        // At 16000 Hz a millisecond has 16 samples of two bytes each, so 1500 ms come to 16 * 1500
        // * 2 = 48000 bytes.
        const QByteArray silence(qsizetype(16) * ms * 2, '\0');
        EXPECT_TRUE(writer.start() && writer.append(silence.constData(), silence.size()) && writer.finish());
        return QUrl::fromLocalFile(path);
    }

    // The newest journal entry of a request to `path`.
    QJsonValue latest(const QString& path)
    {
        // With no such request the result is a null value; looking up a key in it gives undefined,
        // so a comparison fails without a crash.
        const QJsonArray entries = backend.journal(path);
        return entries.isEmpty() ? QJsonValue() : entries.last();
    }

    // Lets a sign-out that should not have started reach the backend, so that its absence shows: a
    // sign-out starts on a later turn and sends at once, so once the turns queued so far have run
    // and every request has its answer, a sign-out would be in the journal.
    void settle()
    {
        // Shared rather than a local captured by reference: if the wait below gives up, this
        // function returns while the callback may still be queued.
        const auto turned = std::make_shared<bool>(false);
        Scheduler::shared().later(&network, [turned] { *turned = true; });
        ASSERT_TRUE(QTest::qWaitFor([turned] { return *turned; }, 10000));
        ASSERT_TRUE(waitUntilAnswered(network));
    }

    // Joins the two as text, so `path` has to begin with its slash.
    QUrl address(const QString& path) const { return QUrl(backend.baseUrl().toString() + path); }

    // The order of the members counts. The auth client needs the backend's address, the network
    // and the key store, so these are declared before it; destruction runs in reverse and takes
    // down api before auth, and both before what they were built on.
    DevBackend backend;
    QNetworkAccessManager network;
    // The suffix keeps the session of these tests apart from one stored under the plain service
    // name.
    KeychainSecretStore keychain{SupabaseService::keychainService + QStringLiteral(".api-tests")};
    NotificationCenter center;
    // Nothing is expected to listen at this address, so analytics events get nowhere and stay out
    // of the backend's journal.
    AnalyticsService analytics{network, QStringLiteral("kva_test"), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    AuthClient client{network, keychain, SupabaseService::authUrl(backend.baseUrl()), QStringLiteral("test-key")};
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<APIService> api;
    QTemporaryDir files;
};

} // namespace

// Fixes the three forms of each error: the text for the user, what(), which has to equal it, and
// the debugging form. The last keeps what the text leaves out: the user reads that the data isn't
// in the correct format, the log that "items" is missing.
TEST(APIErrorTest, EachCaseHasItsTextAndItsDebuggingForm)
{
    const TransportError refused(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"));
    const DecodingError missing(WireError{QStringLiteral("items"), QStringLiteral("is missing")});
    const struct {
        APIError error;
        Kind kind;
        const char* text;
        const char* debug;
    } cases[] = {
        {APIError::networkError(refused), Kind::NetworkError, "Network error: Connection refused",
         "networkError(Connection refused)"},
        {APIError::serverError(404), Kind::ServerError, "Server error: 404", "serverError(404)"},
        {APIError::decodingError(missing), Kind::DecodingError,
         "Failed to parse response: The data couldn't be read because it isn't in the correct format.",
         "decodingError(items: is missing)"},
        {APIError::invalidURL(), Kind::InvalidURL, "Invalid URL", "invalidURL"},
        {APIError::invalidResponse(), Kind::InvalidResponse, "Invalid response from server", "invalidResponse"},
        {APIError::unauthorized(), Kind::Unauthorized, "Please log in again", "unauthorized"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.text(), c.text);
        EXPECT_STREQ(c.error.what(), c.text);
        EXPECT_EQ(c.error.debugDescription(), c.debug);
    }
}

// Tries success at both of its ends, 200 and 299, and refusal with samples of the 4xx and 5xx. 401
// is not in the list because it leads to a token refresh, which has its own tests below.
TEST_F(APIServiceTest, A2xxStatusSucceedsAndAnyOtherButUnauthorizedIsAServerError)
{
    signIn();
    LogCapture log;
    const QUrl probe = address("/api/probe");
    for (const int status : {200, 204, 299}) {
        script("GET", "/api/probe", status, QJsonObject{{"status", status}});
        const auto outcome = finish(api->request(probe, "GET", std::nullopt, false));
        ASSERT_TRUE(outcome.succeeded()) << status;
        EXPECT_EQ(outcome.value->statusCode, status);
    }
    for (const int status : {400, 403, 404, 500}) {
        script("GET", "/api/probe", status, QJsonObject{{"error", "refused"}});
        expectApiError(finish(api->request(probe, "GET", std::nullopt, false)), Kind::ServerError,
                       QStringLiteral("Server error: %1").arg(status));
    }
    EXPECT_TRUE(log.contains(R"([API] Error response: {"error":"refused"})"));
    EXPECT_TRUE(log.contains("[API] GET " + probe.toString()));
    // The 19 bytes are the body {"error":"refused"} in its compact form.
    EXPECT_TRUE(log.contains("[API] Status: 404, Body size: 19 bytes"));
    // None of these replies may have set off a refresh; 403 in particular must not be taken for an
    // expired token.
    EXPECT_TRUE(backend.journal("/auth/v1/token").isEmpty());
}

// Sends every request first and reads the journal afterwards. The journal is asked by path without
// the query, so both audio requests come back in one list, in the order they were sent.
TEST_F(APIServiceTest, JsonRequestsCarryTheirContentTypeTokenAndQuery)
{
    signIn();
    const QString token = accessToken();
    ASSERT_TRUE(finish(api->fetchAudioList(std::nullopt)).succeeded());
    ASSERT_TRUE(finish(api->fetchAudioList(QStringLiteral("c 1&2"))).succeeded());
    ASSERT_TRUE(finish(api->fetchPodcasts(std::nullopt)).succeeded());
    ASSERT_TRUE(finish(api->fetchContentList(std::nullopt, 20, 40)).succeeded());
    ASSERT_TRUE(finish(api->fetchContentList(QStringLiteral("url"), 20, 0)).succeeded());
    ASSERT_TRUE(finish(api->fetchDictations(50, 0)).succeeded());

    const QJsonArray audio = backend.journal("/api/audio");
    ASSERT_EQ(audio.size(), 2);
    EXPECT_EQ(audio[0]["method"], "GET");
    EXPECT_EQ(audio[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(audio[0]["headers"]["authorization"], "Bearer " + token);
    EXPECT_EQ(audio[0]["body"], "");
    EXPECT_EQ(audio[0]["query"], "");
    // The id "c 1&2" has to arrive as c%201%262; a bare & would start a second parameter and cut
    // the id short.
    EXPECT_EQ(audio[1]["query"], "contentId=c%201%262");
    EXPECT_EQ(latest("/api/podcasts")["query"], "");
    const QJsonArray content = backend.journal("/api/content");
    // An offset of 0 is sent like any other, while type appears only when a type was given.
    EXPECT_EQ(content[0]["query"], "limit=20&offset=40");
    EXPECT_EQ(content[1]["query"], "limit=20&offset=0&type=url");
    EXPECT_EQ(latest("/api/dictations")["query"], "limit=50&offset=0");
}

// The single scripted 401 is used up by the first attempt, so the retry gets the backend's
// ordinary reply. The caller sees success alone; the journal shows the two attempts and the one
// refresh between them.
TEST_F(APIServiceTest, AnUnauthorizedReplyIsRefreshedOnceAndRetriedWithTheNewToken)
{
    signIn();
    // Has to be read before the request, since the refresh replaces the token.
    const QString before = accessToken();
    LogCapture log;
    script("GET", "/api/audio", 401, QJsonObject{{"error", "expired"}});

    const auto outcome = finish(api->fetchAudioList(std::nullopt));
    ASSERT_TRUE(outcome.succeeded());
    const QJsonArray attempts = backend.journal("/api/audio");
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_EQ(attempts[0]["headers"]["authorization"], "Bearer " + before);
    // accessToken now gives the refreshed token, and the retry must have carried that one. The
    // next check makes sure that it really differs from the old.
    EXPECT_EQ(attempts[1]["headers"]["authorization"], "Bearer " + accessToken());
    EXPECT_NE(accessToken(), before);
    EXPECT_EQ(backend.journal("/auth/v1/token").size(), 1);
    EXPECT_TRUE(log.contains("[API] Unauthorized - token may be expired"));
    EXPECT_TRUE(log.contains("[API] Attempting token refresh..."));
    EXPECT_TRUE(auth->isLoggedIn());
}

// The script answers 401 twice, so the retry with the fresh token is refused as well. Only that
// ends the session, with one refresh, one logout request and one notice to the rest of the
// program.
TEST_F(APIServiceTest, ASecondUnauthorizedReplySignsOutExactlyOnce)
{
    signIn();
    NotificationRecorder changes(center, AuthService::userDidChange);
    LogCapture log;
    script("GET", "/api/episodes", 401, QJsonObject{{"error", "revoked"}}, 2);

    expectApiError(finish(api->fetchEpisodes(20, 0)), Kind::Unauthorized, "Please log in again");
    EXPECT_TRUE(log.contains("[API] Token refresh failed: unauthorized"));
    EXPECT_EQ(backend.journal("/auth/v1/token").size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !auth->isLoggedIn(); }, 10000));
    // The sign-out ends once the emptied session is stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("[Auth] Logged out successfully"); }, 10000));
    // Exactly one sign-out can be claimed only after a second one has had the time to show, so
    // this comes before the counts.
    settle();
    EXPECT_EQ(backend.journal("/auth/v1/logout").size(), 1);
    EXPECT_EQ(log.withPrefix("[Auth] Logged out successfully").size(), 1);
    EXPECT_EQ(changes.posts, QList<QVariantMap>({{}}));
}

// The first script answers the attempt and the second the retry. A 500 says nothing about the
// session, so the user stays signed in; the caller is told Unauthorized all the same, and the true
// cause is found only in the log.
TEST_F(APIServiceTest, ARetryThatFailsInAnyOtherWayIsUnauthorizedWithoutASignOut)
{
    signIn();
    LogCapture log;
    script("GET", "/api/episodes", 401);
    script("GET", "/api/episodes", 500, QJsonObject{{"error", "down"}});

    expectApiError(finish(api->fetchEpisodes(20, 0)), Kind::Unauthorized, "Please log in again");
    EXPECT_TRUE(log.contains("[API] Token refresh failed: serverError(500)"));
    settle();
    EXPECT_TRUE(backend.journal("/auth/v1/logout").isEmpty());
    EXPECT_TRUE(auth->isLoggedIn());
}

// There is no signIn here. The request still goes out, without an authorization header, and the
// backend itself refuses it. The refresh then fails for want of a session, so no retry follows and
// the journal holds a single entry.
TEST_F(APIServiceTest, WithoutASessionTheRefreshFailsAndNobodyIsSignedOut)
{
    NotificationRecorder changes(center, AuthService::userDidChange);
    LogCapture log;

    expectApiError(finish(api->fetchEpisodes(20, 0)), Kind::Unauthorized, "Please log in again");
    const QJsonArray sent = backend.journal("/api/episodes");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent[0]["headers"].toObject().contains("authorization"));
    EXPECT_TRUE(log.contains("[API] Token refresh failed: Auth session missing."));
    settle();
    EXPECT_TRUE(backend.journal("/auth/v1/logout").isEmpty());
    // Nobody was signed in, so no change of user may be announced.
    EXPECT_TRUE(changes.posts.isEmpty());
}

// The uploads do not take the refresh and retry of the JSON requests: one 401 is final, which
// leaves one entry for each path, no token request and a session that is still there.
TEST_F(APIServiceTest, UploadsReportAnUnauthorizedReplyAtOnce)
{
    signIn();
    script("POST", "/api/content/pdf", 401);
    script("POST", "/api/dictation", 401);

    expectApiError(finish(api->uploadPDF(pdfShowing("x"), QStringLiteral("a.pdf"), true)), Kind::Unauthorized,
                   "Please log in again");
    expectApiError(finish(api->transcribeDictation(recording(100), {}, std::nullopt, std::nullopt)),
                   Kind::Unauthorized, "Please log in again");
    settle();
    EXPECT_EQ(backend.journal("/api/content/pdf").size(), 1);
    EXPECT_EQ(backend.journal("/api/dictation").size(), 1);
    EXPECT_TRUE(backend.journal("/auth/v1/token").isEmpty());
    EXPECT_TRUE(backend.journal("/auth/v1/logout").isEmpty());
    EXPECT_TRUE(auth->isLoggedIn());
}

// Compares the body byte for byte, so the order of the parts, their headers and each line break
// count. The backend's own reply shows in addition that it could read the fields.
TEST_F(APIServiceTest, ADictationUploadSendsExactlyItsMultipartBody)
{
    signIn();
    LogCapture log;
    const QUrl audioFile = recording(1500);
    QFile file(audioFile.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray audio = file.readAll();
    const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The part is announced as dictation.m4a with the type audio/mp4, although the recording sent
    // here is a WAV named dictation.wav.
    const QByteArray audioPart = "Content-Disposition: form-data; name=\"audio\"; filename=\"dictation.m4a\"\r\n"
                                 "Content-Type: audio/mp4\r\n\r\n" + audio + "\r\n";
    // One text field without its delimiter line, which is put in front when the expected body is
    // assembled below.
    const auto field = [](const QByteArray& name, const QByteArray& value) {
        return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    // `parts` lists what must be sent, in order: the audio, the vocabulary, the prompt and the
    // client id, as far as they are present. `polishedText` is what the backend answers, which
    // changes with the vocabulary and the prompt it received.
    struct Case {
        QStringList vocabulary;
        std::optional<QString> prompt;
        std::optional<QString> clientId;
        QList<QByteArray> parts;
        QString polishedText;
    };
    // The backend words its transcript from the length of the recording, here 1500 ms.
    const QString raw = "This is a dictation of 1.5 seconds.";
    const QList<Case> cases{
        // Empty vocabulary and prompt are left out; an empty client id is sent.
        {{}, QString(), QString(), {audioPart, field("clientId", "")}, raw},
        {{}, std::nullopt, std::nullopt, {audioPart}, raw},
        {{"Kelvora", "Zoë"}, QStringLiteral("Make it formal"), clientId,
         {audioPart, field("vocabulary", R"(["Kelvora","Zoë"])"), field("transformPrompt", "Make it formal"),
          field("clientId", clientId.toUtf8())},
         raw + " It mentions Kelvora, Zoë. (Rewritten as asked: Make it formal)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts.size());
        const auto outcome
            = finish(api->transcribeDictation(audioFile, c.vocabulary, c.prompt, c.clientId));
        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(outcome.value->polishedText, c.polishedText);
        EXPECT_EQ(outcome.value->durationMs, 1500);

        const QJsonValue sent = latest("/api/dictation");
        const QString contentType = sent["headers"]["content-type"].toString();
        ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary="));
        // "multipart/form-data; boundary=" is 30 characters long, and what follows is the
        // boundary. It has the form of clientId above, a UUID in capitals without braces, which
        // makes 36 characters.
        const QByteArray boundary = contentType.mid(30).toLatin1();
        EXPECT_EQ(boundary.size(), 36);
        EXPECT_EQ(boundary, boundary.toUpper());
        // Built from the boundary that was sent, since the test cannot know it beforehand. Each
        // part follows a line of two hyphens and the boundary; the last line has two more hyphens
        // behind it, which ends the body.
        QByteArray expected;
        for (const QByteArray& part : c.parts)
            expected += "--" + boundary + "\r\n" + part;
        expected += "--" + boundary + "--\r\n";
        EXPECT_EQ(bodyOf(sent), expected);
        EXPECT_EQ(sent["headers"]["authorization"], "Bearer " + accessToken());
    }
    EXPECT_TRUE(log.contains("[API] Auth token set for dictation"));
    EXPECT_TRUE(log.contains("[API] POST " + address("/api/dictation").toString()));
}

// Nobody is signed in here, and the upload warns of that in the log but goes ahead. Its failures
// reach the caller as they arose, not as an APIError.
TEST_F(APIServiceTest, ADictationUploadHandsOnTheTransportsAndTheFilesOwnErrors)
{
    LogCapture log;
    // A second client over the same session with an address that refuses connections.
    APIService closed(network, *auth, QUrl(QStringLiteral("http://127.0.0.1:9")));

    const auto refused = finish(closed.transcribeDictation(recording(100), {}, std::nullopt, std::nullopt));
    ASSERT_TRUE(refused.errorAs<TransportError>());
    EXPECT_FALSE(refused.errorAs<APIError>());
    EXPECT_EQ(refused.errorAs<TransportError>()->description(), "Connection refused");
    EXPECT_TRUE(log.contains("[API] WARNING: No auth session for dictation!"));
    // The upload does not write the log line of the JSON requests; it has to be checked before
    // fetchEpisodes writes one below.
    EXPECT_TRUE(log.withPrefix("[API] Network error").isEmpty());
    // The JSON requests wrap it.
    expectApiError(finish(closed.fetchEpisodes(20, 0)), Kind::NetworkError, "Network error: Connection refused");
    EXPECT_TRUE(log.contains("[API] Network error: Connection refused"));

    // A file that cannot be read fails before anything is sent, so the journal has no upload in
    // it. The refused one above went to the other address and is not recorded here either.
    const auto missing = finish(api->transcribeDictation(QUrl::fromLocalFile(files.filePath("gone.wav")), {}, std::nullopt, std::nullopt));
    ASSERT_TRUE(missing.errorAs<std::runtime_error>());
    EXPECT_FALSE(missing.errorAs<APIError>());
    EXPECT_TRUE(backend.journal("/api/dictation").isEmpty());
}

// The name travels twice: in the header of the file part, where it has to be escaped, and as the
// value of a field of its own, where it goes unchanged.
TEST_F(APIServiceTest, APdfUploadQuotesItsFileNameSafely)
{
    signIn();
    LogCapture log;
    const QByteArray pdf = pdfShowing("Quarterly numbers look good");
    // A quote and a line break in a file name would otherwise end the header and add one.
    const QString name = QStringLiteral("Q3 \"final\"\r\nX-Injected: yes.pdf");

    const auto outcome = finish(api->uploadPDF(pdf, name, true));
    ASSERT_TRUE(outcome.succeeded());
    // The title is the whole name less ".pdf", with its quotes and line break, so the backend had
    // the unchanged name to work from.
    EXPECT_EQ(outcome.value->title, "Q3 \"final\"\r\nX-Injected: yes");
    EXPECT_EQ(outcome.value->rawText, "Quarterly numbers look good");

    const QJsonValue sent = latest("/api/content/pdf");
    // The same prefix of 30 characters is cut off as for a dictation, but this boundary starts
    // with "Boundary-": 9 characters and a 36-character remainder make the 45 checked below.
    const QByteArray boundary = sent["headers"]["content-type"].toString().mid(30).toLatin1();
    EXPECT_TRUE(boundary.startsWith("Boundary-"));
    EXPECT_EQ(boundary.size(), 45);
    const QByteArray delimiter = "--" + boundary + "\r\n";
    // In the header each quote gets a backslash and the line break is dropped, so "X-Injected:
    // yes.pdf" stays inside the quoted name. The field at the end carries the original bytes,
    // since a line break in a part's content starts no header.
    EXPECT_EQ(bodyOf(sent), delimiter + "Content-Disposition: form-data; name=\"file\"; "
                                        "filename=\"Q3 \\\"final\\\"X-Injected: yes.pdf\"\r\n"
                                        "Content-Type: application/pdf\r\n\r\n" + pdf + "\r\n"
                                + delimiter + "Content-Disposition: form-data; name=\"saveToLibrary\"\r\n\r\ntrue\r\n"
                                + delimiter + "Content-Disposition: form-data; name=\"filename\"\r\n\r\n"
                                + name.toUtf8() + "\r\n--" + boundary + "--\r\n");
    EXPECT_TRUE(log.contains(QStringLiteral("[API] POST %1 (PDF upload, %2 bytes)")
                                 .arg(address("/api/content/pdf").toString()).arg(pdf.size())));
    EXPECT_TRUE(log.contains("[API] Status: 201"));
    EXPECT_TRUE(log.contains("[API] Uploaded PDF: Q3 \"final\"\r\nX-Injected: yes"));
    // The upload asked to be saved to the library, so it has to turn up in the list under the id
    // that the reply gave.
    const auto library = finish(api->fetchContentList(QStringLiteral("pdf"), 20, 0));
    ASSERT_TRUE(library.succeeded());
    ASSERT_EQ(library.value->size(), 1);
    EXPECT_EQ(library.value->first().id, outcome.value->id);
}

// The four scripts answer four calls in turn: a page, a bare array, an object without its items
// and an array whose entry has no id. The first two are read alike, and the others show which
// error comes out when neither reading works.
TEST_F(APIServiceTest, TheContentListAcceptsAPageOrABareArray)
{
    signIn();
    LogCapture log;
    const QJsonArray two{QJsonObject{{"id", "a"}}, QJsonObject{{"id", "b"}, {"title", "B"}}};
    script("GET", "/api/content", 200, QJsonObject{{"items", two}, {"count", 2}});
    script("GET", "/api/content", 200, two);
    script("GET", "/api/content", 200, QJsonObject{{"count", 2}});
    script("GET", "/api/content", 200, QJsonArray{QJsonObject{{"title", "no id"}}});

    // The first call, at offset 40, gets the page and the second, at 0, the bare array; the
    // different offsets tell their log lines apart.
    for (const qint64 offset : {40, 0}) {
        const auto outcome = finish(api->fetchContentList(std::nullopt, 20, offset));
        ASSERT_TRUE(outcome.succeeded());
        ASSERT_EQ(outcome.value->size(), 2);
        EXPECT_EQ(outcome.value->at(1).title, "B");
        EXPECT_TRUE(log.contains(QStringLiteral("[API] Decoded 2 content items (offset: %1)").arg(offset)));
    }
    EXPECT_TRUE(log.contains("[API] Decoding error: expected an object"));
    EXPECT_TRUE(log.contains("[API] Fallback: decoded as array directly"));
    // Neither shape: the error of the page is the one reported.
    for (int i = 0; i < 2; ++i) {
        const auto outcome = finish(api->fetchContentList(std::nullopt, 20, 0));
        // The fourth reply fails as an array because its entry lacks an id, yet the error reported
        // is "expected an object", that of the first reading.
        expectDecodingError(outcome, i == 0 ? "items: is missing" : "expected an object");
    }
}

// An empty 204 is enough for deleteContent, which reads no record from the reply, but not for
// deleteAllDictations, which expects a JSON record with a count.
TEST_F(APIServiceTest, RepliesThatDoNotReadAsTheirRecordAreDecodingErrors)
{
    signIn();
    LogCapture log;
    script("DELETE", "/api/content/c1", 204);
    script("DELETE", "/api/dictations", 204);
    script("POST", "/api/tts/instant", 200, QJsonObject{{"audioUrl", "not a url"}});
    script("POST", "/api/tts/instant", 200, QJsonObject{});
    script("GET", "/api/podcasts/p1", 200, QJsonObject{{"audio", QJsonObject{}}});

    EXPECT_TRUE(finish(api->deleteContent(QStringLiteral("c1"))).succeeded());
    const auto deleted = finish(api->deleteAllDictations());
    ASSERT_TRUE(apiError(deleted));
    EXPECT_EQ(apiError(deleted)->kind(), Kind::DecodingError);
    // Only the start is compared, which leaves the wording after "not JSON" open.
    EXPECT_TRUE(apiError(deleted)->debugDescription().startsWith("decodingError(not JSON"));
    EXPECT_EQ(log.withPrefix("[API] Decoding error for dictation delete: not JSON").size(), 1);

    // The two scripts for this path are used in turn. An audioUrl that is there but is no usable
    // address counts as an invalid response, a missing one as a decoding error.
    expectApiError(finish(api->generateInstantTTS(QStringLiteral("Hi"), std::nullopt, std::nullopt)),
                   Kind::InvalidResponse, "Invalid response from server");
    expectDecodingError(finish(api->generateInstantTTS(QStringLiteral("Hi"), std::nullopt, std::nullopt)),
                        "audioUrl: is missing");
    EXPECT_TRUE(log.contains("[API] Decoding error for instant TTS: audioUrl: is missing"));
    expectDecodingError(finish(api->fetchPodcastDetail(QStringLiteral("p1"))), "podcast: is missing");
}

// Runs on a virtual clock, so that a timeout of 2000 ms can be met to the millisecond without
// waiting for it. The backend holds its reply back for 60000 ms, so the timeout comes first.
TEST_F(APIServiceTest, ATransferThatOutlastsTheTimeoutIsANetworkError)
{
    ScopedScheduler clock;
    APIService impatient(network, *auth, backend.baseUrl(), 2000);
    script("GET", "/api/audio", 200, QJsonObject{{"items", QJsonArray()}}, 1, 60000);

    auto pending = impatient.fetchAudioList(std::nullopt);
    // The request has to have reached the backend before the clock is moved, so that what times
    // out is a transfer under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.journal("/api/audio").isEmpty(); }, 10000));
    // Tries both sides of the limit: still pending at 1999 ms, failed at 2000.
    clock->advance(1999);
    EXPECT_FALSE(pending.isReady());
    clock->advance(1);
    expectApiError(finish(std::move(pending)), Kind::NetworkError, "Network error: The request timed out.");
}

// Reads the order of events from the log. The 400 ms by which both replies are held back give the
// second request time to leave before the first reply arrives.
TEST_F(APIServiceTest, TransfersOverlapWhileEachReplyIsHandledInOneGo)
{
    signIn();
    LogCapture log;
    script("GET", "/api/episodes", 200, QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "e"}}}}}, 1, 400);
    script("GET", "/api/podcasts", 200, QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "p"}}}}}, 1, 400);

    auto episodes = api->fetchEpisodes(20, 0);
    auto podcasts = api->fetchPodcasts(std::nullopt);
    // Both requests are out before either reply is in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !backend.journal("/api/episodes").isEmpty() && !backend.journal("/api/podcasts").isEmpty(); },
        10000));
    EXPECT_FALSE(episodes.isReady());
    EXPECT_FALSE(podcasts.isReady());

    EXPECT_EQ(finish(std::move(episodes)).value->size(), 1);
    EXPECT_EQ(finish(std::move(podcasts)).value->size(), 1);
    const QStringList lines = log.withPrefix("[API]");
    const QStringList sent = lines.filter(QRegularExpression("^\\[API\\] GET "));
    ASSERT_EQ(sent.size(), 2);
    // sent[1] is the later of the two requests; standing before the first status line, it shows
    // that both went out before a reply was handled.
    EXPECT_LT(lines.indexOf(sent[1]), lines.indexOf(QRegularExpression("\\[API\\] Status: .*")));
    for (const char* decoded : {"[API] Decoded 1 episodes (offset: 0)", "[API] Decoded 1 podcasts"}) {
        // indexOf gives -1 for a missing line, so the check for more than 0 proves that the line
        // is there and also that there is a line before it to read.
        const qsizetype at = lines.indexOf(decoded);
        ASSERT_GT(at, 0);
        // The status line has to come directly before the decoding line: nothing of the other
        // transfer may be logged in between.
        EXPECT_TRUE(lines[at - 1].startsWith("[API] Status: 200")) << decoded;
    }
}

// A server's error page can be megabytes long; its log line stays readable. Only the body's head
// is kept for it, and a head that ends inside a character is text all the same.
TEST_F(APIServiceTest, ALongErrorBodyIsLoggedCutWithItsSize)
{
    signIn();
    // The size is counted in bytes and the cut in characters: 10000 signs of three bytes each in
    // UTF-8 make 30000, while the letters take one byte each, 3 * 1024 * 1024 = 3145728.
    const struct {
        QChar character;
        qsizetype count;
        const char* size;
    } rows[] = {{u'e', 3 * 1024 * 1024, "3145728"}, {QChar(0x20AC), 10000, "30000"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        // Begins anew for each row, so that a line from the first cannot satisfy the check of the
        // second.
        LogCapture log;
        script("GET", "/api/audio", 502, QString(row.count, row.character));
        expectApiError(finish(api->fetchAudioList(std::nullopt)), Kind::ServerError, "Server error: 502");
        // Both rows keep 1000 characters, which is 1000 bytes in the first and 3000 in the second.
        EXPECT_TRUE(log.contains("[API] Error response: " + QString(1000, row.character) + "… (" + row.size + " bytes)"));
    }
}

// The journal is asked with the decoded path, and rawPath shows what was on the wire: the slash,
// the space, the question mark and the hash as %2F, %20, %3F and %23. Unencoded, the question mark
// would have begun a query, hence the check that the query is empty. The backend's message repeats
// the id, so it arrived whole.
TEST_F(APIServiceTest, AnIdIsSentAsOnePercentEncodedPathSegment)
{
    signIn();
    LogCapture log;
    expectApiError(finish(api->fetchEpisodeDetail(QStringLiteral("a/b c?d#e"))), Kind::ServerError, "Server error: 404");
    const QJsonArray sent = backend.journal("/api/episodes/a/b c?d#e");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["rawPath"], "/api/episodes/a%2Fb%20c%3Fd%23e");
    EXPECT_EQ(sent[0]["query"], "");
    EXPECT_TRUE(log.contains(R"([API] Error response: {"error":"No episode a/b c?d#e"})"));
}

// Dots are left alone by percent-encoding and the path is normalised, so "episodes/.." would
// name "/api" itself.
TEST_F(APIServiceTest, AnIdThatWouldNotStayOneSegmentIsRefusedBeforeAnythingIsSent)
{
    signIn();
    // The empty id belongs here too: it would leave the path ending in its slash, with no segment
    // to name a record.
    for (const QString& id : {QStringLiteral(".."), QStringLiteral("."), QString()}) {
        SCOPED_TRACE(id.toStdString());
        expectApiError(finish(api->deleteEpisode(id)), Kind::InvalidURL, "Invalid URL");
        expectApiError(finish(api->deleteContent(id)), Kind::InvalidURL, "Invalid URL");
        expectApiError(finish(api->fetchPodcastDetail(id)), Kind::InvalidURL, "Invalid URL");
        expectApiError(finish(api->updatePlaybackPosition(id, 5)), Kind::InvalidURL, "Invalid URL");
    }
    // Signing in has left entries of its own in the journal, so the check is limited to paths
    // under /api instead of asking for an empty journal.
    for (const QJsonValue& entry : backend.journal())
        EXPECT_FALSE(entry["path"].toString().startsWith("/api")) << qPrintable(entry["path"].toString());
    // Dots inside an id are an ordinary segment.
    expectApiError(finish(api->fetchEpisodeDetail(QStringLiteral("..a"))), Kind::ServerError, "Server error: 404");
    EXPECT_EQ(backend.journal("/api/episodes/..a").size(), 1);
}

// A redirect to another host must not carry the bearer token, the auth key or the refresh token
// there: a 3xx reply is a server error, and the other server hears nothing.
TEST_F(APIServiceTest, ARedirectIsAServerErrorAndTheOtherServerSeesNothing)
{
    signIn();
    // A second backend plays the other host. It has its own journal, so any request that followed
    // a redirect would be seen there.
    DevBackend elsewhere;
    ASSERT_FALSE(elsewhere.baseUrl().isEmpty());
    // Goes past the fixture's script helper, which has no way to set a header. The target keeps
    // the same path on the other host.
    const auto redirect = [&](const QString& method, const QString& path, int status) {
        backend.script({{"method", method}, {"path", path}, {"status", status},
                        {"headers", QJsonObject{{"Location", elsewhere.baseUrl().toString() + path}}}});
    };
    // A client that follows 307 or 308 repeats the method and the body at the new address, so
    // these are used for the uploads and the token request, whose bodies matter.
    redirect("GET", "/api/audio", 302);
    redirect("POST", "/api/dictation", 307);
    redirect("POST", "/api/content/pdf", 308);
    redirect("POST", "/auth/v1/token", 307);

    expectApiError(finish(api->fetchAudioList(std::nullopt)), Kind::ServerError, "Server error: 302");
    expectApiError(finish(api->transcribeDictation(recording(100), {}, std::nullopt, QStringLiteral("c"))),
                   Kind::ServerError, "Server error: 307");
    expectApiError(finish(api->uploadPDF(pdfShowing("x"), QStringLiteral("a.pdf"), false)), Kind::ServerError,
                   "Server error: 308");
    EXPECT_FALSE(finish(auth->refreshSession(true)).succeeded());
    // Waits until the requests on this network have their answers; the other journal is read only
    // after that, so a followed redirect could not be missed.
    settle();
    EXPECT_EQ(elsewhere.journal(), QJsonArray());
    EXPECT_EQ(backend.journal("/api/audio").size(), 1);
    // One entry each: the refused replies are not tried again either.
    EXPECT_EQ(backend.journal("/auth/v1/token").size(), 1);
}

// Follows a note, an article and a video through one library. The counts further down depend on
// what was saved before them: three items, of which one is of type "url", and two after the note
// is deleted.
TEST_F(APIServiceTest, TheLibraryIsSavedListedFetchedAndDeleted)
{
    signIn();
    LogCapture log;
    const QMap<QString, QString> metadata{{"source", "clipboard"}};
    const auto saved = finish(api->saveTextContent(QStringLiteral("A note worth keeping. It has two sentences."),
                                                   QStringLiteral("Note"), QStringLiteral("text"), metadata));
    ASSERT_TRUE(saved.succeeded());
    EXPECT_EQ(saved.value->title, "Note");
    // Four words in each of the two sentences.
    EXPECT_EQ(saved.value->wordCount, 8);
    // The whole object is compared, so a field sent in addition would fail as well as a missing
    // one.
    EXPECT_EQ(jsonBodyOf(latest("/api/content")),
              QJsonObject({{"rawText", "A note worth keeping. It has two sentences."}, {"type", "text"},
                           {"title", "Note"}, {"metadata", QJsonObject{{"source", "clipboard"}}}}));
    EXPECT_TRUE(log.contains("[API] Saved text content: Note"));

    const QString articleUrl = QStringLiteral("https://example.com/articles/reading-slowly");
    const auto fetched = finish(api->fetchURLContent(articleUrl));
    ASSERT_TRUE(fetched.succeeded());
    EXPECT_EQ(fetched.value->title, "The Case for Reading Slowly");
    EXPECT_EQ(fetched.value->sourceUrl, articleUrl);
    EXPECT_EQ(jsonBodyOf(latest("/api/content/fetch")),
              QJsonObject({{"url", articleUrl}, {"autoProcess", true}}));
    EXPECT_EQ(log.withPrefix("[API] Fetch URL response: {").size(), 1);
    EXPECT_TRUE(log.withPrefix("[API] Fetch URL response: ").first().endsWith("..."));
    EXPECT_TRUE(log.contains("[API] Saved content: The Case for Reading Slowly"));
    // The backend answers this address with 422. Nothing is saved for it, which the count of three
    // below relies on.
    expectApiError(finish(api->fetchURLContent(QStringLiteral("https://elsewhere.example/"))), Kind::ServerError,
                   "Server error: 422");

    const auto video = finish(api->transcribeYouTube(QStringLiteral("https://www.youtube.com/watch?v=abcDEF12345"),
                                                     true, QStringLiteral("de")));
    ASSERT_TRUE(video.succeeded());
    EXPECT_EQ(video.value->videoId, "abcDEF12345");
    EXPECT_EQ(video.value->transcriptLanguage, "de");
    ASSERT_TRUE(video.value->savedContentId);
    EXPECT_TRUE(log.contains("[API] Transcribed YouTube video: Local video abcDEF12345"));

    const auto all = finish(api->fetchContentList(std::nullopt, 10, 0));
    ASSERT_TRUE(all.succeeded());
    ASSERT_EQ(all.value->size(), 3);
    // The newest item comes first: the video was saved last.
    EXPECT_EQ(all.value->at(0).id, *video.value->savedContentId);
    const auto articles = finish(api->fetchContentList(QStringLiteral("url"), 10, 0));
    ASSERT_EQ(articles.value->size(), 1);
    // The entry in the list has to equal the record returned by the fetch in every compared field,
    // not just in its id.
    EXPECT_EQ(articles.value->first(), *fetched.value);

    ASSERT_TRUE(finish(api->deleteContent(saved.value->id)).succeeded());
    EXPECT_EQ(latest("/api/content/" + saved.value->id)["method"], "DELETE");
    EXPECT_EQ(finish(api->fetchContentList(std::nullopt, 10, 0)).value->size(), 2);
    // Deleting the same item again is an error for the caller and not passed over in silence.
    expectApiError(finish(api->deleteContent(saved.value->id)), Kind::ServerError, "Server error: 404");
}

// The dots are added whether or not anything was cut: a body of 20 characters is logged whole with
// "..." behind it, the longer one as its first 500 characters and "...".
TEST_F(APIServiceTest, AFetchedPageIsLoggedUpToItsFirst500Characters)
{
    signIn();
    const QString twenty = QStringLiteral(R"({"id":"abcdefghijk"})");
    const QString longer = QStringLiteral(R"({"id":"long","title":")") + QString(600, u'x') + QStringLiteral(R"("})");
    ASSERT_EQ(twenty.size(), 20);
    const struct {
        QString body;
        QString logged;
    } cases[] = {
        {twenty, twenty + "..."},
        {longer, longer.left(500) + "..."},
    };
    for (const auto& c : cases) {
        // The body is scripted as a string, so the backend sends exactly this text and its length
        // is known.
        script("POST", "/api/content/fetch", 200, c.body);
        LogCapture log;
        const QString url = QStringLiteral("https://example.com/articles/reading-slowly");
        ASSERT_TRUE(finish(api->fetchURLContent(url)).succeeded());
        EXPECT_EQ(log.withPrefix("[API] Fetch URL response: "), QStringList{"[API] Fetch URL response: " + c.logged});
    }
}

TEST_F(APIServiceTest, AudioIsListedPlayedAndSpoken)
{
    signIn();
    const auto article = finish(api->fetchURLContent(QStringLiteral("https://blog.example.net/focus-hours")));
    ASSERT_TRUE(article.succeeded());
    // The fetched article comes with one completed rendering, although this test never asks for it
    // to be spoken.
    const auto list = finish(api->fetchAudioList(article.value->id));
    ASSERT_TRUE(list.succeeded());
    ASSERT_EQ(list.value->size(), 1);
    const AudioItem rendering = list.value->first();
    EXPECT_EQ(rendering.status, "completed");
    EXPECT_EQ(rendering.contentTitle, "How to Protect Two Hours of Focus");

    ASSERT_TRUE(finish(api->updatePlaybackPosition(rendering.id, 42)).succeeded());
    // The position is first checked as it was sent and then read back with a separate request,
    // which shows that the backend kept it.
    EXPECT_EQ(jsonBodyOf(latest("/api/audio/" + rendering.id)), QJsonObject({{"playbackPosition", 42}}));
    const auto audio = finish(api->fetchAudio(rendering.id));
    ASSERT_TRUE(audio.succeeded());
    EXPECT_EQ(audio.value->playbackPosition, 42);
    ASSERT_TRUE(audio.value->signedUrl);

    const VoiceSettings voice{.stability = 0.5, .similarityBoost = 0.75, .style = 0, .useSpeakerBoost = true, .speed = 1.2};
    const auto spoken = finish(api->generateInstantTTS(QStringLiteral("Read this aloud, please."),
                                                       QStringLiteral("voice-1"), voice));
    ASSERT_TRUE(spoken.succeeded());
    // Two of the settings change their names on the way out: similarityBoost becomes
    // similarity_boost and useSpeakerBoost use_speaker_boost.
    EXPECT_EQ(jsonBodyOf(latest("/api/tts/instant")),
              QJsonObject({{"text", "Read this aloud, please."}, {"voiceId", "voice-1"},
                           {"voiceSettings", QJsonObject{{"stability", 0.5}, {"similarity_boost", 0.75}, {"style", 0},
                                                         {"use_speaker_boost", true}, {"speed", 1.2}}}}));
    // Both addresses are fetched with a bare request that carries no token, as a player given only
    // the address would do. "RIFF" is how a WAV file begins.
    for (const QUrl& url : {*spoken.value, QUrl(*audio.value->signedUrl)}) {
        const DevBackend::Response served = DevBackend::wait(network.get(QNetworkRequest(url)));
        EXPECT_EQ(served.status, 200) << qPrintable(url.toString());
        EXPECT_TRUE(served.body.startsWith("RIFF")) << qPrintable(url.toString());
        EXPECT_GT(served.body.size(), 22050) << qPrintable(url.toString());
    }
    const auto plain = finish(api->generateInstantTTS(QStringLiteral("Hi"), std::nullopt, std::nullopt));
    ASSERT_TRUE(plain.succeeded());
    // Options that were not given are left out altogether, not sent as null.
    EXPECT_EQ(jsonBodyOf(latest("/api/tts/instant")), QJsonObject({{"text", "Hi"}}));
}

// A value that is absent is left out, but a given false is sent: the first case has privacyMode
// and nothing else, the last an empty object. Numbers travel as strings, and a speed of 1.0 stays
// "1.0" rather than becoming "1".
TEST_F(APIServiceTest, TheProfileSendsOnlyWhatIsGivenWithItsNumbersAsText)
{
    signIn();
    LogCapture log;
    const struct {
        std::optional<QString> voice;
        std::optional<qint64> wordsPerMinute;
        std::optional<double> speed;
        std::optional<bool> privacy;
        const char* body;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false, R"({"privacyMode":false})"},
        {"v1", 300, 1.0, true, R"({"audioPlaybackSpeed":"1.0","preferredVoiceId":"v1","privacyMode":true,"rsvpWpm":"300"})"},
        {std::nullopt, std::nullopt, 1.5, std::nullopt, R"({"audioPlaybackSpeed":"1.5"})"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, R"({})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_TRUE(finish(api->updateProfile(c.voice, c.wordsPerMinute, c.speed, c.privacy)).succeeded());
        // Compared as bytes and not as an object, so the order of the keys counts too; QJsonObject
        // writes them sorted.
        EXPECT_EQ(bodyOf(latest("/api/profile")), QByteArray(c.body));
        EXPECT_TRUE(log.contains(QStringLiteral("[API] updateProfile body: ") + c.body));
    }
}

// Brings dictations in by two ways, an upload and a sync, and checks that the same one is not
// counted twice.
TEST_F(APIServiceTest, TheDictationHistoryIsKeptSyncedAndDeleted)
{
    signIn();
    ASSERT_TRUE(finish(api->updateProfile(std::nullopt, std::nullopt, std::nullopt, false)).succeeded());
    const QUuid uploaded = QUuid::createUuid();
    // Written in capitals without braces; the sync further down names the same dictation by its
    // UUID.
    const QString uploadedId = uploaded.toString(QUuid::WithoutBraces).toUpper();
    ASSERT_TRUE(finish(api->transcribeDictation(recording(500), {}, std::nullopt, uploadedId)).succeeded());

    const auto first = finish(api->fetchDictations(50, 0));
    ASSERT_TRUE(first.succeeded());
    ASSERT_EQ(first.value->dictations.size(), 1);
    EXPECT_EQ(first.value->dictations[0].clientId, uploadedId);
    EXPECT_EQ(first.value->limit, 50);

    const QDateTime created(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    // The first item repeats the uploaded dictation and is skipped, although its texts differ;
    // only the second is new. This gives one synced and one skipped.
    const QList<DictationSyncItem> items{
        DictationSyncItem::make(uploaded, "raw", "polished", 500, created),
        DictationSyncItem::make(QUuid::createUuid(), "new raw", "new polished", std::nullopt, created),
    };
    const auto synced = finish(api->syncDictations(items));
    ASSERT_TRUE(synced.succeeded());
    EXPECT_EQ(synced.value->synced, 1);
    EXPECT_EQ(synced.value->skipped, 1);
    const QJsonArray sent = jsonBodyOf(latest("/api/dictations"))["dictations"].toArray();
    ASSERT_EQ(sent.size(), 2);
    // The second item has no duration, and its key is left out instead of being sent as null or 0.
    EXPECT_FALSE(sent[1].toObject().contains("durationMs"));
    EXPECT_EQ(sent[1]["createdAt"], "2026-01-01T09:00:00.000Z");

    // Two dictations are stored by now, so a page of one that starts at offset 1 holds just the
    // other.
    EXPECT_EQ(finish(api->fetchDictations(1, 1)).value->dictations.size(), 1);
    const auto deleted = finish(api->deleteAllDictations());
    ASSERT_TRUE(deleted.succeeded());
    // The uploaded dictation and the one that the sync added.
    EXPECT_EQ(deleted.value->deleted, 2);
    EXPECT_EQ(finish(api->fetchDictations(50, 0)).value->count, 0);
}

// Takes an episode from its sources to a playable podcast and on to its deletion; each step needs
// an id returned by an earlier one.
TEST_F(APIServiceTest, AnEpisodesPodcastBecomesReadyAfterAFewPolls)
{
    signIn();
    LogCapture log;
    QStringList sourceIds;
    // The sources have to be in the library first, since an episode refers to them by id. Their
    // order is kept and compared below.
    for (const char* url : {"https://example.com/articles/reading-slowly", "https://news.example.org/2025/city-gardens"})
        sourceIds.append(finish(api->fetchURLContent(QString::fromLatin1(url))).value->id);

    const auto created = finish(api->createEpisode(QStringLiteral("Weekend reading"), sourceIds));
    ASSERT_TRUE(created.succeeded());
    const EpisodeItem episode = *created.value;
    ASSERT_TRUE(episode.metadata);
    EXPECT_EQ(episode.metadata->sourceIds, sourceIds);
    EXPECT_TRUE(log.contains("[API] Created episode: " + episode.id));
    const auto episodes = finish(api->fetchEpisodes(20, 0));
    ASSERT_EQ(episodes.value->size(), 1);
    EXPECT_TRUE(log.contains("[API] Decoded 1 episodes (offset: 0)"));

    const auto generated = finish(api->generatePodcast(episode.id, QStringLiteral("conversational"),
                                                       QStringLiteral("medium"), QStringLiteral("sarah"),
                                                       QStringLiteral("mike")));
    ASSERT_TRUE(generated.succeeded());
    EXPECT_EQ(jsonBodyOf(latest("/api/podcasts/generate")),
              QJsonObject({{"episodeId", episode.id}, {"style", "conversational"}, {"duration", "medium"},
                           {"hosts", QJsonObject{{"primary", "sarah"}, {"secondary", "mike"}}}}));
    std::optional<PodcastDetailResponse> detail;
    int polls = 0;
    // The limit of 10 ends the loop if the podcast never becomes playable. The loop does not pause
    // between polls: the backend reports readiness on the third request, which the check after the
    // loop pins down.
    while (polls < 10 && !(detail && detail->podcast.isPlayable())) {
        detail = finish(api->fetchPodcastDetail(generated.value->podcastId)).value;
        // A failed poll leaves no value; stopping here keeps the checks below from reading an
        // empty optional.
        ASSERT_TRUE(detail);
        ++polls;
    }
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(detail->podcast.status, "ready");
    EXPECT_EQ(detail->audio->id, generated.value->audioId);

    const auto podcasts = finish(api->fetchPodcasts(episode.id));
    ASSERT_EQ(podcasts.value->size(), 1);
    const PodcastItem podcast = podcasts.value->first();
    EXPECT_EQ(podcast.metadata->hosts->primary->name, "Sarah");
    EXPECT_EQ(podcast.metadata->generationParams->targetDuration, "medium");
    // The list was asked for one episode, and the filter has to be in the query and not be applied
    // only to the reply.
    EXPECT_EQ(latest("/api/podcasts")["query"], "episodeId=" + episode.id);
    EXPECT_EQ(finish(api->fetchAudio(generated.value->audioId)).value->status, "completed");

    const auto withPodcast = finish(api->fetchEpisodeDetail(episode.id));
    ASSERT_TRUE(withPodcast.succeeded());
    EXPECT_EQ(withPodcast.value->sources.size(), 2);
    EXPECT_EQ(withPodcast.value->podcasts.size(), 1);

    // Deleting the episode takes its podcast along: the unfiltered podcast list is empty
    // afterwards, without a delete request for the podcast.
    ASSERT_TRUE(finish(api->deleteEpisode(episode.id)).succeeded());
    EXPECT_TRUE(finish(api->fetchEpisodes(20, 0)).value->isEmpty());
    EXPECT_TRUE(finish(api->fetchPodcasts(std::nullopt)).value->isEmpty());
}
