// The library audio player's rules on fake media players in virtual time, with the audio's
// address and saved position from the local backend.
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include "services/AudioPlayerService.h"
#include "support/FakeMediaPlayer.h"
#include "support/LibraryAudioFixture.h"

namespace {

QString mediaUrl(const QString& id)
{
    return QStringLiteral("http://127.0.0.1:9/media/") + id + QStringLiteral(".wav");
}

// The backend's answer for a completed audio, saved at `position` when given.
QJsonObject completed(const QString& id, std::optional<qint64> position = std::nullopt)
{
    QJsonObject audio{{"id", id}, {"signedUrl", mediaUrl(id)}, {"storageUrl", mediaUrl(id)}, {"status", "completed"}};
    if (position)
        audio.insert("playbackPosition", *position);
    return audio;
}

struct State {
    bool isPlaying = false;
    double currentTime = 0;
    double duration = 0;
    bool isLoading = false;
    std::optional<QString> errorMessage = std::nullopt;
    std::optional<QString> currentAudioId = std::nullopt;
    bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* os)
{
    *os << "playing " << s.isPlaying << " time " << s.currentTime << " duration " << s.duration << " loading "
        << s.isLoading << " error '" << qPrintable(s.errorMessage.value_or("-")) << "' audio '"
        << qPrintable(s.currentAudioId.value_or("-")) << "'";
}

class AudioPlayerServiceTest : public LibraryAudioFixture {
protected:
    void SetUp() override
    {
        LibraryAudioFixture::SetUp();
        service = std::make_unique<AudioPlayerService>(*api, players.factory());
    }
    void TearDown() override { service.reset(); }

    State state() const
    {
        return {service->isPlaying(), service->currentTime(),  service->duration(),
                service->isLoading(), service->errorMessage(), service->currentAudioId()};
    }

    // The next answer of GET /api/audio/<id>.
    void answer(const QString& id, const QJsonObject& body, int status = 200, int delayMs = 0)
    {
        backend.script({{"method", "GET"}, {"path", "/api/audio/" + id}, {"status", status}, {"body", body},
                        {"delayMs", delayMs}});
    }
    // Plays `id`, saved at `position`, until its player is ready with `duration` seconds.
    FakeMediaPlayer& playReady(const QString& id, double duration, std::optional<qint64> position = std::nullopt)
    {
        answer(id, completed(id, position));
        EXPECT_TRUE(finish(service->play(id, true)).succeeded());
        players.last().becomeReady(duration);
        return players.last();
    }
    // The player's playhead reaches `seconds`, and the service reads it on its next tick.
    void playTo(double seconds)
    {
        players.last().playhead = seconds;
        clock->advance(AudioPlayerService::positionIntervalMs);
    }
    void pause() { service->pause(); }

