/*
 * Reads JSON bodies into record types and checks either the JSON written back or the path at which
 * reading failed. Most tests pass a table of rows to one template helper, and small helpers derive
 * rows from a complete base body by setting or removing keys. Results are compared as parsed JSON,
 * so key order and whitespace in the fixtures do not matter. The other tests build records
 * directly to check equality, time conversion, request writing, the copying of settings and the
 * rule for playable podcasts.
 */
#include <QJsonDocument>
#include <QTimeZone>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "models/AuthSession.h"
#include "models/AudioItem.h"
#include "models/AudioListResponse.h"
#include "models/AudioResponse.h"
#include "models/ContentItem.h"
#include "models/ContentListResponse.h"
#include "models/DictationDeleteResponse.h"
#include "models/DictationListResponse.h"
#include "models/DictationResult.h"
#include "models/DictationSyncRequest.h"
#include "models/DictationSyncResponse.h"
#include "models/EpisodeDetailResponse.h"
#include "models/EpisodeListResponse.h"
#include "models/GeneratePodcastResponse.h"
#include "models/InstantTTSResponse.h"
#include "models/PodcastDetailResponse.h"
#include "models/PodcastListResponse.h"
#include "models/ServerDictation.h"
#include "models/VoiceSettings.h"
#include "models/YouTubeTranscriptionResult.h"

namespace {

// Turns fixture text into a value that is an array or an object, following the top level of the
// text. A syntax error is recorded as a test failure but does not stop the caller, which then gets
// an empty object. The check matters because a mistyped fixture would otherwise pass for `{}`,
// which some rows use on purpose.
QJsonValue json(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.constData();
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// One fixture body and what reading it must give: nothing (unreadable), or a record whose
// written form is `written` (absent fields left out).
struct Case {
    QByteArray body;
    QByteArray written; // null (nullptr): the body is unreadable
    // Dots separate nested keys and brackets hold zero-based positions, as in `items[1].id`. The
    // empty path stands for the body itself, as when an array arrives in place of an object.
    // Ignored when `written` is set.
    const char* failurePath = ""; // where an unreadable body fails
};

// Runs each row through Record::fromJson and, when that succeeds, through toJson, so one row
// covers both directions. A failed ASSERT returns from this helper alone: the rest of that table
// is skipped, but the calling test goes on with its next table.
template <typename Record>
void expectReads(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // All rows fail at the same few source lines, so the body is added to the message to tell
        // which row it was.
        SCOPED_TRACE(c.body.constData());
        const Decoded<Record> decoded = Record::fromJson(json(c.body));
        // Null and empty differ here: a row written with `nullptr` gives a null QByteArray, while
        // "" would give an empty one that is not null and would be parsed as JSON.
        if (c.written.isNull()) {
            ASSERT_FALSE(decoded);
            // Checking the path as well as the failure keeps a row from passing because some other
            // field was rejected.
            EXPECT_EQ(decoded.error().path, QString::fromLatin1(c.failurePath))
                << qPrintable(decoded.error().description());
            continue;
        }
        ASSERT_TRUE(decoded) << qPrintable(decoded.error().description());
        // A key holding null is not equal to a missing key, so this also checks that absent fields
        // are left out of the output and not written as null.
        EXPECT_EQ(decoded->toJson(), json(c.written).toObject());
    }
}

// The object `base` with the top-level keys of `changes` set over it.
QByteArray with(const QByteArray& base, const char* changes)
{
    // Both arguments have to be JSON objects, since toObject gives an empty object for an array
    // and the row would lose its content.
    QJsonObject object = json(base).toObject();
    const QJsonObject more = json(changes).toObject();
    // Inserting replaces the old value outright and does not merge nested objects. A row that
    // changes `user` or `metadata` therefore has to repeat each inner field it wants to keep.
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The object `base` without `key`.
QByteArray without(const QByteArray& base, const char* key)
{
    QJsonObject object = json(base).toObject();
    // Removing a key that is not there does nothing. With a misspelled key the body would stay
    // complete, and a row expecting a missing field would fail because the body reads without
    // error.
    object.remove(QLatin1String(key));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The required fields of a YouTube transcription reply, and nothing else.
const QByteArray youTube = R"({"videoId": "v", "title": "T", "author": "A", "duration": "1:00",
    "durationSeconds": 60, "transcript": "words", "processingTimeMs": 1200})";

} // namespace

