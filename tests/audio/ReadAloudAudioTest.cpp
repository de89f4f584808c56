// Read-aloud on the real sound server: the engine, its effects and the speech outputs play
// speech of the local backend (in its tone mode: a 440 Hz tone as long as the words would take)
// to null sinks made for each test, whose monitors are recorded and analysed here.
#include <QCoreApplication>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/ReadAloudEffects.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "services/InstantTTSService.h"
#include "support/BackendSpeech.h"
#include "support/DevBackend.h"
#include "support/LogCapture.h"
#include "support/SinkRecorder.h"
#include "support/SoundAnalysis.h"
#include "support/TemporarySettings.h"

namespace {

using SoundAnalysis::sounding;
using SoundAnalysis::Span;
// Samples per second of the recordings. Divide a sample index by it to get seconds, as double,
// since both sides are integers.
constexpr int rate = SinkRecorder::rate;
// The tone lasts 400 ms a word.
constexpr double secondsPerWord = 0.4;

// Only the number of words matters to the tone, not what they say: words(5) gives 5 * 0.4 = 2.0 s
// of sound. A count of 0 gives an empty text.
QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("word"));
    return list.join(QLatin1Char(' '));
}

// The process id keeps test programs running side by side apart, and the counter keeps the sinks
// of one program apart. The counter runs on through all the tests, so each fixture gets two new
// names.
QString sinkName(const char* role)
{
    static int made = 0;
    return QStringLiteral("kelvora_tts_%1_%2_%3").arg(QCoreApplication::applicationPid()).arg(++made).arg(QLatin1String(role));
}

std::unique_ptr<DevBackend> toneBackend()
{
    // No speech program exists at this path, which puts the backend in its tone mode. The variable
    // is set just while the backend is constructed, so nothing started later in this process
    // inherits it.
    qputenv("KELVORA_DEVBACKEND_ESPEAK", "/nonexistent/espeak-ng");
    auto backend = std::make_unique<DevBackend>();
    qunsetenv("KELVORA_DEVBACKEND_ESPEAK");
    return backend;
}

// Reads and previews each have an output and a sink of their own, so a test can tell from the two
// recordings which of them sounded, even while both play. GoogleTest makes a new fixture for each
// test, so the sinks, the backend and the log start empty every time.
class ReadAloudAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the bodies can use the
        // outputs and the effects without checking them.
        ASSERT_TRUE(readSink.isReady() && previewSink.isReady());
        ASSERT_FALSE(backend->baseUrl().isEmpty());
        ASSERT_TRUE(speech.isSignedIn());
        reads = std::make_unique<SinkSpeechOutput>(readSink.device());
        previews = std::make_unique<SinkSpeechOutput>(previewSink.device());
        effects = std::make_unique<ReadAloudEffects>(
            engine, *reads, *previews,
            [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                // Texts that need speech generated, such as previews, reach the backend here.
                // Reads started with playAudio already have an address.
                return speech(text, voiceId, settings);
            });
        // The sound server starts a new stream late: the recording runs a second before anything plays.
        ASSERT_TRUE(readSink.recordMore(1000));
    }

    // The address of `count` words of speech.
    QUrl speechOf(int count) { return speech.speechOf(words(count)); }

    // Polls the position of the output, not the one the engine publishes, and runs the event loop
    // meanwhile. It returns false after 10 s, so callers wrap it in ASSERT_TRUE.
    bool waitUntilPlayedTo(double seconds)
    {
        return QTest::qWaitFor([&] { return reads->currentTime() >= seconds; }, 10000);
    }
    // Looks through everything captured so far, so a finish line from an earlier read would
    // satisfy it at once. A test that waits for a second read to finish has to clear the log
    // first, as the speed boost test does.
    bool waitUntilFinished() { return QTest::qWaitFor([&] { return log.contains("[InstantTTS] Playback finished"); }, 20000); }

    // The order of these members matters. Each is built after those it uses: speech after the
    // backend, the outputs in SetUp after their sinks. Destruction runs the other way, so the
    // effects go before the outputs, the engine and the speech they were given.
    LogCapture log;
    SinkRecorder readSink{sinkName("reads")};
    SinkRecorder previewSink{sinkName("previews")};
    std::unique_ptr<DevBackend> backend = toneBackend();
    BackendSpeech speech{*backend};
    TemporarySettings settings;
    InstantTTSService engine{&settings.settings};
    std::unique_ptr<SinkSpeechOutput> reads;
    std::unique_ptr<SinkSpeechOutput> previews;
    std::unique_ptr<ReadAloudEffects> effects;
};

