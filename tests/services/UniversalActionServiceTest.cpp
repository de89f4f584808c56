// Context actions against the local backend: its fixture articles, its PDF text extraction and
// its made-up transcripts, with the real library store, the real read-aloud engine and reader
// controller, the fake notification server on the test bus and recorded sounds.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/ReadAloudEffects.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "services/APIService.h"
#include "services/InstantTTSService.h"
#include "services/UniversalActionError.h"
#include "services/UniversalActionService.h"
#include "support/FakeNotificationServer.h"
#include "support/LogCapture.h"
#include "support/OnePagePdf.h"
#include "support/SinkRecorder.h"
#include "support/UniversalActionFixture.h"

namespace {

const QString speechPath = QStringLiteral("/api/tts/instant");
const QString fetchPath = QStringLiteral("/api/content/fetch");
const QString pdfPath = QStringLiteral("/api/content/pdf");
// One path serves two kinds of request: a POST stores an item and the library's listing is read
// from here too. A script meant to fail a save therefore names its method, or the listing could
// use it up.
const QString savePath = QStringLiteral("/api/content");
const QUrl article(QStringLiteral("https://journal.example.net/notes/calm-reading"));

// The journal keeps a request's body as text, so it is parsed again here. A body that is not a
// JSON object gives an empty object, and a comparison on one of its keys then fails instead of
// crashing the test.
QJsonObject bodyOf(const QJsonValue& journalEntry)
{
    return QJsonDocument::fromJson(journalEntry["body"].toString().toUtf8()).object();
}

class UniversalActionServiceTest : public UniversalActionFixture {
protected:
    // The speech requests reach the backend through the real read-aloud output on a null sink.
    void listenThroughSink()
    {
        // The process id in the sink's name keeps test processes that run at the same time from
        // sharing one sink.
        sink = std::make_unique<SinkRecorder>(
            QStringLiteral("kelvora_actions_%1").arg(QCoreApplication::applicationPid()));
        // A fatal assertion leaves only this helper, not the test that called it, which is why
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(sink->isReady());
        reads = std::make_unique<SinkSpeechOutput>(sink->device());
        previews = std::make_unique<SinkSpeechOutput>(sink->device());
        // The engine is tied to the two outputs here, and its speech requests go through the real
        // API client. That is what makes them appear in the backend's journal under speechPath.
        effects = std::make_unique<ReadAloudEffects>(
            engine, *reads, *previews,
            [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                return api->generateInstantTTS(text, voiceId, settings);
            });
    }

    QString writePdf(const QByteArray& text)
    {
        // The name is fixed because the reader's loading message quotes it. A second call in the
        // same test replaces the file's content, since WriteOnly truncates.
        const QString path = files.filePath(QStringLiteral("Quiet Rooms.pdf"));
        QFile file(path);
        // EXPECT rather than ASSERT: gtest's fatal assertions need a function that returns void.
        // The file is closed, and so flushed, when the QFile goes out of scope, before a caller
        // hands the path on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdfShowing(text));
        return path;
    }

    // This waits in real time, for replies that cross a real connection. It does not move the
    // virtual clock, so a test first has to advance past any quiet wait, or the action would stay
    // in progress until the 10 seconds run out.
    void waitIdle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !service->isProcessing(); }, 10000)); }

    // Signs out: the user is gone at once, before the service has heard of it.
    void signOutNow()
    {
        // A QCoro task runs at once up to its first suspension, so the user is already gone when
        // the call returns. finish() then sees the rest of the sign-out through.
        auto signingOut = auth->signOut();
        ASSERT_FALSE(auth->isLoggedIn());
        ASSERT_TRUE(finish(std::move(signingOut)).succeeded());
    }

    // How long the backend holds a reply that a test lets land after the user has changed: far
    // longer than the test needs to change the user, on however busy a machine.
    static constexpr int lateMs = 1500;

    LogCapture log;
    QTemporaryDir files;
    // The order of these four matters, as members are destroyed in reverse: the effects go first,
    // since they hold references to both outputs, then the outputs, then the sink whose device
    // they play to.
    std::unique_ptr<SinkRecorder> sink;
    std::unique_ptr<SinkSpeechOutput> reads;
    std::unique_ptr<SinkSpeechOutput> previews;
    std::unique_ptr<ReadAloudEffects> effects;
};