// Sets out the rules that later tables repeat for other records: a null optional field counts as
// absent, a null required field counts as missing, unknown keys are dropped, and a value of the
// wrong type fails the whole record instead of being converted.
TEST(WireRecordsTest, ContentItemFollowsTheCodingRules)
{
    const QByteArray full = R"({"id": "c1", "title": "T", "type": "url", "rawText": "r", "cleanText": "c",
        "aiSummary": "s", "aiTags": ["a"], "wordCount": 12, "readingTimeSeconds": 60,
        "createdAt": "2026-01-01T12:00:00Z", "sourceUrl": "https://x/a"})";
    // Whole-number fields go by value, not spelling: 12.0 reads as 12 and 1e3 as 1000, while 12.5,
    // "12" and true are rejected. The range is that of a signed 64-bit integer. Its upper end
    // needs care, because 9223372036854775807 rounds up to 9223372036854775808 as a double, so a
    // plain `<=` between doubles would let the latter through. An empty aiTags list stays distinct
    // from an absent one, and createdAt is kept as text even when it is no date.
    expectReads<ContentItem>({
        { full, full },
        { R"({"id": "c1", "title": null, "type": null, "rawText": null, "cleanText": null, "aiSummary": null,
              "aiTags": null, "wordCount": null, "readingTimeSeconds": null, "createdAt": null, "sourceUrl": null})",
            R"({"id": "c1"})" },
        { R"({"id": "c1"})", R"({"id": "c1"})" },
        { R"({"title": "No id"})", nullptr, "id" },
        { R"({"id": null})", nullptr, "id" },
        { R"({"id": 7})", nullptr, "id" },
        { R"({"id": "c1", "wordCount": 12})", R"({"id": "c1", "wordCount": 12})" },
        { R"({"id": "c1", "wordCount": 12.0})", R"({"id": "c1", "wordCount": 12})" },
        { R"({"id": "c1", "wordCount": 1e3})", R"({"id": "c1", "wordCount": 1000})" },
        { R"({"id": "c1", "wordCount": 12.5})", nullptr, "wordCount" },
        { R"({"id": "c1", "wordCount": "12"})", nullptr, "wordCount" },
        { R"({"id": "c1", "wordCount": true})", nullptr, "wordCount" },
        { R"({"id": "c1", "wordCount": 9223372036854775807})", R"({"id": "c1", "wordCount": 9223372036854775807})" },
        { R"({"id": "c1", "wordCount": -9223372036854775808})", R"({"id": "c1", "wordCount": -9223372036854775808})" },
        { R"({"id": "c1", "wordCount": 9223372036854775808})", nullptr, "wordCount" },
        { R"({"id": "c1", "wordCount": 1e300})", nullptr, "wordCount" },
        { R"({"id": "c1", "readingTimeSeconds": 60.0})", R"({"id": "c1", "readingTimeSeconds": 60})" },
        { R"({"id": "c1", "readingTimeSeconds": 60.5})", nullptr, "readingTimeSeconds" },
        { R"({"id": "c1", "readingTimeSeconds": "60"})", nullptr, "readingTimeSeconds" },
        { R"({"id": "c1", "title": null, "aiTags": null})", R"({"id": "c1"})" },
        { R"({"id": "c1", "title": 5})", nullptr, "title" },
        { R"({"id": "c1", "aiTags": []})", R"({"id": "c1", "aiTags": []})" },
        { R"({"id": "c1", "aiTags": ["a", "b"]})", R"({"id": "c1", "aiTags": ["a", "b"]})" },
        { R"({"id": "c1", "aiTags": ["a", 1]})", nullptr, "aiTags[1]" },
        { R"({"id": "c1", "aiTags": "a"})", nullptr, "aiTags" },
        { R"({"id": "c1", "metadata": {"pages": 3}, "createdAt": "not a date"})",
            R"({"id": "c1", "createdAt": "not a date"})" },
        { R"([{"id": "c1"}])", nullptr, "" },
    });
}

TEST(WireRecordsTest, ContentItemsAreIdentifiedByTheirIdAlone)
{
    // `a` and `sameId` differ in title, `a` and `other` in id, so each comparison isolates one
    // field.
    const ContentItem a{.id = "c1", .title = "First"};
    const ContentItem sameId{.id = "c1", .title = "Renamed"};
    const ContentItem other{.id = "c2", .title = "First"};
    EXPECT_EQ(a, sameId);
    // The hash has to ignore the title just as equality does. If it took the title in, a QSet
    // could hold the same item twice after a rename.
    EXPECT_EQ(qHash(a), qHash(sameId));
    EXPECT_NE(a, other);
}

