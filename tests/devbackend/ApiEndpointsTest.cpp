/*
 * Drives the signed-in API of the local backend over HTTP: content, profile, speech, served audio,
 * PDF text and dictation. The fixture signs a user in through the emailed-code flow, and its
 * helpers then send JSON or multipart bodies with the resulting bearer token. Speech tests follow
 * the audioUrl of a reply to the served WAV and measure its bytes. Two tests start a second
 * backend with another kind of speech and sign in there separately.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <gtest/gtest.h>

#include "support/BackendSpeech.h"
#include "support/DevBackend.h"
#include "support/WaveDuration.h"
#include "support/SoundAnalysis.h"

namespace {

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Signs `email` in through the hosted-auth endpoints; the access token.
QByteArray signIn(DevBackend& backend, const QString& email)
{
    const DevBackend::Headers key{{"apikey", "k"}};
    // The code has to be requested before the next call is built, because lastSignInCode() is read
    // while the arguments of the verify request are put together.
    backend.send("POST", "/auth/v1/otp", json({{"email", email}}), key);
    const auto session = backend.send(
        "POST", "/auth/v1/verify", json({{"email", email}, {"token", backend.lastSignInCode()}, {"type", "email"}}), key);
    // A reply without an access_token gives an empty result here, not a failure, so callers check
    // for emptiness where it matters.
    return session.json()["access_token"].toString().toLatin1();
}

// The JSON content type is built in, which is why multipart uploads put their headers together
// themselves.
DevBackend::Headers bearer(const QByteArray& token)
{
    return {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
}

// A multipart body of (name, file name or empty, content) parts.
struct Upload {
    QByteArray contentType;
    QByteArray body;
};
// Each part opens with a boundary line and closes with CRLF, so the next boundary starts a line of
// its own; the last boundary ends in two extra dashes. With boundary B, {"clientId", {}, "C1"}
// becomes "--B", the Content-Disposition line, an empty line, "C1", and finally "--B--". Names are
// inserted unescaped, so they must hold no quotes or line breaks.
Upload multipart(const QList<std::tuple<QByteArray, QByteArray, QByteArray>>& parts)
{
    // A fresh UUID for each body makes it practically impossible for the boundary to occur inside
    // binary content such as compressed PDF data.
    const QByteArray boundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    QByteArray body;
    for (const auto& [name, fileName, content] : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + '"';
        // Without a file name the part is an ordinary form field; the filename attribute is what
        // marks an upload.
        if (!fileName.isEmpty())
            body += "; filename=\"" + fileName + '"';
        body += "\r\n\r\n" + content + "\r\n";
    }
    return {"multipart/form-data; boundary=" + boundary, body + "--" + boundary + "--\r\n"};
}

// GoogleTest builds a new fixture object for each test, so every test gets its own backend object
// and its own token.
class ApiEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so tests may rely on a
        // reachable backend and a token that is not empty.
        ASSERT_FALSE(backend.baseUrl().isEmpty());
        token = signIn(backend, "ada@example.org");
        ASSERT_FALSE(token.isEmpty());
    }

    // An empty object is sent as no body at all, so a literal "{}" cannot be posted through this
    // helper.
    DevBackend::Response call(const QByteArray& verb, const QString& path, const QJsonObject& body = {})
    {
        return backend.send(verb, path, body.isEmpty() ? QByteArray() : json(body), bearer(token));
    }
    DevBackend::Response upload(const QString& path, const Upload& upload)
    {
        // The content type must carry the boundary that multipart() chose, or the parts could not
        // be told apart.
        return backend.send("POST", path, upload.body,
                            {{"Authorization", "Bearer " + token}, {"Content-Type", upload.contentType}});
    }
    // The served audio behind an address the backend gave.
    static QByteArray fetched(DevBackend& backend, const QString& address)
    {
        // Only the path is kept, since send() is given a path on the backend passed in. That
        // parameter hides the fixture's member, so tests with a second backend can fetch from it.
        const QString path = QUrl(address).path();
        // No bearer token goes along: served audio has to answer without one.
        const auto media = backend.send("GET", path);
        EXPECT_EQ(media.status, 200) << qPrintable(address);
        EXPECT_EQ(media.header("Content-Type"), "audio/wav");
        return media.body;
    }

    DevBackend backend;
    QByteArray token;
};

} // namespace

TEST_F(ApiEndpointsTest, TheApiNeedsABearerTokenAndKeepsEachUsersLibraryApart)
{
    EXPECT_EQ(backend.send("GET", "/api/content").status, 401);
    // A token the backend never issued is treated like a missing one.
    EXPECT_EQ(backend.send("GET", "/api/content", {}, bearer("forged")).status, 401);
    ASSERT_EQ(call("POST", "/api/content", {{"rawText", "Mine alone."}, {"type", "text"}}).status, 201);

    const QByteArray otherToken = signIn(backend, "grace@example.org");
    const auto others = backend.send("GET", "/api/content", {}, bearer(otherToken));
    EXPECT_EQ(others.status, 200);
    // Ada's text is already stored in the same backend, so a count of zero shows that lists are
    // kept per user.
    EXPECT_EQ(others.json()["count"], 0);
    const auto mine = call("GET", "/api/content?limit=10&offset=0&type=text");
    EXPECT_EQ(mine.json()["count"], 1);
    EXPECT_EQ(mine.json()["items"][0]["rawText"], "Mine alone.");

    // Requests that do not fit are refused, never half taken.
    EXPECT_EQ(call("POST", "/api/content", {{"type", "text"}}).status, 400);
    EXPECT_EQ(call("GET", "/api/content?limit=-1").status, 400);
    // Profile numbers travel as JSON strings: 300 is refused, while "300" in the next request is
    // taken.
    EXPECT_EQ(call("PATCH", "/api/profile", {{"rsvpWpm", 300}}).status, 400);
    EXPECT_EQ(call("PATCH", "/api/profile", {{"rsvpWpm", "300"}, {"audioPlaybackSpeed", "1.0"}}).status, 200);
    EXPECT_EQ(call("POST", "/api/tts/instant", {{"text", "x"}, {"voiceSettings", QJsonObject{{"speed", 1}}}}).status, 400);
}

TEST_F(ApiEndpointsTest, ScriptedRepliesAndTheJournalCoverTheApiRoutes)
{
    // The script stands for one request only, so the first call gets its 503 and the second the
    // route's own 200. The journal records both.
    backend.script({{"method", "GET"}, {"path", "/api/episodes"}, {"status", 503}, {"body", QJsonObject{{"error", "busy"}}}});
    EXPECT_EQ(call("GET", "/api/episodes").status, 503);
    EXPECT_EQ(call("GET", "/api/episodes").status, 200);
    const QJsonArray journaled = backend.journal("/api/episodes");
    ASSERT_EQ(journaled.size(), 2);
    // Header names are journaled in lower case, though the request spelled it "Authorization"; the
    // value keeps its case.
    EXPECT_EQ(journaled[0]["headers"]["authorization"], QString::fromLatin1("Bearer " + token));
}

TEST_F(ApiEndpointsTest, FetchingAnAddressAnswersOnlyFromTheShippedArticles)
{
    for (const char* url : {"https://example.com/articles/reading-slowly", "https://news.example.org/2025/city-gardens/",
                            "https://blog.example.net/focus-hours"}) {
        // The word count shows that a whole article came back, not just a title or a summary.
        const auto fetched = call("POST", "/api/content/fetch", {{"url", url}, {"autoProcess", false}});
        EXPECT_EQ(fetched.status, 200) << url;
        EXPECT_FALSE(fetched.json()["title"].toString().isEmpty()) << url;
        EXPECT_GT(fetched.json()["wordCount"].toInteger(), 100) << url;
    }
    // With autoProcess off, none of the three fetches may leave audio behind.
    EXPECT_EQ(call("GET", "/api/audio").json()["count"], 0);
    // Near misses: an unknown path on a known host, a known article over http instead of https,
    // and an empty address. Only success is ruled out, so the exact error status is left open.
    for (const char* url : {"https://example.com/articles/other", "http://example.com/articles/reading-slowly", ""})
        EXPECT_NE(call("POST", "/api/content/fetch", {{"url", url}}).status, 200) << url;
}

TEST_F(ApiEndpointsTest, SpeechIsSpokenByEspeakAndOtherwiseAToneAsLongAsTheWords)
{
    // Fifteen words: six seconds at a hundred and fifty words a minute.
    const QString text = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen";
    const auto spoken = call("POST", "/api/tts/instant", {{"text", text}});
    ASSERT_EQ(spoken.status, 200);
    const QByteArray speech = fetched(backend, spoken.json()["audioUrl"].toString());
    // The length of real speech depends on the voice, so it is only bounded from below. This half
    // of the test needs a working espeak.
    EXPECT_GT(wavDurationMs(speech), 2000);
    // Exactly 6000 ms would be the fallback tone for fifteen words, so any other length shows that
    // real speech was made.
    EXPECT_NE(wavDurationMs(speech), 6000);

    // The variable must be in place while the second backend is constructed, and is removed
    // straight after so that backends created later in this process do not inherit it. A program
    // path that does not exist forces the fallback tone.
    qputenv("KELVORA_DEVBACKEND_ESPEAK", "/nonexistent/espeak-ng");
    DevBackend silent;
    qunsetenv("KELVORA_DEVBACKEND_ESPEAK");
    const QByteArray silentToken = signIn(silent, "ada@example.org");
    const auto toned = silent.send("POST", "/api/tts/instant", json({{"text", text}}), bearer(silentToken));
    ASSERT_EQ(toned.status, 200);
    const QByteArray tone = fetched(silent, toned.json()["audioUrl"].toString());
    EXPECT_EQ(wavDurationMs(tone), 6000);
    // The samples begin after a 44-byte WAV header. Comparing them with zeros makes sure that the
    // fallback can be heard and is not silence of the right length.
    EXPECT_NE(tone.mid(44), QByteArray(tone.size() - 44, '\0'));
}

// Players seek in streamed audio by asking for the bytes from a point on.
TEST_F(ApiEndpointsTest, ServedAudioAnswersOneRangeOfItsBytes)
{
    const auto spoken = call("POST", "/api/tts/instant", {{"text", "A few words to seek in."}});
    ASSERT_EQ(spoken.status, 200);
    const QString path = QUrl(spoken.json()["audioUrl"].toString()).path();
    const QByteArray whole = fetched(backend, spoken.json()["audioUrl"].toString());
    // The cases below cut at byte 1000, so a shorter file would make them meaningless.
    ASSERT_GT(whole.size(), 1000);
    const QByteArray size = QByteArray::number(whole.size());
    // HTTP ranges include their last byte, so the highest position is the size less one. For 5000
    // bytes, "bytes=1000-" gives "bytes 1000-4999/5000" and a body of 4000 bytes.
    const QByteArray end = QByteArray::number(whole.size() - 1);
    const struct {
        QByteArray range;
        int status;
        QByteArray contentRange;
        QByteArray body;
    } cases[] = {
        {"bytes=1000-", 206, "bytes 1000-" + end + "/" + size, whole.mid(1000)},
        {"bytes=0-43", 206, "bytes 0-43/" + size, whole.left(44)},
        {"bytes=100-99999999", 206, "bytes 100-" + end + "/" + size, whole.mid(100)},
        {"bytes=-10", 206, "bytes " + QByteArray::number(whole.size() - 10) + "-" + end + "/" + size, whole.right(10)},
        {"bytes=" + size + "-", 416, "bytes */" + size, {}},
        {"bytes=" + size + "-" + size, 416, "bytes */" + size, {}},
        // Not one satisfiable-looking range: the whole audio, as without the header.
        {"bytes=50-10", 200, {}, whole},
        {"bytes=0-10,20-30", 200, {}, whole},
        {"items=0-10", 200, {}, whole},
    };
    for (const auto& c : cases) {
        const auto reply = backend.send("GET", path, {}, {{"Range", c.range}});
        EXPECT_EQ(reply.status, c.status) << c.range.constData();
        // For whole replies the expected value is empty, which also checks that no Content-Range
        // was sent.
        EXPECT_EQ(reply.header("Content-Range"), c.contentRange) << c.range.constData();
        EXPECT_EQ(reply.header("Accept-Ranges"), "bytes") << c.range.constData();
        // Comparing inside EXPECT_TRUE prints just the body size on failure instead of the audio
        // bytes.
        EXPECT_TRUE(reply.body == c.body) << c.range.constData() << ": " << reply.body.size() << " bytes";
    }
    // An unknown file is 404 even when a range is asked for.
    EXPECT_EQ(backend.send("GET", "/media/unknown.wav", {}, {{"Range", "bytes=0-"}}).status, 404);
}

