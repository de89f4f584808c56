/*
 * Checks the chat endpoint of the local backend: the two streaming formats of its reply, the
 * requests it refuses, and scripted streams that end in different ways. The fixture signs in once
 * per test and headers() adds the token. Ordinary replies are compared byte for byte through
 * send(), while dropped and stalled ones go through start(), which hands over the live
 * QNetworkReply. The journal then tells how many pieces went out and whether the client left
 * first.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>
#include <gtest/gtest.h>

#include "support/DevBackend.h"

namespace {

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject message(const QString& role, const QString& text)
{
    return {{"id", "A1B2"}, {"role", role}, {"parts", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}};
}

class ChatEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(backend.baseUrl().isEmpty());
        const DevBackend::Headers key{{"apikey", "k"}};
        backend.send("POST", "/auth/v1/otp", json({{"email", "ada@example.org"}}), key);
        const auto session = backend.send("POST", "/auth/v1/verify",
                                          json({{"email", "ada@example.org"}, {"token", backend.lastSignInCode()},
                                                {"type", "email"}}),
                                          key);
        token = session.json()["access_token"].toString().toLatin1();
        ASSERT_FALSE(token.isEmpty());
    }

    // Without an argument no Accept header is set here, which selects the data stream form;
    // "text/event-stream" selects server-sent events.
    DevBackend::Headers headers(const QByteArray& accept = {}) const
    {
        DevBackend::Headers all{{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
        if (!accept.isEmpty())
            all.append({"Accept", accept});
        return all;
    }


    DevBackend backend;
    QByteArray token;
};

} // namespace

TEST_F(ChatEndpointsTest, RepliesToTheLastUserMessageInTheFormTheRequestAccepts)
{
    // Older messages come first, so a reply to any but the last user message would show. The
    // double space checks that whitespace survives the splitting.
    const QByteArray body = json({{"messages", QJsonArray{message("user", "Old question"), message("assistant", "Old"),
                                                          message("user", "Why  so?")}},
                                  {"contentId", "c1"}});

    const auto dataStream = backend.send("POST", "/api/chat", body, headers());
    EXPECT_EQ(dataStream.status, 200);
    // The reply "You said: Why  so?" is cut after each run of spaces into four pieces, each a "0:"
    // line holding a JSON string. An "e:" and a "d:" line close the stream.
    EXPECT_EQ(dataStream.body, "0:\"You \"\n0:\"said: \"\n0:\"Why  \"\n0:\"so?\"\n"
                               R"(e:{"finishReason":"stop","usage":{"promptTokens":1,"completionTokens":1}})" "\n"
                               R"(d:{"finishReason":"stop","usage":{"promptTokens":1,"completionTokens":1}})" "\n");
    // Four text pieces and the two closing lines make six.
    EXPECT_EQ(backend.latestWith("/api/chat", "streamedPieces")["streamedPieces"], 6);

    const auto events = backend.send("POST", "/api/chat", body, headers("text/event-stream"));
    EXPECT_EQ(events.status, 200);
    EXPECT_EQ(events.header("Content-Type"), "text/event-stream");
    // The same four pieces, each as an event ended by an empty line, then a [DONE] marker in place
    // of the closing lines.
    EXPECT_EQ(events.body, "data: {\"content\":\"You \"}\n\ndata: {\"content\":\"said: \"}\n\n"
                           "data: {\"content\":\"Why  \"}\n\ndata: {\"content\":\"so?\"}\n\ndata: [DONE]\n\n");
}

TEST_F(ChatEndpointsTest, NeedsABearerTokenAndTheConversationsShape)
{
    const QByteArray good = json({{"messages", QJsonArray{message("user", "Hi")}}});
    EXPECT_EQ(backend.send("POST", "/api/chat", good, {{"Content-Type", "application/json"}}).status, 401);

    QJsonObject noParts = message("user", "Hi");
    noParts.remove("parts");
    QJsonObject otherPart = message("user", "Hi");
    otherPart["parts"] = QJsonArray{QJsonObject{{"type", "image"}, {"text", "x"}}};
    // A valid token goes with all of these, so a 400 can only be about the body. They cover a
    // missing or empty message list, absent parts, a part that is not text, an unsupported role
    // and a contentId that is not a string.
    const QList<QByteArray> refused{
        "not json",
        json({}),
        json({{"messages", QJsonArray{}}}),
        json({{"messages", QJsonArray{noParts}}}),
        json({{"messages", QJsonArray{otherPart}}}),
        json({{"messages", QJsonArray{message("system", "Hi")}}}),
        json({{"messages", QJsonArray{message("user", "Hi")}}, {"contentId", 7}}),
    };
    for (const QByteArray& body : refused) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_EQ(backend.send("POST", "/api/chat", body, headers()).status, 400);
    }
}

TEST_F(ChatEndpointsTest, ScriptedStreamsEndCompleteStalledOrDropped)
{
    // The bytes C3 and A9 form one UTF-8 character, split here over two pieces to show that a
    // stream may break inside a character. Base64 is needed because a JSON string cannot hold half
    // a character.
    backend.script({{"path", "/api/chat"}, {"status", 200},
                    {"stream", QJsonArray{"a\n", QJsonObject{{"base64", QString::fromLatin1(QByteArray("\xc3").toBase64())}},
                                          QJsonObject{{"base64", QString::fromLatin1(QByteArray("\xa9\n").toBase64())}}}},
                    {"pauseMs", 20}});
    // No token is sent: a scripted reply comes before the endpoint's own checks.
    const auto complete = backend.send("POST", "/api/chat");
    EXPECT_EQ(complete.status, 200);
    EXPECT_EQ(complete.body, "a\n\xc3\xa9\n");

    backend.script({{"path", "/api/chat"}, {"status", 200}, {"stream", QJsonArray{"a\n", "b"}}, {"end", "drop"},
                    {"pauseMs", 100}});
    QNetworkReply* dropped = backend.start("POST", "/api/chat");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropped->isFinished(); }, 10000));
    // All the bytes arrive, yet the reply ends in an error because the connection closed before
    // the stream was properly finished.
    EXPECT_NE(dropped->error(), QNetworkReply::NoError);
    EXPECT_EQ(dropped->readAll(), "a\nb");
    dropped->deleteLater();
    // closedEarly is noted for a client that leaves, not for a drop the script asked for.
    EXPECT_TRUE(backend.latestWith("/api/chat", "streamedPieces")["closedEarly"].isUndefined());

    // A stalled reply holds its connection until the client leaves, which the journal notes.
    backend.script({{"path", "/api/chat"}, {"status", 200}, {"stream", QJsonArray{"a\n"}}, {"end", "stall"}});
    QNetworkReply* stalled = backend.start("POST", "/api/chat");
    // Both bytes of "a\n" must be in before aborting, so that exactly one piece has been streamed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled->bytesAvailable() == 2; }, 10000));
    EXPECT_FALSE(stalled->isFinished());
    stalled->abort();
    stalled->deleteLater();
    const QJsonValue left = backend.latestWith("/api/chat", "closedEarly");
    EXPECT_EQ(left["closedEarly"], true);
    EXPECT_EQ(left["streamedPieces"], 1);

    // Each script has one bad member: a stream that is no array, a piece that is a number, invalid
    // base64, an unknown end, and a negative pause.
    for (const QByteArray& script : {QByteArray(R"({"path": "/api/chat", "status": 200, "stream": "a"})"),
                                     QByteArray(R"({"path": "/api/chat", "status": 200, "stream": [1]})"),
                                     QByteArray(R"({"path": "/api/chat", "status": 200, "stream": [{"base64": "%%"}]})"),
                                     QByteArray(R"({"path": "/api/chat", "status": 200, "stream": [], "end": "later"})"),
                                     QByteArray(R"({"path": "/api/chat", "status": 200, "stream": [], "pauseMs": -1})")}) {
        SCOPED_TRACE(script.toStdString());
        EXPECT_EQ(backend.send("POST", "/_control/script", script).status, 400);
    }
}