TEST(WireRecordsTest, ContentPagesFailAsAWholeOnOneBadElement)
{
    // No partial page is returned: with `a` good and the second element lacking its id, the result
    // is an error at items[1].id, not a list of one. `items` has to be present, though it may be
    // empty, while count, offset and limit are optional.
    expectReads<ContentListResponse>({
        {R"({"items": []})", R"({"items": []})"},
        {R"({"items": [{"id": "a"}], "count": 1.0, "offset": 0, "limit": 20})",
         R"({"items": [{"id": "a"}], "count": 1, "offset": 0, "limit": 20})"},
        {R"({"items": [], "count": null, "offset": null, "limit": null, "total": 9})", R"({"items": []})"},
        {R"({"items": [{"id": "a"}, {"title": "no id"}]})", nullptr, "items[1].id"},
        {R"({"count": 0})", nullptr, "items"},
        {R"({"items": null})", nullptr, "items"},
        {R"({"items": [], "offset": 12.5})", nullptr, "offset"},
        {R"({"items": [], "limit": "12"})", nullptr, "limit"},
    });
    // A bare array of content items, as the content list may also answer.
    EXPECT_TRUE(WireCoding::decodeList<ContentItem>(json(R"([{"id": "a"}, {"id": "b"}])")));
    // There is no enclosing key here, so the path starts with the bracket. The description is the
    // path, a colon and the reason.
    const auto bad = WireCoding::decodeList<ContentItem>(json(R"([{"id": "a"}, {}])"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().description(), "[1].id: is missing");
}

TEST(WireRecordsTest, AudioAndSpeechRecords)
{
    // Every field here is expected to survive reading and writing unchanged, so the same text
    // serves as input base and as expected output.
    const QByteArray audio = R"({"id": "a", "contentId": "c", "voiceId": "v", "voiceName": "Sarah",
        "status": "completed", "durationSeconds": 30, "playbackPosition": 12, "signedUrl": "https://x/s",
        "storageUrl": "https://x/t", "createdAt": "2026-01-01T12:00:00Z", "contentTitle": "T", "contentType": "url"})";
    // The id is the one required field. The row that adds `format` expects plain `audio` back,
    // which shows that an unknown key is neither an error nor carried along.
    expectReads<AudioItem>({
        { R"({})", nullptr, "id" },
        { R"({"id": "a", "contentTitle": "T", "contentType": "url"})",
            R"({"id": "a", "contentTitle": "T", "contentType": "url"})" },
        { with(audio, R"({"format": "mp3"})"), audio },
        { R"({"id": "a", "contentId": null, "voiceId": null, "voiceName": null, "status": null,
              "durationSeconds": null, "playbackPosition": null, "signedUrl": null, "storageUrl": null,
              "createdAt": null, "contentTitle": null, "contentType": null})", R"({"id": "a"})" },
        { R"({"id": null})", nullptr, "id" },
        { R"({"id": "a", "durationSeconds": 30.0})", R"({"id": "a", "durationSeconds": 30})" },
        { R"({"id": "a", "durationSeconds": 30.5})", nullptr, "durationSeconds" },
        { R"({"id": "a", "playbackPosition": 12.5})", nullptr, "playbackPosition" },
        { R"({"id": "a", "playbackPosition": "12"})", nullptr, "playbackPosition" },
    });
    // An element's error keeps its own path and gets its position in front: a playbackPosition of
    // 1.5 in the first element is reported as items[0].playbackPosition. The paging numbers follow
    // the same whole-number rule as the fields inside the items.
    expectReads<AudioListResponse>({
        {R"({"items": [{"id": "a", "status": "completed", "durationSeconds": 30.0}]})",
         R"({"items": [{"id": "a", "status": "completed", "durationSeconds": 30}]})"},
        {R"({"items": [{"id": "a", "playbackPosition": 1.5}]})", nullptr, "items[0].playbackPosition"},
        {R"({"items": [{"id": "a"}, {"id": 7}]})", nullptr, "items[1].id"},
        {R"({"count": 1})", nullptr, "items"},
        {R"({"items": [], "count": null, "offset": null, "limit": null, "page": 2})", R"({"items": []})"},
        {R"({"items": [], "count": 12.0})", R"({"items": [], "count": 12})"},
        {R"({"items": [], "limit": 12.5})", nullptr, "limit"},
        {R"({"items": [], "offset": "12"})", nullptr, "offset"},
    });
    const QByteArray playback = R"({"id": "a", "signedUrl": "https://x/s", "storageUrl": "https://x/t",
        "status": "completed", "durationSeconds": 30, "playbackPosition": 12})";
    // Unlike AudioItem, this record has no required field, not even the id, so `{}` is a valid
    // reply and is written back as `{}`. A field that is present must still have the right type.
    expectReads<AudioResponse>({
        {R"({})", R"({})"},
        {R"({"status": "processing", "signedUrl": null})", R"({"status": "processing"})"},
        {with(playback, R"({"expiresAt": 3600})"), playback},
        {R"({"id": null, "signedUrl": null, "storageUrl": null, "status": null, "durationSeconds": null,
             "playbackPosition": null})", R"({})"},
        {R"({"durationSeconds": 30.0})", R"({"durationSeconds": 30})"},
        {R"({"durationSeconds": 30.5})", nullptr, "durationSeconds"},
        {R"({"playbackPosition": "12"})", nullptr, "playbackPosition"},
        {R"({"signedUrl": 5})", nullptr, "signedUrl"},
    });
    // The address is required, so null fails at the same path as a missing key. An empty reply is
    // an error here, although it is accepted for AudioResponse above.
    expectReads<InstantTTSResponse>({
        {R"({})", nullptr, "audioUrl"},
        {R"({"audioUrl": "https://x/a.mp3"})", R"({"audioUrl": "https://x/a.mp3"})"},
        {R"({"audioUrl": null})", nullptr, "audioUrl"},
        {R"({"audioUrl": 5})", nullptr, "audioUrl"},
        {R"({"audioUrl": "https://x/a.mp3", "expiresIn": 60})", R"({"audioUrl": "https://x/a.mp3"})"},
    });
}

TEST(WireRecordsTest, YouTubeTranscriptionResult)
{
    // The required fields plus each optional one, so that a row can check that nothing is lost
    // when all of them are present together.
    const QByteArray full = with(youTube, R"({"thumbnailUrl": "https://x/t.jpg", "transcriptLanguage": "de",
        "savedContentId": "c1", "aiSummary": "s", "aiTags": ["a"], "cost": {"transcription": 0.5, "total": 1.25}})");
    // `cost` may be absent or null as a whole, but once it is an object both amounts are needed: a
    // transcription of 0.5 alone fails at cost.total. The amounts may be fractions, unlike
    // durationSeconds and processingTimeMs. The `without` rows remove the required fields one at a
    // time.
    expectReads<YouTubeTranscriptionResult>({
        {youTube, youTube},
        {with(youTube, R"({"cost": {"transcription": 1, "total": 1.25}, "thumbnailUrl": null})"),
         with(youTube, R"({"cost": {"transcription": 1.0, "total": 1.25}})")},
        {with(youTube, R"({"cost": {"transcription": 0.5}})"), nullptr, "cost.total"},
        {with(youTube, R"({"cost": {"transcription": "1", "total": 1}})"), nullptr, "cost.transcription"},
        {with(full, R"({"channelId": "ch"})"), full},
        {with(youTube, R"({"thumbnailUrl": null, "transcriptLanguage": null, "savedContentId": null,
             "aiSummary": null, "aiTags": null, "cost": null})"), youTube},
        {without(youTube, "videoId"), nullptr, "videoId"},
        {without(youTube, "title"), nullptr, "title"},
        {without(youTube, "author"), nullptr, "author"},
        {without(youTube, "duration"), nullptr, "duration"},
        {without(youTube, "durationSeconds"), nullptr, "durationSeconds"},
        {without(youTube, "transcript"), nullptr, "transcript"},
        {without(youTube, "processingTimeMs"), nullptr, "processingTimeMs"},
        {with(youTube, R"({"durationSeconds": 60.0})"), youTube},
        {with(youTube, R"({"durationSeconds": "60"})"), nullptr, "durationSeconds"},
        {with(youTube, R"({"processingTimeMs": 1200.5})"), nullptr, "processingTimeMs"},
        {with(youTube, R"({"aiTags": ["a", 1]})"), nullptr, "aiTags[1]"},
    });
}