    FakeMediaPlayers players;
    std::unique_ptr<AudioPlayerService> service;
};

TEST_F(AudioPlayerServiceTest, PlayStartsAtTheSavedPositionOnceTheMediaIsReady)
{
    const struct {
        const char* name;
        std::optional<qint64> saved;
        double duration;
        bool seekable;
        bool autoPlay;
        QStringList calls; // the player's, once ready
        State ready;
    } cases[] = {
        {"nothing saved", std::nullopt, 120, true, true, {"rate 1", "source " + mediaUrl("a"), "play", "rate 1"},
         {.isPlaying = true, .duration = 120, .currentAudioId = "a"}},
        {"saved at 0", 0, 120, true, true, {"rate 1", "source " + mediaUrl("a"), "play", "rate 1"},
         {.isPlaying = true, .duration = 120, .currentAudioId = "a"}},
        {"saved at 95", 95, 120, true, true, {"rate 1", "source " + mediaUrl("a"), "seek 95", "play", "rate 1"},
         {.isPlaying = true, .currentTime = 95, .duration = 120, .currentAudioId = "a"}},
        {"saved past the end", 95, 60, true, true, {"rate 1", "source " + mediaUrl("a"), "seek 60", "play", "rate 1"},
         {.isPlaying = true, .currentTime = 60, .duration = 60, .currentAudioId = "a"}},
        {"never seekable", 95, 120, false, true, {"rate 1", "source " + mediaUrl("a"), "play", "rate 1"},
         {.isPlaying = true, .duration = 120, .currentAudioId = "a"}},
        {"not to be played yet", 95, 120, true, false, {"rate 1", "source " + mediaUrl("a"), "seek 95"},
         {.currentTime = 95, .duration = 120, .currentAudioId = "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service = std::make_unique<AudioPlayerService>(*api, players.factory());
        answer("a", completed("a", c.saved));
        ASSERT_TRUE(finish(service->play("a", c.autoPlay)).succeeded());
        // Nothing sounds, and nothing seeks, before the media is ready.
        EXPECT_EQ(players.last().calls, QStringList({"rate 1", "source " + mediaUrl("a")}));
        EXPECT_EQ(state(), State({.isLoading = true, .currentAudioId = "a"}));
        players.last().becomeReady(c.duration, c.seekable);
        EXPECT_EQ(players.last().calls, c.calls);
        EXPECT_EQ(state(), c.ready);
    }
}

TEST_F(AudioPlayerServiceTest, AnAudioThatCannotBePlayedEndsLoadingWithOneMessageAndNoPlayer)
{
    const struct {
        const char* name;
        QJsonObject body;
        int status;
        QString message;
    } cases[] = {
        {"still being made", QJsonObject{{"signedUrl", mediaUrl("a")}, {"status", "processing"}}, 200,
         "Audio is still being generated..."},
        {"no address", QJsonObject{{"status", "completed"}}, 200, "Audio URL not available"},
        {"an unparsable signed address does not fall back",
         QJsonObject{{"signedUrl", "http://exa mple.com/a b.wav"}, {"storageUrl", mediaUrl("a")}}, 200,
         "Audio URL not available"},
        {"an address without a scheme", QJsonObject{{"storageUrl", "media/a.wav"}}, 200, "Audio URL not available"},
        {"unknown to the backend", QJsonObject{{"error", "No audio a"}}, 404, "Server error: 404"},
        {"an answer that is not an audio", QJsonObject{{"signedUrl", 7}}, 200,
         "Failed to parse response: The data couldn't be read because it isn't in the correct format."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("a", c.body, c.status);
        ASSERT_TRUE(finish(service->play("a", true)).succeeded());
        EXPECT_EQ(state(), State({.errorMessage = c.message, .currentAudioId = "a"}));
        EXPECT_TRUE(players.made.isEmpty());
    }
    // The storage address serves when no signed one is given.
    answer("b", QJsonObject{{"storageUrl", mediaUrl("b")}});
    ASSERT_TRUE(finish(service->play("b", true)).succeeded());
    ASSERT_EQ(players.made.size(), 1);
    EXPECT_EQ(players.last().calls.value(1), "source " + mediaUrl("b"));
    EXPECT_EQ(state(), State({.isLoading = true, .currentAudioId = "b"}));
}

TEST_F(AudioPlayerServiceTest, PausingAndStoppingSaveTheWholeSecondsPlayed)
{
    playReady("a", 120);
    for (const double seconds : {12.9, 0.4, 0.0}) {
        playTo(seconds);
        EXPECT_EQ(service->currentTime(), seconds);
        pause();
        EXPECT_FALSE(service->isPlaying());
        service->resume();
    }
    EXPECT_EQ(players.last().calls.filter("pause").size(), 3);
    const QPointer<FakeMediaPlayer> playing = &players.last();
    playTo(42.7);
    service->stop();
    EXPECT_EQ(state(), State({}));
    EXPECT_EQ(service->player(), nullptr);
    EXPECT_EQ(playing->calls.last(), "pause");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(playing.isNull());
    // Nothing was sent at 0 s, and nothing after the stop.
    service->savePlaybackPosition();
    auto saved = waitForSavedPositions(3);
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (QList<QPair<QString, qint64>>{{"a", 0}, {"a", 12}, {"a", 42}}));
}

// Quitting while the audio plays keeps its place: the position the player reached goes to the
// backend before the program ends. Audio already paused was saved at its pause.
TEST_F(AudioPlayerServiceTest, QuittingMidPlaySavesWhereThePlayerIs)
{
    FakeMediaPlayer& player = playReady("a", 120);
    playTo(30);
    player.playhead = 37.6;
    service->saveBeforeQuit(AudioPlayerService::quitWaitMs);
    EXPECT_EQ(savedPositions(), (QList<QPair<QString, qint64>>{{"a", 37}}));
    EXPECT_EQ(player.calls.last(), "pause");
    EXPECT_FALSE(service->isPlaying());

    service->saveBeforeQuit(AudioPlayerService::quitWaitMs);
    EXPECT_EQ(savedPositions().size(), 1);
}

TEST_F(AudioPlayerServiceTest, ThePlayheadStaysWithinTheAudio)
{
    playReady("a", 60);
    const struct {
        double from;
        double by;
        double to;
    } skips[] = {{50, 30, 60}, {10, -30, 0}, {10, 15.5, 25.5}};
    for (const auto& s : skips) {
        playTo(s.from);
        service->skip(s.by);
        EXPECT_EQ(service->currentTime(), s.to) << s.from << " by " << s.by;
        EXPECT_EQ(players.last().calls.last(), "seek " + QString::number(s.to));
    }
    // A playhead a player reports past the end is not published.
    playTo(61.2);
    EXPECT_EQ(service->currentTime(), 60);

    // Until the next audio's length is known every skip lands on 0.
    answer("b", completed("b", 30));
    ASSERT_TRUE(finish(service->play("b", true)).succeeded());
    service->skip(30);
    EXPECT_EQ(service->currentTime(), 0);
}

TEST_F(AudioPlayerServiceTest, TheEndRewindsAndTheNextResumePlaysFromTheStart)
{
    FakeMediaPlayer& player = playReady("a", 60, 20);
    playTo(59.8);
    player.calls.clear();
    player.end();
    EXPECT_EQ(state(), State({.duration = 60, .currentAudioId = "a"}));
    EXPECT_EQ(player.calls, QStringList({"pause", "seek 0"}));
    clock->advance(AudioPlayerService::positionIntervalMs);
    EXPECT_EQ(service->currentTime(), 0);
    service->resume();
    EXPECT_EQ(player.calls, QStringList({"pause", "seek 0", "play", "rate 1"}));
    EXPECT_TRUE(service->isPlaying());
}

TEST_F(AudioPlayerServiceTest, ResumeWithoutAPlayerOnlySaysPlaying)
{
    service->resume();
    EXPECT_EQ(state(), State({.isPlaying = true}));
    EXPECT_TRUE(players.made.isEmpty());
}

// The player fails after setup, as with a missing or refused media: its message, once, and
// nothing plays or loads any more.
TEST_F(AudioPlayerServiceTest, APlayerThatFailsIsNotPlaying)
{
    const struct {
        const char* name;
        bool readyFirst;
        QString text;
        QString message;
    } cases[] = {
        {"while loading", false, "Not Found", "Not Found"},
        {"while playing", true, "Server does not support seeking.", "Server does not support seeking."},
        {"without a text", true, "", "Playback failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("a", completed("a", 10));
        ASSERT_TRUE(finish(service->play("a", true)).succeeded());
        if (c.readyFirst)
            players.last().becomeReady(60);
        players.last().calls.clear();
        players.last().fail(c.text);
        // A player may sound on after its failure: it is told to stop.
        EXPECT_EQ(players.last().calls, QStringList({"pause"}));
        EXPECT_EQ(state().errorMessage, c.message);
        EXPECT_FALSE(service->isLoading());
        EXPECT_FALSE(service->isPlaying());
    }
}

// Fault: the position of one audio must never be saved under another.
TEST_F(AudioPlayerServiceTest, PositionsAreSavedUnderTheAudioThePlayerPlays)
{
    // A second audio fails to start: the first plays on, and keeps its own position.
    FakeMediaPlayer& first = playReady("a", 120);
    playTo(30.5);
    answer("b", QJsonObject{{"error", "No audio b"}}, 404);
    ASSERT_TRUE(finish(service->play("b", true)).succeeded());
    EXPECT_EQ(state(), State({.isPlaying = true, .currentTime = 30.5, .duration = 120,
                              .errorMessage = "Server error: 404", .currentAudioId = "b"}));
    EXPECT_EQ(service->player(), &first);
    EXPECT_FALSE(first.calls.contains("pause"));
    pause();
    ASSERT_EQ(waitForSavedPositions(1).size(), 1);

    // A new audio starts at its own start: a pause before its first tick saves nothing.
    playReady("c", 90);
    EXPECT_EQ(service->currentTime(), 0);
    pause();
    playTo(3.2);
    pause();
    EXPECT_EQ(waitForSavedPositions(2), (QList<QPair<QString, qint64>>{{"a", 30}, {"c", 3}}));
}

// Fault: an answer overtaken by a newer play is dropped, so only the newest audio plays.
TEST_F(AudioPlayerServiceTest, OnlyTheNewestPlayIsCarriedOut)
{
    answer("a", completed("a", 50), 200, 3000);
    answer("b", completed("b", 20));
    QCoro::Task<> first = service->play("a", true);
    ASSERT_TRUE(finish(service->play("b", true)).succeeded());
    ASSERT_FALSE(first.isReady()) << "the first answer was to come last";
    ASSERT_EQ(players.made.size(), 1);
    EXPECT_EQ(players.last().calls.value(1), "source " + mediaUrl("b"));

    ASSERT_TRUE(finish(std::move(first)).succeeded());
    EXPECT_EQ(players.made.size(), 1);
    EXPECT_EQ(service->player(), players.made.last().data());
    players.last().becomeReady(60);
    EXPECT_EQ(state(), State({.isPlaying = true, .currentTime = 20, .duration = 60, .currentAudioId = "b"}));

    // A replaced player is cut off at once: what it reports before it goes reaches nothing.
    const QPointer<FakeMediaPlayer> replaced = &players.last();
    service->setupPlayer(QUrl(mediaUrl("c")), std::nullopt, true);
    ASSERT_FALSE(replaced.isNull());
    replaced->fail("Internal data stream error.");
    replaced->becomeReady(10);
    replaced->end();
    EXPECT_EQ(state(), State({.isPlaying = true, .currentAudioId = "b"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(replaced.isNull());
}

} // namespace