TEST_F(UniversalActionServiceTest, AnArticleOpensInTheReaderAfterTheQuietWaitAndIsReadAloud)
{
    // Connected before the action starts, because the first message is set while the call below is
    // still running.
    QStringList messages;
    QObject::connect(&reader, &FocusReaderController::loadingMessageChanged,
                     [&] { messages.append(reader.loadingMessage()); });
    auto opening = service->readArticleInFocusMode(article);
    EXPECT_TRUE(service->isProcessing());
    EXPECT_TRUE(reader.isLoading());
    EXPECT_EQ(reader.sourceURL(), article.toString());
    // The wait is 200 ms of virtual time. At 199 the journal must still be empty, and the one
    // millisecond that follows releases the fetch, so both sides of the limit are checked.
    clock->advance(199);
    EXPECT_TRUE(backend.journal(fetchPath).isEmpty()) << "fetched before the reader's wait";
    clock->advance(1);
    waitIdle();
    EXPECT_EQ(messages, (QStringList{"Finding a quiet moment...", "Removing distractions..."}));
    ASSERT_EQ(backend.journal(fetchPath).size(), 1);
    EXPECT_EQ(bodyOf(backend.journal(fetchPath)[0])["url"], article.toString());
    EXPECT_FALSE(reader.isLoading());
    EXPECT_FALSE(reader.hasError());
    EXPECT_EQ(reader.title(), "Notes on Calm Reading");
    EXPECT_TRUE(reader.content().contains("Mira Okafor"));
    ASSERT_FALSE(store->content().isEmpty());
    // The fetched item also goes to the front of the library, and the reader keeps its id, which
    // ties what is shown to the stored item.
    EXPECT_EQ(reader.contentId(), store->content().first().id);
    EXPECT_TRUE(log.contains("[UniversalAction] Fetched article: Notes on Calm Reading"));

    // The sink is set up only for the second half: opening an article in the reader makes no
    // sound. The same article is then fetched a second time for listening.
    ASSERT_NO_FATAL_FAILURE(listenThroughSink());
    QStringList hudMessages;
    QObject::connect(&hud, &FloatingHUDController::generatingMessageChanged,
                     [&] { hudMessages.append(hud.generatingMessage()); });
    ASSERT_TRUE(finish(service->listenToArticle(article)).succeeded());
    clock->runPending();
    EXPECT_EQ(hudMessages, (QStringList{"Fetching article...", "Generating audio..."}));
    // The listening task ends before there is any audio, so the HUD still says that it is
    // generating.
    EXPECT_EQ(hud.state().kind, FloatingHUDController::HUDState::Kind::Generating);
    EXPECT_EQ(engine.currentText(), reader.content());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.journal(speechPath).isEmpty(); }, 10000));
    EXPECT_EQ(bodyOf(backend.journal(speechPath)[0])["text"].toString(), reader.content());
    // The request alone would not prove that the reply could be played. A playing position above
    // zero shows that the audio went through the output to the null sink.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads->currentTime() > 0; }, 10000)) << "no audio heard";
    engine.stop();
    EXPECT_EQ(store->content().first().title, "Notes on Calm Reading");
}

