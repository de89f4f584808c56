// The library audio player on the test session's sound server, streaming audio the local backend
// made, from the position saved there.
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/WaveHeader.h"
#include "platform/linux/MediaBackendWarmup.h"
#include "platform/linux/StreamingMediaPlayer.h"
#include "services/AudioPlayerService.h"
#include "support/LibraryAudioFixture.h"
#include "support/SoundServerStreams.h"
#include "support/WaveDuration.h"

namespace {

class LibraryAudioTest : public LibraryAudioFixture {
protected:
    void SetUp() override
    {
        LibraryAudioFixture::SetUp();
        library = std::make_unique<AudioPlayerService>(*api, [] { return std::make_unique<StreamingMediaPlayer>(); });
    }
    void TearDown() override { library.reset(); }

    // The backend's record of `audioId` points at `file` of its media.
    void scriptAudio(const QString& audioId, const QString& file)
    {
        backend.script({{"method", "GET"},
                        {"path", "/api/audio/" + audioId},
                        {"status", 200},
                        {"body", QJsonObject{{"signedUrl", backend.baseUrl().toString() + "/media/" + file},
                                             {"status", "completed"}}}});
    }
    // `file` of the backend's media: a wave whose header says `saidSeconds` and whose reply ends
    // after `sentSeconds` of it.
    void scriptWave(const QString& file, int saidSeconds, int sentSeconds)
    {
        const int rate = 16000;
        const QByteArray wave =
            WaveHeader::pcm({rate, 1, 16}, rate * 2 * saidSeconds) + QByteArray(rate * 2 * sentSeconds, '\x10');
        backend.script({{"method", "GET"},
                        {"path", "/media/" + file},
                        {"status", 200},
                        {"times", 3},
                        {"headers", QJsonObject{{"Content-Type", "audio/wav"}}},
                        {"stream", QJsonArray{QJsonObject{{"base64", QString::fromLatin1(wave.toBase64())}}}}});
    }

    std::unique_ptr<AudioPlayerService> library;
};

TEST_F(LibraryAudioTest, PlayResumesWhereTheUserLeftOff)
{
    const QString audioId = articleAudio();
    ASSERT_FALSE(audioId.isEmpty());
    ASSERT_TRUE(finish(api->updatePlaybackPosition(audioId, 4)).succeeded());
    std::optional<double> timeWhenLoaded;
    QObject::connect(library.get(), &AudioPlayerService::isLoadingChanged, library.get(), [&] {
        if (!library->isLoading())
            timeWhenLoaded = library->currentTime();
    });

    // As a user who plays right after signing in meets it: the media framework still warming up.
    MediaBackendWarmup::start();
    ASSERT_TRUE(finish(library->play(audioId, true)).succeeded());
    ASSERT_TRUE(waitFor([&] { return !library->isLoading(); }));
    ASSERT_EQ(library->errorMessage(), std::nullopt);
    EXPECT_EQ(timeWhenLoaded, 4.0);
    EXPECT_TRUE(library->isPlaying());
    // The player sought in the stream: it asked the backend for the bytes from there on.
    const QString media = "/media/" + audioId + ".wav";
    const auto soughtInStream = [&] {
        for (const QJsonValue& request : backend.journal(media)) {
            if (request["headers"]["range"].toString().contains(QRegularExpression("^bytes=[1-9]\\d*-")))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitFor(soughtInStream));
    const DevBackend::Response header = backend.send("GET", media, {}, {{"Range", "bytes=0-43"}});
    EXPECT_NEAR(library->duration(), double(wavDurationMs(header.body)) / 1000, 0.05);

    ASSERT_TRUE(waitFor([&] { return library->currentTime() > 4.5; }));
    EXPECT_LE(library->currentTime(), library->duration());
    EXPECT_EQ(library->errorMessage(), std::nullopt);
}

// Quitting mid-listen and starting again, a few times over: each first play after a start goes on
// from the position the backend holds, the service says it plays exactly while its sound does,
// and one pause stops the sound and saves where it stopped. A player that reported an early end
// or failure while its sound went on would leave it saying "not playing", so the pause key would
// resume instead, and the place would be lost.
TEST_F(LibraryAudioTest, EachStartGoesOnFromTheSavedPlaceAndOnePausePausesIt)
{
    const QString audioId = articleAudio();
    ASSERT_FALSE(audioId.isEmpty());
    qint64 saved = 52;
    ASSERT_TRUE(finish(api->updatePlaybackPosition(audioId, saved)).succeeded());
    MediaBackendWarmup::start().waitForFinished();
    const auto heldByBackend = [&] {
        const TaskOutcome<AudioResponse> audio = finish(api->fetchAudio(audioId));
        return audio.succeeded() ? audio.value->playbackPosition.value_or(-1) : -1;
    };
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(QStringLiteral("start %1, saved at %2 s").arg(start).arg(saved).toStdString());
        // A new start: a new service and player, nothing of the last one's state.
        library = std::make_unique<AudioPlayerService>(*api, [] { return std::make_unique<StreamingMediaPlayer>(); });
        std::optional<double> timeWhenLoaded;
        QObject::connect(library.get(), &AudioPlayerService::isLoadingChanged, library.get(), [&] {
            if (!library->isLoading())
                timeWhenLoaded = library->currentTime();
        });
        ASSERT_TRUE(finish(library->play(audioId, true)).succeeded());
        ASSERT_TRUE(waitFor([&] { return timeWhenLoaded.has_value(); }));
        EXPECT_EQ(timeWhenLoaded, double(saved));

        // Listening on: the playhead moves on from the saved place, never back to the start,
        // and the service says playing all along.
        ASSERT_TRUE(waitInRealStep(*clock, [&] { return !library->isPlaying() || library->currentTime() >= saved + 2.0; },
                                   30000));
        ASSERT_TRUE(library->isPlaying()) << "at " << library->currentTime() << " s";
        EXPECT_EQ(library->errorMessage(), std::nullopt);
        EXPECT_EQ(SoundServerStreams::playingStreams(), 1);

        // One press of the pause key.
        library->pause();
        const qint64 pausedAt = qint64(library->currentTime());
        EXPECT_FALSE(library->isPlaying());
        EXPECT_TRUE(waitInRealStep(*clock, [] { return SoundServerStreams::playingStreams() == 0; }, 10000));
        EXPECT_GE(pausedAt, saved + 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return heldByBackend() == pausedAt; }, 10000));
        saved = pausedAt;

