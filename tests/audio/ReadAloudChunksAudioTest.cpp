// Chunked reads on the real sound server: the engine and its effects read texts of three chunks
// with speech of the local backend in its letter tone (the pitch tells each chunk's first letter),
// to a null sink whose monitor is recorded, so that the recording shows which chunk sounded when.
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/ReadAloudEffects.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "services/InstantTTSService.h"
#include "support/BackendSpeech.h"
#include "support/FakeSpeechOutput.h"
#include "support/LogCapture.h"
#include "support/SinkRecorder.h"
#include "support/SoundAnalysis.h"
#include "support/TemporarySettings.h"

namespace {

using SoundAnalysis::Span;
constexpr int rate = SinkRecorder::rate;
// A chunk is six words of the letter tone: 2.4 s.
constexpr double chunkSeconds = 6 * 0.4;

// Two sentences of three long words each, all of `letter`: one chunk of about 3970 characters.
QString chunkOf(QChar letter)
{
    const QString word = QString(660, letter.toLower());
    const QString sentence = letter + word.mid(1) + u' ' + word + u' ' + word + u'.';
    return sentence + u' ' + sentence;
}

QString threeChunks() { return chunkOf(u'A') + u' ' + chunkOf(u'B') + u' ' + chunkOf(u'C'); }

// What sounded, in order: the letter of each stretch of one pitch and how long it lasted. The
// pitch is read every 100 ms where the recording sounds.
QList<QPair<QChar, double>> lettersHeard(const std::vector<qint16>& samples, qint64 from = 0)
{
    QList<QPair<QChar, double>> heard;
    for (const Span& span : SoundAnalysis::sounding(samples, rate, from, 0)) {
        for (double at = span.start; at + 0.1 <= span.end; at += 0.1) {
            const double pitch = SoundAnalysis::frequency(samples, rate, at, at + 0.1);
            const QChar letter(u'a' + qRound((pitch - 300) / 40));
            if (heard.isEmpty() || heard.last().first != letter)
                heard.append({letter, 0});
            heard.last().second += 0.1;
        }
    }
    return heard;
}

QString letters(const QList<QPair<QChar, double>>& heard)
{
    QString text;
    for (const auto& [letter, seconds] : heard)
        text += letter;
    return text;
}

QString sinkName()
{
    static int made = 0;
    return QStringLiteral("kelvora_chunks_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
}

class ReadAloudChunksAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(readSink.isReady());
        ASSERT_TRUE(speech.isSignedIn());
        reads = std::make_unique<SinkSpeechOutput>(readSink.device());
        effects = std::make_unique<ReadAloudEffects>(
            engine, *reads, previews,
            [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                return speech(text, voiceId, settings);
            });
        QObject::connect(&engine, &InstantTTSService::currentChunkChanged, [this] {
            chunks.append(engine.currentChunk());
            chunkStartedMs.append(QDateTime::currentMSecsSinceEpoch());
        });
        // The sound server starts a new stream late: the recording runs a second before anything plays.
        ASSERT_TRUE(readSink.recordMore(1000));
    }

    // Scripts the next speech requests in turn: an empty object answers normally.
    void scriptSpeech(const QList<QJsonObject>& replies)
    {
        for (QJsonObject reply : replies) {
            reply.insert("method", "POST");
            reply.insert("path", "/api/tts/instant");
            if (!reply.contains("status") && !reply.contains("delayMs"))
                reply.insert("delayMs", 0);
            backend->script(reply);
        }
    }

    bool waitUntilOver(int ms = 30000)
    {
        return QTest::qWaitFor([&] { return log.contains("[InstantTTS] All chunks finished"); }, ms);
    }

    LogCapture log;
    SinkRecorder readSink{sinkName()};
    std::unique_ptr<DevBackend> backend = letterToneBackend();
    BackendSpeech speech{*backend};
    TemporarySettings settings;
    InstantTTSService engine{&settings.settings};
    std::unique_ptr<SinkSpeechOutput> reads;
    FakeSpeechOutput previews;
    std::unique_ptr<ReadAloudEffects> effects;
    QList<int> chunks;
    QList<qint64> chunkStartedMs;
};

TEST_F(ReadAloudChunksAudioTest, ThreeChunksFollowEachOtherWithoutAGapEachWholeAndOnce)
{
    engine.speak(threeChunks());
    ASSERT_TRUE(waitUntilOver());
    ASSERT_TRUE(readSink.recordMore(300));
    EXPECT_EQ(chunks, QList<int>({1, 2, 3}));
    EXPECT_EQ(engine.currentChunk(), 3);
    EXPECT_EQ(engine.totalChunks(), 3);
    EXPECT_FALSE(engine.isSpeaking() || engine.isLoading());
    EXPECT_FALSE(engine.error().has_value());

    // One stretch of sound (no silence at a junction beyond a dropout), the three tones in order.
    const QList<Span> heard = SoundAnalysis::sounding(readSink.samples(), rate);
    EXPECT_EQ(heard.size(), 1);
    const auto tones = lettersHeard(readSink.samples());
    ASSERT_EQ(letters(tones), "abc");
    for (const auto& [letter, seconds] : tones)
        EXPECT_NEAR(seconds, chunkSeconds, 0.25) << QString(letter).toStdString();

    // Three requests with the chunks' texts, the voice and its five settings; the second one
    // arrived while the first chunk sounded.
    const QJsonArray requests = backend->journal("/api/tts/instant");
    ASSERT_EQ(requests.size(), 3);
    const QStringList texts = InstantTTSService::splitIntoChunks(threeChunks());
    for (int i = 0; i < 3; ++i) {
        const QJsonObject body = QJsonDocument::fromJson(requests[i]["body"].toString().toUtf8()).object();
        EXPECT_EQ(body["text"].toString(), texts[i]);
        EXPECT_EQ(body["voiceId"].toString(), settings.settings.preferredVoiceId());
        EXPECT_EQ(body["voiceSettings"].toObject().keys(),
                  QStringList({"similarity_boost", "speed", "stability", "style", "use_speaker_boost"}));
    }
    ASSERT_EQ(chunkStartedMs.size(), 3);
    EXPECT_GE(requests[1]["receivedMs"].toInteger(), chunkStartedMs[0] - 50);
    EXPECT_LT(requests[1]["receivedMs"].toInteger(), chunkStartedMs[1]);
}

