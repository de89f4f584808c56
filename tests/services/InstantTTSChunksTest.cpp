// The read-aloud engine's chunked reads on a fake speech output in virtual time: how a text is
// cut into chunks, the published state of a read from its start to its end, and what the read
// does with replies that come late, fail, or belong to a read that is over.
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "app/ReadAloudEffects.h"
#include "services/APIError.h"
#include "services/InstantTTSService.h"
#include "support/FakeSpeechOutput.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

namespace {

// A speech request takes this long unless a case says otherwise.
constexpr qint64 speechMs = 300;

// A sentence of `length` characters: `letter` and then its lower case, closed by a full stop.
QString sentence(QChar letter, int length)
{
    // The letter and the full stop take two of the characters, so `length` must be at least 2. For
    // 1990 that is one capital, 1988 small letters and the stop.
    return letter + QString(length - 2, letter.toLower()) + u'.';
}

// Three chunks: two sentences of 1990 characters each, starting with A, B and C in turn.
QString threeChunks()
{
    // Six sentences of 1990 and five joining spaces make 11945 characters. Two sentences with
    // their space are 3981, and a third would bring the chunk to 5972, over the limit of 4000, so
    // the cut falls after every second sentence. The first letter of each chunk is then A, B or C,
    // which is how the requests and addresses below are told apart.
    QStringList sentences;
    for (const QChar letter : {u'A', u'B', u'C'})
        sentences << sentence(letter, 1990) << sentence(letter, 1990);
    return sentences.join(u' ');
}

// The defaults describe an idle engine, so an expected state names just the fields that differ
// from it. The order of the fields matters twice: state() fills them by position, and designated
// initializers must follow the order of declaration.
struct State {
    bool isSpeaking = false;
    bool isPaused = false;
    bool isLoading = false;
    bool hasText = false;
    std::optional<QString> error = std::nullopt;
    int currentChunk = 0;
    int totalChunks = 0;
    bool isSpeedBoosted = false;
    bool operator==(const State&) const = default;
};

// GoogleTest finds this function by the type of its argument and uses it when a comparison fails.
// Without it a failed state would be printed as raw bytes. A missing error shows as "-", which
// keeps it apart from an empty one.
void PrintTo(const State& s, std::ostream* os)
{
    *os << "speaking " << s.isSpeaking << " paused " << s.isPaused << " loading " << s.isLoading << " text "
        << s.hasText << " error '" << qPrintable(s.error.value_or("-")) << "' chunk " << s.currentChunk << "/"
        << s.totalChunks << " boosted " << s.isSpeedBoosted;
}

// The engine and its effects on fake outputs. Each speech request is numbered from 1; its
// reply is the address "http://backend/<first letter of the text><number>.wav", after
// speechMs or the delay the case set for that number, or a server error when the case says so.
class InstantTTSChunksTest : public ::testing::Test {
public:
    // A case overrides just what it needs: `{.fails = true}` still takes 300 ms to fail, and
    // `{.delayMs = 5000}` still succeeds.
    struct Answer {
        qint64 delayMs = speechMs;
        bool fails = false;
    };
    struct Sent {
        QString text;
        std::optional<QString> voiceId;
        std::optional<VoiceSettings> settings;
    };

    State state() const
    {
        // The values go in by position, and neighbouring bools would swap without a compile error,
        // so this list and the fields of State must change together. The text itself is reduced to
        // whether there is one; what was sent is checked through `sent`.
        return {engine.isSpeaking(),   engine.isPaused(),     engine.isLoading(),
                engine.currentText().has_value(), engine.error(), engine.currentChunk(),
                engine.totalChunks(),  engine.isSpeedBoosted()};
    }

    // The parameters are taken by value because this is a coroutine: its frame keeps its own
    // copies across the wait, while references could outlive what they refer to.
    QCoro::Task<QUrl> speech(QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings)
    {
        // The request is recorded before the wait, so sentLetters() shows it as soon as it is
        // made, whether its reply comes, fails or is dropped later.
        sent.append({text, voiceId, settings});
        const int number = int(sent.size());
        // The answer is looked up when the request is made, and copied, so a case must fill
        // `answers` before the request it is meant for. A number without an entry gets the
        // defaults.
        const Answer answer = answers.count(number) ? answers.at(number) : Answer{};
        co_await Scheduler::shared().sleep(answer.delayMs);
        if (answer.fails)
            throw APIError::serverError(500);
        // The number in the address tells two replies for the same text apart. If chunk 2 is asked
        // for twice, the first reply is B2 and the second B3, and the output's calls show which of
        // them was played.
        co_return QUrl(QStringLiteral("http://backend/%1%2.wav").arg(text.left(1)).arg(number));
    }

