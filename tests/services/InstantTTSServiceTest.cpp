// The read-aloud engine's decisions for a ready audio, pause, resume, speed and the voice preview,
// on fake speech outputs in virtual time.
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "app/ReadAloudEffects.h"
#include "services/APIError.h"
#include "services/InstantTTSService.h"
#include "support/FakeSpeechOutput.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

namespace {

// Two addresses are needed because the end or failure of an audio is reported with its address,
// and the engine must tell the current audio from one it has replaced.
const QUrl a(QStringLiteral("http://backend/a.wav"));
const QUrl b(QStringLiteral("http://backend/b.wav"));
// The preview's speech answers after this long, with the address of its text.
constexpr qint64 speechMs = 300;

// The text becomes part of the address, so the preview output's calls show whose speech was
// played: "second" gives second.wav.
QUrl previewUrl(const QString& text)
{
    return QUrl(QStringLiteral("http://backend/") + text + QStringLiteral(".wav"));
}

// The defaults are the idle engine, and `State{}` is what a full stop must lead back to. Fields
// are filled by position in state() and by name, in this order, in the tables, so a new field
// needs care in both places.
struct State {
    bool isSpeaking = false;
    bool isPaused = false;
    bool isLoading = false;
    std::optional<QString> currentText = std::nullopt;
    std::optional<QString> error = std::nullopt;
    double currentTime = 0;
    double duration = 0;
    bool isSpeedBoosted = false;
    bool isPreviewPlaying = false;
    std::optional<QString> previewingVoiceId = std::nullopt;
    bool operator==(const State&) const = default;
};

// GoogleTest picks this up by the argument's type and prints a readable state when a comparison
// fails. Missing optionals appear as "-".
void PrintTo(const State& s, std::ostream* os)
{
    *os << "speaking " << s.isSpeaking << " paused " << s.isPaused << " loading " << s.isLoading << " text '"
        << qPrintable(s.currentText.value_or("-")) << "' error '" << qPrintable(s.error.value_or("-")) << "' time "
        << s.currentTime << " duration " << s.duration << " boosted " << s.isSpeedBoosted << " preview "
        << s.isPreviewPlaying << " voice '" << qPrintable(s.previewingVoiceId.value_or("-")) << "'";
}

class InstantTTSServiceTest : public ::testing::Test {
public:
    State state() const
    {
        return {engine.isSpeaking(),     engine.isPaused(),      engine.isLoading(),      engine.currentText(),
                engine.error(),          engine.currentTime(),   engine.duration(),       engine.isSpeedBoosted(),
                engine.isPreviewPlaying(), engine.previewingVoiceId()};
    }

    // The text is taken by value so that the coroutine's frame keeps it alive over the wait; it is
    // needed again for the address afterwards.
    QCoro::Task<QUrl> speech(QString text)
    {
        co_await Scheduler::shared().sleep(speechMs);
        // The flag is read when the reply is due, not when the request is made, so its value at
        // the end of the 300 ms decides.
        if (speechFails)
            throw APIError::serverError(500);
        co_return previewUrl(text);
    }

    // The voice is derived from the text, so one word fixes the whole expectation: "hello" is
    // published as voice-hello and played as hello.wav.
    void preview(const QString& text) { engine.previewVoice(QStringLiteral("voice-") + text, text, VoiceSettings{}); }

