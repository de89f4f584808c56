/*
 * Checks the texts and states that the podcast and episode rows derive from backend records, the
 * hint of the episode sheet and the grouping of podcasts by episode. Records are decoded from JSON
 * as the backend would send it, so a missing field takes the real decoding path before a row
 * function sees it. The row functions are static and need no view, which lets each table run
 * without a window.
 */
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "models/WireCoding.h"
#include "support/CheckedModel.h"
#include "views/podcasts/CreateEpisodeSheet.h"
#include "views/podcasts/EpisodeListModel.h"
#include "views/podcasts/EpisodeRow.h"
#include "views/podcasts/PodcastRow.h"

namespace {

// Decodes one record and fails the test if that is impossible. It then returns an empty record, so
// the remaining checks run on without reading an absent value. Text that is not JSON becomes an
// empty object and is left to fromJson() to judge.
template <typename Record>
Record decode(const char* json)
{
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const auto decoded = Record::fromJson(object);
    EXPECT_TRUE(bool(decoded)) << json;
    return decoded ? *decoded : Record{};
}

using End = PodcastRow::EndElement;

} // namespace

TEST(PodcastRowTest, HostsLengthAndEndElementFollowWhatTheBackendSent)
{
    struct Case {
        const char* json;
        QString hosts;
        // Absent when the audio has no duration or a negative one; a duration of 0 is a real
        // length and reads "0:00".
        std::optional<QString> length;
        // Play needs completed audio. The spinner needs the podcast's own status to be exactly
        // "processing": "Processing" with a capital gets the plain status, and so does audio still
        // in progress under a ready podcast.
        End end;
        QString status;
        // The play button's name: the title, else the hosts, tells the rows' buttons apart.
        QString playName;
    };
    // Minutes do not roll over into hours: 3725 s is 62 * 60 + 5, so "62:05". Each missing host
    // gets its own placeholder, so a lone Ada is paired with "Host 2". A title of blanks counts as
    // none, and the play name falls back to the hosts.
    const QList<Case> cases{
        {R"({"id":"p","status":"ready","audio":{"id":"a","status":"completed","durationSeconds":65},
             "metadata":{"hosts":{"primary":{"name":"Sarah"},"secondary":{"name":"Mike"}}}})",
         "Sarah & Mike", "1:05", End::Play, "ready", "Play Sarah & Mike"},
        {R"({"id":"p","status":"ready","audio":{"id":"a","status":"processing","durationSeconds":3725}})",
         "Host 1 & Host 2", "62:05", End::Status, "ready", "Play Host 1 & Host 2"},
        {R"({"id":"p","status":"ready","title":"Tides Explained","metadata":{"hosts":{"primary":{"name":"Ada"}}}})",
         "Ada & Host 2", std::nullopt, End::Status, "ready", "Play Tides Explained"},
        {R"({"id":"p","status":"processing","title":" ","audio":{"id":"a","durationSeconds":0}})", "Host 1 & Host 2",
         "0:00", End::Spinner, "processing", "Play Host 1 & Host 2"},
        {R"({"id":"p","status":"Processing","audio":{"id":"a","durationSeconds":59}})", "Host 1 & Host 2", "0:59",
         End::Status, "Processing", "Play Host 1 & Host 2"},
        {R"({"id":"p","status":"failed","audio":{"id":"a","durationSeconds":60}})", "Host 1 & Host 2", "1:00",
         End::Status, "failed", "Play Host 1 & Host 2"},
        {R"({"id":"p","metadata":{"hosts":{"secondary":{}}},"audio":{"id":"a"}})", "Host 1 & Host 2", std::nullopt,
         End::Status, "unknown", "Play Host 1 & Host 2"},
        // No recording lasts less than nothing: no length line rather than "-1:-5".
        {R"({"id":"p","status":"ready","audio":{"id":"a","status":"completed","durationSeconds":-65}})",
         "Host 1 & Host 2", std::nullopt, End::Play, "ready", "Play Host 1 & Host 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto podcast = decode<PodcastItem>(c.json);
        EXPECT_EQ(PodcastRow::hostsText(podcast), c.hosts);
        EXPECT_EQ(PodcastRow::lengthText(podcast), c.length);
        EXPECT_EQ(PodcastRow::endElement(podcast), c.end);
        EXPECT_EQ(PodcastRow::statusText(podcast), c.status);
        EXPECT_EQ(PodcastRow::playName(podcast), c.playName);
    }
}

