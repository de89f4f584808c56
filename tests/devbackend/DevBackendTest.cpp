/*
 * Checks the parts of the local backend that other tests build on: the request journal, scripted
 * replies with delays and streams, and the start and end of its process. Most tests queue a script
 * through a control route, send a request that uses it up, and read back the reply or the journal.
 * Where timing or a broken connection matters, start() leaves the request running while the test
 * goes on. The process tests create their backends themselves, since they choose the port or end
 * the process.
 */
#include <QDateTime>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include "BuildOutputs.h"
#include "services/CappedReply.h"
#include "support/DevBackend.h"

namespace {

class DevBackendTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(backend.baseUrl().isEmpty()); }

    QJsonObject lastJournalEntry()
    {
        const QJsonArray entries = backend.journal();
        // QJsonArray::last() must not be called on an empty array, so an empty journal gives an
        // empty object and the caller's comparisons fail instead.
        return entries.isEmpty() ? QJsonObject() : entries.last().toObject();
    }

    DevBackend backend;
};

// Reduces entries to their paths, so one comparison checks number and order together.
QStringList pathsOf(const QJsonArray& entries)
{
    QStringList paths;
    for (const QJsonValue& entry : entries)
        paths.append(entry["path"].toString());
    return paths;
}

TEST_F(DevBackendTest, HealthAnswersOkAsJson)
{
    const auto response = backend.send("GET", "/health");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    EXPECT_EQ(response.json(), QJsonObject({{"status", "ok"}}));
}

TEST_F(DevBackendTest, UnroutedRequestsAreNotFoundAndStillJournaled)
{
    // The misses are an unknown path, a known path with the wrong method (404, not 405), a path
    // below a known one, and an unknown control path.
    const QList<QPair<QByteArray, QString>> cases{
        {"GET", "/api/nothing"}, {"POST", "/health"}, {"GET", "/health/more"}, {"GET", "/_control/nothing"}};
    for (const auto& [verb, path] : cases) {
        SCOPED_TRACE(verb.toStdString() + " " + path.toStdString());
        const auto response = backend.send(verb, path);
        EXPECT_EQ(response.status, 404);
        EXPECT_EQ(response.json(), QJsonObject({{"error", "Not found"}}));
    }
    // Four requests but three entries: control paths stay out of the journal even when they do not
    // exist.
    EXPECT_EQ(pathsOf(backend.journal()), QStringList({"/api/nothing", "/health", "/health/more"}));
}

TEST_F(DevBackendTest, JournalRecordsMethodPathQueryHeadersAndBody)
{
    const QByteArray body = R"({"name":"Zoë"})";
    backend.send("PATCH", "/api/items/7?b=2&a=x%20y&a=3", body,
                 {{"X-Kelvora-Test", "Yes"}, {"Content-Type", "application/json"}});

    const QJsonObject entry = lastJournalEntry();
    EXPECT_GT(entry["seq"].toInteger(), 0);
    EXPECT_EQ(entry["method"], "PATCH");
    EXPECT_EQ(entry["path"], "/api/items/7");
    // The raw query is kept exactly as sent, with its escapes and its repeated name.
    EXPECT_EQ(entry["query"], "b=2&a=x%20y&a=3");
    // The items are decoded, and of a repeated name the first value stays: a=x%20y before a=3
    // gives "x y".
    EXPECT_EQ(entry["queryItems"], QJsonObject({{"b", "2"}, {"a", "x y"}}));
    // Names are looked up in lower case, while the value "Yes" keeps its capital.
    EXPECT_EQ(entry["headers"]["x-kelvora-test"], "Yes");
    EXPECT_EQ(entry["headers"]["content-type"], "application/json");
    EXPECT_EQ(entry["body"], QString::fromUtf8(body));
    EXPECT_EQ(entry["bodyBase64"], false);
}

TEST_F(DevBackendTest, JournalKeepsBinaryBodiesAsBase64)
{
    // The length is given because the data holds a zero byte. FF is never valid in UTF-8, so this
    // body cannot be journaled as text.
    const QByteArray audio("RIFF\x00\xff\xfe\x80", 8);
    backend.send("POST", "/api/upload", audio, {{"Content-Type", "audio/wav"}});

    const QJsonObject entry = lastJournalEntry();
    EXPECT_EQ(entry["bodyBase64"], true);
    EXPECT_EQ(QByteArray::fromBase64(entry["body"].toString().toLatin1()), audio);
}