TEST(WireRecordsTest, DictationReplies)
{
    // Both texts are required and the duration is optional. A null duration is left out of the
    // output, while 1500.0 comes back as the whole number 1500.
    expectReads<DictationResult>({
        {R"({"rawTranscript": "r", "polishedText": "p"})", R"({"rawTranscript": "r", "polishedText": "p"})"},
        {R"({"rawTranscript": "r"})", nullptr, "polishedText"},
        {R"({"polishedText": "p"})", nullptr, "rawTranscript"},
        {R"({"rawTranscript": "r", "polishedText": null})", nullptr, "polishedText"},
        {R"({"rawTranscript": "r", "polishedText": "p", "durationMs": null, "model": "m"})",
         R"({"rawTranscript": "r", "polishedText": "p"})"},
        {R"({"rawTranscript": "r", "polishedText": "p", "durationMs": 1500.0})",
         R"({"rawTranscript": "r", "polishedText": "p", "durationMs": 1500})"},
        {R"({"rawTranscript": "r", "polishedText": "p", "durationMs": 1500.5})", nullptr, "durationMs"},
        {R"({"rawTranscript": "r", "polishedText": "p", "durationMs": "1500"})", nullptr, "durationMs"},
    });
    // This body is not its own written form, because its null clientId disappears on reading. What
    // it must be written as is `rowRead`.
    const QByteArray row = R"({"id": "s1", "userId": "U", "rawTranscript": "r", "polishedText": "p",
        "durationMs": 1500.0, "clientId": null, "createdAt": "2026-01-01T12:00:00.250Z"})";
    const QByteArray rowRead = R"({"id": "s1", "userId": "U", "rawTranscript": "r", "polishedText": "p",
        "durationMs": 1500, "createdAt": "2026-01-01T12:00:00.250Z"})";
    // Expected output is built on `rowRead`, not `row`, which still holds the null clientId.
    // Setting clientId to "C" therefore has to be done on both sides of its row.
    expectReads<ServerDictation>({
        {row, rowRead},
        {R"({"id": "s1", "rawTranscript": "r", "polishedText": "p", "createdAt": "x"})", nullptr, "userId"},
        {R"({"id": "s1", "userId": "U", "rawTranscript": "r", "polishedText": "p"})", nullptr, "createdAt"},
        {without(row, "id"), nullptr, "id"},
        {without(row, "rawTranscript"), nullptr, "rawTranscript"},
        {without(row, "polishedText"), nullptr, "polishedText"},
        {with(row, R"({"clientId": "C", "updatedAt": "later"})"), with(rowRead, R"({"clientId": "C"})")},
        {with(row, R"({"durationMs": null})"), without(rowRead, "durationMs")},
        {with(row, R"({"durationMs": 1500.5})"), nullptr, "durationMs"},
        {with(row, R"({"durationMs": "1500"})"), nullptr, "durationMs"},
        // The time stays text; only a later conversion of it can fail.
        {with(row, R"({"createdAt": "yesterday"})"), with(rowRead, R"({"createdAt": "yesterday"})")},
    });
    // All four keys are required here, the paging numbers included, whereas the content and audio
    // pages above may omit theirs.
    const QByteArray page = R"({"dictations": [], "count": 0, "offset": 0, "limit": 50})";
    // Joined from ordinary string literals because `rowRead` is a variable and cannot be placed
    // inside a raw literal.
    const QByteArray onePage = "{\"dictations\": [" + rowRead + "], \"count\": 1, \"offset\": 0, \"limit\": 50}";
    // `{"id": "s2"}` lacks several required fields, yet one path is expected,
    // dictations[1].userId. The expected path thus depends on the order in which a dictation's
    // fields are read, and moving another missing field ahead of userId would change it.
    expectReads<DictationListResponse>({
        { page, page },
        { R"({"dictations": [], "count": 0, "offset": 0})", nullptr, "limit" },
        { R"({"dictations": [{"id": "s1"}], "count": 1, "offset": 0, "limit": 50})", nullptr, "dictations[0].userId" },
        { without(page, "dictations"), nullptr, "dictations" },
        { without(page, "count"), nullptr, "count" },
        { without(page, "offset"), nullptr, "offset" },
        { with(page, R"({"hasMore": false})"), page },
        { onePage, onePage },
        { "{\"dictations\": [" + rowRead + ", {\"id\": \"s2\"}], \"count\": 2, \"offset\": 0, \"limit\": 50}",
            nullptr, "dictations[1].userId" },
        { with(page, R"({"count": 12.0})"), with(page, R"({"count": 12})") },
        { with(page, R"({"offset": 12.5})"), nullptr, "offset" },
        { with(page, R"({"limit": "50"})"), nullptr, "limit" },
    });
    const QByteArray synced = R"({"synced": 2, "skipped": 1, "message": "ok"})";
    // All three fields are required, message included, so a reply with both counts but a null
    // message is rejected. The counts accept 2.0 but neither 1.5 nor "2".
    expectReads<DictationSyncResponse>({
        {synced, synced},
        {R"({"synced": 2, "skipped": 1})", nullptr, "message"},
        {without(synced, "synced"), nullptr, "synced"},
        {without(synced, "skipped"), nullptr, "skipped"},
        {with(synced, R"({"message": null})"), nullptr, "message"},
        {with(synced, R"({"synced": 2.0, "ids": ["a"]})"), synced},
        {with(synced, R"({"skipped": 1.5})"), nullptr, "skipped"},
        {with(synced, R"({"synced": "2"})"), nullptr, "synced"},
    });
    // Follows the same rules as the sync reply: `deleted` has to be a whole number, so 3.0 is
    // written back as 3 and 3.5 fails, and `message` must be a string that is present.
    expectReads<DictationDeleteResponse>({
        {R"({"deleted": 3.0, "message": "gone"})", R"({"deleted": 3, "message": "gone"})"},
        {R"({"deleted": 3})", nullptr, "message"},
        {R"({"message": "gone"})", nullptr, "deleted"},
        {R"({"deleted": 3, "message": null})", nullptr, "message"},
        {R"({"deleted": 3.5, "message": "gone"})", nullptr, "deleted"},
        {R"({"deleted": "3", "message": "gone"})", nullptr, "deleted"},
        {R"({"deleted": 3, "message": "gone", "userId": "U"})", R"({"deleted": 3, "message": "gone"})"},
    });
}