TEST_F(UniversalActionServiceTest, APdfOpensIsReadInOneRequestAndIsSaved)
{
    // Only the second sentence is repeated: 18 + 200 × 37 = 7418 characters go into the PDF, well
    // past the 4000 that the check on the content's length asks for further down.
    const QByteArray text = "Quiet rooms help. " + QByteArray("Long sentences keep going and going. ").repeated(200);
    const QString path = writePdf(text);

    auto opening = service->readPDFInFocusMode(path);
    EXPECT_EQ(reader.loadingMessage(), "Opening Quiet Rooms.pdf...");
    // A PDF's quiet wait is 100 ms, half of an article's, and its message changes as soon as the
    // clock gets there.
    clock->advance(100);
    EXPECT_EQ(reader.loadingMessage(), "Processing PDF...");
    waitIdle();
    EXPECT_FALSE(reader.hasError());
    EXPECT_TRUE(reader.content().startsWith("Quiet rooms help."));
    // The count after opening is the base for the rest: opening lists one item, listening to the
    // same file adds none, and the explicit save adds one more.
    const int listed = store->content().size();
    EXPECT_EQ(listed, 1);

    ASSERT_NO_FATAL_FAILURE(listenThroughSink());
    ASSERT_TRUE(finish(service->listenToPDF(path)).succeeded());
    ASSERT_EQ(backend.journal(speechPath).size(), 1);
    EXPECT_EQ(bodyOf(backend.journal(speechPath)[0])["text"].toString(), reader.content());
    EXPECT_GT(reader.content().size(), 4000) << "the text must be longer than one read-aloud chunk";
    EXPECT_EQ(store->content().size(), listed);
    engine.stop();

    ASSERT_TRUE(finish(service->savePDF(path)).succeeded());
    EXPECT_EQ(store->content().size(), listed + 1);
    // The list holds every sound since the test began, so a single entry also shows that opening
    // and listening did not chime.
    EXPECT_EQ(sounds.played, (QList<QPair<QString, double>>{{"Glass", 1.0}}));
    // Opening, listening and saving each send the file again: three actions, three uploads.
    EXPECT_EQ(backend.journal(pdfPath).size(), 3);
}

// The finished transcription leaves the HUD's progress message up: the notification and the sound
// say that it is done.
TEST_F(UniversalActionServiceTest, ATranscriptionNotifiesReloadsTheLibraryAndLeavesItsProgressShown)
{
    // The server has to be on the bus before the action starts, as the notification is sent when
    // the transcription ends.
    FakeNotificationServer server;
    ASSERT_TRUE(server.isRunning());
    // As if the user had paged on to item 40. The reload must start again from the first page;
    // without this the offset would be 0 from the outset and the check on the query would prove
    // nothing.
    store->setContentOffset(40);
    ASSERT_TRUE(finish(service->transcribeYouTube(QUrl("https://www.youtube.com/watch?v=abc123XYZ"))).succeeded());
    EXPECT_TRUE(log.contains("[UniversalAction] YouTube transcription complete: Local video abc123XYZ"));
    const QJsonArray lists = backend.journal(savePath);
    ASSERT_FALSE(lists.isEmpty());
    EXPECT_TRUE(lists.last()["query"].toString().contains("offset=0")) << lists.last()["query"].toString().toStdString();
    ASSERT_FALSE(store->content().isEmpty());
    EXPECT_EQ(store->content().first().title, "Local video abc123XYZ");
    EXPECT_EQ(sounds.played, (QList<QPair<QString, double>>{{"Glass", 1.0}}));
    // A minute of virtual time passes to show that no timer takes the progress message down.
    clock->advance(60000);
    EXPECT_EQ(hud.state(), FloatingHUDController::HUDState::generating("Transcribing video..."));
    EXPECT_TRUE(hudWindow.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.isEmpty(); }, 10000));
    EXPECT_EQ(server.shown.first().summary, "Transcription Complete");
    EXPECT_EQ(server.shown.first().body,
              "\"Local video abc123XYZ\" has been transcribed and saved to your library.");
    // The click waits until the client has logged the notification as sent, so that it does not
    // arrive in the middle of the sending. The identifier logged after it ends in the video's id
    // from the address, abc123XYZ.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("[Notification] Sent: Transcription Complete"); }, 10000));
    server.click(server.shown.first().id);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return log.contains("[Notification] User tapped notification: youtube-transcription-abc123XYZ"); },
        10000));
}