TEST_F(DevBackendTest, JournalLeavesOutControlRequestsAndReadsFromASequenceNumber)
{
    backend.send("GET", "/health");
    backend.send("GET", "/first");
    // Read between the two requests, so this is the number of "/first".
    const qint64 firstSeq = lastJournalEntry()["seq"].toInteger();
    backend.send("GET", "/second");

    EXPECT_EQ(pathsOf(backend.journal()), QStringList({"/health", "/first", "/second"}));
    const auto since = backend.send("GET", QStringLiteral("/_control/journal?since=%1").arg(firstSeq));
    // The number given is itself left out: only entries after it are returned.
    EXPECT_EQ(pathsOf(since.json().toArray()), QStringList({"/second"}));
    EXPECT_EQ(backend.send("GET", "/_control/journal?since=soon").status, 400);

    // Numbers go on after the journal is emptied, so a number kept from before stays valid.
    EXPECT_EQ(backend.send("DELETE", "/_control/journal").status, 200);
    EXPECT_TRUE(backend.journal().isEmpty());
    backend.send("GET", "/third");
    // If "/first" had number n, "/second" had n + 1. A number above that shows that counting did
    // not start over when the journal was emptied.
    EXPECT_GT(lastJournalEntry()["seq"].toInteger(), firstSeq + 1);
}

TEST_F(DevBackendTest, ScriptedReplyIsUsedOnceThenTheNormalAnswer)
{
    backend.script({{"method", "GET"}, {"path", "/health"}, {"status", 503},
                    {"body", QJsonObject{{"error", "down"}}}, {"headers", QJsonObject{{"Retry-After", "5"}}}});

    const auto scripted = backend.send("GET", "/health");
    EXPECT_EQ(scripted.status, 503);
    EXPECT_EQ(scripted.json(), QJsonObject({{"error", "down"}}));
    EXPECT_EQ(scripted.header("Retry-After"), "5");

    const auto normal = backend.send("GET", "/health");
    EXPECT_EQ(normal.status, 200);
    EXPECT_EQ(normal.json(), QJsonObject({{"status", "ok"}}));
    // A scripted answer is journaled like a normal one, so both requests appear.
    EXPECT_EQ(pathsOf(backend.journal()), QStringList({"/health", "/health"}));
}

TEST_F(DevBackendTest, ScriptedBodyIsSentAsJsonOrText)
{
    struct Case {
        const char* name;
        QJsonObject script;
        QByteArray body;
        QByteArray contentType;
    };
    // A string body is sent as it is, without JSON quotes and as plain text; other values are
    // written as JSON. Without a body there is no content type either. The last case names the
    // header in lower case, and its value still replaces the default.
    const QList<Case> cases{
        {"object", {{"body", QJsonObject{{"a", 1}}}}, R"({"a":1})", "application/json"},
        {"number", {{"body", 42}}, "42", "application/json"},
        {"text", {{"body", "plain words"}}, "plain words", "text/plain; charset=utf-8"},
        {"no body", {}, "", ""},
        {"own content type", {{"body", "{}"}, {"headers", QJsonObject{{"content-type", "application/problem+json"}}}},
         "{}", "application/problem+json"},
    };
    // Each case is copied, since the path and status that all of them share are added to its
    // script.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        c.script.insert("path", "/api/kind");
        c.script.insert("status", 200);
        backend.script(c.script);
        const auto response = backend.send("GET", "/api/kind");
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.header("Content-Type"), c.contentType);
    }
}

TEST_F(DevBackendTest, ScriptsMatchMethodAndPathInOrderForTheirNumberOfTimes)
{
    // Scripts for one path are used in the order they were added: 201 twice, then 202 once. The
    // fourth request finds none left and gets the 404 of an unknown path. Without a method a
    // script fits any verb.
    backend.script({{"path", "/api/x"}, {"status", 201}, {"times", 2}});
    backend.script({{"path", "/api/x"}, {"status", 202}});
    // The method is matched without regard to case, so "post" answers a POST.
    backend.script({{"method", "post"}, {"path", "/api/y"}, {"status", 500}});

    QList<int> statuses;
    for (const char* verb : {"GET", "PUT", "DELETE", "GET"})
        statuses.append(backend.send(verb, "/api/x").status);
    EXPECT_EQ(statuses, QList<int>({201, 201, 202, 404}));

    // Requests that do not match leave the script in place: after two GETs it still answers the
    // POST. The query plays no part in matching.
    EXPECT_EQ(backend.send("GET", "/api/y").status, 404);
    EXPECT_EQ(backend.send("GET", "/api/y?any=query").status, 404);
    EXPECT_EQ(backend.send("POST", "/api/y?any=query").status, 500);
}