TEST(WireRecordsTest, DictationResultsDifferByAbsentDuration)
{
    const DictationResult withoutDuration{.rawTranscript = "r", .polishedText = "p"};
    EXPECT_EQ(withoutDuration, (DictationResult{.rawTranscript = "r", .polishedText = "p"}));
    // A duration of 0 is a measured value and absent means unknown, so the two must not compare
    // equal. Storing 0 as the default for a missing duration would break this.
    EXPECT_NE((DictationResult{.rawTranscript = "r", .polishedText = "p", .durationMs = 0}), withoutDuration);
}

TEST(WireRecordsTest, ServerDictationTimesReadWithOrWithoutFraction)
{
    // The time is held as text and converted when createdDate is called, which is why the same
    // record can be given new text and asked again.
    ServerDictation row{.createdAt = "2026-01-01T12:00:00.250Z"};
    EXPECT_EQ(row.createdDate(), QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0, 250), Qt::UTC));
    row.createdAt = "2026-01-01T13:00:00+01:00";
    // QDateTime compares instants, so 13:00 at +01:00 equals 12:00 UTC, and the check does not
    // depend on which offset the result carries.
    EXPECT_EQ(row.createdDate(), QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    row.createdAt = "yesterday";
    // Unreadable text has to give an empty optional, not an invalid QDateTime that a caller could
    // take for a real time.
    EXPECT_EQ(row.createdDate(), std::nullopt);
}

TEST(WireRecordsTest, SyncRequestIsWrittenWithCanonicalIdsUtcMillisecondsAndNoNullDuration)
{
    // Given in lower case with braces; the expected clientId further down is the same id in upper
    // case without them.
    const QUuid id = QUuid::fromString(QStringLiteral("{0f6b2e1c-6d0a-4c55-9e44-7a1b3c2d4e5f}"));
    // The offset is one hour in seconds, so 14:05:06.007 local time has to be written as
    // 13:05:06.007Z. The 7 milliseconds also show the padding to three digits.
    const QDateTime created(QDate(2026, 3, 4), QTime(14, 5, 6, 7), QTimeZone(3600));
    // The two items differ in duration alone: the one without a duration must have no durationMs
    // key, while the one with 0 must write it.
    const DictationSyncRequest request{.dictations = {
                                           DictationSyncItem::make(id, "raw", "polished", std::nullopt, created),
                                           DictationSyncItem::make(id, "raw", "polished", 0, created),
                                       }};
    // Wrapped in QJsonValue because json() returns that type. Array order counts in the
    // comparison, so the items must be written in the order given.
    EXPECT_EQ(QJsonValue(request.toJson()), json(R"({"dictations": [
        {"clientId": "0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F", "rawTranscript": "raw", "polishedText": "polished",
         "createdAt": "2026-03-04T13:05:06.007Z"},
        {"clientId": "0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F", "rawTranscript": "raw", "polishedText": "polished",
         "durationMs": 0, "createdAt": "2026-03-04T13:05:06.007Z"}]})"));
    // With nothing to send, the key is still written with an empty array instead of being left
    // out.
    EXPECT_EQ(QJsonValue(DictationSyncRequest{}.toJson()), json(R"({"dictations": []})"));
}

