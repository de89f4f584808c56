#include <QJsonDocument>
#include <QTimeZone>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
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

QJsonValue json(const char* text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// One fixture body and what reading it must give: nothing (unreadable), or a record whose
// written form is `written` (absent fields left out).
struct Case {
    const char* body;
    const char* written; // nullptr: the body is unreadable
    const char* failurePath = ""; // where an unreadable body fails
};

template <typename Record>
void expectReads(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Decoded<Record> decoded = Record::fromJson(json(c.body));
        if (!c.written) {
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().path, QString::fromLatin1(c.failurePath))
                << qPrintable(decoded.error().description());
            continue;
        }
        ASSERT_TRUE(decoded) << qPrintable(decoded.error().description());
        EXPECT_EQ(decoded->toJson(), json(c.written).toObject());
    }
}

const char* const youTube = R"({"videoId": "v", "title": "T", "author": "A", "duration": "1:00",
    "durationSeconds": 60, "transcript": "words", "processingTimeMs": 1200)";

std::string youTubeWith(const char* more)
{
    return std::string(youTube) + more + "}";
}

} // namespace

TEST(WireRecordsTest, ContentItemFollowsTheCodingRules)
{
    expectReads<ContentItem>({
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
    const ContentItem a{.id = "c1", .title = "First"};
    const ContentItem sameId{.id = "c1", .title = "Renamed"};
    const ContentItem other{.id = "c2", .title = "First"};
    EXPECT_EQ(a, sameId);
    EXPECT_EQ(qHash(a), qHash(sameId));
    EXPECT_NE(a, other);
}

TEST(WireRecordsTest, PagesAndListsFailAsAWholeOnOneBadElement)
{
    expectReads<ContentListResponse>({
        {R"({"items": []})", R"({"items": []})"},
        {R"({"items": [{"id": "a"}], "count": 1.0, "offset": 0, "limit": 20})",
         R"({"items": [{"id": "a"}], "count": 1, "offset": 0, "limit": 20})"},
        {R"({"items": [{"id": "a"}, {"title": "no id"}]})", nullptr, "items[1].id"},
        {R"({"count": 0})", nullptr, "items"},
    });
    expectReads<AudioListResponse>({
        {R"({"items": [{"id": "a", "status": "completed", "durationSeconds": 30.0}]})",
         R"({"items": [{"id": "a", "status": "completed", "durationSeconds": 30}]})"},
        {R"({"items": [{"id": "a", "playbackPosition": 1.5}]})", nullptr, "items[0].playbackPosition"},
    });
    // A bare array of content items, as the content list may also answer.
    EXPECT_TRUE(WireCoding::decodeList<ContentItem>(json(R"([{"id": "a"}, {"id": "b"}])")));
    const auto bad = WireCoding::decodeList<ContentItem>(json(R"([{"id": "a"}, {}])"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().description(), "[1].id: is missing");
}

TEST(WireRecordsTest, AudioAndSpeechRecords)
{
    expectReads<AudioItem>({
        { R"({})", nullptr, "id" },
        { R"({"id": "a", "contentTitle": "T", "contentType": "url"})",
            R"({"id": "a", "contentTitle": "T", "contentType": "url"})" },
    });
    expectReads<AudioResponse>({
        {R"({})", R"({})"},
        {R"({"status": "processing", "signedUrl": null})", R"({"status": "processing"})"},
    });
    expectReads<InstantTTSResponse>({
        {R"({})", nullptr, "audioUrl"},
        {R"({"audioUrl": "https://x/a.mp3"})", R"({"audioUrl": "https://x/a.mp3"})"},
    });
}

TEST(WireRecordsTest, YouTubeTranscriptionResult)
{
    const std::string bare = youTubeWith("");
    const std::string withCost = youTubeWith(R"(, "cost": {"transcription": 1, "total": 1.25}, "thumbnailUrl": null)");
    const std::string costWithoutTotal = youTubeWith(R"(, "cost": {"transcription": 0.5})");
    const std::string noDuration = R"({"videoId": "v", "title": "T", "author": "A", "duration": "1:00",
        "transcript": "words", "processingTimeMs": 1200})";
    const std::string noProcessingTime = R"({"videoId": "v", "title": "T", "author": "A", "duration": "1:00",
        "durationSeconds": 60, "transcript": "words"})";
    expectReads<YouTubeTranscriptionResult>({
        {bare.c_str(), bare.c_str()},
        {withCost.c_str(), youTubeWith(R"(, "cost": {"transcription": 1.0, "total": 1.25})").c_str()},
        {costWithoutTotal.c_str(), nullptr, "cost.total"},
        {noDuration.c_str(), nullptr, "durationSeconds"},
        {noProcessingTime.c_str(), nullptr, "processingTimeMs"},
    });
}

