/*
 * Drives a word-by-word playback engine on virtual time and checks which word shows, at what rate
 * and for how long. The fixture builds an engine over real settings; a test loads content, calls
 * play, and runToStop moves the clock from tick to tick, noting a timeline to compare with the
 * expected one. With the ramp off the engine takes its rate at load or reset, so settings have to
 * be in place before that. Other tests stop the clock inside a word to look at image stops, rate
 * changes, reloading, destruction and change signals.
 */
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "models/AppSettings.h"
#include "reader/ReaderState.h"
#include "support/VirtualScheduler.h"
#include "../models/AppSettingsFixture.h"

namespace {

// One line of a timeline: the word on show, the rate and the delay its tick was scheduled
// with; a stop at an image is the line "[image <url>]" with no delay.
struct Tick {
    QString word;
    int wpm;
    qint64 delayMs;
    bool operator==(const Tick&) const = default;
};

// Lets a failed comparison print the ticks in readable form; it stands in the same namespace as
// Tick so that the test library finds it by argument lookup.
std::ostream& operator<<(std::ostream& out, const Tick& tick)
{
    return out << "{" << tick.word.toStdString() << ", " << tick.wpm << " wpm, " << tick.delayMs << " ms}";
}

// Must build exactly the line that runToStop adds for an image, zero delay included, or the
// timelines would not compare equal.
Tick imageStop(const char* url, int wpm)
{
    return {QStringLiteral("[image %1]").arg(QLatin1String(url)), wpm, 0};
}

ReadingContent document(const QList<ContentSegment>& segments)
{
    ReadingContent content;
    content.id = QStringLiteral("doc");
    content.segments = segments;
    return content;
}

// Splits at each single space, so two spaces in a row would put an empty word into the content.
ContentSegment words(const QString& text)
{
    return ContentSegment::text(text.split(u' '));
}

// An engine over settings in a real defaults.json, on virtual time. Every test starts with the
// ramp and the pauses off at 300 wpm unless it says otherwise.
class ReaderStateTest : public AppSettingsFixture {
protected:
    // Also called by hand to start over inside a test. The old engine goes first because it was
    // built on the settings that the last open() gave, and the new one is built last because it
    // takes its rate from the settings when constructed.
    void SetUp() override
    {
        engine.reset();
        AppSettings& s = open();
        s.setRampEnabled(false);
        s.setPauseOnPunctuation(false);
        s.setTargetWPM(300);
        engine = std::make_unique<ReaderState>(s);
    }

    // Lets each pending tick fall due in turn, noting its word, rate and delay, until playback
    // stops; at most one tick may be pending at any time.
    std::vector<Tick> runToStop()
    {
        std::vector<Tick> ticks;
        // The cap of 10,000 ticks ends the loop if an engine never stops playing.
        while (engine->isPlaying() && ticks.size() < 10000) {
            EXPECT_EQ(clock->pendingCount(), 1) << "at tick " << ticks.size();
            const std::optional<qint64> delay = clock->msUntilNext();
            if (!delay) {
                ADD_FAILURE() << "playing without a pending tick";
                break;
            }
            // Noted before the clock moves, since the tick that falls due changes the word and
            // perhaps the rate.
            ticks.push_back({engine->currentWord().value_or(QStringLiteral("<none>")), engine->currentWPM(), *delay});
            clock->advance(*delay);
        }
        // A stop is noted only if this call saw a tick. A step that starts nothing, such as play
        // at an image after the last word, therefore adds no second line for an image still on
        // show.
        if (!ticks.empty() && engine->showingImage())
            ticks.push_back({QStringLiteral("[image %1]").arg(engine->showingImage()->url), engine->currentWPM(), 0});
        EXPECT_EQ(clock->pendingCount(), 0);
        return ticks;
    }