TEST(EpisodeRowTest, TitleAndCountsUseOneWordingForEveryNumber)
{
    struct Case {
        const char* json;
        QString title;
        QString sources;
        std::optional<QString> words;
    };
    // An absent title is replaced, but an empty one is shown as sent. Likewise an absent word
    // count gives no text while 0 gives "0 words". The plural is used for 1 as well, and 12345
    // gets no digit grouping.
    const QList<Case> cases{
        {R"({"id":"e"})", "Untitled Episode", "0 sources", std::nullopt},
        {R"({"id":"e","title":"Tides","metadata":{}})", "Tides", "0 sources", std::nullopt},
        {R"({"id":"e","title":"Tides","metadata":{"sourceIds":["a"]},"wordCount":0})", "Tides", "1 sources", "0 words"},
        {R"({"id":"e","title":"","metadata":{"sourceIds":["a","b","c"]},"wordCount":12345})", "", "3 sources",
         "12345 words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto episode = decode<EpisodeItem>(c.json);
        EXPECT_EQ(EpisodeRow::title(episode), c.title);
        EXPECT_EQ(EpisodeRow::sourcesText(episode), c.sources);
        EXPECT_EQ(EpisodeRow::wordsText(episode.wordCount), c.words);
    }
}

TEST(CreateEpisodeSheetTest, TheHintNamesWhatIsMissing)
{
    // The first flag says that the title is missing, the second that nothing is selected; with
    // neither, the hint is empty.
    EXPECT_EQ(CreateEpisodeSheet::hint(true, true), QStringLiteral("Enter a title and select content"));
    EXPECT_EQ(CreateEpisodeSheet::hint(true, false), QStringLiteral("Enter a title above"));
    EXPECT_EQ(CreateEpisodeSheet::hint(false, true), QStringLiteral("Select at least one item"));
    EXPECT_EQ(CreateEpisodeSheet::hint(false, false), QString());
}

// Podcasts go under their episode in the list's order; one without an episode id, or whose episode
// is not listed, is under none.
TEST(EpisodeListModelTest, PodcastsAreGroupedUnderTheirEpisodeInListOrder)
{
    // p2 has no metadata and p5 has metadata without an episode id, two different ways to belong
    // nowhere. p6 differs from p1 only in the case of its id.
    const QList<PodcastItem> podcasts{
        decode<PodcastItem>(R"({"id":"p1","metadata":{"episodeId":"e1"}})"),
        decode<PodcastItem>(R"({"id":"p2"})"),
        decode<PodcastItem>(R"({"id":"p3","metadata":{"episodeId":"e2"}})"),
        decode<PodcastItem>(R"({"id":"p4","metadata":{"episodeId":"e1"}})"),
        decode<PodcastItem>(R"({"id":"p5","metadata":{}})"),
        decode<PodcastItem>(R"({"id":"p6","metadata":{"episodeId":"E1"}})"),
    };
    const auto groups = EpisodeListModel::groupByEpisode(podcasts);
    // Reads one group as podcast ids; value() gives an empty list for an episode without a group.
    const auto ids = [&](const QString& episode) {
        QStringList found;
        for (const PodcastItem& podcast : groups.value(episode))
            found.append(podcast.id);
        return found;
    };
    EXPECT_EQ(ids("e1"), QStringList({"p1", "p4"}));
    EXPECT_EQ(ids("e2"), QStringList({"p3"}));
    EXPECT_EQ(ids("E1"), QStringList({"p6"}));
    // Four of the six podcasts are grouped, under e1, e2 and E1. A fourth key would mean that p2
    // and p5 had been collected under an empty id.
    EXPECT_EQ(groups.size(), 3);
}