TEST(WireRecordsTest, DictationReplies)
{
    expectReads<DictationResult>({
        {R"({"rawTranscript": "r", "polishedText": "p"})", R"({"rawTranscript": "r", "polishedText": "p"})"},
        {R"({"rawTranscript": "r"})", nullptr, "polishedText"},
    });
    const char* row = R"({"id": "s1", "userId": "U", "rawTranscript": "r", "polishedText": "p",
        "durationMs": 1500.0, "clientId": null, "createdAt": "2026-01-01T12:00:00.250Z"})";
    expectReads<ServerDictation>({
        {row, R"({"id": "s1", "userId": "U", "rawTranscript": "r", "polishedText": "p", "durationMs": 1500,
                  "createdAt": "2026-01-01T12:00:00.250Z"})"},
        {R"({"id": "s1", "rawTranscript": "r", "polishedText": "p", "createdAt": "x"})", nullptr, "userId"},
        {R"({"id": "s1", "userId": "U", "rawTranscript": "r", "polishedText": "p"})", nullptr, "createdAt"},
    });
    expectReads<DictationListResponse>({
        { R"({"dictations": [], "count": 0, "offset": 0, "limit": 50})",
            R"({"dictations": [], "count": 0, "offset": 0, "limit": 50})" },
        { R"({"dictations": [], "count": 0, "offset": 0})", nullptr, "limit" },
        { R"({"dictations": [{"id": "s1"}], "count": 1, "offset": 0, "limit": 50})", nullptr, "dictations[0].userId" },
    });
    expectReads<DictationSyncResponse>({
        {R"({"synced": 2, "skipped": 1, "message": "ok"})", R"({"synced": 2, "skipped": 1, "message": "ok"})"},
        {R"({"synced": 2, "skipped": 1})", nullptr, "message"},
    });
    expectReads<DictationDeleteResponse>({
        {R"({"deleted": 3.0, "message": "gone"})", R"({"deleted": 3, "message": "gone"})"},
        {R"({"deleted": 3})", nullptr, "message"},
    });
}

TEST(WireRecordsTest, DictationResultsDifferByAbsentDuration)
{
    const DictationResult withoutDuration{.rawTranscript = "r", .polishedText = "p"};
    EXPECT_EQ(withoutDuration, (DictationResult{.rawTranscript = "r", .polishedText = "p"}));
    EXPECT_NE((DictationResult{.rawTranscript = "r", .polishedText = "p", .durationMs = 0}), withoutDuration);
}

TEST(WireRecordsTest, ServerDictationTimesReadWithOrWithoutFraction)
{
    ServerDictation row{.createdAt = "2026-01-01T12:00:00.250Z"};
    EXPECT_EQ(row.createdDate(), QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0, 250), Qt::UTC));
    row.createdAt = "2026-01-01T13:00:00+01:00";
    EXPECT_EQ(row.createdDate(), QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    row.createdAt = "yesterday";
    EXPECT_EQ(row.createdDate(), std::nullopt);
}

TEST(WireRecordsTest, SyncRequestIsWrittenWithCanonicalIdsUtcMillisecondsAndNoNullDuration)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{0f6b2e1c-6d0a-4c55-9e44-7a1b3c2d4e5f}"));
    const QDateTime created(QDate(2026, 3, 4), QTime(14, 5, 6, 7), QTimeZone(3600));
    const DictationSyncRequest request{.dictations = {
                                           DictationSyncItem::make(id, "raw", "polished", std::nullopt, created),
                                           DictationSyncItem::make(id, "raw", "polished", 0, created),
                                       }};
    EXPECT_EQ(QJsonValue(request.toJson()), json(R"({"dictations": [
        {"clientId": "0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F", "rawTranscript": "raw", "polishedText": "polished",
         "createdAt": "2026-03-04T13:05:06.007Z"},
        {"clientId": "0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F", "rawTranscript": "raw", "polishedText": "polished",
         "durationMs": 0, "createdAt": "2026-03-04T13:05:06.007Z"}]})"));
    EXPECT_EQ(QJsonValue(DictationSyncRequest{}.toJson()), json(R"({"dictations": []})"));
}