TEST_F(ReadAloudAudioTest, ASpeechAddressIsHeardWholeWhileItsPositionIsPublishedThenTheEngineIsIdle)
{
    const QUrl url = speechOf(5);
    // The engine sets its time and duration back to 0 at the end, as checked below, so the largest
    // values seen on the way are kept here.
    double latestTime = 0;
    double knownDuration = 0;
    QObject::connect(&engine, &InstantTTSService::currentTimeChanged, [&] { latestTime = std::max(latestTime, engine.currentTime()); });
    QObject::connect(&engine, &InstantTTSService::durationChanged, [&] { knownDuration = std::max(knownDuration, engine.duration()); });

    engine.playAudio(url);
    EXPECT_TRUE(engine.isSpeaking());
    ASSERT_TRUE(waitUntilFinished());
    EXPECT_FALSE(engine.isSpeaking());
    EXPECT_FALSE(engine.error().has_value());
    EXPECT_EQ(engine.currentTime(), 0);
    EXPECT_EQ(engine.duration(), 0);
    // The recording trails the engine by the stream's latency. Without this extra stretch the end
    // of the tone could be missing from the samples.
    ASSERT_TRUE(readSink.recordMore(300));

    const QList<Span> heard = sounding(readSink.samples(), rate);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_NEAR(SoundAnalysis::heardSeconds(readSink.samples(), rate), 5 * secondsPerWord, 0.08);
    EXPECT_NEAR(knownDuration, 5 * secondsPerWord, 0.02);
    // The position is published in steps, so the last one seen may fall well short of the 2.0 s
    // that the five words last. It must not go past them.
    EXPECT_GT(latestTime, 1.2);
    EXPECT_LE(latestTime, 5 * secondsPerWord + 0.01);
}

// The output's sink is reused by every read: the tenth read sounds as the first did.
TEST_F(ReadAloudAudioTest, EveryReadOnALongLivedOutputIsHeard)
{
    // Each of these reads is cut off after at least 0.2 s, so the tenth meets an output that has
    // been started and stopped nine times.
    for (int read = 1; read < 10; ++read) {
        engine.playAudio(speechOf(5));
        ASSERT_TRUE(waitUntilPlayedTo(0.2)) << "read " << read;
        engine.stop();
    }
    ASSERT_TRUE(readSink.recordMore(300));
    // Taken after another 300 ms of recording, so that what was left of the ninth read lies before
    // this index and is not counted with the tenth.
    const qint64 lastReadFrom = readSink.length();
    engine.playAudio(speechOf(2));
    ASSERT_TRUE(waitUntilFinished());
    ASSERT_TRUE(readSink.recordMore(300));

    EXPECT_EQ(sounding(readSink.samples(), rate, lastReadFrom).size(), 1);
    EXPECT_NEAR(SoundAnalysis::heardSeconds(readSink.samples(), rate, lastReadFrom), 2 * secondsPerWord, 0.08);
}

TEST_F(ReadAloudAudioTest, APauseIsSilentUntilResumeAndNothingIsLost)
{
    engine.playAudio(speechOf(10));
    ASSERT_TRUE(waitUntilPlayedTo(1.0));
    engine.togglePause();
    const double pausedAt = double(readSink.length()) / rate;
    ASSERT_TRUE(readSink.recordMore(800));
    // The list has one entry for each stream on the sink, so this checks two things: the stream is
    // still there, and it is corked.
    EXPECT_EQ(readSink.streamsCorked(), QList<bool>{true}) << "the server asks a paused read for nothing";
    engine.togglePause();
    ASSERT_TRUE(waitUntilFinished());
    ASSERT_TRUE(readSink.recordMore(300));
    EXPECT_TRUE(readSink.streamsCorked().isEmpty());

    const QList<Span> heard = sounding(readSink.samples(), rate);
    ASSERT_EQ(heard.size(), 2);
    // The pause was recorded for 0.8 s, and 0.1 s is allowed for latency and the edges of the
    // sound. The total of 4.0 s below then shows that nothing was skipped or played twice.
    EXPECT_GE(heard[1].start - heard[0].end, 0.7);
    EXPECT_LT(heard[0].end, pausedAt + 0.8 + 0.1); // the stream's latency, not sound after the pause
    EXPECT_NEAR(SoundAnalysis::heardSeconds(readSink.samples(), rate), 10 * secondsPerWord, 0.08);
}