TEST_F(UniversalActionServiceTest, ReadingTextAutoSavesOnlyWhenAskedAndReadsEvenWhenTheSaveFails)
{
    ASSERT_NO_FATAL_FAILURE(listenThroughSink());
    local.settings.setAutoSaveListened(false);
    ASSERT_TRUE(finish(service->listenToText("Plain words to hear.")).succeeded());
    clock->runPending();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.journal(speechPath).isEmpty(); }, 10000));
    engine.stop();
    // With the setting off there is no request on this path at all, so the first entry read from
    // it further down is the auto-save of the second text.
    EXPECT_TRUE(backend.journal(savePath).isEmpty());

    local.settings.setAutoSaveListened(true);
    // Limited to POST so that the failure meets the save and not a listing of the library.
    backend.script({{"method", "POST"}, {"path", savePath}, {"status", 500}});
    ASSERT_TRUE(finish(service->listenToText("Second words. To hear.", QStringLiteral("selection"))).succeeded());
    clock->runPending();
    EXPECT_EQ(engine.currentText(), "Second words. To hear.");
    // The save runs beside the read and ends in its own time, so its failure is awaited through
    // the log. That log line is the only report of it: lastError stays unset and the reading goes
    // on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.withPrefix("[UniversalAction] Auto-save failed: ").isEmpty(); },
                                10000));
    const QJsonObject saved = bodyOf(backend.journal(savePath)[0]);
    EXPECT_EQ(saved["title"], "Second words");
    EXPECT_EQ(saved["type"], "listened");
    EXPECT_EQ(saved["metadata"].toObject()["source"], "selection");
    EXPECT_TRUE(store->content().isEmpty());
    EXPECT_FALSE(service->lastError());
    engine.stop();

    // Nothing to read: a log line or a beep, and no request.
    const int requests = backend.journal().size();
    ASSERT_TRUE(finish(service->listenToText("")).succeeded());
    EXPECT_TRUE(log.contains("[UniversalAction] Empty text, ignoring"));
    ASSERT_TRUE(finish(service->readClipboard()).succeeded());
    // One beep after both calls: the empty clipboard beeps, while the empty text only leaves a log
    // line.
    EXPECT_EQ(sounds.beeps, 1);
    EXPECT_TRUE(log.contains("[UniversalAction] No text in clipboard"));
    EXPECT_EQ(backend.journal().size(), requests);
}

TEST_F(UniversalActionServiceTest, AnEmailIsSpokenWithItsSenderAndSavedAsItsBody)
{
    local.settings.setAutoSaveListened(true);
    // The subject is left empty, so the title is made from the sender, yet the spoken text keeps
    // its subject line with nothing before the full stop.
    ASSERT_TRUE(finish(service->listenToEmail({"", "ada@example.org", "See you at noon."})).succeeded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("[UniversalAction] Auto-saved email: Email from ada@example.org"); },
                                10000));
    clock->runPending();
    const QJsonObject saved = bodyOf(backend.journal(savePath)[0]);
    EXPECT_EQ(saved["rawText"], "See you at noon.");
    EXPECT_EQ(saved["type"], "email");
    // The whole object is compared, so an extra key would fail too. The listened mark is the text
    // "true", not a JSON boolean.
    EXPECT_EQ(saved["metadata"].toObject(), (QJsonObject{{"sender", "ada@example.org"}, {"listened", "true"}}));
    EXPECT_EQ(engine.currentText(), "Email from ada@example.org.\nSubject: .\n\nSee you at noon.");
    engine.stop();
}