TEST_F(ApiEndpointsTest, APdfsTextIsReadFromPlainAndCompressedStreams)
{
    // The text is drawn in two steps. "(Hello \(PDF\)) Tj" yields "Hello (PDF)" with its escapes
    // resolved, the move to the next line becomes a space, and in the TJ array the wide gap of
    // -300 becomes another space, giving "com pressed".
    const QByteArray content = "BT /F1 12 Tf 72 720 Td (Hello \\(PDF\\)) Tj 0 -14 Td [(com) -300 (pressed)] TJ ET";
    // qCompress() puts a four-byte length before the zlib data; FlateDecode expects the zlib
    // stream alone.
    const QByteArray zlibStream = qCompress(content).mid(4);
    // The stream keyword is followed by LF in one case and CRLF in the other, and both must be
    // read. The last case has no stream at all and still succeeds, with a sentence naming the file
    // in place of its text.
    const QList<std::pair<QByteArray, QByteArray>> cases{
        {"<< /Length 80 >>\nstream\n" + content + "\nendstream", "Hello (PDF) com pressed"},
        {"<< /Length 80 /Filter /FlateDecode >>\nstream\r\n" + zlibStream + "\r\nendstream", "Hello (PDF) com pressed"},
        {"<< >>", "The local backend could not read any text in scan.pdf."},
    };
    for (const auto& [stream, text] : cases) {
        const QByteArray pdf = "%PDF-1.4\n4 0 obj " + stream + "\nendobj\n%%EOF\n";
        const auto reply = upload("/api/content/pdf", multipart({{"file", "scan.pdf", pdf},
                                                                 {"saveToLibrary", {}, "false"},
                                                                 {"filename", {}, "scan.pdf"}}));
        ASSERT_EQ(reply.status, 201) << reply.body.constData();
        EXPECT_EQ(reply.json()["rawText"], QString::fromLatin1(text));
        EXPECT_EQ(reply.json()["title"], "scan");
    }
    // Each upload above answered 201, yet saveToLibrary was "false", so the library must still be
    // empty.
    EXPECT_EQ(call("GET", "/api/content").json()["count"], 0);
    // Content that is no PDF is refused, unlike the PDF without text above.
    EXPECT_EQ(upload("/api/content/pdf", multipart({{"file", "a.pdf", "not a pdf"}})).status, 400);
}