// Chunk 2's pre-generation fails or answers after chunk 1 has ended: chunk 2 is generated when
// its turn comes, the read shows it is loading while still speaking, and no chunk sounds twice.
TEST_F(ReadAloudChunksAudioTest, AChunkNotReadyInTimeIsGeneratedOnDemandAndHeardOnce)
{
    const struct {
        const char* name;
        QJsonObject secondReply;
    } cases[] = {
        {"pre-generation fails", QJsonObject{{"status", 500}, {"body", "busy"}}},
        {"pre-generation answers after chunk 1's end", QJsonObject{{"delayMs", int(chunkSeconds * 1000) + 2000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const qint64 from = readSink.length();
        const qsizetype requestsBefore = backend->journal("/api/tts/instant").size();
        const int answeredBefore = speech.answered();
        scriptSpeech({{}, c.secondReply});
        bool loadingWhileSpeaking = false;
        const QMetaObject::Connection watch = QObject::connect(&engine, &InstantTTSService::isLoadingChanged, [&] {
            loadingWhileSpeaking |= engine.isLoading() && engine.isSpeaking();
        });
        engine.speak(threeChunks());
        ASSERT_TRUE(waitUntilOver());
        // A late reply still under way lands, and is dropped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return speech.answered() == answeredBefore + 4; }, 15000));
        ASSERT_TRUE(readSink.recordMore(500));
        QObject::disconnect(watch);

        EXPECT_TRUE(loadingWhileSpeaking);
        EXPECT_EQ(backend->journal("/api/tts/instant").size(), requestsBefore + 4);
        const auto tones = lettersHeard(readSink.samples(), from);
        ASSERT_EQ(letters(tones), "abc");
        for (const auto& [letter, seconds] : tones)
            EXPECT_NEAR(seconds, chunkSeconds, 0.25) << QString(letter).toStdString();
        EXPECT_FALSE(engine.error().has_value());
    }
}

TEST_F(ReadAloudChunksAudioTest, StopWhileTheFirstChunkIsGeneratedLeavesEverythingSilent)
{
    scriptSpeech({QJsonObject{{"delayMs", 1000}}});
    engine.speak(threeChunks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.isLoading(); }));
    engine.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return speech.answered() == 1; }, 10000));
    ASSERT_TRUE(readSink.recordMore(1500));
    EXPECT_TRUE(SoundAnalysis::sounding(readSink.samples(), rate).isEmpty());
    EXPECT_FALSE(engine.isSpeaking() || engine.isLoading());
    EXPECT_EQ(backend->journal("/api/tts/instant").size(), 1);
}

// Paused while chunk 2 is generated on demand: its audio arrives, and stays silent until resume.
TEST_F(ReadAloudChunksAudioTest, APauseDuringAChunkGeneratedOnDemandHoldsItUntilResume)
{
    scriptSpeech({{}, QJsonObject{{"status", 500}}, QJsonObject{{"delayMs", 1000}}});
    engine.speak(threeChunks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.isLoading() && engine.currentChunk() == 2; }, 15000));
    engine.pause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isLoading(); }, 10000));
    EXPECT_TRUE(engine.isPaused());
    EXPECT_TRUE(engine.isSpeaking());
    ASSERT_TRUE(readSink.recordMore(1500));
    const qint64 resumedAt = readSink.length();
    engine.resume();
    ASSERT_TRUE(waitUntilOver());
    ASSERT_TRUE(readSink.recordMore(300));

    const auto beforeResume = lettersHeard(std::vector<qint16>(readSink.samples().begin(),
                                                               readSink.samples().begin() + resumedAt));
    EXPECT_EQ(letters(beforeResume), "a");
    EXPECT_EQ(letters(lettersHeard(readSink.samples(), resumedAt)), "bc");
}

TEST_F(ReadAloudChunksAudioTest, AChunkWhoseAddressIsMissingEndsTheReadWithAnError)
{
    scriptSpeech({{}, QJsonObject{{"status", 200},
                                  {"body", QJsonObject{{"audioUrl", backend->baseUrl().toString() + "/media/gone.wav"}}}}});
    engine.speak(threeChunks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.error().has_value(); }, 20000));
    EXPECT_FALSE(engine.isSpeaking() || engine.isLoading());
    EXPECT_FALSE(engine.currentText().has_value());
    ASSERT_TRUE(readSink.recordMore(500));
    const auto tones = lettersHeard(readSink.samples());
    ASSERT_EQ(letters(tones), "a");
    EXPECT_NEAR(tones[0].second, chunkSeconds, 0.25);
}

} // namespace