// The rest after the boost is shorter by the multiplier and keeps the tone's pitch.
TEST_F(ReadAloudAudioTest, TheSpeedBoostShortensTheRestWithoutRaisingThePitch)
{
    for (const bool whilePaused : {false, true}) {
        SCOPED_TRACE(whilePaused ? "boosted while paused" : "boosted while playing");
        const qint64 from = readSink.length();
        // The finish line of the first pass would otherwise end the wait of the second one before
        // its read is over.
        log.clear();
        engine.playAudio(speechOf(10));
        ASSERT_TRUE(waitUntilPlayedTo(1.0));
        if (whilePaused)
            engine.pause();
        const double boostedAt = reads->currentTime();
        engine.toggleSpeedBoost();
        // On the second pass this also shows that the boost did not carry over from the first
        // read, because the toggle would then have turned it off.
        EXPECT_TRUE(engine.isSpeedBoosted());
        if (whilePaused) {
            ASSERT_TRUE(readSink.recordMore(800));
            engine.resume();
        }
        ASSERT_TRUE(waitUntilFinished());
        ASSERT_TRUE(readSink.recordMore(300));

        const QList<Span> heard = sounding(readSink.samples(), rate, from);
        ASSERT_EQ(heard.size(), whilePaused ? 2 : 1);
        if (whilePaused) {
            EXPECT_GE(heard[1].start - heard[0].end, 0.7);
        }
        // What was played before the boost counts in full and the rest is divided by 1.5. Boosted
        // at 1.0 s, the 4.0 s of speech take 1.0 + 3.0 / 1.5 = 3.0 s.
        const double expected = boostedAt + (10 * secondsPerWord - boostedAt) / 1.5;
        EXPECT_NEAR(SoundAnalysis::heardSeconds(readSink.samples(), rate, from), expected, 0.15);
        const Span& last = heard.last();
        // About 2 s remain after the boost, so this window lies wholly in the boosted part. Merely
        // playing the samples faster would raise the tone to 440 * 1.5 = 660 Hz.
        EXPECT_NEAR(SoundAnalysis::frequency(readSink.samples(), rate, last.end - 1.0, last.end - 0.1), 440, 20);
    }
}

TEST_F(ReadAloudAudioTest, AnAddressThatGivesNoAudioEndsInAnError)
{
    // The request itself succeeds with status 200, so this failure can only show when the body is
    // decoded, unlike the missing file and the refused connection.
    backend->script(QJsonObject{{"method", "GET"}, {"path", "/media/page.wav"}, {"status", 200},
                                {"body", "<html><body>Not audio at all</body></html>"}});
    const struct {
        const char* name;
        QString address;
    } cases[] = {
        {"missing", backend->baseUrl().toString() + "/media/missing.wav"},
        {"web page", backend->baseUrl().toString() + "/media/page.wav"},
        {"refused", QStringLiteral("http://127.0.0.1:1/speech.wav")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.playAudio(QUrl(c.address));
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.error().has_value(); }, 15000));
        EXPECT_FALSE(engine.isSpeaking());
        EXPECT_FALSE(engine.error()->isEmpty());
    }
    EXPECT_TRUE(sounding(readSink.samples(), rate).isEmpty());
}

// A valid file without a single sample still ends, and ends well.
TEST_F(ReadAloudAudioTest, AnAudioWithoutSoundEndsAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.wav");
    // A length of 0 gives a file with a header and no samples. The exit code is checked so that a
    // missing or failing ffmpeg is not taken for a playback failure.
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "anullsrc=r=24000:cl=mono", "-t", "0",
                                           path}),
              0);
    engine.playAudio(QUrl::fromLocalFile(path));
    ASSERT_TRUE(waitUntilFinished());
    EXPECT_FALSE(engine.isSpeaking());
    EXPECT_FALSE(engine.error().has_value());
}