TEST(WireRecordsTest, SyncItemsCarryTheirTimeInUtcWithThreeDigitMillisecondsAndTheirDurationWhenTheyHaveOne)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{0f6b2e1c-6d0a-4c55-9e44-7a1b3c2d4e5f}"));
    // Covers whole seconds, written with .000, and offsets that move the date. 22:30 on 31
    // December at five hours behind UTC becomes 03:30 on 1 January of the next year, and 00:30 on
    // 1 January at two hours ahead becomes 22:30 on 31 December of the year before. A conversion
    // that shifted the time but kept the date would fail both.
    const struct {
        QDateTime created;
        std::optional<qint64> durationMs;
        const char* written; // the item's fields beside its id and texts
    } cases[] = {
        {QDateTime(QDate(2026, 6, 1), QTime(9, 30), Qt::UTC), 1500,
         R"({"createdAt": "2026-06-01T09:30:00.000Z", "durationMs": 1500})"},
        {QDateTime(QDate(2026, 6, 1), QTime(0, 0, 0, 999), Qt::UTC), std::nullopt,
         R"({"createdAt": "2026-06-01T00:00:00.999Z"})"},
        {QDateTime(QDate(2026, 12, 31), QTime(22, 30, 0, 50), QTimeZone(-5 * 3600)), 0,
         R"({"createdAt": "2027-01-01T03:30:00.050Z", "durationMs": 0})"},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 30), QTimeZone(2 * 3600)), std::nullopt,
         R"({"createdAt": "2025-12-31T22:30:00.000Z"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const DictationSyncItem item = DictationSyncItem::make(id, "raw", "polished", c.durationMs, c.created);
        // The row's fields are set over the fixed id and texts to form the full expected object. A
        // row without durationMs thus requires the key to be missing from the item.
        EXPECT_EQ(item.toJson(), json(with(R"({"clientId": "0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F",
                                               "rawTranscript": "raw", "polishedText": "polished"})",
                                           c.written)).toObject());
    }
}

TEST(WireRecordsTest, VoiceSettingsCopyTheSettingsUnchanged)
{
    // Declared first and so destroyed last: the settings objects that work on the file inside it
    // are gone before the directory is removed.
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    NotificationCenter center;
    AppSettings settings(defaults, center);
    settings.setVoiceSpeed(1.35);
    settings.setVoiceSpeakerBoost(false);
    settings.setVoiceStability(0.2);
    const VoiceSettings voice = VoiceSettings::fromSettings(settings);
    // Exact comparison works because the value is expected to stay a double from the setter to the
    // copy. Passing through a float would change 1.35 slightly and fail here.
    EXPECT_EQ(voice.speed, 1.35);
    EXPECT_FALSE(voice.useSpeakerBoost);
    // A change to the settings after the copy must not reach `voice`, so a request built from it
    // keeps the values it started with.
    settings.setVoiceSpeed(2.0);
    EXPECT_EQ(voice.speed, 1.35);
    // The test does not set similarity_boost or style, so 0.75 and 0 are the defaults it expects
    // from AppSettings. The keys are in snake case here, unlike those of the content and dictation
    // records.
    EXPECT_EQ(QJsonValue(voice.toJson()),
        json(R"({"stability": 0.2, "similarity_boost": 0.75, "style": 0, "use_speaker_boost": false, "speed": 1.35})"));
}

TEST(WireRecordsTest, EpisodeRecords)
{
    // Holds each field the record is expected to keep. Rows that set `metadata` replace the whole
    // object, so they list the source ids again.
    const QByteArray episode = R"({"id": "e1", "title": "T", "status": "ready", "wordCount": 900,
        "metadata": {"sourceIds": ["a", "b"]}, "createdAt": "2026-01-01T12:00:00Z"})";
    // An empty metadata object and an absent one are different results: `{}` is written back as
    // `{}`, while null is dropped. A null sourceIds inside it leaves the empty object behind. One
    // source id of the wrong type fails the whole episode, at metadata.sourceIds[1] when it is the
    // second.
    expectReads<EpisodeItem>({
        {R"({"id": "e1", "metadata": {}})", R"({"id": "e1", "metadata": {}})"},
        {R"({"id": "e1", "wordCount": 10.0, "metadata": {"sourceIds": ["a", "b"]}})",
         R"({"id": "e1", "wordCount": 10, "metadata": {"sourceIds": ["a", "b"]}})"},
        {R"({"id": "e1", "metadata": {"sourceIds": [1]}})", nullptr, "metadata.sourceIds[0]"},
        {R"({"id": "e1", "metadata": {"sourceIds": ["a", 1]}})", nullptr, "metadata.sourceIds[1]"},
        {with(episode, R"({"userId": "U", "metadata": {"sourceIds": ["a", "b"], "style": "deep"}})"), episode},
        {R"({"id": "e1", "title": null, "status": null, "wordCount": null, "metadata": null, "createdAt": null})",
         R"({"id": "e1"})"},
        {R"({"id": "e1", "metadata": {"sourceIds": null}})", R"({"id": "e1", "metadata": {}})"},
        {without(episode, "id"), nullptr, "id"},
        {with(episode, R"({"wordCount": 900.5})"), nullptr, "wordCount"},
        {with(episode, R"({"wordCount": "900"})"), nullptr, "wordCount"},
        {with(episode, R"({"metadata": "none"})"), nullptr, "metadata"},
    });
    expectReads<EpisodeListResponse>({
        // No offset or limit of its own: those keys are ignored, whatever they hold.
        {R"({"items": [{"id": "e1"}], "count": 1, "offset": "x"})", R"({"items": [{"id": "e1"}], "count": 1})"},
        {R"({"count": 1})", nullptr, "items"},
        {R"({"items": [{"id": "e1"}, {"title": "no id"}]})", nullptr, "items[1].id"},
        {R"({"items": [], "count": null})", R"({"items": []})"},
        {R"({"items": [], "count": 12.0})", R"({"items": [], "count": 12})"},
        {R"({"items": [], "count": 12.5})", nullptr, "count"},
        {R"({"items": [], "count": "12"})", nullptr, "count"},
    });
    // The episode and both lists are required, but the lists may be empty. In the row with
    // `{"audio": {}}` the podcast lacks its own id and its audio lacks one too; the expected path
    // is podcasts[0].id, so a podcast's id has to be read before its audio.
    expectReads<EpisodeDetailResponse>({
        {R"({"episode": {"id": "e1"}, "sources": [], "podcasts": []})",
         R"({"episode": {"id": "e1"}, "sources": [], "podcasts": []})"},
        {R"({"episode": {"id": "e1"}, "podcasts": []})", nullptr, "sources"},
        {R"({"episode": {"id": "e1"}, "sources": [{"id": "c"}], "podcasts": [{"audio": {}}]})", nullptr,
         "podcasts[0].id"},
        {R"({"episode": {"id": "e1"}, "sources": []})", nullptr, "podcasts"},
        {R"({"sources": [], "podcasts": []})", nullptr, "episode"},
        {R"({"episode": null, "sources": [], "podcasts": []})", nullptr, "episode"},
        {R"({"episode": {"id": "e1"}, "sources": [{"id": "c"}, {"id": 2}], "podcasts": []})", nullptr, "sources[1].id"},
        {R"({"episode": {"id": "e1"}, "sources": [{"id": "c"}], "podcasts": [{"id": "p"}], "sourceCount": 1})",
         R"({"episode": {"id": "e1"}, "sources": [{"id": "c"}], "podcasts": [{"id": "p"}]})"},
    });
}

