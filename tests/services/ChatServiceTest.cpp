/*
 * Runs the chat client against a local backend and checks what it sends, what it shows while a
 * reply streams, and what it files as messages. A typical test scripts the backend's next answer,
 * sends a question, runs the virtual clock's pending work and then waits in real time for the
 * network. The outcome is read from the client's own state, from the values collected in
 * `published`, and from the backend's journal of requests. Time limits are reached by advancing
 * the clock, while the waits of 10000 ms merely bound a test that hangs.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/Text.h"
#include "services/ChatService.h"
#include "support/LogCapture.h"
#include "support/NetworkAnswers.h"
#include "support/SignInFixture.h"
#include "support/UnrulyReplies.h"

namespace {

// The journal keeps a request body as text. One that is not a JSON object comes back as an empty
// object, so a comparison fails instead of crashing.
QJsonObject bodyOf(const QJsonValue& entry)
{
    return QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
}

// "0:" lines, one per piece, as the chat endpoint streams them.
QJsonArray dataLines(const QStringList& pieces)
{
    // The array around the piece is there to let QJsonDocument escape a bare string; its brackets
    // are then cut off. "Hel" becomes ["Hel"], then "Hel" in quotes, and is sent as 0:"Hel" with a
    // line break.
    QJsonArray lines;
    for (const QString& piece : pieces)
        lines.append("0:" + QString::fromUtf8(QJsonDocument(QJsonArray{piece}).toJson(QJsonDocument::Compact).mid(1).chopped(1)) + "\n");
    return lines;
}

// The chat client against the local backend's chat endpoint, signed in, in virtual time. Every
// value `streamingContent` takes is kept in `published`.
class ChatServiceTest : public SignInFixture {
protected:
    // The base fixture goes first, because the client is built from its network, session and
    // backend address.
    void SetUp() override
    {
        SignInFixture::SetUp();
        waitUntilReady();
        chat = std::make_unique<ChatService>(network, *auth, backend.baseUrl().toString() + "/api");
        QObject::connect(chat.get(), &ChatService::streamingContentChanged, chat.get(),
                         [this] { published.append(chat->streamingContent()); });
    }

    // Sends and lets the reply run to its end (or its failure).
    void sendAndWait(const QString& content, const std::optional<QString>& contentId = std::nullopt)
    {
        // Loading must be on as soon as send() returns, before the clock has run anything; the
        // wait below relies on that, as it would otherwise end at once.
        chat->send(content, contentId);
        EXPECT_TRUE(chat->isLoading());
        clock->runPending();
        waitUntilIdle();
    }
    // A failed assertion ends this helper but not the test that called it; the checks after it
    // still run.
    void waitUntilIdle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->isLoading(); }, 10000)); }

    // Keys in `more` are inserted last and replace the defaults of the same name.
    void scriptChat(int status, const QJsonObject& more = {})
    {
        QJsonObject script{{"method", "POST"}, {"path", "/api/chat"}, {"status", status}};
        for (auto it = more.begin(); it != more.end(); ++it)
            script.insert(it.key(), it.value());
        backend.script(script);
    }
    // `end` says how the scripted reply finishes: "complete" normally, "stall" by falling silent
    // with the connection open, "drop" by breaking off. `pauseMs` spaces the pieces out.
    void scriptStream(const QJsonArray& pieces, const QString& end = "complete", int pauseMs = 0)
    {
        scriptChat(200, {{"stream", pieces}, {"end", end}, {"pauseMs", pauseMs}});
    }

    // Asks a question whose reply brings "Hello" and then nothing more, with its connection open.
    void startStalledReply()
    {
        scriptStream(dataLines({"Hel", "lo"}), "stall");
        chat->send("Hi");
        clock->runPending();
        // Waiting for both pieces puts the last line behind us, so a test that then advances the
        // clock measures the silence from there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return chat->streamingContent() == "Hello"; }, 10000));
    }

    // Lets a sign-out that should not start reach the backend, so that its absence shows.
    void settle()
    {
        // Checking at once that no sign-out was sent would prove nothing, as a wrongly queued one
        // might not have left yet.
        clock->runPending();
        ASSERT_TRUE(waitUntilAnswered(network));
    }

    QStringList roles() const
    {
        QStringList all;
        for (const ChatMessage& message : chat->messages())
            all.append(message.role);
        return all;
    }


    std::unique_ptr<ChatService> chat;
    QStringList published;
};

} // namespace

TEST_F(ChatServiceTest, SendsTheConversationAndPublishesTheReplyPieceByPieceBeforeFilingIt)
{
    signIn();
    // The token is an optional inside an optional; both levels collapse to an empty string here.
    // It is read before sending, to be compared with the header later.
    const QString token = finish(auth->accessToken()).value.value_or(std::nullopt).value_or(QString());
    LogCapture log;

    sendAndWait("Tell me more", QStringLiteral("content-1"));

    // Each value is the whole text so far, not the new piece. The backend sends a piece per word,
    // five here, and the closing "" is the shown text being cleared when the answer is filed.
    EXPECT_EQ(published, QStringList({"You ", "You said: ", "You said: Tell ", "You said: Tell me ",
                                      "You said: Tell me more", ""}));
    ASSERT_EQ(roles(), QStringList({"user", "assistant"}));
    const ChatMessage question = chat->messages()[0];
    const ChatMessage answer = chat->messages()[1];
    EXPECT_EQ(question.content, "Tell me more");
    EXPECT_EQ(answer.content, "You said: Tell me more");
    // Exact equality works because the time comes from the virtual clock, which stands still
    // unless a test moves it.
    EXPECT_EQ(answer.createdAt, clock->now());
    for (const ChatMessage& message : chat->messages()) {
        EXPECT_TRUE(Text::parseUuid(message.id)) << qPrintable(message.id);
        EXPECT_EQ(message.id, message.id.toUpper());
    }
    EXPECT_NE(question.id, answer.id);
    EXPECT_EQ(chat->streamingContent(), "");
    EXPECT_EQ(chat->errorMessage(), std::nullopt);

    const QJsonValue first = backend.journal("/api/chat").last();
    EXPECT_EQ(first["headers"]["authorization"], "Bearer " + token);
    EXPECT_EQ(first["headers"]["content-type"], "application/json");
    const QJsonObject part{{"type", "text"}, {"text", "Tell me more"}};
    // The whole body is compared, so an additional field in the message or beside it would fail
    // the test.
    EXPECT_EQ(bodyOf(first), QJsonObject({{"messages", QJsonArray{QJsonObject{
                                                           {"id", question.id}, {"role", "user"}, {"parts", QJsonArray{part}}}}},
                                          {"contentId", "content-1"}}));
    EXPECT_TRUE(log.contains("[Chat] Sending request to " + backend.baseUrl().toString() + "/api/chat"));
    EXPECT_TRUE(log.contains("[Chat] Response status: 200"));

    // The whole conversation goes each time; without a content id the key is left out.
    sendAndWait("And then?");
    const QJsonObject second = bodyOf(backend.journal("/api/chat").last());
    EXPECT_FALSE(second.contains("contentId"));
    const QJsonArray sent = second["messages"].toArray();
    // Three messages: the first question, its answer and the new question. The second answer does
    // not exist yet when the request is made.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[1]["role"], "assistant");
    EXPECT_EQ(sent[1]["parts"], QJsonArray{QJsonObject({{"type", "text"}, {"text", "You said: Tell me more"}})});
    EXPECT_FALSE(sent[1].toObject().contains("createdAt"));
    EXPECT_EQ(roles(), QStringList({"user", "assistant", "user", "assistant"}));
}

TEST_F(ChatServiceTest, BothStreamFormsWhateverTheLineEndsAndReadsCarry)
{
    signIn();
    // Three bytes in UTF-8. The row below sends the first with one write and the other two with
    // the next, so a reader that decoded each read by itself would damage the character; the bytes
    // of a line have to be gathered first. Base64 carries them because half a character does not
    // fit into a JSON string.
    const QByteArray euro = "\xe2\x82\xac";
    const struct {
        const char* name;
        QJsonArray pieces;
        // The texts shown while the reply streams, without the closing "", which the loop adds.
        QStringList published;
    } cases[] = {
        {"data lines", QJsonArray{"0:\"Hel\"\n", "e:{}\n", "0:\"lo\"\n", "d:{}\n"}, {"Hel", "Hello"}},
        {"event lines ended by DONE",
         QJsonArray{"data: {\"content\":\"Hel\"}\n\n", "data: {\"content\":\"lo\"}\n\ndata: [DONE]\n\n",
                    "data: {\"content\":\" again\"}\n\n"},
         {"Hel", "Hello"}},
        {"CRLF", QJsonArray{"0:\"Hel\"\r\n\r\n0:\"lo\"\r\n"}, {"Hel", "Hello"}},
        {"a character split between writes",
         QJsonArray{QJsonObject{{"base64", QString::fromLatin1(("0:\"5 " + euro.left(1)).toBase64())}},
                    QJsonObject{{"base64", QString::fromLatin1((euro.mid(1) + "\"\n").toBase64())}}},
         {QString::fromUtf8("5 " + euro)}},
        {"a last line without a line break", QJsonArray{"0:\"Hel\"\n0:\"lo\""}, {"Hel", "Hello"}},
        {"undecodable lines go by", QJsonArray{"0:\"Hel\"\n0:oops\n", QJsonObject{{"base64", "/w=="}}, "\ndata: {}\n0:\"lo\"\n"},
         {"Hel", "Hello"}},
        {"no text at all", QJsonArray{"e:{}\n", "d:{}\n"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat->clearMessages();
        scriptStream(c.pieces, "complete", 5);
        // Emptied after clearMessages(), so that nothing published by the clearing is counted as
        // part of the reply.
        published.clear();
        sendAndWait("Hi");
        QStringList expected = c.published;
        // A reply that brought text ends by publishing "". One without text publishes nothing at
        // all, so there is no closing value to expect.
        if (!expected.isEmpty())
            expected.append("");
        EXPECT_EQ(published, expected);
        EXPECT_EQ(chat->errorMessage(), std::nullopt);
        EXPECT_EQ(chat->streamingContent(), "");
        // A stream without text is no failure, but it files no empty answer either: the question
        // stays alone.
        if (c.published.isEmpty()) {
            EXPECT_EQ(roles(), QStringList{"user"});
        } else {
            ASSERT_EQ(roles(), QStringList({"user", "assistant"}));
            EXPECT_EQ(chat->messages()[1].content, c.published.last());
        }
    }
}

TEST_F(ChatServiceTest, ALineOfMegabytesIsReadWhole)
{
    signIn();
    // 4194304 characters, a quarter of the 16 MB a line may have. The short line after it shows
    // that reading goes on behind a long one.
    const QString big(4 * 1024 * 1024, u'x');
    scriptStream(QJsonArray{"0:\"" + big + "\"\n", "0:\"!\"\n"});
    sendAndWait("Hi");
    ASSERT_EQ(roles(), QStringList({"user", "assistant"}));
    EXPECT_EQ(chat->messages()[1].content, big + "!");
}

// "0:" and a string of 100 MB that never ends its line, and a refusal of 100 MB.
TEST_F(ChatServiceTest, AnEndlessLineOrRefusalIsReadNoFurtherThanItsCap)
{
    signIn();
    // The two limits end differently: a line over its cap is an error of its own, while a refusal
    // is merely read no further and still shows its status.
    const struct {
        const char* name;
        QJsonObject script;
        qint64 cap;
        QString error;
    } cases[] = {
        {"a line",
         {{"method", "POST"}, {"path", "/api/chat"}, {"status", 200},
          {"stream", QJsonArray{"0:\"", QString(UnrulyReplies::megabyte, u'x')}}, {"repeat", 100}},
         ChatService::maxLineBytes, "The reply is larger than the 16 MB this request accepts."},
        {"a refusal", UnrulyReplies::flood("POST", "/api/chat", 500, 100, false), ChatService::refusalCap,
         "Server error: 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.script(c.script);
        // The count starts anew for each row, otherwise the flood of the first would be measured
        // against the cap of the second.
        network.resetCount();
        sendAndWait("Hi");
        EXPECT_EQ(chat->errorMessage(), c.error);
        // Somewhat more than the cap may have arrived by the time the client stops, hence the
        // slack; the whole 100 MB would be far beyond it.
        EXPECT_LE(network.mostReceived(), c.cap + UnrulyReplies::slackPastCap);
        // The backend saw the connection close before it had finished, so the client gave the rest
        // up instead of reading it away.
        EXPECT_EQ(backend.latestWith("/api/chat", "closedEarly")["closedEarly"], true);
        EXPECT_EQ(roles().last(), "user");
    }
}

// A reply whose connection breaks off before its announced length is a failure, never an answer
// filed as complete: whatever arrived stays shown, unfiled. (A chunked body cut between two chunks
// cannot be told from its end: Qt reports it as complete now and then, so it has no row here.)
TEST_F(ChatServiceTest, AReplyThatBreaksOffBeforeItsLengthIsAFailure)
{
    signIn();
    QJsonObject announced = UnrulyReplies::cutAfterHead("POST", "/api/chat", 200, 100);
    // The two lines have 8 and 7 bytes, 15 together, against the 100 passed for the head, so the
    // text arrives and the body is still short.
    announced["stream"] = dataLines({"Hel", "lo"});
    const struct {
        const char* name;
        QJsonObject script;
        QString shown;
    } cases[] = {
        {"cut after a head that announces a length", UnrulyReplies::cutAfterHead("POST", "/api/chat", 200, 40), ""},
        {"cut short of its announced length", announced, "Hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.script(c.script);
        sendAndWait("Hi");
        // The wording is left open. What counts is that there is a failure and that it does not
        // speak of the status, which was a good 200.
        EXPECT_FALSE(chat->errorMessage().value_or("").isEmpty());
        EXPECT_FALSE(chat->errorMessage().value_or("").startsWith("Server error"));
        EXPECT_EQ(chat->streamingContent(), c.shown);
        EXPECT_EQ(roles().last(), "user");
        // Removes what may be left of this row's script, so that the next row meets its own.
        backend.send("DELETE", "/_control/script");
    }
}

// A cancel ends loading at once; what had arrived stays shown until the stream next speaks, and
// is filed then, without the line that woke the reader.
TEST_F(ChatServiceTest, CancelEndsLoadingAtOnceAndTheStreamsNextLineOrEndFilesWhatArrived)
{
    signIn();
    const struct {
        const char* name;
        QJsonArray stream; // none: the backend's own reply, a piece per word
        QStringList published; // up to what has arrived when the user cancels
        // Whether the backend sees the connection close before its reply is finished. The reader
        // that wakes on a further line hangs up; the one that wakes on the end has nothing left to
        // cut short.
        bool closesEarly;
    } cases[] = {
        {"the next line", {}, {"You ", "You said: "}, true},
        {"the end of the stream", dataLines({"Hel", "lo"}), {"Hel", "Hello"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString partial = c.published.last();
        chat->clearMessages();
        if (!c.stream.isEmpty())
            scriptStream(c.stream, "complete", 50);
        published.clear();
        // Starts as true so that the check below fails if the handler never cancels.
        bool loadingAtCancel = true;
        QStringList rolesAtCancel;
        QString shownAtCancel;
        // Cancelling from inside the signal hits one exact piece. Qt calls slots in the order they
        // were connected, so the fixture's own has already recorded the value in `published`.
        const QMetaObject::Connection cancelling =
            QObject::connect(chat.get(), &ChatService::streamingContentChanged, chat.get(), [&] {
                // The handler runs for every change, the final clearing included; it must act on
                // the chosen text alone.
                if (chat->streamingContent() != partial)
                    return;
                chat->cancel();
                loadingAtCancel = chat->isLoading();
                rolesAtCancel = roles();
                shownAtCancel = chat->streamingContent();
            });

        chat->send("one two three four five six");
        clock->runPending();
        // Loading is already off after the cancel, so waitUntilIdle() would return too early. The
        // second message is the sign that the stream has been dealt with.
        ASSERT_TRUE(QTest::qWaitFor([&] { return roles().size() == 2; }, 10000));
        // The handler refers to variables of this round, while the client lives on into the next.
        QObject::disconnect(cancelling);

        EXPECT_FALSE(loadingAtCancel);
        EXPECT_EQ(rolesAtCancel, QStringList{"user"});
        EXPECT_EQ(shownAtCancel, partial);
        EXPECT_EQ(chat->messages()[1].content, partial);
        EXPECT_EQ(published, c.published + QStringList{""});
        EXPECT_FALSE(chat->isLoading());
        EXPECT_EQ(chat->errorMessage(), std::nullopt);
        if (c.closesEarly) {
            const QJsonValue entry = backend.latestWith("/api/chat", "closedEarly");
            EXPECT_EQ(entry["closedEarly"], true);
            // A full reply would have eight pieces: "You ", "said: " and the six words of the
            // question.
            EXPECT_LT(entry["streamedPieces"].toInt(), 8);
        }
    }
}

// Cancelled, a reply whose stream has fallen silent still ends at its 60 s without a line, so the
// connection is not held for ever; what arrived is filed then, and no failure is shown.
TEST_F(ChatServiceTest, ACancelledReplyThatFallsSilentIsFiledQuietlyAtItsTimeout)
{
    signIn();
    startStalledReply();

    chat->cancel();
    EXPECT_FALSE(chat->isLoading());
    EXPECT_EQ(chat->streamingContent(), "Hello");
    EXPECT_EQ(roles(), QStringList{"user"});
    // The cancel leaves the idle limit running. Without a cancel the same silence gives an error
    // and leaves "Hello" shown but unfiled, as the time-out test below checks.
    clock->advance(ChatService::idleTimeoutMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return roles().size() == 2; }, 10000));
    EXPECT_EQ(roles(), (QStringList{"user", "assistant"}));
    EXPECT_EQ(chat->messages()[1].content, "Hello");
    EXPECT_EQ(chat->errorMessage(), std::nullopt);
    EXPECT_EQ(chat->streamingContent(), "");
    EXPECT_EQ(backend.latestWith("/api/chat", "closedEarly")["closedEarly"], true);
}

// A new question first files the reply before it, whether it still streams or waits, cancelled,
// for its next line; the earlier stream changes nothing after that.
TEST_F(ChatServiceTest, ASecondSendFilesTheReplyBeforeItAndStreamsAlone)
{
    signIn();
    for (const bool cancelledFirst : {false, true}) {
        SCOPED_TRACE(cancelledFirst ? "cancelled first" : "streaming");
        chat->clearMessages();
        // The journal keeps growing over both rounds, so the requests of this one are found by
        // counting from here.
        const qsizetype before = backend.journal("/api/chat").size();
        chat->send("one two three four five six seven eight");
        clock->runPending();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->streamingContent().isEmpty(); }, 10000));
        const QString partial = chat->streamingContent();
        if (cancelledFirst)
            chat->cancel();

        // No events are processed between reading `partial` and this call, so no further piece can
        // slip in; the filing must be done when send() returns.
        chat->send("Second");
        EXPECT_EQ(roles(), QStringList({"user", "assistant", "user"}));
        EXPECT_EQ(chat->messages()[1].content, partial);
        EXPECT_TRUE(chat->isLoading());
        // Emptied after the second send, so that the list shows the second reply alone and a late
        // piece of the first would stand out.
        published.clear();
        clock->runPending();
        waitUntilIdle();

        EXPECT_EQ(published, QStringList({"You ", "You said: ", "You said: Second", ""}));
        EXPECT_EQ(roles(), QStringList({"user", "assistant", "user", "assistant"}));
        EXPECT_EQ(chat->messages()[3].content, "You said: Second");
        EXPECT_EQ(chat->errorMessage(), std::nullopt);
        const QJsonArray requests = backend.journal("/api/chat");
        ASSERT_EQ(requests.size(), before + 2);
        // The cut-off answer is part of the conversation now and goes along: question, partial
        // answer, new question.
        EXPECT_EQ(bodyOf(requests[before + 1])["messages"].toArray().size(), 3);
        // Polled, because the backend notices the closed connection in its own time.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return backend.journal("/api/chat")[before].toObject()["closedEarly"] == true; }, 10000));
    }
}

TEST_F(ChatServiceTest, AReplyStalledForSixtySecondsTimesOutButALongOneThatKeepsTalkingDoesNot)
{
    signIn();
    startStalledReply();
    // One millisecond short of the limit the reply is still waited for; the next one ends it.
    clock->advance(ChatService::idleTimeoutMs - 1);
    EXPECT_TRUE(chat->isLoading());
    clock->advance(1);
    EXPECT_FALSE(chat->isLoading());
    EXPECT_EQ(chat->errorMessage(), "The request timed out.");
    EXPECT_EQ(chat->streamingContent(), "Hello");
    EXPECT_EQ(roles(), QStringList{"user"});
    EXPECT_EQ(backend.latestWith("/api/chat", "closedEarly")["closedEarly"], true);

    // 50 s between lines, for minutes.
    const QDateTime start = clock->now();
    // Each published text moves the clock by 50 s, less than the 60 s allowed. This passes only if
    // every line starts the limit afresh; a limit on the whole reply would run out at the second
    // piece.
    QObject::connect(chat.get(), &ChatService::streamingContentChanged, chat.get(), [&] { clock->advance(50000); });
    sendAndWait("a b c d e f g h");
    EXPECT_EQ(chat->errorMessage(), std::nullopt);
    EXPECT_EQ(chat->messages().last().content, "You said: a b c d e f g h");
    // The reply has ten pieces, "You ", "said: " and eight letters, which makes at least 500 s,
    // well over the 300 asked for.
    EXPECT_GE(start.secsTo(clock->now()), 5 * 60);
}

TEST_F(ChatServiceTest, AnUnauthorizedReplyIsRefreshedOnceAndRetried)
{
    signIn();
    LogCapture log;
    const QString before = finish(auth->accessToken()).value.value_or(std::nullopt).value_or(QString());
    // Scripted for one request; the retry gets the backend's ordinary reply.
    scriptChat(401);
    sendAndWait("Hi");
    EXPECT_EQ(chat->errorMessage(), std::nullopt);
    EXPECT_EQ(chat->messages().last().content, "You said: Hi");
    const QJsonArray attempts = backend.journal("/api/chat");
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_EQ(attempts[0]["headers"]["authorization"], "Bearer " + before);
    // A different token shows that the retry used the refreshed one instead of repeating the old
    // header.
    EXPECT_NE(attempts[1]["headers"]["authorization"], "Bearer " + before);
    EXPECT_EQ(backend.journal("/auth/v1/token").size(), 1);
    EXPECT_TRUE(log.contains("[Chat] Unauthorized - token may be expired"));
    EXPECT_TRUE(log.contains("[Chat] Attempting token refresh..."));
    settle();
    EXPECT_TRUE(backend.journal("/auth/v1/logout").isEmpty());
    EXPECT_TRUE(auth->isLoggedIn());
}

// An unauthorised reply that the one refresh does not cure, whichever step fails, asks the user
// to sign in again and ends the session, once.
TEST_F(ChatServiceTest, AnUnauthorizedReplyThatTheRefreshDoesNotCureSignsOut)
{
    // Builds a script that gives `path` the status for `times` requests. The last row needs two,
    // to refuse the first attempt and the retry alike.
    const auto answer = [](const QString& path, int status, int times = 1) {
        return QJsonObject{{"method", "POST"}, {"path", path}, {"status", status}, {"times", times}};
    };
    const struct {
        const char* name;
        QList<QJsonObject> scripts;
        QString failure;
    } cases[] = {
        {"the refresh fails", {answer("/api/chat", 401), answer("/auth/v1/token", 500)},
         "The sign-in service answered with status 500"},
        {"the retry fails", {answer("/api/chat", 401), answer("/api/chat", 500)}, "Server error: 500"},
        {"the retry is unauthorized too", {answer("/api/chat", 401, 2)}, "Please log in again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row ends signed out, so each has to sign in again.
        signIn();
        LogCapture log;
        // The journal is not emptied between rows, so a single new sign-out is measured against
        // this count.
        const qsizetype logouts = backend.journal("/auth/v1/logout").size();
        for (const QJsonObject& script : c.scripts)
            backend.script(script);
        sendAndWait("Hi");

        // The user reads the same sentence whichever step failed; the actual cause goes to the
        // log.
        EXPECT_EQ(chat->errorMessage(), "Please log in again");
        EXPECT_EQ(roles().last(), "user");
        // Comparing the whole list also proves that the failure was logged once.
        EXPECT_EQ(log.withPrefix("[Chat] Token refresh failed: "), QStringList{"[Chat] Token refresh failed: " + c.failure});
        clock->runPending();
        // The sign-out is still pending when loading ends, hence the run of the clock before this
        // check.
        EXPECT_FALSE(auth->isLoggedIn());
        EXPECT_TRUE(QTest::qWaitFor([&] { return backend.journal("/auth/v1/logout").size() == logouts + 1; }, 10000));
    }
}

TEST_F(ChatServiceTest, SignedOutTheRequestGoesWithoutATokenAndTheUserIsAskedToSignIn)
{
    // There is no signIn() here: having no session must not keep the question from being sent.
    LogCapture log;
    sendAndWait("Hi");
    const QJsonValue sent = backend.journal("/api/chat").last();
    EXPECT_FALSE(sent["headers"].toObject().contains("authorization"));
    EXPECT_TRUE(log.contains("[Chat] Warning: Failed to get auth session: Auth session missing."));
    EXPECT_EQ(chat->errorMessage(), "Please log in again");
    EXPECT_TRUE(log.contains("[Chat] Token refresh failed: Auth session missing."));
    // The sign-out runs all the same, with no session to end at the service.
    clock->runPending();
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("[Auth] Logged out successfully"); }, 10000));
    settle();
    // Checked after settle(), so that a request on its way would have shown up.
    EXPECT_TRUE(backend.journal("/auth/v1/logout").isEmpty());
}

TEST_F(ChatServiceTest, FailuresAreShownAndKeepTheQuestionAndThePartialReply)
{
    signIn();
    // 201 is in the list because 200 is the one status taken as a reply; other successes are
    // errors too.
    for (const int status : {500, 201, 404}) {
        scriptChat(status, {{"body", "nope"}});
        sendAndWait("Hi");
        EXPECT_EQ(chat->errorMessage(), QStringLiteral("Server error: %1").arg(status));
    }
    // None of these statuses sets off a token refresh, unlike 401.
    EXPECT_TRUE(backend.journal("/auth/v1/token").isEmpty());

    chat->clearMessages();
    // The pause of 100 ms gives both pieces time to be read before the connection breaks.
    scriptStream(dataLines({"Hel", "lo"}), "drop", 100);
    sendAndWait("Hi");
    EXPECT_FALSE(chat->errorMessage().value_or("").isEmpty());
    EXPECT_FALSE(chat->errorMessage().value_or("").startsWith("Server error"));
    EXPECT_EQ(chat->streamingContent(), "Hello");
    EXPECT_EQ(roles(), QStringList{"user"});

    // A new question clears the old error.
    chat->send("Again");
    // Checked before the clock runs, so it is send() itself that clears the error and the old
    // partial text.
    EXPECT_EQ(chat->errorMessage(), std::nullopt);
    EXPECT_EQ(chat->streamingContent(), "");
    clock->runPending();
    waitUntilIdle();

    // The blank in the path makes the address invalid. This second client shares the network and
    // the session, but fails before a request goes out.
    ChatService badAddress(network, *auth, backend.baseUrl().toString() + "/a pi");
    badAddress.send("Hi");
    clock->runPending();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !badAddress.isLoading(); }, 10000));
    EXPECT_EQ(badAddress.errorMessage(), "Invalid URL");
    ASSERT_TRUE(waitUntilAnswered(network));
    // Three refusals, the broken stream and "Again" make five; the bad address added none.
    EXPECT_EQ(backend.journal("/api/chat").size(), 5);

    // Stopping the backend comes last, since nothing after it could be answered or looked up in
    // the journal.
    ASSERT_TRUE(backend.stop());
    chat->clearMessages();
    sendAndWait("Hi");
    EXPECT_EQ(chat->errorMessage(), "Connection refused");
    EXPECT_EQ(roles(), QStringList{"user"});
}