TEST_F(UniversalActionServiceTest, FailuresAreReportedWhereTheUserLooksAndAddNothing)
{
    // The action is stored as a function because it must not start until its row's script is in
    // place. An empty script means that the failure needs no help: the backend does not know the
    // article, or the file does not exist.
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> action;
        QJsonObject script;
        QString description;
    };
    const QString missing = files.filePath("missing.pdf");
    const QList<Case> cases{
        {"save answered 500", [&] { return service->saveSelection("Keep this."); },
         {{"method", "POST"}, {"path", savePath}, {"status", 500}}, "Server error: 500"},
        {"article not fetched", [&] { return service->saveArticle(QUrl("https://unknown.example.org/x")); }, {},
         "Server error: 422"},
        {"listen to a missing PDF", [&] { return service->listenToPDF(missing); }, {},
         "Couldn't read the PDF file"},
        {"save a missing PDF", [&] { return service->savePDF(missing); }, {}, "Couldn't read the PDF file"},
        {"upload answered 401", [&] { return service->savePDF(writePdf("Words.")); },
         {{"path", pdfPath}, {"status", 401}}, "Please log in again"},
        {"transcription fails", [&] { return service->transcribeYouTube(QUrl("https://www.youtube.com/watch?v=abcdef1")); },
         {{"path", "/api/youtube/transcribe"}, {"status", 500}}, "Server error: 500"},
    };
    for (const Case& c : cases) {
        // Clears the error of the row before, which would otherwise satisfy the HUD checks of this
        // one.
        hud.setState({});
        if (!c.script.isEmpty())
            backend.script(c.script);
        // The task itself succeeds even though the action fails: the service catches the error and
        // reports it through lastError, the HUD and the log, so callers have nothing to catch.
        ASSERT_TRUE(finish(c.action()).succeeded()) << c.name;
        EXPECT_FALSE(service->isProcessing()) << c.name;
        EXPECT_EQ(service->lastErrorDescription(), c.description) << c.name;
        EXPECT_EQ(hud.state().kind, FloatingHUDController::HUDState::Kind::Error) << c.name;
        EXPECT_EQ(hud.warningMessage(), c.description) << c.name;
        EXPECT_TRUE(log.contains("[UniversalAction] Error: " + c.description)) << c.name;
        EXPECT_TRUE(store->content().isEmpty()) << c.name;
        EXPECT_TRUE(sounds.played.isEmpty()) << c.name;
    }

    // The reader says it in its own words, and only for its own load.
    auto stale = service->readArticleInFocusMode(QUrl("https://unknown.example.org/x"));
    // Closing gives up the first load and showLoading starts another, whose token is kept. When
    // the first fetch then fails with 422, the service records the error, but the reader must go
    // on loading the newer item.
    reader.close();
    const auto newer = reader.showLoading(std::nullopt, "Newer");
    clock->advance(200);
    waitIdle();
    EXPECT_EQ(service->lastErrorDescription(), "Server error: 422");
    EXPECT_FALSE(reader.hasError());
    EXPECT_TRUE(reader.isLoading());
    // Ends the newer load with its own token, so that the PDF below starts with no load under way.
    reader.showError("x", newer);

    auto broken = service->readPDFInFocusMode(files.filePath("missing.pdf"));
    clock->advance(100);
    waitIdle();
    EXPECT_EQ(reader.error(), "Couldn't process this PDF. The file might be corrupted or protected.");
}

TEST_F(UniversalActionServiceTest, AnItemWithOnlyRawTextIsReadAndOneWithNoTextIsNot)
{
    // Builds a complete item in which only the two texts vary, so the choice between them is what
    // decides each outcome.
    auto itemWith = [](const QJsonValue& clean, const QJsonValue& raw) {
        return QJsonObject{{"id", "item-1"}, {"userId", "u"}, {"type", "article"}, {"title", "Raw"},
                           {"cleanText", clean}, {"rawText", raw}, {"createdAt", "2026-12-12T10:00:00Z"},
                           {"updatedAt", "2026-12-12T10:00:00Z"}};
    };
    // An empty clean text counts as missing, and the raw text is shown in its place. In the second
    // reply the raw text is null as well, which leaves nothing to read and becomes an error.
    backend.script({{"path", fetchPath}, {"status", 200}, {"body", itemWith("", "Raw words only.")}});
    auto opening = service->readArticleInFocusMode(article);
    clock->advance(200);
    waitIdle();
    EXPECT_FALSE(reader.hasError()) << service->lastErrorDescription().toStdString();
    EXPECT_EQ(reader.content(), "Raw words only.");

    backend.script({{"path", fetchPath}, {"status", 200}, {"body", itemWith("", QJsonValue::Null)}});
    ASSERT_TRUE(finish(service->listenToArticle(article)).succeeded());
    EXPECT_EQ(hud.state().kind, FloatingHUDController::HUDState::Kind::Error);
    EXPECT_EQ(service->lastErrorDescription(), "Couldn't extract content from this source");
    // Both replies carry the id item-1, and the library still holds a single item after the
    // second.
    EXPECT_EQ(store->content().size(), 1);
}