TEST_F(DevBackendTest, DelayedReplyDoesNotHoldUpOtherRequests)
{
    backend.script({{"path", "/api/slow"}, {"status", 504}, {"body", "late"}, {"delayMs", 500}});
    // start() returns at once, whereas send() would wait out the delay and hide whether other
    // requests are held up.
    QNetworkReply* slow = backend.start("GET", "/api/slow");

    EXPECT_EQ(backend.send("GET", "/health").status, 200);
    // The health request was answered first, within the 500 ms that the slow reply is held.
    EXPECT_FALSE(slow->isFinished());

    const auto late = DevBackend::wait(slow);
    EXPECT_EQ(late.status, 504);
    EXPECT_EQ(late.body, "late");
}

// A script without a status only holds the request up; its answer is the usual one, and the
// journal says when the request arrived.
TEST_F(DevBackendTest, ADelayWithoutAStatusHoldsUpTheNormalAnswer)
{
    backend.script({{"path", "/health"}, {"delayMs", 400}});
    const qint64 sentMs = QDateTime::currentMSecsSinceEpoch();
    QNetworkReply* held = backend.start("GET", "/health");
    // The first request must be seen in the journal before the next is sent, or the second could
    // take the script and be the one delayed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal("/health").size() == 1; }, 10000));
    EXPECT_EQ(backend.send("GET", "/health").status, 200); // the script is used up
    EXPECT_FALSE(held->isFinished());
    const auto answer = DevBackend::wait(held);
    EXPECT_EQ(answer.status, 200);
    // Measured from before sending, so the delay must lie wholly inside this span.
    EXPECT_GE(QDateTime::currentMSecsSinceEpoch() - sentMs, 400);
    const QJsonArray entries = backend.journal("/health");
    ASSERT_EQ(entries.size(), 2);
    // The journal holds the time of arrival: after sending, but before the 400 ms delay could have
    // passed.
    EXPECT_GE(entries[0]["receivedMs"].toInteger(), sentMs);
    EXPECT_LT(entries[0]["receivedMs"].toInteger(), sentMs + 400);
}

TEST_F(DevBackendTest, ClientLeavingDuringADelayDoesNotHarmTheBackend)
{
    backend.script({{"path", "/api/abandoned"}, {"status", 200}, {"delayMs", 100}});
    // Aborted below while its 100 ms delay may still be running, so the backend comes to answer a
    // client that has gone.
    QNetworkReply* abandoned = backend.start("GET", "/api/abandoned");
    DevBackend::wait(backend.start("GET", "/health")); // the first request has surely arrived now
    abandoned->abort();
    abandoned->deleteLater();

    // This reply is due after the abandoned one, so the backend has passed that point when it comes.
    backend.script({{"path", "/api/later"}, {"status", 202}, {"delayMs", 300}});
    EXPECT_EQ(backend.send("GET", "/api/later").status, 202);
    EXPECT_EQ(backend.send("GET", "/health").status, 200);
}

