// One voice at a time, on the test session's sound server: the library's audio (streamed by the
// media framework) and the read-aloud (the engine's own output) started from the main window's
// Listen, with the streams counted as the sound server lists them.
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

#include "app/PlaybackFocusWiring.h"
#include "app/ReadAloudEffects.h"
#include "platform/linux/MediaBackendWarmup.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "platform/linux/StreamingMediaPlayer.h"
#include "services/AudioPlayerService.h"
#include "services/InstantTTSService.h"
#include "services/PlaybackFocus.h"
#include "support/LibraryAudioFixture.h"
#include "support/SoundServerStreams.h"
#include "views/MainView.h"

namespace {

class PlaybackFocusAudioTest : public LibraryAudioFixture {
protected:
    void SetUp() override
    {
        LibraryAudioFixture::SetUp();
        // As the program does at its start: the media framework ready before anything plays.
        MediaBackendWarmup::start().waitForFinished();
        library = std::make_unique<AudioPlayerService>(*api, [] { return std::make_unique<StreamingMediaPlayer>(); });
        effects = std::make_unique<ReadAloudEffects>(
            engine, reads, previews, [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                return api->generateInstantTTS(text, voiceId, settings);
            });
        wirePlaybackFocus(focus, engine, *library);
        view.setApi(api.get());
        view.setAudioPlayer(library.get());
        view.setInstantTTS(&engine);

        const TaskOutcome<ContentItem> article =
            finish(api->fetchURLContent(QStringLiteral("https://example.com/articles/reading-slowly")));
        ASSERT_TRUE(article.succeeded());
        withAudio = *article.value;
        const TaskOutcome<ContentItem> note = finish(api->saveTextContent(
            QStringLiteral("A note without audio of its own, long enough to be heard for a while when it is read "
                           "aloud to the user, one word after the other, sentence after sentence."),
            QStringLiteral("A note"), QStringLiteral("text"), std::nullopt));
        ASSERT_TRUE(note.succeeded());
        withoutAudio = *note.value;
    }
    void TearDown() override
    {
        engine.stop();
        if (library)
            library->stop();
    }

    bool waitInStep(const std::function<bool()>& done) { return waitInRealStep(*clock, done, 30000); }
    bool libraryHeardFor(double seconds)
    {
        return library->isPlaying() && library->currentTime() >= seconds;
    }

    InstantTTSService engine{&local.settings};
    SinkSpeechOutput reads;
    SinkSpeechOutput previews;
    std::unique_ptr<ReadAloudEffects> effects;
    std::unique_ptr<AudioPlayerService> library;
    PlaybackFocus focus;
    MainView view;
    ContentItem withAudio;
    ContentItem withoutAudio;
};

// Listening to an item without audio while an item's audio plays: the audio pauses where it is,
// its place is saved, and the read is all that sounds; the player bar's close then leaves silence.
TEST_F(PlaybackFocusAudioTest, AReadAloudPausesTheLibraryAudioWhichKeepsItsPlace)
{
    view.readContent(withAudio);
    ASSERT_TRUE(waitInStep([&] { return libraryHeardFor(1.0); }));
    const std::optional<QString> audioId = library->currentAudioId();

    {
        const MostPlayingStreams streams;
        view.readContent(withoutAudio);
        ASSERT_TRUE(waitInStep([&] { return engine.isSpeaking() && reads.currentTime() >= 1.0; }));
        ASSERT_GT(streams.counts(), 1);
        EXPECT_EQ(streams.most(), 1);
    }
    EXPECT_FALSE(library->isPlaying());
    EXPECT_EQ(SoundServerStreams::playingStreams(), 1);
    const QList<QPair<QString, qint64>> saved = waitForSavedPositions(1);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().first, audioId);
    EXPECT_GE(saved.first().second, 1);

    engine.stop();
    EXPECT_TRUE(waitInStep([&] { return SoundServerStreams::playingStreams() == 0; }));
    EXPECT_FALSE(library->isPlaying());
}

// Listening to an item's audio while a text is read: the read stops once the audio plays.
TEST_F(PlaybackFocusAudioTest, LibraryAudioStopsTheReadAloud)
{
    view.readContent(withoutAudio);
    ASSERT_TRUE(waitInStep([&] { return engine.isSpeaking() && reads.currentTime() >= 1.0; }));

    {
        const MostPlayingStreams streams;
        view.readContent(withAudio);
        ASSERT_TRUE(waitInStep([&] { return libraryHeardFor(1.0); }));
        ASSERT_GT(streams.counts(), 1);
        EXPECT_EQ(streams.most(), 1);
    }
    EXPECT_EQ(SoundServerStreams::playingStreams(), 1);
    EXPECT_FALSE(engine.isSpeaking());
    EXPECT_FALSE(engine.isLoading());
    EXPECT_EQ(engine.currentText(), std::nullopt);
}

} // namespace