// The session ends while the reader fetches: the fetch is refused, and so is the refresh, which
// signs the user out. The reader does not stay on its loading words: it closes, and the main
// window, where the sign-in now is, comes forward.
TEST_F(UniversalActionServiceTest, TheReaderGivesWayToTheSignInWhenTheSessionEndsDuringItsFetch)
{
    QSignalSpy fronted(service.get(), &UniversalActionService::mainWindowRequested);
    // Two scripts for one chain: the 401 makes the client try a refresh, and the answer to that
    // says the refresh token is unknown, which ends the session. A single request to the token
    // path shows that the refresh is not repeated.
    backend.script({{"path", fetchPath}, {"status", 401}});
    backend.script({{"path", "/auth/v1/token"},
                    {"status", 400},
                    {"body", QJsonObject{{"error_code", "refresh_token_not_found"},
                                         {"msg", "Invalid Refresh Token: Refresh Token Not Found"}}}});
    auto opening = service->readArticleInFocusMode(article);
    clock->advance(200);
    EXPECT_EQ(reader.loadingMessage(), "Removing distractions...");
    waitIdle();
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_FALSE(reader.isLoading());
    EXPECT_FALSE(reader.isShowing());
    // The reader had one window in all, and it was taken off the screen rather than replaced by
    // another.
    ASSERT_EQ(windows.records.size(), 1);
    EXPECT_TRUE(windows.records[0]->orderedOut);
    EXPECT_EQ(fronted.size(), 1);
    EXPECT_EQ(service->lastErrorDescription(), "Please log in again");
    EXPECT_EQ(backend.journal("/auth/v1/token").size(), 1);
}

// Wherever a reader's load meets a change of user (the quiet wait, a result, a failure), the
// reader closes rather than wait, or show one user's article to another; the main window comes
// forward only when the reader was still open for that load.
TEST_F(UniversalActionServiceTest, AReaderLoadForAUserWhoSignedOutClosesTheReader)
{
    struct Case {
        const char* name;
        QJsonObject fetch; // the fetch's script; empty: the user signs out in the quiet wait
        bool userClosesFirst;
    };
    const QList<Case> cases{
        {"signed out in the quiet wait", {}, false},
        {"an article for the earlier user", {{"path", fetchPath}, {"delayMs", lateMs}}, false},
        {"a failure for the earlier user", {{"path", fetchPath}, {"status", 500}, {"delayMs", lateMs}}, false},
        {"the user had closed the reader", {{"path", fetchPath}, {"delayMs", lateMs}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row ends signed out, so every row after the first has to sign in again.
        if (!auth->isLoggedIn())
            signIn();
        QSignalSpy fronted(service.get(), &UniversalActionService::mainWindowRequested);
        // The journal grows from row to row, so fetches are counted from here. The spy is new for
        // each row and starts at zero.
        const qsizetype fetches = backend.journal(fetchPath).size();
        if (!c.fetch.isEmpty())
            backend.script(c.fetch);
        auto opening = service->readArticleInFocusMode(article);
        // Rows with a script go past the quiet wait and on until the backend has the request, so
        // the sign-out falls while the reply is held back. The first row skips this and signs out
        // inside the wait.
        if (!c.fetch.isEmpty()) {
            clock->advance(200);
            ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal(fetchPath).size() > fetches; }, 10000));
        }
        if (c.userClosesFirst)
            reader.close();
        ASSERT_NO_FATAL_FAILURE(signOutNow());
        // Ends the quiet wait of the first row, where the load must notice that the user is gone
        // and send no fetch. The other rows have already passed it.
        clock->advance(200);
        waitIdle();
        EXPECT_EQ(backend.journal(fetchPath).size(), fetches + (c.fetch.isEmpty() ? 0 : 1)) << "fetched for nobody";
        EXPECT_FALSE(reader.isLoading());
        EXPECT_FALSE(reader.isShowing());
        EXPECT_TRUE(reader.content().isEmpty());
        EXPECT_FALSE(reader.hasError());
        // A reader that the user had already closed must not bring the main window forward, so
        // that row expects no signal and the others one.
        EXPECT_EQ(fronted.size(), c.userClosesFirst ? 0 : 1);
        EXPECT_TRUE(store->content().isEmpty());
    }
}