    // The letters of the texts sent, in order: "ABC".
    QString sentLetters() const
    {
        QString letters;
        for (const Sent& s : sent)
            letters += s.text.left(1);
        return letters;
    }

    static QString url(const char* name) { return QStringLiteral("http://backend/%1.wav").arg(QLatin1String(name)); }

    // Starts reading the three-chunk text and lets the first chunk's speech arrive.
    void startThreeChunks()
    {
        engine.speak(threeChunks());
        scheduler->runPending();
        scheduler->advance(speechMs);
    }

    // The order of the members is the order of construction, and destruction runs backwards. The
    // scheduler comes first because the others work in its virtual time, the settings precede the
    // engine that holds their address, and the effects come last because they refer to the engine,
    // both outputs and, through the callback, to `sent` and `answers`.
    ScopedScheduler scheduler;
    TemporarySettings settings;
    InstantTTSService engine{&settings.settings};
    FakeSpeechOutput reads;
    FakeSpeechOutput previews;
    QList<Sent> sent;
    std::map<int, Answer> answers;
    ReadAloudEffects effects{engine, reads, previews,
                             [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> s) {
                                 // The lambda is not a coroutine itself; it hands back the task of
                                 // speech(), whose frame has its own copies of the arguments.
                                 // Nothing depends on the lambda's parameters once it has
                                 // returned.
                                 return speech(text, voiceId, s);
                             }};
};

// The state while chunk `chunk` of three is being read.
State reading(int chunk, State s = {})
{
    // These four fields are overwritten whatever `s` holds; the pause, loading, error and boost
    // that a case passes in are kept.
    s.isSpeaking = true;
    s.hasText = true;
    s.currentChunk = chunk;
    s.totalChunks = 3;
    return s;
}

// The empty TestBody() makes the fixture a concrete class, so a table can build a new engine with
// new outputs for each row by hand. GoogleTest does not run SetUp() or TearDown() on such an
// object; the fixture gets along without them, as its members do all the setting up.
struct Case : InstantTTSChunksTest {
    void TestBody() override {}
};

TEST(InstantTTSChunking, TextsAreCutAtSentenceEndsIntoChunksOfAtMost4000Characters)
{
    // The lengths sit on both sides of the limit: 2000 + 1 + 1999 is exactly 4000 and stays
    // together, while 2000 + 1 + 2000 is 4001 and is cut. The space between two sentences counts.
    const QString a2000 = sentence(u'A', 2000);
    const QString b1999 = sentence(u'B', 1999);
    const QString b2000 = sentence(u'B', 2000);
    const QString long4000 = QString(3999, u'x') + u'.';
    const QString noBreak = QString(u'\u00A0');
    // Two paths show in the expected chunks. A text of at most 4000 characters comes back as it
    // is, spaces included. A longer one is cut into sentences that are trimmed, closed with a full
    // stop and joined again by a plain space, whatever white space stood there. Characters are
    // counted as seen: "e" with a combining accent is two code units but one character, so 4000 of
    // them, 8000 units, still take the first path.
    const struct {
        const char* name;
        QString text;
        QStringList chunks;
    } cases[] = {
        {"a short text is one chunk, untouched", "  Hello there. \n", {"  Hello there. \n"}},
        {"spaces alone are one chunk", "   ", {"   "}},
        {"exactly 4000 characters stay one chunk, untrimmed", " " + QString(3998, u'y') + " ",
         {" " + QString(3998, u'y') + " "}},
        {"4000 characters counted as a reader sees them", QString("e\u0301").repeated(4000),
         {QString("e\u0301").repeated(4000)}},
        {"2000 and 1999 join into exactly 4000", a2000 + " " + b1999 + " Cc.", {a2000 + " " + b1999, "Cc."}},
        {"2000 and 2000 make two chunks", a2000 + " " + b2000, {a2000, b2000}},
        {"a sentence of 4000 does not fit an empty chunk but stands alone", long4000 + " " + a2000,
         {long4000, a2000}},
        {"a sentence over the limit stays one chunk", QString(5000, u'z') + ". Tail", {QString(5000, u'z') + ".", "Tail."}},
        {"no sentence end: one chunk, trimmed and closed", "  " + QString(4500, u'w') + " \n",
         {QString(4500, u'w') + "."}},
        {"? and ! inside come out as ., the last piece keeps its own mark",
         QString(2500, u'q') + "?! " + QString(2500, u'r') + "!",
         {QString(2500, u'q') + ".", QString(2500, u'r') + "!"}},
        {"a no-break space ends a sentence", QString(2500, u'n') + "." + noBreak + QString(2500, u'm'),
         {QString(2500, u'n') + ".", QString(2500, u'm') + "."}},
        {"U+2028 and the ideographic space end a sentence",
         QString(2100, u'n') + ".\u2028" + QString(2100, u'm') + ".\u3000" + QString(100, u'k'),
         {QString(2100, u'n') + ".", QString(2100, u'm') + ". " + QString(100, u'k') + "."}},
        {"a CJK text closed only by 。 is one request", QString("漢字").repeated(2500) + "。",
         {QString("漢字").repeated(2500) + "。."}},
        {"a line break ends a sentence as a space does",
         QString(2500, u'l') + ".\n\t" + QString(2500, u'p') + ".\t",
         {QString(2500, u'l') + ".", QString(2500, u'p') + "."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList chunks = InstantTTSService::splitIntoChunks(c.text);
        // The count is compared apart from the contents, so a wrong cut shows up as two small
        // numbers next to lists that are thousands of characters long.
        EXPECT_EQ(chunks.size(), c.chunks.size());
        EXPECT_EQ(chunks, c.chunks);
    }
}

// The whole read, step by step: the published state and what the output is asked to do.
TEST_F(InstantTTSChunksTest, AThreeChunkReadPublishesEachStepAndQueuesEachChunkBehindThePlayingOne)
{
    const QString text = threeChunks();
    // The steps share one engine and each goes on from the state the step before left, so they
    // can't be reordered or run alone. Request A1 goes out at 0 ms and plays at 300, when B2 is
    // asked for; B2 is queued at 600. The end of A1 asks for C3, which is queued at 900. At the
    // end the text is gone, but the counters stay at 3 of 3.
    const struct {
        const char* name;
        std::function<void()> step;
        State expected;
        QStringList outputCalls; // since the step before
        QString letters;         // of every speech request so far
    } steps[] = {
        {"speak returns at once", [&] { engine.speak(text); }, {}, {}, ""},
        {"the start on a later turn asks for chunk 1", [&] { scheduler->runPending(); },
         {.isLoading = true, .hasText = true, .totalChunks = 3}, {"stop"}, "A"},
        {"chunk 1 plays and chunk 2 is asked for", [&] { scheduler->advance(speechMs); },
         {.isSpeaking = true, .hasText = true, .currentChunk = 1, .totalChunks = 3}, {"rate 1", "playNow " + url("A1")},
         "AB"},
        {"chunk 2's audio is queued behind chunk 1", [&] { scheduler->advance(speechMs); },
         {.isSpeaking = true, .hasText = true, .currentChunk = 1, .totalChunks = 3}, {"playNext " + url("B2")}, "AB"},
        {"chunk 1's end adopts chunk 2 and asks for chunk 3", [&] { reads.finish(QUrl(url("A1"))); },
         {.isSpeaking = true, .hasText = true, .currentChunk = 2, .totalChunks = 3}, {}, "ABC"},
        {"chunk 3's audio is queued", [&] { scheduler->advance(speechMs); },
         {.isSpeaking = true, .hasText = true, .currentChunk = 2, .totalChunks = 3}, {"playNext " + url("C3")}, "ABC"},
        {"chunk 2's end adopts chunk 3; nothing more to ask for", [&] { reads.finish(QUrl(url("B2"))); },
         {.isSpeaking = true, .hasText = true, .currentChunk = 3, .totalChunks = 3}, {}, "ABC"},
        {"the last end leaves 3 of 3 and idle", [&] { reads.finish(QUrl(url("C3"))); },
         {.currentChunk = 3, .totalChunks = 3}, {"stop"}, "ABC"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // Clearing the calls before the step limits the comparison to what this step caused. The
        // requests are not cleared, which is why the expected letters grow from row to row.
        reads.calls.clear();
        s.step();
        EXPECT_EQ(state(), s.expected);
        EXPECT_EQ(reads.calls, s.outputCalls);
        EXPECT_EQ(sentLetters(), s.letters);
    }
    // This has to be an ASSERT: the loop below indexes three entries, and reading past the end of
    // a shorter list would abort the run instead of failing the test.
    ASSERT_EQ(sent.size(), 3);
    const QStringList chunks = InstantTTSService::splitIntoChunks(text);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].text, chunks[i]);
        EXPECT_EQ(sent[i].voiceId, settings.settings.preferredVoiceId());
        EXPECT_EQ(sent[i].settings, VoiceSettings::fromSettings(settings.settings));
    }
}

TEST_F(InstantTTSChunksTest, TheReadLogsItsChunksInCharacters)
{
    // The capture must exist before the first speak(), or the opening lines of the log would be
    // missed.
    LogCapture log;
    // The greeting is 7 characters as a reader sees them: five letters, a space and one emoji with
    // its skin tone. It takes 10 UTF-16 code units, since the emoji is four of them, so a log that
    // counted QString::size() would fail here.
    engine.speak(QStringLiteral("Grüße 👋🏽"));
    scheduler->runPending();
    scheduler->advance(speechMs);
    reads.finish(QUrl(url("G1")));
    engine.speak(threeChunks());
    scheduler->runPending();
    // Request numbers run on across reads, so this read's first chunk is A2. It arrives after the
    // first 300 ms, and the second 300 ms bring B3. With B3 already queued, the end of A2 leads
    // straight to "Playing chunk 2/3"; without it the chunk would have to be generated on demand
    // and the log would differ.
    scheduler->advance(2 * speechMs);
    reads.finish(QUrl(url("A2")));
    EXPECT_EQ(log.withPrefix("[InstantTTS]"),
              QStringList({"[InstantTTS] Text length: 7 chars, split into 1 chunk(s)",
                           "[InstantTTS] Generating chunk 1/1 (7 chars)", "[InstantTTS] Playing chunk 1/1",
                           "[InstantTTS] Chunk 1 finished", "[InstantTTS] All chunks finished",
                           "[InstantTTS] Text length: 11945 chars, split into 3 chunk(s)",
                           "[InstantTTS] Generating chunk 1/3 (3981 chars)", "[InstantTTS] Playing chunk 1/3",
                           "[InstantTTS] Pre-generating next chunk (3981 chars)", "[InstantTTS] Chunk 1 finished",
                           "[InstantTTS] Playing chunk 2/3", "[InstantTTS] Pre-generating next chunk (3981 chars)"}));
}

// Replies that fail, come late or belong to another read, and outputs that fail: each case
// starts a fresh three-chunk read, runs its steps, and ends with the read's state, the output's
// calls after the first chunk started, and the letters of the texts asked for.
TEST_F(InstantTTSChunksTest, LateFailedAndStaleRepliesAndFailingAudioEndOrContinueTheReadAsTheyShould)
{
    using Steps = std::function<void(Case&)>;
    // Every row starts at 300 ms with A1 playing and request 2, for chunk B, just sent. A key in
    // `answers` is therefore a request number, not a chunk number: 3 is chunk C if B2 was used,
    // but chunk B again if B had to be asked for on demand.
    const struct {
        const char* name;
        std::map<int, InstantTTSChunksTest::Answer> answers;
        Steps steps;
        State expected;
        QStringList outputCalls;
        QString letters;
    } cases[] = {
        {"a failed pre-generation is generated on demand, loading while still speaking",
         {{2, {.fails = true}}},
         [](auto& t) { t.scheduler->advance(speechMs); t.reads.finish(QUrl(url("A1"))); },
         reading(2, {.isLoading = true}), {}, "ABB"},
        {"the chunk generated on demand plays and the read goes on",
         {{2, {.fails = true}}},
         [](auto& t) {
             // B2 fails at 600 ms without touching the state, because A1 is still playing. The end
             // of A1 then finds nothing queued and asks for B again as request 3, which plays at
             // 900 and sends off C4.
             t.scheduler->advance(speechMs);
             t.reads.finish(QUrl(url("A1")));
             t.scheduler->advance(speechMs);
         },
         reading(2), {"rate 1", "playNow " + url("B3")}, "ABBC"},
        {"a failed pre-generation of chunk 3 is generated on demand too",
         {{3, {.fails = true}}},
         [](auto& t) {
             t.scheduler->advance(speechMs);
             t.reads.finish(QUrl(url("A1")));
             t.scheduler->advance(speechMs);
             t.reads.finish(QUrl(url("B2")));
             t.scheduler->advance(speechMs);
         },
         reading(3), {"playNext " + url("B2"), "rate 1", "playNow " + url("C4")}, "ABCC"},
        {"a chunk generated on demand that fails ends the read with the error",
         {{2, {.fails = true}}, {3, {.fails = true}}},
         [](auto& t) {
             // The same failure is judged by who is waiting for it. Request 2 is a pre-generation
             // and its error is swallowed; request 3 is the chunk the read is waiting for, so its
             // error is published and the read ends at chunk 2.
             t.scheduler->advance(speechMs);
             t.reads.finish(QUrl(url("A1")));
             t.scheduler->advance(speechMs);
         },
         {.error = "Server error: 500", .currentChunk = 2, .totalChunks = 3}, {"stop"}, "ABB"},
        {"a pre-generation still under way when its turn comes: the on-demand reply plays, the late one is dropped",
         {{2, {.delayMs = 5000}}},
         [](auto& t) {
             // B2 is due at 5300 ms. The end of A1 at 300 asks for B3, which plays at 600, and C4
             // is queued at 900. The advance reaches exactly 5300, so the late B2 does arrive and
             // has to be ignored.
             t.reads.finish(QUrl(url("A1")));
             t.scheduler->advance(5000);
         },
         reading(2), {"rate 1", "playNow " + url("B3"), "playNext " + url("C4")}, "ABBC"},
        {"a pre-generation that lands first while its chunk is asked for on demand plays; the on-demand reply is dropped",
         {{2, {.delayMs = 600}}, {3, {.delayMs = 5000}}},
         [](auto& t) {
             // Here the pre-generation wins: B2 lands at 900 ms and plays although B3 is under
             // way, and C4 is queued at 1200. B3 arrives at 5300, after its chunk has started, and
             // must not restart it.
             t.reads.finish(QUrl(url("A1")));
             t.scheduler->advance(5000);
         },
         reading(2), {"rate 1", "playNow " + url("B2"), "playNext " + url("C4")}, "ABBC"},
        {"a late pre-generation failure does not end a chunk generated on demand",
         {{2, {.delayMs = 600, .fails = true}}, {3, {.delayMs = 1000}}},
         [](auto& t) {
             // After this advance the clock stands at 900 ms: B2 has just failed, while B3 is not
             // due until 1300. The read must still be loading, with no error.
             t.reads.finish(QUrl(url("A1")));
             t.scheduler->advance(600);
         },
         reading(2, {.isLoading = true}), {}, "ABB"},
        {"pause while a chunk is generated on demand: it waits, loaded, until resume",
         {{2, {.fails = true}}},
         [](auto& t) {
             t.scheduler->advance(speechMs);
             t.reads.finish(QUrl(url("A1")));
             t.engine.pause();
             t.scheduler->advance(speechMs);
             // Checked before the resume because the final state no longer shows it: B3 has
             // arrived, so loading is over, but the output was asked to load it and not to play.
             EXPECT_EQ(t.state(), reading(2, {.isPaused = true}));
             EXPECT_EQ(t.reads.calls, QStringList({"pause", "load " + url("B3")}));
             t.engine.resume();
         },
         reading(2), {"pause", "load " + url("B3"), "rate 1", "playNow " + url("B3")}, "ABBC"},
        {"the next chunk's audio arriving meanwhile waits behind the held one",
         {{2, {.fails = true}}},
         [](auto& t) {
             t.scheduler->advance(speechMs);
             t.reads.finish(QUrl(url("A1")));
             t.engine.pause();
             // Two periods are needed: B3 arrives at 900 ms and C4, asked for once B3 was there,
             // at 1200. Both are just loaded during the pause, and the resume must play B3 before
             // it queues C4.
             t.scheduler->advance(2 * speechMs);
             t.engine.resume();
         },
         reading(2),
         {"pause", "load " + url("B3"), "load " + url("C4"), "rate 1", "playNow " + url("B3"), "playNext " + url("C4")},
         "ABBC"},
        {"audio of the playing chunk that fails ends the read",
         {},
         [](auto& t) { t.reads.fail(QUrl(url("A1")), "Server returned 404 Not Found"); },
         {.error = "Server returned 404 Not Found", .currentChunk = 1, .totalChunks = 3}, {"stop"}, "AB"},
        {"audio of the queued chunk that fails ends the read",
         {},
         [](auto& t) {
             t.scheduler->advance(speechMs);
             t.reads.fail(QUrl(url("B2")));
         },
         {.error = "Playback failed", .currentChunk = 1, .totalChunks = 3}, {"playNext " + url("B2"), "stop"}, "AB"},
        {"stop drops the pending pre-generation",
         {},
         [](auto& t) {
             t.engine.stop();
             t.scheduler->advance(speechMs);
         },
         {}, {"stop"}, "AB"},
        {"a new text drops the old read's replies and restarts the counters and the boost",
         {{3, {.delayMs = 100}}},
         [](auto& t) {
             t.engine.toggleSpeedBoost();
             t.engine.speak(sentence(u'D', 100));
             // The new read's request is number 3 and takes 100 ms, so D3 plays at 400 ms. The old
             // read's B2 arrives at 600, within the same advance, and must not be queued behind
             // it.
             t.scheduler->runPending();
             t.scheduler->advance(speechMs);
         },
         {.isSpeaking = true, .hasText = true, .currentChunk = 1, .totalChunks = 1},
         {"rate 1.5", "stop", "rate 1", "playNow " + url("D3")}, "ABD"},
        {"playAudio drops the chunked read's queue and its replies",
         {},
         [](auto& t) {
             t.engine.playAudio(QUrl(url("single")));
             t.scheduler->advance(speechMs);
             t.reads.finish(QUrl(url("A1")));
         },
         {.isSpeaking = true}, {"stop", "rate 1", "playNow " + url("single")}, "AB"},
        {"the boost set while chunk 1 is generated applies to it",
         {},
         [](auto& t) {
             t.engine.stop();
             // This drops the call made by the stop() above, so the "stop" in the expected calls
             // is the one that starts the new read. The old B2 and the new A3 both land at 600 ms,
             // and just A3 may reach the output.
             t.reads.calls.clear();
             t.engine.speak(threeChunks());
             t.scheduler->runPending();
             t.engine.toggleSpeedBoost();
             t.scheduler->advance(speechMs);
         },
         reading(1, {.isSpeedBoosted = true}), {"stop", "rate 1.5", "rate 1.5", "playNow " + url("A3")}, "ABA" "B"},
        {"a chunk that ends at once, with next to no audio, moves the read on",
         {},
         [](auto& t) {
             t.scheduler->advance(speechMs);
             t.reads.finish(QUrl(url("A1")));
             // C3 was asked for a moment ago and has not arrived, so this end asks for chunk 3
             // again as request 4. Both replies are due at 900 ms; C3 comes first and plays, and
             // C4 is dropped.
             t.reads.finish(QUrl(url("B2")));
             t.scheduler->advance(speechMs);
         },
         reading(3), {"playNext " + url("B2"), "rate 1", "playNow " + url("C3")}, "ABCC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Case fixture;
        // The answers go in before speak(), since each request looks up its own when it is made.
        fixture.answers = c.answers;
        fixture.engine.speak(threeChunks());
        fixture.scheduler->runPending();
        fixture.scheduler->advance(speechMs);
        fixture.reads.calls.clear();
        c.steps(fixture);
        EXPECT_EQ(fixture.state(), c.expected);
        EXPECT_EQ(fixture.reads.calls, c.outputCalls);
        EXPECT_EQ(fixture.sentLetters(), c.letters);
    }
}

TEST_F(InstantTTSChunksTest, TheFirstChunkFailingKeepsTheTextAndCountUntilTheNextStart)
{
    answers[1] = {.fails = true};
    LogCapture log;
    engine.speak(threeChunks());
    scheduler->runPending();
    scheduler->advance(speechMs);
    // Unlike a later chunk that fails, the first one leaves the text in place, with the counters
    // at 0 of 3. The single "stop" below belongs to the start of the read; the failure itself asks
    // nothing of the output.
    EXPECT_EQ(state(), (State{.hasText = true, .error = "Server error: 500", .totalChunks = 3}));
    EXPECT_TRUE(log.contains("[InstantTTS] Failed: Server error: 500"));
    EXPECT_EQ(reads.calls, QStringList{"stop"});

    // Spaces count as a text: they are sent unchanged as one chunk, and starting this read clears
    // the error of the last one.
    engine.speak(QStringLiteral("   "));
    scheduler->runPending();
    EXPECT_EQ(state(), (State{.isLoading = true, .hasText = true, .totalChunks = 1}));
    EXPECT_EQ(sent.last().text, "   ");
    // The number of waiting tasks is taken first, so the comparison below proves that an empty
    // text schedules nothing and leaves the read under way alone.
    const int pending = scheduler->pendingCount();
    engine.speak(QString());
    EXPECT_TRUE(log.contains("[InstantTTS] Empty text, ignoring"));
    EXPECT_EQ(scheduler->pendingCount(), pending);
}

} // namespace