// Sound that stops moving, because the sound server hangs or the audio stops arriving, fails
// the playback after 10 s instead of showing a player that plays nothing.
TEST_F(ReadAloudAudioTest, PlaybackThatMakesNoProgressFailsAfterTenSeconds)
{
    // The reply is held for 60 s, longer than the 20 s the test waits, so the audio cannot arrive
    // in time to rescue the playback.
    backend->script(QJsonObject{{"method", "GET"}, {"path", "/media/slow.wav"}, {"status", 200}, {"delayMs", 60000}});
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"a hung sound server",
         [&] {
             // Sixty words last 24 s, so the read cannot reach its end before the lack of progress
             // is noticed. It has to be sounding before the sink is suspended, or the case would
             // test a slow start instead.
             engine.playAudio(speechOf(60));
             ASSERT_TRUE(waitUntilPlayedTo(0.3));
             QProcess::execute("pactl", {"suspend-sink", readSink.name(), "1"});
         }},
        {"a stalled connection", [&] { engine.playAudio(QUrl(backend->baseUrl().toString() + "/media/slow.wav")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.error().has_value(); }, 20000));
        EXPECT_FALSE(engine.isSpeaking());
        // Wakes the sink again, so that the next case fails because of its own connection and not
        // because of a sink that is still suspended.
        QProcess::execute("pactl", {"suspend-sink", readSink.name(), "0"});
    }
}

TEST_F(ReadAloudAudioTest, AnMp3AtAnotherRateInStereoPlaysAtItsPitch)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.mp3");
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5",
                                           "-ac", "2", "-ar", "44100", path}),
              0);
    engine.playAudio(QUrl::fromLocalFile(path));
    ASSERT_TRUE(waitUntilFinished());
    ASSERT_TRUE(readSink.recordMore(300));

    const QList<Span> heard = sounding(readSink.samples(), rate);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_NEAR(SoundAnalysis::heardSeconds(readSink.samples(), rate), 1.5, 0.1); // with the encoder's padding
    // The first and last 0.2 s are left out, because the edges of the sound would blur the
    // measurement. A wrong sample rate would show here: 44100 Hz audio played as 24000 Hz would
    // sound at about 239 Hz.
    EXPECT_NEAR(SoundAnalysis::frequency(readSink.samples(), rate, heard[0].start + 0.2, heard[0].end - 0.2), 440, 5);
}

TEST_F(ReadAloudAudioTest, APreviewSoundsOverAReadAndEachEndsOnItsOwn)
{
    // The read lasts 2.8 s and the preview 1.2 s, so a preview asked for at 0.5 s has room to
    // sound while the read goes on.
    engine.playAudio(speechOf(7));
    ASSERT_TRUE(waitUntilPlayedTo(0.5));
    engine.previewVoice("voice-b", words(3), VoiceSettings{});
    EXPECT_TRUE(engine.isPreviewPlaying());
    ASSERT_TRUE(waitUntilFinished());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isPreviewPlaying(); }, 10000));
    ASSERT_TRUE(readSink.recordMore(300));

    const QList<Span> read = sounding(readSink.samples(), rate);
    const QList<Span> preview = sounding(previewSink.samples(), rate);
    ASSERT_EQ(read.size(), 1);
    ASSERT_EQ(preview.size(), 1);
    EXPECT_NEAR(SoundAnalysis::heardSeconds(readSink.samples(), rate), 7 * secondsPerWord, 0.08);
    EXPECT_NEAR(SoundAnalysis::heardSeconds(previewSink.samples(), rate), 3 * secondsPerWord, 0.08);
    EXPECT_FALSE(engine.previewingVoiceId().has_value());
}

TEST_F(ReadAloudAudioTest, StoppingTheReadLeavesThePreviewSounding)
{
    engine.playAudio(speechOf(10));
    ASSERT_TRUE(waitUntilPlayedTo(0.5));
    engine.previewVoice("voice-b", words(5), VoiceSettings{});
    // Waits for the preview in the recording itself, because isPreviewPlaying is already true
    // while its speech is still being fetched. The stop then comes while the preview can be heard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sounding(previewSink.samples(), rate).isEmpty(); }, 10000));
    engine.stop();
    EXPECT_TRUE(engine.isPreviewPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isPreviewPlaying(); }, 10000));
    ASSERT_TRUE(readSink.recordMore(300));

    // The whole read would last 4.0 s, so less than 3.0 s shows that the stop cut it short.
    EXPECT_LT(SoundAnalysis::heardSeconds(readSink.samples(), rate), 10 * secondsPerWord - 1.0);
    const QList<Span> preview = sounding(previewSink.samples(), rate);
    ASSERT_EQ(preview.size(), 1);
    EXPECT_NEAR(SoundAnalysis::heardSeconds(previewSink.samples(), rate), 5 * secondsPerWord, 0.08);
}