// Tests build large and broken bodies from short scripts: pieces sent over and over, and a
// length announced that the body may not keep.
TEST_F(DevBackendTest, AStreamRepeatsItsPiecesAndMayAnnounceALength)
{
    // Scripts the two pieces "ab" and "c", adds or replaces members from `more`, and fetches the
    // result at once.
    const auto stream = [&](const QJsonObject& more) {
        QJsonObject script{{"path", "/api/x"}, {"status", 200}, {"stream", QJsonArray{"ab", "c"}}};
        for (auto it = more.begin(); it != more.end(); ++it)
            script.insert(it.key(), it.value());
        backend.script(script);
        return backend.send("GET", "/api/x");
    };
    // The whole list is repeated, not each piece: "abc" three times over.
    const auto repeated = stream({{"repeat", 3}});
    EXPECT_EQ(repeated.body, "abcabcabc");
    // With no length announced, chunked encoding marks where the body ends.
    EXPECT_EQ(repeated.header("Transfer-Encoding"), "chunked");

    // An announced length takes the place of chunked encoding, and here it fits the three bytes
    // sent.
    const auto announced = stream({{"length", 3}});
    EXPECT_EQ(announced.body, "abc");
    EXPECT_EQ(announced.header("Content-Length"), "3");
    EXPECT_EQ(announced.header("Transfer-Encoding"), "");

    // Ten bytes are announced and two are sent before the drop, so the client must report an error
    // rather than a short body.
    backend.script({{"path", "/api/y"}, {"status", 200}, {"stream", QJsonArray{"ab"}}, {"length", 10}, {"end", "drop"}});
    QNetworkReply* broken = backend.start("GET", "/api/y");
    ASSERT_TRUE(QTest::qWaitFor([&] { return broken->isFinished(); }, 10000));
    EXPECT_NE(broken->error(), QNetworkReply::NoError);
    broken->deleteLater();

    // A client that reads slowly holds a long stream back; one that leaves ends it.
    backend.script({{"path", "/api/z"}, {"status", 200}, {"stream", QJsonArray{QString(1024 * 1024, u'x')}}, {"repeat", 100}});
    QNetworkReply* slow = backend.start("GET", "/api/z");
    // Limits how much the reply takes in. Without that the client could swallow the stream of 100
    // pieces, one MiB each, before abort() is reached.
    CappedReply::holdBack(slow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->bytesAvailable() > 0; }, 10000));
    slow->abort();
    slow->deleteLater();
    const QJsonValue left = backend.latestWith("/api/z", "closedEarly");
    // Fewer than 100 pieces shows that the backend stopped when the client left and had not
    // written everything in advance.
    EXPECT_LT(left["streamedPieces"].toInt(), 100);

    // A repeat must be at least 1, and a length must be a number that is not negative.
    for (const QByteArray& script : {QByteArray(R"({"path": "/api/x", "status": 200, "stream": [], "repeat": 0})"),
                                     QByteArray(R"({"path": "/api/x", "status": 200, "stream": [], "length": -1})"),
                                     QByteArray(R"({"path": "/api/x", "status": 200, "stream": [], "length": "9"})")}) {
        SCOPED_TRACE(script.toStdString());
        EXPECT_EQ(backend.send("POST", "/_control/script", script).status, 400);
    }
}

// A client keeps its connection for the next request: after a stream's last chunk nothing more
// may come, or the client reads it as the start of its next answer.
TEST_F(DevBackendTest, AnEndedStreamLeavesItsConnectionReadyForTheNextRequest)
{
    // A raw socket shows each byte on the connection, which QNetworkAccessManager would not.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(backend.baseUrl().port()));
    ASSERT_TRUE(socket.waitForConnected(10000));
    // Sends a request on the open connection and gathers bytes until they end with `end`. The
    // waiting condition itself appends what has arrived, so each poll adds to `received`. After
    // ten seconds the failure is recorded and whatever came is returned.
    const auto exchange = [&](const QByteArray& target, const QByteArray& end) {
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray received;
        const bool ended = QTest::qWaitFor([&] { return (received += socket.readAll()).endsWith(end); }, 10000);
        EXPECT_TRUE(ended) << received.constData();
        return received;
    };
    for (const QJsonArray& pieces : {QJsonArray{"a"}, QJsonArray{"a", "b"}}) {
        SCOPED_TRACE(QJsonDocument(pieces).toJson().toStdString());
        backend.script({{"path", "/api/x"}, {"status", 200}, {"stream", pieces}, {"pauseMs", 5}});
        // The closing chunk has size zero: the CRLF that ends the last piece, then "0", then an
        // empty line. It may appear just once.
        const QByteArray streamed = exchange("/api/x", "\r\n0\r\n\r\n");
        EXPECT_EQ(streamed.count("\r\n0\r\n\r\n"), 1) << streamed.constData();
        // The health answer is a JSON object, so its closing brace marks the end.
        const QByteArray next = exchange("/health", "}");
        // Bytes left over from the stream would stand before this status line and break the match.
        EXPECT_TRUE(next.startsWith("HTTP/1.1 200")) << next.constData();
    }
}

