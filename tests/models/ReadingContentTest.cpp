/*
 * Checks the JSON form of reading content and its segments in both directions. Encoding is
 * compared byte for byte, decoding must restore an equal value, and bad input must yield an error
 * whose path leads to the faulty key. Input text passes through json() into the fromJson()
 * functions, which return either a value or an error.
 */
#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "models/ReadingContent.h"

namespace {

// Separates a mistake in a test's own text from a decoding failure. It cannot use ASSERT, which
// needs a void function, so it records the failure and returns a null value.
QJsonValue json(const QByteArray& text)
{
    const Decoded<QJsonValue> value = WireCoding::parse(text);
    EXPECT_TRUE(value) << text.constData();
    return value ? *value : QJsonValue();
}

TEST(ReadingContentTest, FullDocumentRoundTripsWithExactKeysAndUtcDate)
{
    ReadingContent content;
    content.id = QStringLiteral("doc-1");
    content.title = QStringLiteral("Tides");
    content.source = QStringLiteral("https://example.org/tides");
    content.segments = {ContentSegment::text({"The", "sea,", "rising."}),
                        ContentSegment::image("https://example.org/wave.png", QStringLiteral("A wave")),
                        ContentSegment::image("https://example.org/plain.png"), ContentSegment::text({"Then", "calm."})};
    // Counts the words of the two text segments, three and two. Images add nothing.
    content.wordCount = 5;
    // 11:00 at one hour ahead of UTC has to be written as 10:00 with a Z.
    content.createdAt = QDateTime(QDate(2026, 12, 12), QTime(11, 0, 0), QTimeZone(3600));

    const QJsonObject encoded = content.toJson();
    // QJsonObject keeps its keys sorted, which makes the exact text predictable. The second image
    // has no alt key at all, rather than an empty or null one.
    EXPECT_EQ(QJsonDocument(encoded).toJson(QJsonDocument::Compact),
              QByteArray(R"({"createdAt":"2026-12-12T10:00:00Z","id":"doc-1","segments":[)"
                         R"({"type":"text","words":["The","sea,","rising."]},)"
                         R"({"alt":"A wave","type":"image","url":"https://example.org/wave.png"},)"
                         R"({"type":"image","url":"https://example.org/plain.png"},)"
                         R"({"type":"text","words":["Then","calm."]}],)"
                         R"("source":"https://example.org/tides","title":"Tides","wordCount":5})"));
    const Decoded<ReadingContent> decoded = ReadingContent::fromJson(encoded);
    ASSERT_TRUE(decoded) << decoded.error().description().toStdString();
    EXPECT_EQ(*decoded, content);
    // Needs its own check, because QDateTime equality compares instants: the value above equals
    // the original although that has a different offset.
    EXPECT_EQ(decoded->createdAt->timeSpec(), Qt::UTC);
}

TEST(ReadingContentTest, AbsentOptionalsAreOmittedAndReadBackAbsent)
{
    // The title is an explicit null while source and createdAt are left out. All three read as
    // absent, and none is written again.
    const Decoded<ReadingContent> decoded = ReadingContent::fromJson(
        json(R"({"id":"x","segments":[{"type":"image","url":"u"}],"wordCount":0,"title":null})"));
    ASSERT_TRUE(decoded) << decoded.error().description().toStdString();
    EXPECT_EQ(decoded->title, std::nullopt);
    EXPECT_EQ(decoded->source, std::nullopt);
    EXPECT_EQ(decoded->createdAt, std::nullopt);
    EXPECT_EQ(decoded->segments.first(), ContentSegment::image("u"));
    EXPECT_EQ(decoded->toJson().keys(), QStringList({"id", "segments", "wordCount"}));
    EXPECT_EQ(decoded->segments.first().toJson().keys(), QStringList({"type", "url"}));
}

TEST(ReadingContentTest, BadInputFailsWithTheKeyThatIsWrong)
{
    // Each text has one flaw, and the description joins the path to the reason, with array
    // positions counted from zero. In the fifth case the number 2 is the second word of the first
    // segment, hence segments[0].words[1]. A flaw in the outermost value has no path, so just the
    // reason appears. Dates need a time and a zone but no fraction of a second.
    const struct {
        const char* text;
        const char* description;
    } cases[] = {
        {R"({"id":"x","segments":[{"type":"video","url":"u"}],"wordCount":1})", "segments[0].type: Unknown segment type"},
        {R"({"id":"x","segments":[{"type":"Text","words":[]}],"wordCount":1})", "segments[0].type: Unknown segment type"},
        {R"({"id":"x","segments":[{"words":["a"]}],"wordCount":1})", "segments[0].type: is missing"},
        {R"({"id":"x","segments":[{"type":7}],"wordCount":1})", "segments[0].type: expected text"},
        {R"({"id":"x","segments":[{"type":"text","words":["a",2]}],"wordCount":2})", "segments[0].words[1]: expected text"},
        {R"({"id":"x","segments":[{"type":"text"}],"wordCount":0})", "segments[0].words: is missing"},
        {R"({"id":"x","segments":[{"type":"image","alt":"a"}],"wordCount":0})", "segments[0].url: is missing"},
        {R"({"id":"x","segments":[{"type":"image","url":"u","alt":3}],"wordCount":0})", "segments[0].alt: expected text"},
        {R"({"id":"x","segments":["text"],"wordCount":0})", "segments[0]: expected an object"},
        {R"({"id":"x","segments":[],"wordCount":"3"})", "wordCount: expected an integer"},
        {R"({"id":"x","segments":[]})", "wordCount: is missing"},
        {R"({"segments":[],"wordCount":0})", "id: is missing"},
        {R"({"id":"x","wordCount":0})", "segments: is missing"},
        {R"({"id":"x","segments":[],"wordCount":0,"createdAt":"2026-12-12"})",
         "createdAt: expected a date-time such as 2026-01-01T12:00:00Z"},
        {R"({"id":"x","segments":[],"wordCount":0,"createdAt":"2026-12-12T10:00:00.123Z"})",
         "createdAt: expected a date-time such as 2026-01-01T12:00:00Z"},
        {R"({"id":"x","segments":[],"wordCount":0,"createdAt":1765533600})", "createdAt: expected a date-time"},
        {R"(["id","x"])", "expected an object"},
    };
    for (const auto& c : cases) {
        const Decoded<ReadingContent> decoded = ReadingContent::fromJson(json(c.text));
        // Must stop the test on success, because the next line reads the error, which a decoded
        // value does not have.
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error().description().toStdString(), c.description) << c.text;
    }
    // Decoded alone, a segment reports a path relative to itself. The segments[0] seen in the
    // table is therefore put in front by the decoding of the enclosing document.
    const Decoded<ContentSegment> segment = ContentSegment::fromJson(json(R"({"type":"audio"})"));
    ASSERT_FALSE(segment);
    EXPECT_EQ(segment.error().path, "type");
    EXPECT_EQ(segment.error().reason, "Unknown segment type");
}

} // namespace
