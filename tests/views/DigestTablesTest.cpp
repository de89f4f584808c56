// The Digests page's rules as tables: the row's texts, the progress text, the age of a digest in
// virtual time, which content the page shows, the Create menu built from the library's tags and
// the page's error line.
#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "services/APIError.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/DigestService.h"
#include "support/FakeActivationSource.h"
#include "support/FakeReadAloud.h"
#include "support/OfflineAPI.h"
#include "support/ScopedTimeZone.h"
#include "support/StoredDigests.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "views/digests/DigestView.h"

namespace {

// Builds a library item with its tags already filled in, so a test decides by itself how often a
// tag occurs. The fixed creation time comes from the virtual clock's start, not from the machine's
// clock.
ContentItem tagged(const QString& id, const QStringList& tags)
{
    ContentItem item;
    item.id = id;
    item.title = QStringLiteral("Item ") + id;
    item.cleanText = QStringLiteral("Some words to read.");
    item.aiTags = tags;
    item.createdAt = VirtualScheduler::defaultStart().toString(Qt::ISODate);
    return item;
}

// Collects one key's value from each menu entry. An entry without the key gives an empty string
// instead of being skipped, so a position in the result is also the entry's position in the menu.
QStringList texts(const QVariantList& entries, const char* key)
{
    QStringList out;
    for (const QVariant& entry : entries)
        out.append(entry.toMap().value(QLatin1String(key)).toString());
    return out;
}

TEST(DigestRowTexts, CountsLengthsAndTags)
{
    // The noun does not change with the number, so a count of one reads "1 items".
    const struct {
        qint64 count;
        const char* text;
    } counts[] = {{0, "0 items"}, {1, "1 items"}, {12, "12 items"}};
    for (const auto& c : counts)
        EXPECT_EQ(DigestRow::itemCountText(c.count), c.text) << c.count;

    // Seconds are cut down to whole minutes: 150 s is 2.5 minutes and reads "2 min". Below 60 s,
    // negative values included, the text is "<1 min", and an hour stays in minutes as "60 min".
    const struct {
        qint64 seconds;
        const char* text;
    } durations[] = {{-30, "<1 min"}, {0, "<1 min"},  {59, "<1 min"},   {60, "1 min"},
                     {119, "1 min"},  {150, "2 min"}, {3599, "59 min"}, {3600, "60 min"}};
    for (const auto& d : durations)
        EXPECT_EQ(DigestRow::durationText(d.seconds), d.text) << d.seconds;

    EXPECT_EQ(DigestRow::visibleTags({}), QStringList());
    EXPECT_EQ(DigestRow::visibleTags({"a", "b"}), QStringList({"a", "b"}));
    // The first three tags are kept in their given order; the others are dropped without a marker.
    EXPECT_EQ(DigestRow::visibleTags({"a", "b", "c", "d", "e"}), QStringList({"a", "b", "c"}));
}

TEST(DigestProgressText, CutsTheFractionOff)
{
    // The value 0.999 is the telling case: rounding would show 100% before the work has ended,
    // cutting gives 99%.
    const struct {
        double progress;
        const char* text;
    } cases[] = {{0, "0%"}, {0.2, "20%"}, {0.9, "90%"}, {0.999, "99%"}, {1.0, "100%"}};
    for (const auto& c : cases)
        EXPECT_EQ(DigestView::percentageText(c.progress), c.text) << c.progress;
}

TEST(DigestAgeText, TheTwoLargestUnitsInWords)
{
    // Set before the first date is built, because steps of days, months and years depend on the
    // local calendar and would otherwise vary with the machine's zone.
    ScopedTimeZone zone("Europe/Berlin");
    const QDateTime now = VirtualScheduler::defaultStart();
    // Units that are zero are passed over, so a day and five minutes reads "1 day, 5 minutes" with
    // no hours. What follows the second unit is dropped: 2 h 23 min 10 s loses its 10 seconds, and
    // 400 days, a year and about 35 days, becomes "1 year, 1 month".
    const struct {
        QDateTime from;
        const char* text;
    } cases[] = {
        {now, "0 seconds"},
        {now.addSecs(-1), "1 second"},
        {now.addSecs(-59), "59 seconds"},
        {now.addSecs(-(2 * 3600 + 23 * 60 + 10)), "2 hours, 23 minutes"},
        {now.addSecs(-(86400 + 5 * 60)), "1 day, 5 minutes"},
        {now.addYears(-1).addMonths(-1).addDays(-3), "1 year, 1 month"},
        {now.addMonths(-2).addSecs(-7), "2 months, 7 seconds"},
        {now.addYears(-3), "3 years"},
        // A clock set wrong elsewhere: the distance, with no minus sign.
        {now.addSecs(90), "1 minute, 30 seconds"},
        {now.addDays(400), "1 year, 1 month"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DigestRow::ageText(c.from, now), c.text) << c.from.toString(Qt::ISODate).toStdString();
}

// Puts the page over a digest service whose speech request and clock are both in the test's hands.
// A generation therefore stops at the speech step until openGate() is called, and the state in
// between can be checked.
class DigestViewTablesTest : public ::testing::Test {
protected:
    // Speech that answers only once the test opens the gate, or fails when told so.
    QCoro::Task<QUrl> speech()
    {
        // A plain QObject serves as the gate: changing its name emits the signal that resumes this
        // coroutine.
        co_await qCoro(&gate, &QObject::objectNameChanged);
        // Read after the gate has opened, so a test may set the flag at any point before it calls
        // openGate().
        if (speechFails)
            throw APIError::serverError(500);
        co_return QUrl(QStringLiteral("http://backend/digest.wav"));
    }
    // Lets the speech answer, and the generation end.
    bool openGate()
    {
        // QObject emits objectNameChanged only when the name really differs, so each opening adds
        // a character: "x", then "xx". Setting the same name twice would leave the second
        // generation waiting.
        gate.setObjectName(gate.objectName() + u'x');
        // The virtual clock does not run by itself, so each round of the wait also runs the
        // scheduler's pending work. The limit is 5 s of real time; the result is false if the
        // generation is still going then.
        return QTest::qWaitFor([&] {
            clock->runPending();
            return !service.isGenerating();
        }, 5000);
    }

    // The members are declared in the order they depend on each other. The service and the page
    // come last because they take references to the ones above, and so they are destroyed first.
    ScopedScheduler clock;
    QTemporaryDir folder;
    TemporarySettings local;
    NotificationCenter center;
    OfflineAPI offline{center};
    AutoTaggingService tagger;
    FakeActivationSource activation;
    ContentStore store{offline.api, tagger, &activation};
    FakeReadAloud readAloud;
    QObject gate;
    bool speechFails = false;
    // The speech callback ignores its arguments and captures the fixture, so gate and speechFails
    // have to be declared before the service.
    DigestService service{folder.path(),
                          [this](QString, std::optional<QString>, std::optional<VoiceSettings>) { return speech(); },
                          local.settings, tagger, readAloud.engine};
    DigestView view{service, readAloud.engine, store, *clock};
};

TEST_F(DigestViewTablesTest, TheCreateMenuOffersTheFiveMostUsedTagsOfTheLibrary)
{
    // With no tags in the library both separators stay and stand next to each other.
    QStringList kinds{"daily", "separator", "separator", "custom"};
    EXPECT_EQ(view.availableTags(), QStringList());
    EXPECT_EQ(texts(view.menuItems(), "kind"), kinds);
    EXPECT_EQ(texts(view.menuItems(), "text"), QStringList({"Daily Briefing", "", "", "Custom Digest..."}));
    EXPECT_EQ(texts(view.menuItems(), "icon"), QStringList({"sun.max", "", "", "slider.horizontal.3"}));

    // Twelve tags: "t01" on twelve items, "t02" on eleven, ... "t12" on one.
    QSignalSpy changed(&view, &DigestView::availableTagsChanged);
    // Item 0 carries all twelve tags and item 11 just "t01", so no two tags end with the same
    // count and the ranking has no ties.
    for (int item = 0; item < 12; ++item) {
        QStringList tags;
        for (int tag = 1; tag <= 12 - item; ++tag)
            tags.append(QStringLiteral("t%1").arg(tag, 2, 10, QLatin1Char('0')));
        store.addContent(tagged(QString::number(item), tags));
    }
    // One signal for each added item, counted without waiting, so the page updates its tags within
    // addContent().
    EXPECT_EQ(changed.count(), 12);
    EXPECT_EQ(view.availableTags(), QStringList({"t01", "t02", "t03", "t04", "t05"}));
    // Nine entries now: the briefing at 0, a separator at 1, the tags at 2 to 6, a separator at 7
    // and the custom digest at 8.
    EXPECT_EQ(texts(view.menuItems(), "text"), QStringList({"Daily Briefing", "", "t01 Digest", "t02 Digest", "t03 Digest",
                                                            "t04 Digest", "t05 Digest", "", "Custom Digest..."}));
    EXPECT_EQ(texts(view.menuItems(), "tag").mid(2, 5), view.availableTags());
    EXPECT_EQ(texts(view.menuItems(), "icon").at(2), "tag");

    // The last entry opens the sheet; the page's create controls stay disabled all the same.
    view.chooseMenuItem(8);
    EXPECT_TRUE(view.showCreateSheet());
    EXPECT_FALSE(view.isCreateEnabled());
}

TEST_F(DigestViewTablesTest, TheGenerationOutranksTheListAndAFailureShowsItsText)
{
    EXPECT_EQ(view.contentState(), DigestView::ContentState::Empty);
    storeDigests(service, {{"old", clock->now().addDays(-1)}});
    EXPECT_EQ(view.contentState(), DigestView::ContentState::List);
    store.addContent(tagged("a", {"Tech"}));

    // The item is tagged "Tech" but asked for as "tech": the match ignores case, and the digest's
    // name keeps the spelling of the request.
    view.createTopicDigest(QStringLiteral("tech"));
    EXPECT_EQ(view.contentState(), DigestView::ContentState::Generating);
    // The closed gate holds the generation at the speech step, which is why the progress can be
    // read at a steady 20%.
    EXPECT_EQ(view.percentageText(), "20%");
    ASSERT_TRUE(openGate());
    EXPECT_EQ(view.contentState(), DigestView::ContentState::List);
    ASSERT_EQ(view.rows().size(), 2);
    // The new digest stands before the day-old one.
    EXPECT_EQ(view.rows().first()->name(), "tech Digest");

    // No item carries the tag: the service's own text, and the list stays.
    view.createTopicDigest(QStringLiteral("Sports"));
    // No gate is opened here: with nothing to summarise the creation fails before it asks for
    // speech.
    EXPECT_EQ(view.errorMessage(), "No content available for digest");
    EXPECT_EQ(view.contentState(), DigestView::ContentState::List);

    // A new creation clears the line; a failed speech request shows the backend client's text.
    speechFails = true;
    view.createDailyBriefing();
    EXPECT_EQ(view.errorMessage(), std::nullopt);
    EXPECT_EQ(view.contentState(), DigestView::ContentState::Generating);
    ASSERT_TRUE(openGate());
    EXPECT_EQ(view.errorMessage(), APIError::serverError(500).text());
    EXPECT_EQ(view.contentState(), DigestView::ContentState::List);
}

TEST_F(DigestViewTablesTest, AgesMoveOnEverySecondOnlyWhileThePageIsShown)
{
    ScopedTimeZone zone("UTC");
    storeDigests(service, {{"a", clock->now().addSecs(-58)}, {"b", clock->now().addSecs(-3600)}});
    ASSERT_EQ(view.rows().size(), 2);
    // The pointer is kept through all the clock steps below, so the ages have to change on the
    // existing row objects.
    DigestRow* a = view.rows().at(0);
    EXPECT_EQ(a->ageText(), "58 seconds");
    EXPECT_EQ(view.rows().at(1)->ageText(), "1 hour");

    view.setActive(true);
    clock->advance(1000);
    EXPECT_EQ(a->ageText(), "59 seconds");
    clock->advance(2000);
    // 58 s at the start plus 3 s on the clock is 61 s.
    EXPECT_EQ(a->ageText(), "1 minute, 1 second");

    view.setActive(false);
    // Hiding the page removes its timer from the scheduler; a timer that merely did nothing would
    // still be counted here.
    EXPECT_EQ(clock->pendingCount(), 0);
    clock->advance(5000);
    EXPECT_EQ(a->ageText(), "1 minute, 1 second");
    // Shown again: current at once.
    view.setActive(true);
    // 58 + 3 + 5 = 66 s. The clock has not moved since setActive(true), so the call itself
    // refreshes the ages.
    EXPECT_EQ(a->ageText(), "1 minute, 6 seconds");
}

} // namespace