// Results of the HUD's actions that land after a change of user: an item neither fills the next
// user's library nor chimes, a progress pill does not stay up for it, and a failure, which holds
// nothing of the earlier user's, is still said.
TEST_F(UniversalActionServiceTest, AHudActionForAUserWhoSignedOutLeavesNothingWaiting)
{
    // Signs out once `path` has been asked, and lets the action end.
    const auto signOutDuring = [&](const QString& path) {
        // Waiting for any entry is enough because each call passes a different path. The sign-out
        // then comes after the request has arrived and before its delayed reply.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.journal(path).isEmpty(); }, 10000));
        ASSERT_NO_FATAL_FAILURE(signOutNow());
        waitIdle();
        // Someone is signed in again before the checks, so an empty library means that the late
        // item did not reach the next session.
        signIn();
    };
    backend.script({{"method", "POST"}, {"path", savePath}, {"delayMs", lateMs}});
    auto saving = service->saveSelection(QStringLiteral("Keep this."));
    ASSERT_NO_FATAL_FAILURE(signOutDuring(savePath));
    EXPECT_TRUE(store->content().isEmpty());
    EXPECT_TRUE(sounds.played.isEmpty());
    // A result dropped because the user changed is not a failure, so the HUD shows no error for
    // it.
    EXPECT_NE(hud.state().kind, FloatingHUDController::HUDState::Kind::Error);

    backend.script({{"path", fetchPath}, {"delayMs", lateMs}});
    auto listening = service->listenToArticle(article);
    EXPECT_EQ(hud.state().message, "Fetching article...");
    ASSERT_NO_FATAL_FAILURE(signOutDuring(fetchPath));
    // The progress message goes away with a fade, and the HUD counts as hidden only once the
    // fade's time has passed.
    clock->advance(FloatingHUDController::fadeMs);
    EXPECT_EQ(hud.state().kind, FloatingHUDController::HUDState::Kind::Hidden);
    EXPECT_FALSE(hudWindow.isVisible());
    EXPECT_TRUE(store->content().isEmpty());
    // The engine was never given the article's text, so nothing of the earlier user's is read
    // aloud.
    EXPECT_FALSE(engine.currentText().has_value());

    const QString transcribe = QStringLiteral("/api/youtube/transcribe");
    backend.script({{"path", transcribe}, {"status", 500}, {"delayMs", lateMs}});
    auto transcribing = service->transcribeYouTube(QUrl("https://www.youtube.com/watch?v=abcdef1"));
    ASSERT_NO_FATAL_FAILURE(signOutDuring(transcribe));
    EXPECT_EQ(hud.state().kind, FloatingHUDController::HUDState::Kind::Error);
    EXPECT_EQ(hud.warningMessage(), "Server error: 500");
}

TEST(MakeTitle, TakesTheFirstSentenceOrTheFirstFiftyCharacters)
{
    const QString sixty(60, u'a');
    const QString fifty(50, u'b');
    const QString longSentence = QString(150, u'c') + ". Then more.";
    // Leading spaces are dropped and the text is cut at the first sentence mark. Sixty letters
    // without one become fifty and an ellipsis, while exactly fifty stay as they are. A first
    // sentence of 150 letters is cut to 100 with no ellipsis. A text that starts with a mark has
    // an empty first sentence, and so an empty title.
    const QList<std::pair<QString, QString>> cases{
        {"   Hello world. Second one.", "Hello world"},
        {sixty, QString(50, u'a') + "..."},
        {fifty, fifty},
        {longSentence, QString(100, u'c')},
        {"", ""},
        {"?Why", ""},
        {"Wait! What", "Wait"},
    };
    for (const auto& [text, title] : cases)
        EXPECT_EQ(UniversalActionService::makeTitle(text), title) << text.toStdString();
}

} // namespace
