// The digest service's rules that need no backend: the three scripts, the sentence cut, the
// listening time, the tags, the day's items and the reading of stored digest files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

#include "foundation/Paths.h"
#include "foundation/ScopedXdgHome.h"
#include "services/AutoTaggingService.h"
#include "services/DigestService.h"
#include "services/InstantTTSService.h"
#include "support/IdsOf.h"
#include "support/LogCapture.h"
#include "support/ScopedTimeZone.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

namespace {

// An argument left out stays an unset optional, while "" makes a set but empty one. The script
// tests depend on that difference: an empty summary still counts as a body, but an unset one falls
// through to the texts.
ContentItem item(const QString& id, std::optional<QString> title = std::nullopt,
                 std::optional<QString> cleanText = std::nullopt, std::optional<QString> aiSummary = std::nullopt)
{
    ContentItem made;
    made.id = id;
    made.title = std::move(title);
    made.cleanText = std::move(cleanText);
    made.aiSummary = std::move(aiSummary);
    return made;
}

// Takes the item by value, so a call can wrap a fresh item() and add the raw text that the scripts
// fall back to when the clean text is empty.
ContentItem withRawText(ContentItem made, const QString& rawText)
{
    made.rawText = rawText;
    return made;
}

ContentItem tagged(const QString& id, const QStringList& tags)
{
    ContentItem made = item(id);
    made.aiTags = tags;
    return made;
}

// The date goes in as unparsed text, so a test can hand over malformed strings, or nullopt for an
// item without a date.
ContentItem createdAt(const QString& id, std::optional<QString> date)
{
    ContentItem made = item(id);
    made.createdAt = std::move(date);
    return made;
}

// Compares whole scripts, line breaks included, because the blank lines differ between the styles
// and between items with and without a body.
TEST(DigestScripts, EachStyleSpeaksItsHeaderItemsAndClosing)
{
    // Summary and clean text differ on purpose, so the expected script shows which of the two a
    // style has read.
    const ContentItem summarised = item("a", "Rust 2.0", "First. Second. Third.", "It is out.");
    const ContentItem bare = item("b");
    const ContentItem emptySummary = item("c", "Quiet", "One. Two.", "");
    // The clean text is set but empty here, which must send the builder on to the raw text. Its
    // three sentences also show the briefing's cut at two and the full read's lack of a sentence
    // cut.
    const ContentItem cleanedAway = withRawText(item("d", "Raw", ""), "Kept raw. Second raw. Third raw.");
    struct Case {
        const char* name;
        // The three builders share this signature, so one table can run them all through a plain
        // function pointer.
        QString (*build)(const QList<ContentItem>&);
        QList<ContentItem> items;
        QString expected;
    };
    // A body adds its text and a line break, even when the text is empty. So "Quiet" with its
    // empty summary is followed by three line breaks before the closing, whereas the untitled item
    // without any text runs straight on to "Item 2".
    const QList<Case> cases{
        {"a one-item briefing is singular and uses the summary", DigestService::briefingScript, {summarised},
         "Here's your briefing with 1 item.\n\nItem 1: Rust 2.0.\nIt is out.\n\nThat's your briefing. Stay informed!"},
        {"a briefing names an untitled item and gives it no body without summary or text",
         DigestService::briefingScript, {bare, cleanedAway},
         "Here's your briefing with 2 items.\n\nItem 1: Untitled.\nItem 2: Raw.\nKept raw. Second raw.\n\n"
         "That's your briefing. Stay informed!"},
        {"an empty summary is still the body", DigestService::briefingScript, {emptySummary},
         "Here's your briefing with 1 item.\n\nItem 1: Quiet.\n\n\nThat's your briefing. Stay informed!"},
        {"a summary takes four sentences and rules off every item", DigestService::summaryScript,
         {withRawText(item("e", "Long", ""), "A. B. C. D. E."), bare},
         "Today's digest covers 2 articles.\n\nNumber 1: Long.\n\nA. B. C. D.\n\n---\n\n"
         "Number 2: Untitled.\n\n---\n\nThat concludes today's digest."},
        {"a one-item summary is singular", DigestService::summaryScript, {summarised},
         "Today's digest covers 1 article.\n\nNumber 1: Rust 2.0.\n\nIt is out.\n\n---\n\nThat concludes today's digest."},
        {"a full read speaks the text, never the summary, and ends each article", DigestService::fullReadScript,
         {summarised, bare},
         "Full reading of 2 items.\n\nArticle 1: Rust 2.0.\n\nFirst. Second. Third.\n\nEnd of article 1.\n\n---\n\n"
         "Article 2: Untitled.\n\nEnd of article 2.\n\n---\n\n"},
        {"a one-item full read is singular and reads raw text behind an empty clean text",
         DigestService::fullReadScript, {cleanedAway},
         "Full reading of 1 item.\n\nArticle 1: Raw.\n\nKept raw. Second raw. Third raw.\n\nEnd of article 1.\n\n---\n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.build(c.items), c.expected) << c.name;
}

TEST(DigestScripts, AFullReadCutsEachTextAt8000CharactersNeverInsideOne)
{
    // Each "e" with a combining acute is one character of two UTF-16 units.
    QString text;
    // 10000 characters make 20000 UTF-16 units, which is over the limit by either way of counting.
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("e\u0301");
    // QString::left counts UTF-16 units, so left(16000) is exactly 8000 of these two-unit
    // characters. A cut made at 8000 units would keep only 4000 of them, a difference that plain
    // ASCII text could not show.
    const QString script = DigestService::fullReadScript({item("a", "Long", text)});
    EXPECT_EQ(script, "Full reading of 1 item.\n\nArticle 1: Long.\n\n" + text.left(16000) +
                          "\n\nEnd of article 1.\n\n---\n\n");
}

TEST(DigestScripts, FirstSentencesEndAtTheCountthMarkAndAreTrimmed)
{
    struct Case {
        QString text;
        qsizetype count;
        QString expected;
    };
    // Every single mark counts, whether or not a space follows. In "Pi is 3.14 today. Yes." the
    // point in 3.14 is the first mark and the one after "today" the second; in "Wait... what?" the
    // second dot already ends the cut. A count of zero or less acts like 1, and a text with too
    // few marks comes back whole, trimmed.
    const QList<Case> cases{
        {"One. Two. Three.", 2, "One. Two."},
        {"No sentence end here ", 2, "No sentence end here"},
        {"  Wow!  ", 1, "Wow!"},
        {"Pi is 3.14 today. Yes.", 2, "Pi is 3.14 today."},
        {"Wait... what?", 2, "Wait.."},
        {"Really? Yes! Fine.", 0, "Really?"},
        {"Really? Yes! Fine.", -3, "Really?"},
        {"\n Line one.\nLine two.", 1, "Line one."},
        // A full stop carrying a combining mark is one character that still ends a sentence.
        {"A.\u0301 B.", 1, "A.\u0301"},
        {"", 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigestService::firstSentences(c.text, c.count), c.expected) << c.text.toStdString();
}

TEST(DigestScripts, ListeningTimeCountsWordsBetweenSpacesOnly)
{
    // Joins count copies of one word with single spaces, so the number of words is exactly count.
    const auto words = [](int count) { return QStringList(count, QStringLiteral("word")).join(u' '); };
    struct Case {
        QString script;
        qint64 seconds;
    };
    // The rate is 150 words a minute, rounded down: 149 words would take 59.6 seconds and give 59.
    // Leading and trailing spaces add no words.
    const QList<Case> cases{
        {words(149), 59},
        {words(150), 60},
        {"  " + words(150) + "   ", 60},
        // Line breaks join words: 150 pieces between spaces, not 300 words.
        {QStringList(150, QStringLiteral("one\n\ntwo")).join(u' '), 60},
        {"", 0},
    };
    // Only the first 40 characters label a failure, since the scripts run to hundreds of words.
    for (const Case& c : cases)
        EXPECT_EQ(DigestService::durationEstimate(c.script), c.seconds) << c.script.left(40).toStdString();
}

TEST(DigestDay, TheDayKeepsTodayAndTheLast24HoursInTheirOrder)
{
    // 26 October 2025 has 25 hours in Berlin; at 23:30 there the day began 24.5 hours ago.
    ScopedTimeZone berlin("Europe/Berlin");
    // 22:30 UTC is 23:30 in Berlin after the clocks have gone back. Local midnight was still on
    // summer time, at 22:00 UTC on the 25th, which is half an hour before the 24-hour mark at
    // 22:30 UTC.
    const QDateTime now(QDate(2025, 10, 26), QTime(22, 30), Qt::UTC);
    // The item from 22:10 UTC is older than 24 hours but falls after local midnight, so it stays;
    // the one from 21:50 UTC fails both tests. There is no upper bound, so tomorrow's item stays
    // too. A date without seconds, zone or time of day drops its item, as does a missing or
    // unreadable one.
    const QList<ContentItem> items{
        createdAt("23 hours ago", "2025-10-25T23:30:00Z"),
        createdAt("local midnight passed, 24h20 ago", "2025-10-25T22:10:00Z"),
        createdAt("yesterday evening, 24h40 ago", "2025-10-25T21:50:00Z"),
        createdAt("25 hours ago", "2025-10-25T21:30:00Z"),
        createdAt("with a fraction", "2025-10-26T09:15:00.123Z"),
        createdAt("with an offset", "2025-10-26T10:15:00+01:00"),
        createdAt("tomorrow", "2025-10-27T09:00:00Z"),
        createdAt("missing", std::nullopt),
        createdAt("no seconds", "2025-10-26T09:15Z"),
        createdAt("no zone", "2025-10-26T09:15:00"),
        createdAt("a date alone", "2025-10-26"),
        createdAt("not a date", "yesterday"),
    };
    // The expected order is the input order, not a sorted one: 23:30 UTC comes before 22:10 UTC,
    // and both come before the items of the 26th.
    EXPECT_EQ(idsOf(DigestService::itemsOfDay(items, now)),
              QStringList({"23 hours ago", "local midnight passed, 24h20 ago", "with a fraction", "with an offset",
                           "tomorrow"}));
}

// A service over a temporary data folder whose speech request is never made here.
class DigestFilesTest : public ::testing::Test {
protected:
    QString folder() const { return Paths::applicationSupport() + QStringLiteral("/digests"); }

    // The service reads the digest folder while it is being constructed, so a test has to write
    // its files before calling this.
    std::unique_ptr<DigestService> makeService()
    {
        return std::make_unique<DigestService>(
            Paths::applicationSupport(),
            [](QString, std::optional<QString>, std::optional<VoiceSettings>) -> QCoro::Task<QUrl> {
                // Without a co_await or co_return the lambda is no coroutine, so the exception
                // leaves the call itself instead of being stored in the task.
                throw std::logic_error("no speech here");
            },
            settings.settings, tagger, engine);
    }

    // A failed ASSERT_TRUE returns from this helper only, and the calling test goes on. The file
    // is closed when it goes out of scope, so the bytes are on disk before a service is made.
    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        QFile file(folder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Builds a complete, readable digest and then swaps one piece of its text, so each broken
    // variant differs from a good file in a single point. The replacement is a literal match: a
    // pattern whose spacing differs from the template would change nothing.
    static QByteArray digestFile(const QString& id, const QString& createdAt, const QString& replace = {},
                                 const QString& with = {})
    {
        QString text = QStringLiteral(
                           R"({"audioURL": "http://127.0.0.1:9/media/%1.wav", "createdAt": "%2", "durationEstimate": 12,
                               "id": "%1", "itemCount": 2, "itemIds": ["x", "y"], "itemTitles": ["X"], "name": "N %1",
                               "script": "S", "style": "summary", "tags": ["AI"], "totalWords": 30})")
                           .arg(id, createdAt);
        if (!replace.isEmpty())
            text.replace(replace, with);
        return text.toUtf8();
    }

    // Members are built in this order and destroyed in reverse, so the temporary home is in place
    // before the others and outlives them.
    ScopedXdgHome home;
    ScopedScheduler clock;
    LogCapture log;
    TemporarySettings settings;
    AutoTaggingService tagger;
    // Takes the address of the settings, so it must stay declared after them.
    InstantTTSService engine{&settings.settings};
};

TEST_F(DigestFilesTest, LoadingKeepsReadableDigestsNewestFirstAndLeavesEveryOtherFileAlone)
{
    // Written oldest first, so the expected order B, A, C shows that loading sorts by date.
    write("a.json", digestFile("A", "2025-03-04T09:15:00Z"));
    write("b.json", digestFile("B", "2025-03-05T09:15:00Z"));
    // Same moment as A: the listing order decides.
    write("c.json", digestFile("C", "2025-03-04T09:15:00Z", R"("audioURL": "http://127.0.0.1:9/media/C.wav", )", ""));
    // These entries are dated after B wherever they carry a date, so one loaded by mistake would
    // head the list. The suffix must be lower-case .json with a name before it, the bytes must be
    // valid UTF-8, counts must be whole numbers, and the date must have neither fraction nor
    // numeric offset, which is stricter than for item dates. Tags are required, although audioURL
    // may be absent.
    const QList<std::pair<QString, QByteArray>> skipped{
        {"text.txt", digestFile("T", "2025-03-06T09:15:00Z")},
        {"upper.JSON", digestFile("U", "2025-03-06T09:15:00Z")},
        {".json", digestFile("E", "2025-03-06T09:15:00Z")},
        {"truncated.json", digestFile("R", "2025-03-06T09:15:00Z").left(120)},
        {"latin1.json", digestFile("L", "2025-03-06T09:15:00Z").replace("\"S\"", "\"caf\xE9\"")},
        {"count-as-text.json", digestFile("W", "2025-03-06T09:15:00Z", "\"itemCount\": 2", "\"itemCount\": \"2\"")},
        {"fraction-count.json", digestFile("F", "2025-03-06T09:15:00Z", "\"itemCount\": 2", "\"itemCount\": 2.5")},
        {"podcast-style.json", digestFile("P", "2025-03-06T09:15:00Z", "\"summary\"", "\"podcast\"")},
        {"fractional-date.json", digestFile("D", "2025-03-06T09:15:00.500Z")},
        {"offset-date.json", digestFile("O", "2025-03-06T09:15:00+00:00")},
        {"no-tags.json", digestFile("G", "2025-03-06T09:15:00Z", R"("tags": ["AI"], )", "")},
        {"array.json", "[]"},
    };
    for (const auto& [name, bytes] : skipped)
        write(name, bytes);

    const auto service = makeService();
    QStringList loaded;
    for (const Digest& digest : service->digests())
        loaded.append(digest.id);
    EXPECT_EQ(loaded, QStringList({"B", "A", "C"}));
    const Digest& b = service->digests().first();
    EXPECT_EQ(b.style, DigestStyle::Summary);
    // One title beside two ids and an itemCount of 2 still loads: the loader does not demand that
    // these agree.
    EXPECT_EQ(b.itemTitles, QStringList({"X"}));
    EXPECT_EQ(b.createdAt, QDateTime(QDate(2025, 3, 5), QTime(9, 15), Qt::UTC));
    // The last digest is C, whose file has no audioURL; the absence is kept as an unset optional.
    EXPECT_FALSE(service->digests().last().audioURL.has_value());
    for (const auto& [name, bytes] : skipped)
        EXPECT_TRUE(QFileInfo::exists(folder() + u'/' + name)) << name.toStdString();
    // Unreadable files are passed over without a log line.
    EXPECT_TRUE(log.withPrefix("[DigestService]").isEmpty()) << log.lines().join(u'\n').toStdString();
}

TEST_F(DigestFilesTest, AFolderThatCannotBeMadeIsLoggedAndLeavesTheListEmpty)
{
    QDir().mkpath(Paths::applicationSupport());
    // A plain file under the folder's name makes creating the directory fail whatever the user's
    // permissions are.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const auto service = makeService();
    EXPECT_TRUE(service->digests().isEmpty());
    EXPECT_TRUE(!log.withPrefix("[DigestService] Failed to create digests directory: ").isEmpty());
    // Loading is still attempted after the folder could not be made, so both messages appear.
    EXPECT_TRUE(!log.withPrefix("[DigestService] Failed to load digests: ").isEmpty());
    EXPECT_TRUE(QFileInfo(folder()).isFile());
}

// Deleting goes by the file a digest came from: an id read from a file never becomes a path.
TEST_F(DigestFilesTest, DeletingADigestWhoseIdClimbsOutRemovesOnlyItsOwnFile)
{
    const QString outside = home.dataHome() + QStringLiteral("/victim.json");
    QDir().mkpath(home.dataHome());
    QFile victim(outside);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep me");
    victim.close();
    write("climber.json", digestFile("../../victim", "2025-03-04T09:15:00Z"));
    // Dated a day before the climber, so the climber is first in the list, which the delete below
    // relies on.
    write("kept.json", digestFile("K", "2025-03-03T09:15:00Z"));

    const auto service = makeService();
    // Stops the test here on a wrong size, because first() needs a list that is not empty.
    ASSERT_EQ(service->digests().size(), 2);
    service->deleteDigest(service->digests().first());

    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/climber.json")));
    ASSERT_EQ(service->digests().size(), 1);
    EXPECT_EQ(service->digests().first().id, "K");

    // A digest that never came from a file is looked for under its id only when that names a
    // file in the folder.
    for (const QString& id : {QStringLiteral("../../victim"), QString(), QStringLiteral("/"), QStringLiteral(".."),
                             QStringLiteral("."), QString::fromUtf16(u"a\0b", 3)}) {
        // Only the id is set and the digest is not taken from the service's list, so there is no
        // source file to go by. The id with a NUL inside is built with an explicit length, as it
        // would otherwise end at "a".
        Digest stray;
        stray.id = id;
        service->deleteDigest(stray);
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/kept.json")));

    // A file already gone still leaves the list.
    QFile::remove(folder() + QStringLiteral("/kept.json"));
    service->deleteDigest(service->digests().first());
    EXPECT_TRUE(service->digests().isEmpty());
}

TEST_F(DigestFilesTest, TopTagsCountEveryTagByItsExactTextAndKeepFive)
{
    const auto service = makeService();
    // A counts 2, B and C 1 each. Only the first place is checked, because B and C are tied.
    EXPECT_EQ(service->topTags({tagged("1", {"A", "B"}), tagged("2", {"A"}), tagged("3", {"C"})}).first(), "A");
    // Case matters: b is counted three times and B twice, so both appear, b first.
    EXPECT_EQ(service->topTags({tagged("1", {"B", "b", "B"}), tagged("2", {"b"}), tagged("3", {"b"})}),
              QStringList({"b", "B"}));
    const QStringList six{"A", "B", "C", "D", "E", "F"};
    // All six tags are tied at one, so the test fixes only that five of them survive, not which.
    const QStringList top = service->topTags({tagged("1", six)});
    EXPECT_EQ(top.size(), 5);
    for (const QString& tag : top)
        EXPECT_TRUE(six.contains(tag));
    // For items without tags of their own only the upper limit is checked, whether the tag list is
    // empty or unset.
    EXPECT_TRUE(service->topTags({tagged("1", {}), item("2")}).size() <= 5);
    EXPECT_TRUE(service->topTags({}).isEmpty());
}

TEST_F(DigestFilesTest, PlayingADigestWithoutAUsableAddressChangesNothing)
{
    const auto service = makeService();
    // The spy must be connected before the first playDigest call, or a signal sent there would go
    // uncounted.
    QSignalSpy current(service.get(), &DigestService::currentDigestChanged);
    // In turn: no address, an empty one, a relative path without a scheme, and a host with a space
    // in it, which QUrl does not accept as valid.
    for (const std::optional<QString>& url : {std::optional<QString>(), std::optional<QString>(""),
                                            std::optional<QString>("media/a.wav"),
                                            std::optional<QString>("http://exa mple.org/a.wav")}) {
        Digest digest;
        digest.id = "X";
        digest.audioURL = url;
        service->playDigest(digest);
    }
    EXPECT_EQ(current.count(), 0);
    EXPECT_FALSE(service->currentDigest().has_value());
    // This is the same engine the service was given, so it also shows that playing did not fall
    // back to speaking the script.
    EXPECT_FALSE(engine.isSpeaking());
}

} // namespace