TEST_F(ReadAloudAudioTest, APreviewAnsweredAfterItWasStoppedIsNeverHeard)
{
    // The late reply carries an address that can be played, so silence afterwards comes from the
    // stop and not from a lack of audio.
    backend->script(QJsonObject{{"method", "POST"}, {"path", "/api/tts/instant"}, {"status", 200}, {"delayMs", 700},
                                {"body", QJsonObject{{"audioUrl", speechOf(3).toString()}}}});
    engine.previewVoice("voice-b", words(3), VoiceSettings{});
    engine.stopPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return speech.answered() == 1; }, 10000));
    // Recorded after the answer has arrived, and longer than the 1.2 s the preview would last, so
    // a preview that started anyway would be in the samples.
    ASSERT_TRUE(previewSink.recordMore(2000));

    EXPECT_TRUE(sounding(previewSink.samples(), rate).isEmpty());
    EXPECT_FALSE(engine.isPreviewPlaying());
    EXPECT_FALSE(engine.error().has_value());
}

// No stream runs (each one is corked, or none is open) while the next sound is still on its way
// (its audio fetched slowly), and that sound is then heard whole: the first item of a read, the item after one that
// has ended, and a voice preview.
TEST_F(ReadAloudAudioTest, WhileTheNextSoundIsOnItsWayNoStreamRunsAndItIsHeardWholeWhenItComes)
{
    // Speech whose audio the backend hands out 2.5 s after it is asked for.
    const auto late = [&](int count) {
        const QUrl url = speechOf(count);
        backend->script(QJsonObject{{"method", "GET"}, {"path", url.path()}, {"delayMs", 2500}, {"times", 2}});
        return url;
    };
    // Here words is the total heard in a case, and stretches is how many separate sounds it makes.
    // The second case has 2 + 3 words in two stretches, split by the silence while the late item
    // is fetched.
    const struct {
        const char* name;
        SinkRecorder& sink;
        SpeechOutput& output;
        std::function<void()> play;
        int words;
        int stretches;
    } cases[] = {
        {"the first item", readSink, *reads, [&] { reads->playNow(late(3)); }, 3, 1},
        {"the item after one that ended", readSink, *reads,
         [&] {
             // These two words last 0.8 s, well under the 2.5 s delay of the next item, so the
             // output runs out of sound and has to wait.
             reads->playNow(speechOf(2));
             reads->playNext(late(3));
         },
         2 + 3, 2},
        {"a voice preview", previewSink, *previews,
         [&] {
             backend->script(QJsonObject{{"method", "POST"}, {"path", "/api/tts/instant"}, {"status", 200},
                                         {"body", QJsonObject{{"audioUrl", late(3).toString()}}}});
             bool asked = false;
             // The engine asks for the preview to be played only once the backend has answered
             // with an address. Waiting for that makes the checks below cover the slow fetch of
             // the audio, not the request before it.
             const QMetaObject::Connection asking = QObject::connect(&engine, &InstantTTSService::previewPlayRequested, [&] { asked = true; });
             engine.previewVoice("voice-b", words(3), VoiceSettings{});
             ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 10000));
             QObject::disconnect(asking);
         },
         3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 from = c.sink.length();
        QList<QUrl> ended;
        bool failed = false;
        const QMetaObject::Connection finishes = QObject::connect(&c.output, &SpeechOutput::itemFinished, [&](const QUrl& url) { ended.append(url); });
        const QMetaObject::Connection failures = QObject::connect(&c.output, &SpeechOutput::itemFailed, [&] { failed = true; });
        c.play();
        // With one stretch this holds at once, as nothing has to end first. With two it waits
        // until the first item is over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == c.stretches - 1; }, 10000)) << "what came at once is heard";
        // An empty list passes as well as corked streams do. The limit of 1 s stays below the 2.5
        // s delay, so the wait cannot run on into the late sound.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !c.sink.streamsCorked().contains(false); }, 1000));
        EXPECT_EQ(ended.size(), c.stretches - 1) << "while the late sound is still on its way";
        // A failure ends the wait too, so a broken case is reported at once instead of after 15 s.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == c.stretches || failed; }, 15000));
        ASSERT_TRUE(c.sink.recordMore(300));
        // Both connections write to variables of this pass of the loop, so they must be gone
        // before the next pass, which may use the same output again.
        QObject::disconnect(finishes);
        QObject::disconnect(failures);

        EXPECT_FALSE(failed);
        EXPECT_EQ(sounding(c.sink.samples(), rate, from).size(), c.stretches);
        EXPECT_NEAR(SoundAnalysis::heardSeconds(c.sink.samples(), rate, from), c.words * secondsPerWord, 0.08);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.sink.streamsCorked().isEmpty(); }, 2000)) << "and none once it is over";
    }
}

} // namespace