TEST(WireRecordsTest, VoiceSettingsCopyTheSettingsUnchanged)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    NotificationCenter center;
    AppSettings settings(defaults, center);
    settings.setVoiceSpeed(1.35);
    settings.setVoiceSpeakerBoost(false);
    settings.setVoiceStability(0.2);
    const VoiceSettings voice = VoiceSettings::fromSettings(settings);
    EXPECT_EQ(voice.speed, 1.35);
    EXPECT_FALSE(voice.useSpeakerBoost);
    settings.setVoiceSpeed(2.0);
    EXPECT_EQ(voice.speed, 1.35);
    EXPECT_EQ(QJsonValue(voice.toJson()),
        json(R"({"stability": 0.2, "similarity_boost": 0.75, "style": 0, "use_speaker_boost": false, "speed": 1.35})"));
}

TEST(WireRecordsTest, EpisodeRecords)
{
    expectReads<EpisodeItem>({
        {R"({"id": "e1", "metadata": {}})", R"({"id": "e1", "metadata": {}})"},
        {R"({"id": "e1", "wordCount": 10.0, "metadata": {"sourceIds": ["a", "b"]}})",
         R"({"id": "e1", "wordCount": 10, "metadata": {"sourceIds": ["a", "b"]}})"},
        {R"({"id": "e1", "metadata": {"sourceIds": [1]}})", nullptr, "metadata.sourceIds[0]"},
    });
    expectReads<EpisodeListResponse>({
        // No offset or limit of its own: those keys are ignored, whatever they hold.
        {R"({"items": [{"id": "e1"}], "count": 1, "offset": "x"})", R"({"items": [{"id": "e1"}], "count": 1})"},
    });
    expectReads<EpisodeDetailResponse>({
        {R"({"episode": {"id": "e1"}, "sources": [], "podcasts": []})",
         R"({"episode": {"id": "e1"}, "sources": [], "podcasts": []})"},
        {R"({"episode": {"id": "e1"}, "podcasts": []})", nullptr, "sources"},
        {R"({"episode": {"id": "e1"}, "sources": [{"id": "c"}], "podcasts": [{"audio": {}}]})", nullptr,
         "podcasts[0].id"},
    });
}

TEST(WireRecordsTest, PodcastRecords)
{
    expectReads<PodcastItem>({
        {R"({"id": "p", "metadata": {"hosts": {"primary": {"name": "Sarah"}}, "generationParams": {}}})",
         R"({"id": "p", "metadata": {"hosts": {"primary": {"name": "Sarah"}}, "generationParams": {}}})"},
        {R"({"id": "p", "audio": {"status": "completed"}})", nullptr, "audio.id"},
    });
    expectReads<PodcastListResponse>({{R"({"items": []})", R"({"items": []})"}});
    expectReads<GeneratePodcastResponse>({
        {R"({"podcastId": "p", "audioId": "a"})", R"({"podcastId": "p", "audioId": "a"})"},
        {R"({"podcastId": "p"})", nullptr, "audioId"},
    });
    expectReads<PodcastDetailResponse>({
        {R"({"podcast": {"id": "p"}})", R"({"podcast": {"id": "p"}})"},
        {R"({"audio": {"id": "a"}, "segmentCount": 4})", nullptr, "podcast"},
    });
}

TEST(WireRecordsTest, APodcastIsPlayableOnlyWhenReadyWithCompletedAudio)
{
    const auto podcast = [](std::optional<QString> status, std::optional<PodcastAudio> audio) {
        return PodcastItem{.id = "p", .status = std::move(status), .audio = std::move(audio)};
    };
    const PodcastAudio completed{.id = "a", .status = "completed"};
    EXPECT_TRUE(podcast("ready", completed).isPlayable());
    EXPECT_FALSE(podcast("Ready", completed).isPlayable());
    EXPECT_FALSE(podcast("ready ", completed).isPlayable());
    EXPECT_FALSE(podcast("processing", completed).isPlayable());
    EXPECT_FALSE(podcast(std::nullopt, completed).isPlayable());
    EXPECT_FALSE(podcast("ready", std::nullopt).isPlayable());
    EXPECT_FALSE(podcast("ready", PodcastAudio{.id = "a"}).isPlayable());
    EXPECT_FALSE(podcast("ready", PodcastAudio{.id = "a", .status = "Completed"}).isPlayable());
}