        // Quitting while paused keeps that place.
        library->saveBeforeQuit(AudioPlayerService::quitWaitMs);
        library.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Played to its end, an audio goes back to its start and waits there, with nothing to say; played
// again, it starts from the start.
TEST_F(LibraryAudioTest, AnAudioPlayedToItsEndGoesBackToItsStart)
{
    const QString audioId = articleAudio();
    ASSERT_FALSE(audioId.isEmpty());
    ASSERT_TRUE(finish(api->updatePlaybackPosition(audioId, 65)).succeeded());
    bool played = false;
    QObject::connect(library.get(), &AudioPlayerService::isPlayingChanged, library.get(),
                     [&] { played = played || library->isPlaying(); });
    ASSERT_TRUE(finish(library->play(audioId, true)).succeeded());
    ASSERT_TRUE(waitFor([&] { return played && !library->isPlaying(); }));
    EXPECT_EQ(library->errorMessage(), std::nullopt);
    EXPECT_EQ(library->currentTime(), 0);

    library->resume();
    ASSERT_TRUE(waitInRealStep(*clock, [&] { return !library->isPlaying() || library->currentTime() >= 0.5; }, 30000))
        << "at " << library->currentTime();
    EXPECT_TRUE(library->isPlaying());
    EXPECT_LT(library->currentTime(), 5);
    library->pause();
}

// What cannot be played says why, once, and nothing plays; a stream that stops short of its
// audio's length is such a failure, at the place it stopped, not an end that starts it over.
TEST_F(LibraryAudioTest, EachFailureGivesOneMessageAndNothingPlays)
{
    const TaskOutcome<ContentItem> source =
        finish(api->saveTextContent("Something to talk about.", QStringLiteral("A note"), "text", std::nullopt));
    ASSERT_TRUE(source.succeeded());
    const TaskOutcome<EpisodeItem> episode = finish(api->createEpisode("An episode", {source.value->id}));
    ASSERT_TRUE(episode.succeeded());
    const TaskOutcome<GeneratePodcastResponse> podcast =
        finish(api->generatePodcast(episode.value->id, "conversational", "short", "alex", "sam"));
    ASSERT_TRUE(podcast.succeeded());
    scriptAudio("missing-media", "missing.wav");
    scriptAudio("cut-short", "cut-short.wav");
    scriptWave("cut-short.wav", 10, 2);

    const struct {
        const char* name;
        QString audioId;
        QString message;
        double stopsAt;
    } cases[] = {
        {"a podcast still being made", podcast.value->audioId, "Audio is still being generated...", 0},
        {"an unknown audio", "no-such-audio", "Server error: 404", 0},
        {"media that is not there", "missing-media", "Resource not found.", 0},
        {"a stream cut short", "cut-short", "Playback failed", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shown;
        const QMetaObject::Connection connection =
            QObject::connect(library.get(), &AudioPlayerService::errorMessageChanged, library.get(), [&] {
                if (library->errorMessage())
                    shown.append(*library->errorMessage());
            });
        ASSERT_TRUE(finish(library->play(c.audioId, true)).succeeded());
        ASSERT_TRUE(waitFor([&] { return !library->isLoading() && !shown.isEmpty(); }));
        EXPECT_EQ(shown, QStringList{c.message});
        EXPECT_FALSE(library->isPlaying());
        EXPECT_NEAR(library->currentTime(), c.stopsAt, 0.5);
        EXPECT_TRUE(waitInRealStep(*clock, [] { return SoundServerStreams::playingStreams() == 0; }, 10000));
        QObject::disconnect(connection);
    }
}

} // namespace