TEST(WireRecordsTest, PodcastRecords)
{
    // Fills each nested level, so the row that expects it back unchanged covers hosts, generation
    // parameters and audio in one pass.
    const QByteArray podcast = R"({"id": "p", "title": "T", "status": "ready", "createdAt": "2026-01-01T12:00:00Z",
        "metadata": {"episodeId": "e1", "hosts": {"primary": {"name": "Sarah", "voiceId": "v1"},
                                                   "secondary": {"name": "Tom", "voiceId": "v2"}},
                     "generationParams": {"style": "casual", "targetDuration": "medium"}},
        "audio": {"id": "a", "storagePath": "podcasts/a.mp3", "durationSeconds": 600, "status": "completed"}})";
    // Null is handled at each level separately: a null primary host vanishes, while a secondary
    // host whose fields are all null remains as `{}`. Audio is optional, but once it is present it
    // needs an id, so one with just a status fails at audio.id. Unknown keys are dropped at every
    // depth shown, such as `model` in the metadata and `accent` in a host.
    expectReads<PodcastItem>({
        {R"({"id": "p", "metadata": {"hosts": {"primary": {"name": "Sarah"}}, "generationParams": {}}})",
         R"({"id": "p", "metadata": {"hosts": {"primary": {"name": "Sarah"}}, "generationParams": {}}})"},
        {R"({"id": "p", "audio": {"status": "completed"}})", nullptr, "audio.id"},
        {podcast, podcast},
        {R"({"id": "p", "title": null, "status": null, "metadata": null, "audio": null, "createdAt": null})",
         R"({"id": "p"})"},
        {R"({"id": "p", "metadata": {"episodeId": null, "hosts": {"primary": null, "secondary": {"name": null,
              "voiceId": null}}, "generationParams": {"style": null, "targetDuration": null}},
              "audio": {"id": "a", "storagePath": null, "durationSeconds": null, "status": null}})",
         R"({"id": "p", "metadata": {"hosts": {"secondary": {}}, "generationParams": {}}, "audio": {"id": "a"}})"},
        {R"({"id": "p", "episodeId": "e1", "metadata": {"model": "m", "hosts": {"primary": {"name": "Sarah",
              "accent": "uk"}}}, "audio": {"id": "a", "format": "mp3"}})",
         R"({"id": "p", "metadata": {"hosts": {"primary": {"name": "Sarah"}}}, "audio": {"id": "a"}})"},
        {without(podcast, "id"), nullptr, "id"},
        {R"({"id": "p", "audio": {"id": "a", "durationSeconds": 600.0}})",
         R"({"id": "p", "audio": {"id": "a", "durationSeconds": 600}})"},
        {R"({"id": "p", "audio": {"id": "a", "durationSeconds": 600.5}})", nullptr, "audio.durationSeconds"},
        {R"({"id": "p", "audio": {"id": "a", "durationSeconds": "600"}})", nullptr, "audio.durationSeconds"},
        // A duration word, not a number of seconds.
        {R"({"id": "p", "metadata": {"generationParams": {"targetDuration": 300}}})", nullptr,
         "metadata.generationParams.targetDuration"},
    });
    // As with episodes, the list is required and the count optional. The second element has a
    // status but no id, which rejects the whole page at items[1].id.
    expectReads<PodcastListResponse>({
        {R"({"items": []})", R"({"items": []})"},
        {R"({"count": 0})", nullptr, "items"},
        {R"({"items": [{"id": "p"}, {"status": "ready"}]})", nullptr, "items[1].id"},
        {R"({"items": [{"id": "p"}], "count": 1.0, "episodeId": "e1"})", R"({"items": [{"id": "p"}], "count": 1})"},
        {R"({"items": [], "count": null})", R"({"items": []})"},
        {R"({"items": [], "count": 1.5})", nullptr, "count"},
        {R"({"items": [], "count": "1"})", nullptr, "count"},
    });
    // Both ids are required, since a reply with one of them is rejected at the path of the other.
    expectReads<GeneratePodcastResponse>({
        {R"({"podcastId": "p", "audioId": "a"})", R"({"podcastId": "p", "audioId": "a"})"},
        {R"({"podcastId": "p"})", nullptr, "audioId"},
        {R"({"audioId": "a"})", nullptr, "podcastId"},
        {R"({"podcastId": null, "audioId": "a"})", nullptr, "podcastId"},
        {R"({"podcastId": "p", "audioId": "a", "estimatedSeconds": 90})", R"({"podcastId": "p", "audioId": "a"})"},
    });
    // The podcast is required, while the audio and segmentCount beside it are optional. That audio
    // follows the same rule as the one inside a podcast, so an empty object fails at audio.id.
    // Errors within the podcast carry its key, as in podcast.id.
    expectReads<PodcastDetailResponse>({
        {R"({"podcast": {"id": "p"}})", R"({"podcast": {"id": "p"}})"},
        {R"({"audio": {"id": "a"}, "segmentCount": 4})", nullptr, "podcast"},
        {R"({"podcast": {"id": "p"}, "audio": {"id": "a", "status": "completed"}, "segmentCount": 4, "progress": 1})",
         R"({"podcast": {"id": "p"}, "audio": {"id": "a", "status": "completed"}, "segmentCount": 4})"},
        {R"({"podcast": {"id": "p"}, "audio": null, "segmentCount": null})", R"({"podcast": {"id": "p"}})"},
        {R"({"podcast": {"title": "T"}})", nullptr, "podcast.id"},
        {R"({"podcast": {"id": "p"}, "audio": {}})", nullptr, "audio.id"},
        {R"({"podcast": {"id": "p"}, "segmentCount": 4.0})", R"({"podcast": {"id": "p"}, "segmentCount": 4})"},
        {R"({"podcast": {"id": "p"}, "segmentCount": 4.5})", nullptr, "segmentCount"},
        {R"({"podcast": {"id": "p"}, "segmentCount": "4"})", nullptr, "segmentCount"},
    });
}