TEST_F(ApiEndpointsTest, ADictationIsTranscribedFromItsLengthAndPromptAndKeptWithPrivacyOff)
{
    // An MP4's length is in its "mvhd" box: time scale 1000, duration 2500.
    QByteArray mp4("\0\0\0\x6cmvhd\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x03\xe8\0\0\x09\xc4", 28);
    // The byte count is passed because a plain C string would end at the first zero. The literal
    // is split after \x14, since the "f" of "ftyp" would otherwise be read as another hex digit.
    mp4.prepend(QByteArray("\0\0\0\x14" "ftypM4A \0\0\0\0", 16));
    // The mvhd box announces 0x6c = 108 bytes; 28 are written above and these 80 zeros fill it up.
    mp4.append(QByteArray(80, '\0'));
    const auto plain = upload("/api/dictation", multipart({{"audio", "dictation.m4a", mp4}, {"clientId", {}, "C1"}}));
    ASSERT_EQ(plain.status, 200) << plain.body.constData();
    // 2500 units at 1000 units a second are 2.5 seconds, or 2500 ms.
    EXPECT_EQ(plain.json()["durationMs"], 2500);
    EXPECT_EQ(plain.json()["rawTranscript"], "This is a dictation of 2.5 seconds.");
    EXPECT_EQ(plain.json()["polishedText"], plain.json()["rawTranscript"]);
    // Privacy mode is on until the profile turns it off: nothing was kept.
    EXPECT_EQ(call("GET", "/api/dictations").json()["count"], 0);

    // This has to come before the next upload, as the setting decides whether a dictation is kept
    // when it arrives.
    ASSERT_EQ(call("PATCH", "/api/profile", {{"privacyMode", false}}).status, 200);
    const auto rewritten = upload("/api/dictation", multipart({{"audio", "dictation.m4a", mp4},
                                                               {"vocabulary", {}, R"(["Kelvora"])"},
                                                               {"transformPrompt", {}, "Make it formal"},
                                                               {"clientId", {}, "C2"}}));
    ASSERT_EQ(rewritten.status, 200);
    // The vocabulary adds a sentence and the prompt is quoted at the end, so the reply shows that
    // both fields were read.
    EXPECT_EQ(rewritten.json()["polishedText"],
              "This is a dictation of 2.5 seconds. It mentions Kelvora. (Rewritten as asked: Make it formal)");
    const auto history = call("GET", "/api/dictations?limit=10&offset=0");
    // Only C2 is listed: turning privacy off does not bring back C1, which was sent before.
    ASSERT_EQ(history.json()["count"], 1);
    EXPECT_EQ(history.json()["dictations"][0]["clientId"], "C2");

    // The vocabulary must be a JSON array in text form, so a bare word is refused, as is a
    // dictation without audio.
    EXPECT_EQ(upload("/api/dictation", multipart({{"audio", "d.m4a", mp4}, {"vocabulary", {}, "Kelvora"}})).status, 400);
    EXPECT_EQ(upload("/api/dictation", multipart({{"clientId", {}, "C3"}})).status, 400);
}