    // Members are built in this order and destroyed in reverse. The effects refer to the engine,
    // both outputs and, through their callback, `speechFails`, so they must stay last; the engine
    // holds the address of the settings, so they must stay before it.
    ScopedScheduler scheduler;
    TemporarySettings settings;
    InstantTTSService engine{&settings.settings};
    FakeSpeechOutput reads;
    FakeSpeechOutput previews;
    bool speechFails = false;
    ReadAloudEffects effects{engine, reads, previews,
                             [this](QString text, std::optional<QString>, std::optional<VoiceSettings>) { return speech(text); }};
};

// A fresh engine with its outputs for each case of a table.
struct Case : InstantTTSServiceTest {
    // GoogleTest's base class leaves this pure virtual. The empty body lets a table create the
    // fixture as an ordinary local object.
    void TestBody() override {}
};
using Steps = std::function<void(Case&)>;

TEST_F(InstantTTSServiceTest, EachOperationPublishesItsStateAndAsksTheOutputsForItsEffect)
{
    // Both helpers set their own fields on top of a given state, so a row adds just what is
    // special to it, as in `playing({.isPaused = true})`.
    const auto playing = [](State s = {}) {
        s.isSpeaking = true;
        return s;
    };
    const auto previewing = [](const QString& voice, State s = {}) {
        s.isPreviewPlaying = true;
        s.previewingVoiceId = voice;
        return s;
    };
    // Reads and previews have separate outputs, and each row checks both lists in full. An empty
    // list is therefore a statement too: the steps must not have asked that output for anything.
    const struct {
        const char* name;
        Steps steps;
        State expected;
        QStringList readCalls;    // the main output's calls after the steps
        QStringList previewCalls; // the preview output's calls after the steps
    } cases[] = {
        {"playAudio plays from the start at the normal rate",
         [](auto& t) { t.engine.playAudio(a); }, playing(), {"stop", "rate 1", "playNow " + a.toString()}, {}},
        {"playAudio during a read stops it and ends the speed boost",
         [](auto& t) {
             // The scheduler is not run here, so the read has been requested but its start is
             // still waiting when playAudio() takes over. The boost had already sent a rate to the
             // output, which the clear below removes from the comparison.
             t.engine.speak("Some text");
             t.engine.toggleSpeedBoost();
             t.reads.calls.clear();
             t.engine.playAudio(a);
         },
         playing(), {"stop", "rate 1", "playNow " + a.toString()}, {}},
        {"the position is read every 0.25 s",
         [](auto& t) {
             t.engine.playAudio(a);
             // The fake output reports what is set here, and the engine publishes it at its next
             // look, 250 ms later. Without the advance the state would still say 0 of 0.
             t.reads.time = 1.5;
             t.reads.length = 3;
             t.scheduler->advance(250);
         },
         playing({.currentTime = 1.5, .duration = 3}), {"stop", "rate 1", "playNow " + a.toString()}, {}},
        {"an unknown length stays 0",
         [](auto& t) {
             t.engine.playAudio(a);
             t.reads.time = 0.5;
             t.scheduler->advance(500);
         },
         playing({.currentTime = 0.5}), {"stop", "rate 1", "playNow " + a.toString()}, {}},
        {"the audio's end leaves the engine idle, the boost kept",
         [](auto& t) {
             t.engine.playAudio(a);
             t.engine.toggleSpeedBoost();
             // Position and length are published as 2 before the end, so the zeros in the expected
             // state show that the end resets them. The boost survives it, unlike a stop().
             t.reads.time = t.reads.length = 2;
             t.scheduler->advance(250);
             t.reads.finish(a);
         },
         {.isSpeedBoosted = true}, {"stop", "rate 1", "playNow " + a.toString(), "rate 1.5"}, {}},
        {"the end of an audio that was replaced changes nothing",
         [](auto& t) {
             t.engine.playAudio(a);
             t.engine.playAudio(b);
             // Cleared so that the empty list of expected calls speaks of the late end of `a`
             // alone: `b` plays on, and the output is not stopped.
             t.reads.calls.clear();
             t.reads.finish(a);
         },
         playing(), {}, {}},
        {"pause while speaking", [](auto& t) { t.engine.playAudio(a); t.reads.calls.clear(); t.engine.pause(); },
         playing({.isPaused = true}), {"pause"}, {}},
        {"pause while idle does nothing", [](auto& t) { t.engine.pause(); }, {}, {}, {}},
        {"pause while paused does nothing",
         [](auto& t) { t.engine.playAudio(a); t.engine.pause(); t.reads.calls.clear(); t.engine.pause(); },
         playing({.isPaused = true}), {}, {}},
        {"resume while not paused does nothing",
         [](auto& t) { t.engine.playAudio(a); t.reads.calls.clear(); t.engine.resume(); }, playing(), {}, {}},
        {"togglePause pauses, then resumes at the rate in force",
         [](auto& t) {
             t.engine.playAudio(a);
             t.reads.calls.clear();
             // The first toggle pauses and the second resumes. The rate is sent before the resume,
             // so the audio goes on at the rate that is in force by then.
             t.engine.togglePause();
             t.engine.togglePause();
         },
         playing(), {"pause", "rate 1", "resume"}, {}},
        {"togglePause while idle does nothing", [](auto& t) { t.engine.togglePause(); }, {}, {}, {}},
        {"the boost while playing applies the multiplier at once",
         [](auto& t) { t.engine.playAudio(a); t.reads.calls.clear(); t.engine.toggleSpeedBoost(); },
         playing({.isSpeedBoosted = true}), {"rate 1.5"}, {}},
        {"the boost while paused leaves the output paused; resume plays boosted",
         [](auto& t) {
             t.engine.playAudio(a);
             t.engine.pause();
             t.reads.calls.clear();
             t.engine.toggleSpeedBoost();
             // Checked in the middle because the final list couldn't show when the rate was sent.
             // While paused the toggle changes just the published flag; the rate goes out with the
             // resume.
             EXPECT_TRUE(t.reads.calls.isEmpty());
             t.engine.resume();
         },
         playing({.isSpeedBoosted = true}), {"rate 1.5", "resume"}, {}},
        {"the boost toggled twice is the normal rate again",
         [](auto& t) { t.engine.playAudio(a); t.reads.calls.clear(); t.engine.toggleSpeedBoost(); t.engine.toggleSpeedBoost(); },
         playing(), {"rate 1.5", "rate 1"}, {}},
        {"a change of the multiplier applies at the next toggle",
         [](auto& t) {
             t.engine.playAudio(a);
             t.engine.toggleSpeedBoost();
             t.settings.settings.setSpeedBoostMultiplier(2.0);
             t.reads.calls.clear();
             // The two toggles are a pause and a resume. The resume works out the rate anew from
             // the settings, which is how the 2.0 set above reaches the output as "rate 2"
             // although the boost was switched on at 1.5.
             t.engine.togglePause();
             t.engine.togglePause();
         },
         playing({.isSpeedBoosted = true}), {"pause", "rate 2", "resume"}, {}},
        {"stop resets everything",
         [](auto& t) {
             // The steps move the engine away from its defaults first, with a boost and a pause,
             // so that the expected idle state means something. A stop also ends the boost, which
             // the natural end of an audio keeps.
             t.engine.playAudio(a);
             t.engine.toggleSpeedBoost();
             t.engine.pause();
             t.reads.time = t.reads.length = 1;
             t.scheduler->advance(250);
             t.reads.calls.clear();
             t.engine.stop();
         },
         {}, {"stop"}, {}},
        {"an audio that fails ends with the decoder's reason",
         [](auto& t) { t.engine.playAudio(a); t.reads.fail(a, "Server returned 404 Not Found"); },
         {.error = "Server returned 404 Not Found"}, {"stop", "rate 1", "playNow " + a.toString()}, {}},
        {"an audio that fails without a reason says playback failed",
         [](auto& t) { t.engine.playAudio(a); t.reads.fail(a); },
         {.error = "Playback failed"}, {"stop", "rate 1", "playNow " + a.toString()}, {}},
        {"a new audio clears the last error",
         [](auto& t) { t.engine.playAudio(a); t.reads.fail(a); t.engine.playAudio(b); },
         playing(), {"stop", "rate 1", "playNow " + a.toString(), "stop", "rate 1", "playNow " + b.toString()}, {}},

        {"a preview is under way from the request on", [](auto& t) { t.preview("hello"); },
         previewing("voice-hello"), {}, {"stop"}},
        {"a preview plays its speech when it arrives",
         [](auto& t) { t.preview("hello"); t.scheduler->advance(speechMs); },
         previewing("voice-hello"), {}, {"stop", "playNow " + previewUrl("hello").toString()}},
        {"a preview's end clears it",
         [](auto& t) {
             t.preview("hello");
             t.scheduler->advance(speechMs);
             // The end has to carry the address of the preview's speech. The engine then clears
             // the voice and asks the preview output for one more "stop".
             t.previews.finish(previewUrl("hello"));
         },
         {}, {}, {"stop", "playNow " + previewUrl("hello").toString(), "stop"}},
        {"a preview whose speech fails clears it and sets the error",
         [](auto& t) { t.speechFails = true; t.preview("hello"); t.scheduler->advance(speechMs); },
         {.error = "Server error: 500"}, {}, {"stop", "stop"}},
        {"a reply after stopPreview is dropped",
         [](auto& t) { t.preview("hello"); t.engine.stopPreview(); t.scheduler->advance(speechMs); },
         {}, {}, {"stop", "stop"}},
        {"a failed reply after stopPreview sets no error",
         [](auto& t) {
             t.speechFails = true;
             t.preview("hello");
             // The failure arrives at 300 ms, when the preview is already over. It belongs to
             // nothing that is still wanted, so neither the error nor the output may change.
             t.engine.stopPreview();
             t.scheduler->advance(speechMs);
         },
         {}, {}, {"stop", "stop"}},
        {"a newer preview drops the older one's reply",
         [](auto& t) {
             t.preview("first");
             // The first reply is due at 300 ms; the second is asked for at 150 and due at 450.
             // The next advance ends at 450, so both arrive, and just the second may be played.
             t.scheduler->advance(speechMs / 2);
             t.preview("second");
             t.scheduler->advance(speechMs);
         },
         previewing("voice-second"), {}, {"stop", "stop", "playNow " + previewUrl("second").toString()}},
        {"a preview sounds over a read, and stop leaves it",
         [](auto& t) {
             t.engine.playAudio(a);
             t.preview("hello");
             t.scheduler->advance(speechMs);
             // stop() is for the read alone: the preview output gets no second "stop", and the
             // voice stays published.
             t.engine.stop();
         },
         previewing("voice-hello"), {"stop", "rate 1", "playNow " + a.toString(), "stop"},
         {"stop", "playNow " + previewUrl("hello").toString()}},
        {"a preview that cannot play ends without touching the read",
         [](auto& t) {
             t.engine.playAudio(a);
             t.preview("hello");
             t.scheduler->advance(speechMs);
             // This reason appears nowhere in the expected state. A preview whose audio can't play
             // just ends, whereas a preview whose speech request fails publishes its error, as a
             // row above shows.
             t.previews.fail(previewUrl("hello"), "Invalid data found when processing input");
         },
         playing(), {"stop", "rate 1", "playNow " + a.toString()},
         {"stop", "playNow " + previewUrl("hello").toString(), "stop"}},
        {"a preview is never boosted",
         [](auto& t) {
             // With nothing playing, the toggle still sends the rate to the main output. The
             // preview output gets no rate call, before or after its speech arrives.
             t.engine.toggleSpeedBoost();
             t.preview("hello");
             t.scheduler->advance(speechMs);
         },
         previewing("voice-hello", {.isSpeedBoosted = true}), {"rate 1.5"},
         {"stop", "playNow " + previewUrl("hello").toString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per row also starts the clock and the recorded calls afresh, so rows can
        // be added or moved without affecting each other.
        Case fixture;
        c.steps(fixture);
        EXPECT_EQ(fixture.state(), c.expected);
        EXPECT_EQ(fixture.reads.calls, c.readCalls);
        EXPECT_EQ(fixture.previews.calls, c.previewCalls);
    }
}

TEST_F(InstantTTSServiceTest, APlaybackRateIsAlwaysAPositiveNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // A boost multiplier counts only if it is finite and above zero; otherwise the rate falls back
    // to 1. The expected rates 1, 1.5 and 2 have exact binary values, so comparing them with
    // EXPECT_EQ is sound.
    const struct {
        double multiplier;
        bool boosted;
        float rate;
    } cases[] = {{1.5, false, 1.0f}, {1.5, true, 1.5f}, {2.0, true, 2.0f}, {0.0, true, 1.0f},
                 {-1.5, true, 1.0f}, {nan, true, 1.0f}, {infinity, true, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.multiplier);
        settings.settings.setSpeedBoostMultiplier(c.multiplier);
        // The engine is shared by the rows and can just toggle, so it is switched when its flag
        // differs from the row's. From the second row on it stays boosted, and the new multiplier
        // must take effect without another toggle.
        if (engine.isSpeedBoosted() != c.boosted)
            engine.toggleSpeedBoost();
        EXPECT_EQ(engine.effectivePlaybackRate(), c.rate);
    }
}

TEST_F(InstantTTSServiceTest, TheEngineLogsWhatItPlaysAndHowItEnds)
{
    LogCapture log;
    engine.playAudio(a);
    reads.finish(a);
    engine.playAudio(b);
    reads.fail(b, "Connection refused");
    // The whole list is compared, so extra lines with this prefix would fail as well. The line for
    // a start carries no address, while a failure repeats the output's reason.
    EXPECT_EQ(log.withPrefix("[InstantTTS]"),
              QStringList({"[InstantTTS] Playing", "[InstantTTS] Playback finished", "[InstantTTS] Playing",
                           "[InstantTTS] Playback failed: Connection refused"}));
}

// Observers that follow one property hear of that property alone.
TEST_F(InstantTTSServiceTest, EachPublishedPropertyAnnouncesItsOwnChanges)
{
    // The spies are attached before the first call, so each count covers the whole sequence.
    QSignalSpy speaking(&engine, &InstantTTSService::isSpeakingChanged);
    QSignalSpy loading(&engine, &InstantTTSService::isLoadingChanged);
    QSignalSpy error(&engine, &InstantTTSService::errorChanged);
    QSignalSpy paused(&engine, &InstantTTSService::isPausedChanged);
    engine.playAudio(a);
    engine.pause();
    EXPECT_EQ(speaking.count(), 1);
    EXPECT_EQ(paused.count(), 1);
    // Loading and the error already had the values that playAudio() leaves them with, so no change
    // is announced for them.
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(error.count(), 0);
    reads.fail(a);
    // The failure ends the reading, the second change of this property after its start, and sets
    // the error for the first time.
    EXPECT_EQ(speaking.count(), 2);
    EXPECT_EQ(error.count(), 1);
}

// The digests page tells its own audio from any other reading by this address.
TEST_F(InstantTTSServiceTest, TheSingleAudioIsPublishedOnlyWhileItPlaysOrIsPaused)
{
    // Every row begins by playing `a`, so an address has been published before the steps that
    // should keep, replace or clear it.
    const struct {
        const char* name;
        Steps steps;
        std::optional<QUrl> expected;
    } cases[] = {
        {"playAudio", [](auto& t) { t.engine.playAudio(a); }, a},
        {"paused", [](auto& t) { t.engine.playAudio(a); t.engine.togglePause(); }, a},
        {"replaced", [](auto& t) { t.engine.playAudio(a); t.engine.playAudio(b); }, b},
        {"ended", [](auto& t) { t.engine.playAudio(a); t.reads.finish(a); }, std::nullopt},
        {"failed", [](auto& t) { t.engine.playAudio(a); t.reads.fail(a); }, std::nullopt},
        {"stopped", [](auto& t) { t.engine.playAudio(a); t.engine.stop(); }, std::nullopt},
        {"a text read instead",
         [](auto& t) {
             t.engine.playAudio(a);
             t.engine.speak("Other text");
             // speak() begins its read on a later turn, so the scheduler has to run before the
             // text has taken the place of the single audio.
             t.scheduler->runPending();
         },
         std::nullopt},
        {"the end of another audio changes nothing", [](auto& t) { t.engine.playAudio(a); t.reads.finish(b); }, a},
    };
    for (const auto& c : cases) {
        Case t;
        // The spy must be in place before the steps, or the change made by the first playAudio()
        // would go uncounted.
        QSignalSpy changed(&t.engine, &InstantTTSService::currentAudioUrlChanged);
        c.steps(t);
        EXPECT_EQ(t.engine.currentAudioUrl(), c.expected) << c.name;
        // The second getter stands in an empty QUrl for "none", so both are checked against the
        // same expectation.
        EXPECT_EQ(t.engine.currentAudioUrlOrEmpty(), c.expected.value_or(QUrl())) << c.name;
        // At least one change is certain from the first playAudio(); the exact number depends on
        // the row, so it is left open.
        EXPECT_GE(changed.count(), 1) << c.name;
    }
}

} // namespace