TEST(WireRecordsTest, APodcastIsPlayableOnlyWhenReadyWithCompletedAudio)
{
    // Builds a podcast with just the two inputs the checks below vary, leaving the remaining
    // fields at their defaults.
    const auto podcast = [](std::optional<QString> status, std::optional<PodcastAudio> audio) {
        return PodcastItem{.id = "p", .status = std::move(status), .audio = std::move(audio)};
    };
    const PodcastAudio completed{.id = "a", .status = "completed"};
    // The one combination that counts as playable. Each check after it spoils one of the two
    // conditions.
    EXPECT_TRUE(podcast("ready", completed).isPlayable());
    // Status text has to match exactly: a capital letter or a trailing space is enough to make a
    // podcast unplayable, with no trimming or case folding.
    EXPECT_FALSE(podcast("Ready", completed).isPlayable());
    EXPECT_FALSE(podcast("ready ", completed).isPlayable());
    EXPECT_FALSE(podcast("processing", completed).isPlayable());
    EXPECT_FALSE(podcast(std::nullopt, completed).isPlayable());
    EXPECT_FALSE(podcast("ready", std::nullopt).isPlayable());
    // Having audio is not enough. A missing audio status counts as not completed, and "Completed"
    // with a capital does not match either.
    EXPECT_FALSE(podcast("ready", PodcastAudio{.id = "a"}).isPlayable());
    EXPECT_FALSE(podcast("ready", PodcastAudio{.id = "a", .status = "Completed"}).isPlayable());
}

TEST(WireRecordsTest, AuthSessionsReadFromTokenRepliesWithAUuidUser)
{
    // Serves as the expected output for several rows, so it holds just the fields that a session
    // writes back.
    const QByteArray session = R"({"access_token": "at", "refresh_token": "rt", "expires_in": 3600,
        "expires_at": 1767268800, "user": {"id": "0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F", "email": "ada@example.org"}})";
    // The hosted-auth service sends more than the session keeps.
    const QByteArray reply = with(session, R"({"token_type": "bearer", "user": {
        "id": "0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F", "email": "ada@example.org", "aud": "authenticated",
        "app_metadata": {"provider": "email"}}})");
    // The user id has to be a valid UUID, so "user-1" fails at user.id, but it is written back in
    // the letter case it arrived in, upper or lower. Normalising the case while reading would
    // break the second row. expires_in is required, whereas expires_at and the email may be null
    // or absent. The last two rows replace the whole user object, which is how the first of them
    // comes to lack an id.
    expectReads<AuthSession>({
        {reply, session},
        {with(session, R"({"expires_at": null,
                            "user": {"id": "0f6b2e1c-6d0a-4c55-9e44-7a1b3c2d4e5f", "email": null}})"),
         with(without(session, "expires_at"), R"({"user": {"id": "0f6b2e1c-6d0a-4c55-9e44-7a1b3c2d4e5f"}})")},
        {without(session, "access_token"), nullptr, "access_token"},
        {without(session, "refresh_token"), nullptr, "refresh_token"},
        {without(session, "expires_in"), nullptr, "expires_in"},
        {without(session, "user"), nullptr, "user"},
        {with(session, R"({"expires_in": 3600.0})"), session},
        {with(session, R"({"expires_in": 3600.5})"), nullptr, "expires_in"},
        {with(session, R"({"expires_at": "1767268800"})"), nullptr, "expires_at"},
        {with(session, R"({"user": {"email": "ada@example.org"}})"), nullptr, "user.id"},
        {with(session, R"({"user": {"id": "user-1"}})"), nullptr, "user.id"},
    });
}