// In its letter tone the speech of a text is a tone whose pitch tells the text's first letter.
TEST_F(ApiEndpointsTest, TheLetterToneTellsTheFirstLetterOfTheText)
{
    const std::unique_ptr<DevBackend> toned = letterToneBackend();
    const QByteArray tonedToken = signIn(*toned, "ada@example.org");
    // Case, leading spaces, quotation marks and digits do not count: "42 bees" sounds as b. A text
    // without a letter from a to z falls back to 440 Hz, and so does Japanese.
    const struct {
        QString text;
        double frequency;
    } cases[] = {
        {"Apple pie", letterToneFrequency(u'a')},  {"  zebra crossing", letterToneFrequency(u'z')},
        {"«Quiet» please", letterToneFrequency(u'q')}, {"42 bees", letterToneFrequency(u'b')},
        {"日本語の文", 440},                          {"...", 440},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto spoken = toned->send("POST", "/api/tts/instant", json({{"text", c.text}}), bearer(tonedToken));
        ASSERT_EQ(spoken.status, 200);
        const QByteArray wav = fetched(*toned, spoken.json()["audioUrl"].toString());
        // The 16-bit samples start after the 44-byte header, so their number is half of the
        // remaining bytes.
        const auto* first = reinterpret_cast<const qint16*>(wav.constData() + 44);
        const std::vector<qint16> samples(first, first + (wav.size() - 44) / 2);
        EXPECT_NEAR(SoundAnalysis::frequency(samples, 22050, 0.1, 0.4), c.frequency, 3);
    }
}