    // Declared before the engine, so it is destroyed after it: an engine that goes with a tick
    // pending still has its scheduler to cancel it on.
    ScopedScheduler clock;
    std::unique_ptr<ReaderState> engine;
};

// The calls a timeline's script can make on the engine; after each one the clock runs until
// playback stops.
enum class Step { Play, ContinueAfterImage, Reset };

// A case for the Timelines test: setup changes the settings before the segments are loaded, the
// script is played through, and the ticks of all its steps are joined into one list to compare.
struct Timeline {
    const char* name;
    std::function<void(AppSettings&)> setup;
    QList<ContentSegment> segments;
    std::vector<Step> script;
    std::vector<Tick> ticks;
    // The index counts the words passed, so a run that went through three words ends at 3, one
    // past the last.
    int endIndex;
    std::optional<QString> endImage;
};

void noSetup(AppSettings&) {}

TEST_F(ReaderStateTest, Timelines)
{
    // The full pause follows a word ending in a period, exclamation mark or question mark, and
    // half of it a comma, semicolon or colon. With 150 ms at 300 wpm that is 200 + 150 = 350 and
    // 200 + 75 = 275. Only the last character counts, so a closing quote, a bracket or a combining
    // accent after the mark means no pause.
    const auto pauses = [](int ms) {
        return [ms](AppSettings& s) {
            s.setPauseOnPunctuation(true);
            s.setPunctuationPauseMs(ms);
        };
    };
    // A pauseMs of zero or more also turns the pauses on; the default of -1 leaves them off.
    const auto target = [](int wpm, int pauseMs = -1) {
        return [wpm, pauseMs](AppSettings& s) {
            s.setTargetWPM(wpm);
            s.setPauseOnPunctuation(pauseMs >= 0);
            s.setPunctuationPauseMs(pauseMs);
        };
    };
    // The rate moves in a straight line from start to targetWPM over the given seconds, and is
    // worked out anew as each word comes up.
    const auto ramp = [](int start, int targetWPM, double seconds) {
        return [=](AppSettings& s) {
            s.setRampEnabled(true);
            s.setRampStartWPM(start);
            s.setTargetWPM(targetWPM);
            s.setRampDuration(seconds);
        };
    };
    const ContentSegment lead = ContentSegment::image("lead.png");
    const std::vector<Step> play{Step::Play};
    const int intMax = std::numeric_limits<int>::max();

    // A word lasts 60000 / wpm ms plus its pause, rounded once at the end. At 290 wpm with a 151
    // ms pause, "y," takes 206.9 + 75.5 = 282.4, so 282; rounding the parts first would give 207 +
    // 76 = 283. At 160,000 wpm the 0.375 ms rounds to 0 and is raised to 1. The floor of 100 wpm
    // replaces rates of zero or less, not low ones: a ramp from 0 to 300 over 15 s reads 0 + 300 *
    // 600 / 15000 = 12 at 600 ms, and 12 wpm means 5000 ms.
    const Timeline timelines[] = {
        {"plain run", noSetup, {words("one two three")}, play, {{"one", 300, 200}, {"two", 300, 200}, {"three", 300, 200}}, 3, {}},
        {"an image before the first word is never shown", noSetup, {lead, words("one two")}, play,
         {{"one", 300, 200}, {"two", 300, 200}}, 2, {}},
        {"two images after one word: only the later stops playback",
         noSetup,
         {words("one"), ContentSegment::image("first.png"), ContentSegment::image("second.png"), words("two three")},
         {Step::Play, Step::ContinueAfterImage, Step::Play},
         {{"one", 300, 200}, imageStop("second.png", 300), {"two", 300, 200}, {"three", 300, 200}},
         3,
         {}},
        {"an image after the last word shows when its delay ends; play does nothing until reset",
         noSetup,
         {words("one two"), ContentSegment::image("end.png")},
         {Step::Play, Step::Play, Step::Reset, Step::Play},
         {{"one", 300, 200}, {"two", 300, 200}, imageStop("end.png", 300), {"one", 300, 200}, {"two", 300, 200},
          imageStop("end.png", 300)},
         2,
         QStringLiteral("end.png")},
        {"punctuation at 300 wpm with 150 ms", pauses(150),
         {ContentSegment::text({"Stop.", "Wait,", "\"Quoted.\"", "(aside.)", "Yes!", "Why?", "a;", "b:", "plain",
                                QStringLiteral("e.\u0301")})},
         play,
         {{"Stop.", 300, 350}, {"Wait,", 300, 275}, {"\"Quoted.\"", 300, 200}, {"(aside.)", 300, 200},
          {"Yes!", 300, 350}, {"Why?", 300, 350}, {"a;", 300, 275}, {"b:", 300, 275}, {"plain", 300, 200},
          {QStringLiteral("e.\u0301"), 300, 200}},
         10,
         {}},
        {"pauses off: punctuation adds nothing", noSetup, {words("Stop. Wait,")}, play,
         {{"Stop.", 300, 200}, {"Wait,", 300, 200}}, 2, {}},
        // Each delay is its exact sum rounded once to the nearest millisecond, halves up.
        {"delays round to the nearest millisecond", target(290, 151), {words("x y, z.")}, play,
         {{"x", 290, 207}, {"y,", 290, 282}, {"z.", 290, 358}}, 3, {}},
        {"a half millisecond rounds up", target(300, 151), {words("a,")}, play, {{"a,", 300, 276}}, 1, {}},
        {"a huge pause is long, without overflow", target(300, intMax), {words("Stop. go")}, play,
         {{"Stop.", 300, 200 + qint64(intMax)}, {"go", 300, 200}}, 2, {}},
        {"a negative pause counts as none", target(300, -1000), {words("Stop. Wait,")}, play,
         {{"Stop.", 300, 200}, {"Wait,", 300, 200}}, 2, {}},
        {"100,000 wpm ticks every millisecond", target(100000), {words("a b c")}, play,
         {{"a", 100000, 1}, {"b", 100000, 1}, {"c", 100000, 1}}, 3, {}},
        {"a delay that rounds to 0 is the finest step, 1 ms", target(160000), {words("a b")}, play,
         {{"a", 160000, 1}, {"b", 160000, 1}}, 2, {}},
        {"a target of 0 is read as 100", target(0), {words("a b")}, play, {{"a", 100, 600}, {"b", 100, 600}}, 2, {}},
        {"a negative target is read as 100", target(-50), {words("a")}, play, {{"a", 100, 600}}, 1, {}},
        {"a ramp start of 0 is read as 100, and the ramp goes on from 0", ramp(0, 300, 15), {words("a b")}, play,
         {{"a", 100, 600}, {"b", 12, 5000}}, 2, {}},
        {"a ramp of length 0 is over at once", ramp(200, 300, 0), {words("a b")}, play,
         {{"a", 300, 200}, {"b", 300, 200}}, 2, {}},
        {"a negative ramp length is over at once", ramp(200, 300, -5), {words("a b")}, play,
         {{"a", 300, 200}, {"b", 300, 200}}, 2, {}},
        {"a ramp through 0 wpm reads 100 until it is above", ramp(-300, 300, 1.5), {words("a b c d")}, play,
         // -300 at 0 ms, -60 at 600 ms, 180 at 1200 ms, the target from 1500 ms
         {{"a", 100, 600}, {"b", 100, 600}, {"c", 180, 333}, {"d", 300, 200}}, 4, {}},
    };

    for (const Timeline& t : timelines) {
        SCOPED_TRACE(t.name);
        // Gives each row a new engine and the base settings, so nothing set by one row reaches the
        // next; the clock is shared and keeps its time.
        SetUp();
        t.setup(*settings);
        engine->load(document(t.segments));
        std::vector<Tick> ticks;
        for (Step step : t.script) {
            switch (step) {
            case Step::Play: engine->play(); break;
            case Step::ContinueAfterImage: engine->continueAfterImage(); break;
            case Step::Reset: engine->reset(); break;
            }
            // Runs after steps that start no playback as well; those give an empty list, and the
            // check for zero pending ticks still applies.
            const std::vector<Tick> more = runToStop();
            ticks.insert(ticks.end(), more.begin(), more.end());
        }
        EXPECT_EQ(ticks, t.ticks);
        EXPECT_EQ(engine->currentWordIndex(), t.endIndex);
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_EQ(engine->showingImage() ? engine->showingImage()->url.toStdString() : "<none>",
                  t.endImage.value_or(QStringLiteral("<none>")).toStdString());
    }
}

// The rate the ramp should give `elapsedMs` after a start, in whole-number arithmetic, which
// truncates toward zero as the rule asks; and the rounded delay at that rate.
int rampReference(int start, int target, qint64 elapsedMs, qint64 durationMs)
{
    // The 64-bit elapsedMs makes the product 64-bit too. The division comes before start is added,
    // so the change is cut toward zero in both directions: 200 ms into a 15 s ramp, 100 * 200 /
    // 15000 is 1, giving 201 when rising from 200 and 299 when falling from 300.
    return elapsedMs >= durationMs ? target : int(start + (target - start) * elapsedMs / durationMs);
}

qint64 delayReference(int wpm)
{
    // Adding wpm to twice the minute and dividing by 2 * wpm rounds without floating point: at 220
    // wpm, 120220 / 440 gives 273 for the exact 272.7.
    return (120000 + wpm) / (2 * wpm); // 60000 / wpm, halves up
}

TEST_F(ReaderStateTest, RampedRunFollowsTheLineTickByTickUpToAndPastItsEnd)
{
    for (const auto& [start, target] : {std::pair{200, 300}, std::pair{300, 200}}) {
        SCOPED_TRACE(start < target ? "rising" : "falling");
        SetUp();
        settings->setRampEnabled(true);
        settings->setRampStartWPM(start);
        settings->setTargetWPM(target);
        settings->setRampDuration(15);
        // About 62 words pass in 15 s at a mean of 250 wpm, so 90 leave enough to run on at the
        // target rate after the ramp.
        QStringList many;
        for (int i = 0; i < 90; ++i)
            many.append(QStringLiteral("w%1").arg(i));
        engine->load(document({ContentSegment::text(many)}));

        engine->play();
        // The clock is not set back between the two directions, so only the difference from this
        // moment can be compared with the sum of the delays.
        const qint64 begun = clock->monotonicMs();
        const std::vector<Tick> ticks = runToStop();

        std::vector<Tick> expected;
        qint64 elapsed = 0;
        for (const QString& word : many) {
            // The rate is fixed at the moment a word comes up and holds for its whole delay, so
            // the time used is the sum of the delays before it.
            const int wpm = rampReference(start, target, elapsed, 15000);
            expected.push_back({word, wpm, delayReference(wpm)});
            elapsed += delayReference(wpm);
        }
        EXPECT_EQ(ticks, expected);
        EXPECT_EQ(clock->monotonicMs() - begun, elapsed);
        EXPECT_GT(elapsed, 15000 + 20 * 200) << "the run should go well past the ramp's end";
    }
}

TEST_F(ReaderStateTest, RateMidRampIsReadByAdjustingByZeroWhilePlaying)
{
    settings->setRampEnabled(true);
    settings->setRampStartWPM(200);
    settings->setTargetWPM(300);
    settings->setRampDuration(15);
    // At no more than 300 wpm, 20 seconds pass about 100 words, so 200 cannot run out before the
    // last reading.
    QStringList many(200, QStringLiteral("word"));
    engine->load(document({ContentSegment::text(many)}));
    engine->play();

    // Halfway through the ramp the rate is 200 + 100 * 7500 / 15000 = 250, a word of 240 ms; from
    // 15000 ms on it stays at the target.
    const struct {
        qint64 atMs;
        int wpm;
        qint64 delayMs;
    } readings[] = {{7500, 250, 240}, {15000, 300, 200}, {20000, 300, 200}};
    qint64 now = 0;
    for (const auto& r : readings) {
        clock->advance(r.atMs - now);
        now = r.atMs;
        // Adjusting by zero changes no rate by itself but makes the engine work out the ramp's
        // rate for this moment and give the word on show a full new delay. Without it, the rate
        // read would be the one from when the word came up.
        engine->adjustWPM(0);
        EXPECT_EQ(engine->currentWPM(), r.wpm) << r.atMs;
        EXPECT_EQ(clock->msUntilNext(), r.delayMs) << r.atMs;
        EXPECT_EQ(clock->pendingCount(), 1) << r.atMs;
    }
}

TEST_F(ReaderStateTest, AdjustWPMStaysWithinBoundsAndAppliesWhenTheRulesSay)
{
    // The result is held between 100 and 1000, also when the target itself lies outside, as 5000
    // and 50 do. The rows with the largest and smallest int need a sum that does not overflow: 500
    // plus the largest int must still end at 1000.
    const struct {
        int from;
        int delta;
        int to;
    } bounds[] = {{950, 100, 1000}, {150, -100, 100}, {1000, 1, 1000}, {100, -1, 100}, {400, 0, 400},
                  {500, std::numeric_limits<int>::max(), 1000}, {500, std::numeric_limits<int>::min(), 100},
                  {5000, 0, 1000}, {50, 0, 100}};
    for (const auto& b : bounds) {
        settings->setTargetWPM(b.from);
        // With the ramp off, reset takes the new target as the current rate, which is where the
        // adjustment starts from.
        engine->reset();
        engine->adjustWPM(b.delta);
        EXPECT_EQ(engine->currentWPM(), b.to) << b.from << " + " << b.delta;
    }

    // While playing, the word on show gets a full delay at the new rate.
    settings->setTargetWPM(300);
    engine->load(document({words("one two")}));
    engine->play();
    // 150 of the word's 200 ms have gone; after the change to 400 wpm it gets a whole 150 ms
    // again, not the remaining part.
    clock->advance(150);
    engine->adjustWPM(100);
    EXPECT_EQ(engine->currentWord(), "one");
    EXPECT_EQ(clock->msUntilNext(), 150);
    EXPECT_EQ(runToStop(), (std::vector<Tick>{{"one", 400, 150}, {"two", 400, 150}}));

    // While stopped, it waits for the next play.
    engine->reset();
    // The reset went back to the target of 300 in the settings, so this gives 400 afresh and not
    // 500.
    engine->adjustWPM(100);
    EXPECT_EQ(clock->pendingCount(), 0);
    engine->play();
    EXPECT_EQ(runToStop(), (std::vector<Tick>{{"one", 400, 150}, {"two", 400, 150}}));

    // With the ramp on, the ramp's rate overrides it, stopped or playing.
    settings->setRampEnabled(true);
    settings->setRampStartWPM(200);
    settings->setRampDuration(15);
    engine->load(document({ContentSegment::text(QStringList(40, QStringLiteral("word")))}));
    // Loading with the ramp on sets the rate to its start, so 200 + 300 = 500 shows until play
    // begins the ramp again at 200.
    engine->adjustWPM(300);
    EXPECT_EQ(engine->currentWPM(), 500);
    engine->play();
    EXPECT_EQ(engine->currentWPM(), 200);
    clock->advance(3000);
    // 3000 ms into the ramp the rate is 200 + 100 * 3000 / 15000 = 220, whatever the adjustment
    // asks for, and 60000 / 220 rounds to 273 ms.
    engine->adjustWPM(500);
    EXPECT_EQ(engine->currentWPM(), 220);
    EXPECT_EQ(clock->msUntilNext(), 273);
}

TEST_F(ReaderStateTest, SettingsAreReadAtEachUse)
{
    engine->load(document({words("one two three")}));
    // Changed after the load, so the word still takes the 200 ms of 300 wpm; the next load picks
    // up 600 and its 100 ms, to which "Stop." adds the 100 ms pause.
    settings->setTargetWPM(600);
    engine->play();
    EXPECT_EQ(clock->msUntilNext(), 200);
    // With the ramp off the rate is taken at load or reset; the pause at each word.
    settings->setPauseOnPunctuation(true);
    settings->setPunctuationPauseMs(100);
    engine->load(document({words("Stop. two")}));
    engine->play();
    EXPECT_EQ(runToStop(), (std::vector<Tick>{{"Stop.", 600, 200}, {"two", 600, 100}}));
}

TEST_F(ReaderStateTest, LoadWhilePlayingLeavesAHarmlessTickThatPlayCancels)
{
    engine->load(document({words("one two")}));
    engine->play();
    clock->advance(100);
    engine->load(document({words("alpha beta")}));
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(clock->pendingCount(), 1);

    // Reaches the 200 ms at which the old tick was due. It must neither move the new content on
    // nor schedule another tick.
    clock->advance(100); // the old tick falls due
    EXPECT_EQ(engine->currentWordIndex(), 0);
    EXPECT_EQ(engine->currentWord(), "alpha");
    EXPECT_EQ(clock->pendingCount(), 0);

    clock->advance(50);
    engine->load(document({words("gamma delta")}));
    engine->play();
    EXPECT_EQ(runToStop(), (std::vector<Tick>{{"gamma", 300, 200}, {"delta", 300, 200}}));

    engine->load(document({words("one two")}));
    engine->play();
    clock->advance(100);
    engine->load(document({words("x y")}));
    // If the old tick stayed, it would fall due 100 ms from now and cut "x" to half its time.
    engine->play(); // cancels the tick of the old content
    EXPECT_EQ(clock->pendingCount(), 1);
    EXPECT_EQ(runToStop(), (std::vector<Tick>{{"x", 300, 200}, {"y", 300, 200}}));
}

TEST_F(ReaderStateTest, EngineDestroyedWithATickPendingLeavesNothingBehind)
{
    engine->load(document({words("one two")}));
    engine->play();
    clock->advance(100);
    ASSERT_EQ(clock->pendingCount(), 1);
    engine.reset();
    EXPECT_EQ(clock->pendingCount(), 0);
    // Goes past the moment the tick was due; one left behind would now call into a destroyed
    // engine.
    clock->advance(1000);
}

TEST_F(ReaderStateTest, ContinueAfterImageLeavesTheStopOnlyWhenStopped)
{
    settings->setRampEnabled(true);
    settings->setRampStartWPM(200);
    settings->setTargetWPM(400);
    settings->setRampDuration(0.6);
    engine->load(document({words("a b"), ContentSegment::image("picture.png", QStringLiteral("A picture")), words("c d")}));
    engine->play();

    // While playing there is no stop to leave: nothing moves and one tick stays pending.
    clock->advance(100);
    engine->continueAfterImage();
    EXPECT_EQ(engine->currentWordIndex(), 0);
    EXPECT_EQ(engine->currentWPM(), 200);
    EXPECT_EQ(clock->pendingCount(), 1);
    EXPECT_EQ(clock->msUntilNext(), 200);

    // Brings the time to 300 ms, where "b" comes up at 200 + 200 * 300 / 600 = 300 wpm.
    clock->advance(200);
    EXPECT_EQ(runToStop(), (std::vector<Tick>{{"b", 300, 200}, imageStop("picture.png", 300)}));
    EXPECT_EQ(engine->showingImage()->alt, "A picture");
    // The index has already moved to the word after the image, so playback goes on from "c"
    // without repeating "b".
    EXPECT_EQ(engine->currentWord(), "c");

    // At the stop: the image goes, the rate eases back by 50 (not below the ramp's start) and
    // playback waits for play, which restarts the ramp.
    engine->continueAfterImage();
    EXPECT_FALSE(engine->showingImage());
    EXPECT_EQ(engine->currentWPM(), 250);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(clock->pendingCount(), 0);
    // With no image on show the call still lowers the rate by 50, from 250 to the ramp's start of
    // 200.
    engine->continueAfterImage();
    EXPECT_EQ(engine->currentWPM(), 200);
    engine->play();
    EXPECT_EQ(runToStop(), (std::vector<Tick>{{"c", 200, 300}, {"d", 300, 200}}));
}

TEST_F(ReaderStateTest, LoadFlattensSegmentsAndResetKeepsTheContent)
{
    const ReadingContent content = document({ContentSegment::image("lead.png"), words("a b"),
                                             ContentSegment::image("one.png"), ContentSegment::image("two.png"),
                                             ContentSegment::text({}), words("c")});
    engine->load(content);
    EXPECT_EQ(engine->allWords(), QStringList({"a", "b", "c"}));
    // Each entry is the segment's index and the word's place within it. Images and the empty text
    // give no words but still count as segments, so "c" is in segment 5.
    EXPECT_EQ(engine->wordToSegmentMap(),
              (QList<ReaderState::WordPosition>{{1, 0}, {1, 1}, {5, 0}}));
    // An image is kept under the index of the word before it. The lead image has no such word and
    // is left out, and "two.png" replaces "one.png" at index 1.
    EXPECT_EQ(engine->imagePositions().keys(), QList<int>{1});
    EXPECT_EQ(engine->imagePositions().value(1).url, "two.png");

    engine->play();
    clock->advance(250);
    // At 250 ms "b" is on show with a tick pending; unlike load, reset cancels that tick at once.
    engine->reset();
    EXPECT_EQ(engine->content(), content);
    EXPECT_EQ(engine->currentWord(), "a");
    EXPECT_EQ(engine->allWords().size(), 3);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(clock->pendingCount(), 0);

    // An engine that was never loaded has a rate but no word, and play must not start it.
    ReaderState fresh(*settings);
    EXPECT_EQ(fresh.currentWord(), std::nullopt);
    EXPECT_EQ(fresh.currentWPM(), 300);
    fresh.play();
    EXPECT_FALSE(fresh.isPlaying());
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(ReaderStateTest, ObserversHearBeforeEachChange)
{
    engine->load(document({words("one two")}));
    // Connected after the load, so the changes made by loading are not recorded.
    QList<int> indexSeenBefore;
    QObject::connect(engine.get(), &ReaderState::aboutToChange,
                     [&] { indexSeenBefore.append(engine->currentWordIndex()); });
    QSignalSpy indexChanged(engine.get(), &ReaderState::currentWordIndexChanged);
    QSignalSpy playingChanged(engine.get(), &ReaderState::isPlayingChanged);

    engine->play();
    runToStop();

    EXPECT_EQ(indexChanged.count(), 2);
    EXPECT_EQ(playingChanged.count(), 2);
    // play, then two ticks (the last also stops): each announcement sees the value before it.
    EXPECT_EQ(indexSeenBefore, QList<int>({0, 0, 1, 2}));
}

} // namespace