TEST_F(DevBackendTest, MalformedScriptsAreRefused)
{
    // Each entry breaks one rule. A path is required, starts with a slash and may not be a control
    // path. The status is a whole number from 100 to 599, with 99 and 600 just outside, and may be
    // missing only when a delay stands alone without a body. Times start at 1, delays at 0, and
    // header names and values must be strings that cannot break out of their line.
    const QList<QByteArray> scripts{
        "not json",
        "[]",
        R"({"status": 500})",
        R"({"path": "api/x", "status": 500})",
        R"({"path": "/_control/journal", "status": 500})",
        R"({"path": "/api/x"})",
        R"({"path": "/api/x", "delayMs": 100, "body": "no status"})",
        R"({"path": "/api/x", "status": 99})",
        R"({"path": "/api/x", "status": 600})",
        R"({"path": "/api/x", "status": "500"})",
        R"({"path": "/api/x", "status": 500.5})",
        R"({"path": "/api/x", "status": 500, "times": 0})",
        R"({"path": "/api/x", "status": 500, "delayMs": -1})",
        R"({"path": "/api/x", "status": 500, "method": "GET /api/y"})",
        R"({"path": "/api/x", "status": 500, "headers": ["X-A"]})",
        R"({"path": "/api/x", "status": 500, "headers": {"X-A": "1\r\nX-Injected: 1"}})",
        R"({"path": "/api/x", "status": 500, "headers": {"X-A: 1": "2"}})",
        R"({"path": "/api/x", "status": 500, "headers": {"X-A": 1}})",
    };
    for (const QByteArray& script : scripts) {
        SCOPED_TRACE(script.toStdString());
        const auto response = backend.send("POST", "/_control/script", script);
        EXPECT_EQ(response.status, 400);
        EXPECT_FALSE(response.json()["error"].toString().isEmpty());
    }
    // A refused script must leave nothing behind, so the path is still unknown.
    EXPECT_EQ(backend.send("GET", "/api/x").status, 404);
}

TEST_F(DevBackendTest, ClearingOneStoreKeepsTheOther)
{
    backend.send("GET", "/before");
    backend.script({{"path", "/api/x"}, {"status", 500}});
    EXPECT_EQ(backend.send("DELETE", "/_control/script").status, 200);
    // The script is gone and the path unknown again; this request is journaled after "/before".
    EXPECT_EQ(backend.send("GET", "/api/x").status, 404);
    EXPECT_EQ(pathsOf(backend.journal()), QStringList({"/before", "/api/x"}));

    // Now the other way round: emptying the journal must leave the waiting script usable.
    backend.script({{"path", "/api/x"}, {"status", 500}});
    EXPECT_EQ(backend.send("DELETE", "/_control/journal").status, 200);
    EXPECT_EQ(backend.send("GET", "/api/x").status, 500);
}

TEST_F(DevBackendTest, ResetClearsJournalAndScripts)
{
    backend.send("GET", "/before");
    backend.script({{"path", "/api/x"}, {"status", 500}});

    // One call clears both stores, where the control routes above clear one each.
    backend.reset();

    EXPECT_TRUE(backend.journal().isEmpty());
    EXPECT_EQ(backend.send("GET", "/api/x").status, 404);
}

TEST(DevBackendProcess, EndsCleanlyOnTerminationSignals)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Each signal needs a backend of its own, as stop() ends the process.
        DevBackend backend;
        // A reply still waiting for its delay must not keep the backend alive.
        backend.script({{"path", "/api/slow"}, {"status", 200}, {"delayMs", 60000}});
        QNetworkReply* pending = backend.start("GET", "/api/slow");
        // Once health has answered, the slow request should have arrived too, so the signal finds
        // a reply pending.
        DevBackend::wait(backend.start("GET", "/health"));
        EXPECT_TRUE(backend.stop(signal));
        // The pending reply is never passed to wait(), so it is released here.
        pending->deleteLater();
    }
}

TEST(DevBackendProcess, ListensOnTheRequestedPort)
{
    // Listening without a port number lets the system pick a free one. The probe is closed again
    // so that the backend can take that port.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    DevBackend backend(port);
    EXPECT_EQ(backend.baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    EXPECT_EQ(backend.send("GET", "/health").status, 200);
}

TEST(DevBackendProcess, RefusesAPortThatIsNotANumber)
{
    QProcess process;
    // The program is run directly, without the DevBackend helper, to get at its exit code and
    // output. If it began serving instead of refusing, the wait below would time out.
    process.start(QStringLiteral(KELVORA_DEVBACKEND_BINARY), {"--port", "eighty"});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
    // Nothing may appear on standard output when the start is refused.
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

} // namespace
