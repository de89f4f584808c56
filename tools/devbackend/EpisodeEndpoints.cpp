/*
 * Groups library items into episodes and turns episodes into two-host podcasts. Records refer to
 * each other by id only: an episode lists its sources in metadata.sourceIds and a podcast names
 * its episode in metadata.episodeId, so the details are joined anew on each request. Generating a
 * podcast creates its speech and stores it as "processing", and it is the client's polling of
 * podcastDetail() that later moves it to "ready". The podcast and its entry in the audio library
 * carry separate copies of the status, which have to change together.
 */
#include "EpisodeEndpoints.h"

#include <QJsonArray>

#include "Accounts.h"
#include "ApiInput.h"
#include "MediaStore.h"
#include "SpeechSynthesizer.h"
#include "UserLibrary.h"

namespace {

// The display name is the voice id with a capital first letter: "nova" becomes {"name": "Nova",
// "voiceId": "nova"}. The check for empty is needed because an empty string has no first character
// to index.
QJsonObject host(const QString& id)
{
    QString name = id;
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return {{"name", name}, {"voiceId", id}};
}

// A null `episodeId` means no filter and returns every podcast. The test is isNull(), not
// isEmpty(), so an empty but non-null id still filters.
QJsonArray podcastsOf(const UserLibrary& library, const QString& episodeId)
{
    QJsonArray podcasts;
    for (const QJsonObject& podcast : library.podcasts) {
        if (episodeId.isNull() || podcast["metadata"]["episodeId"].toString() == episodeId)
            podcasts.append(podcast);
    }
    return podcasts;
}

// What the two hosts say about the episode's sources, line by line.
QList<SpeechSynthesizer::Line> script(const QJsonObject& episode, const QList<QJsonObject>& sources,
                                      const QString& primary, const QString& secondary)
{
    const QString first = host(primary)["name"].toString();
    const QString second = host(secondary)["name"].toString();
    // The chosen hosts only shape the names that are spoken; the two voices are the same for any
    // pair. podcastDetail() works out the number of lines by formula, so adding or removing one
    // here means changing it there.
    QList<SpeechSynthesizer::Line> lines{
        {"Welcome to " + episode["title"].toString() + ". I'm " + first + ".", "en-us+f3"},
        {"And I'm " + second + ". Let's look at what you saved.", "en-us+m3"},
    };
    // Two lines for each source, one per voice: its title, then its summary.
    for (const QJsonObject& source : sources) {
        lines.append(SpeechSynthesizer::Line{"First up: " + source["title"].toString() + ".", "en-us+f3"});
        lines.append(SpeechSynthesizer::Line{source["aiSummary"].toString(), "en-us+m3"});
    }
    lines.append(SpeechSynthesizer::Line{"That's all for today. Thanks for listening.", "en-us+f3"});
    return lines;
}

QList<QJsonObject> sourcesOf(const UserLibrary& library, const QJsonObject& episode)
{
    // Keeps the order of "sourceIds" and leaves out ids whose item is no longer in the library, so
    // the result can be shorter than the list stored in the episode.
    QList<QJsonObject> sources;
    for (const QJsonValue& id : episode["metadata"]["sourceIds"].toArray()) {
        if (const QJsonObject* item = UserLibrary::find(library.content, id.toString()))
            sources.append(*item);
    }
    return sources;
}

} // namespace

// The handlers capture `this`, and generatePodcast() uses the media store through a reference, so
// both must live as long as the routes can be called.
EpisodeEndpoints::EpisodeEndpoints(Accounts& accounts, MediaStore& media) : m_media(media)
{
    accounts.add("GET", "/api/episodes", [this](const Request& r, UserLibrary& l) { return listEpisodes(r, l); });
    accounts.add("POST", "/api/episodes", [this](const Request& r, UserLibrary& l) { return createEpisode(r, l); });
    accounts.add("GET", "/api/episodes/:id", [this](const Request& r, UserLibrary& l) { return episodeDetail(r, l); });
    accounts.add("DELETE", "/api/episodes/:id",
                 [this](const Request& r, UserLibrary& l) { return deleteEpisode(r, l); });
    accounts.add("GET", "/api/podcasts", [this](const Request& r, UserLibrary& l) { return listPodcasts(r, l); });
    accounts.add("POST", "/api/podcasts/generate",
                 [this](const Request& r, UserLibrary& l) { return generatePodcast(r, l); });
    accounts.add("GET", "/api/podcasts/:id", [this](const Request& r, UserLibrary& l) { return podcastDetail(r, l); });
}

Reply EpisodeEndpoints::listEpisodes(const Request& request, const UserLibrary& library) const
{
    const std::optional<ApiInput::Page> page = ApiInput::page(request, 20);
    if (!page)
        return ApiInput::badPage();
    QJsonArray items;
    for (const QJsonObject& episode : Records::page(library.episodes, page->offset, page->limit))
        items.append(episode);
    // "count" covers all episodes, not just this page.
    return Reply::json(200, QJsonObject{{"items", items}, {"count", library.episodes.size()}});
}

Reply EpisodeEndpoints::createEpisode(const Request& request, UserLibrary& library) const
{
    const std::optional<QJsonObject> body = ApiInput::object(request);
    const std::optional<QString> title = body ? ApiInput::text(*body, "title") : std::nullopt;
    // A missing "sourceIds", or one that is not an array, turns into an empty array and is refused
    // by the same check.
    const QJsonArray sourceIds = body ? body->value("sourceIds").toArray() : QJsonArray();
    if (!title || sourceIds.isEmpty())
        return ApiInput::badRequest("\"title\" and a non-empty \"sourceIds\" are required");
    // Summed while the ids are checked: sources of 120 and 80 words make an episode of 200. An
    // item without a "wordCount" adds 0. The episode is stored only after the loop, so an unknown
    // id leaves the library unchanged.
    qint64 words = 0;
    for (const QJsonValue& id : sourceIds) {
        const QJsonObject* source = UserLibrary::find(library.content, id.toString());
        if (!id.isString() || !source)
            return ApiInput::badRequest("Not an item of the library: " + id.toString());
        words += source->value("wordCount").toInteger();
    }
    const QJsonObject episode{
        {"id", Records::newId()},
        {"title", *title},
        {"status", "ready"},
        {"wordCount", words},
        {"metadata", QJsonObject{{"sourceIds", sourceIds}}},
        {"createdAt", Records::now()},
    };
    // New episodes go to the front, so listEpisodes() pages from the latest one back.
    library.episodes.prepend(episode);
    return Reply::json(201, episode);
}

Reply EpisodeEndpoints::episodeDetail(const Request& request, const UserLibrary& library) const
{
    const QString id = request.pathParams.value("id");
    const QJsonObject* episode = UserLibrary::find(library.episodes, id);
    if (!episode)
        return Reply::error(404, "No episode " + id);
    // Full items rather than ids, so the client needs no further request for each source.
    QJsonArray sources;
    for (const QJsonObject& source : sourcesOf(library, *episode))
        sources.append(source);
    return Reply::json(200, QJsonObject{{"episode", *episode}, {"sources", sources}, {"podcasts", podcastsOf(library, id)}});
}

Reply EpisodeEndpoints::deleteEpisode(const Request& request, UserLibrary& library) const
{
    const QString id = request.pathParams.value("id");
    // removeIf() returns how many it removed, so one pass both deletes the episode and shows
    // whether it existed.
    if (!library.episodes.removeIf([&](const QJsonObject& episode) { return episode["id"].toString() == id; }))
        return Reply::error(404, "No episode " + id);
    // Podcasts know their episode only by its id. Left in place, they would still be listed after
    // the episode was gone.
    library.podcasts.removeIf([&](const QJsonObject& podcast) { return podcast["metadata"]["episodeId"] == id; });
    return Reply{204, {}, {}};
}

Reply EpisodeEndpoints::listPodcasts(const Request& request, const UserLibrary& library) const
{
    const QUrlQuery query = request.query();
    // An absent parameter must stay a null string, which podcastsOf() reads as all podcasts.
    // FullyDecoded resolves percent-encoding so that the id compares equal to the stored one.
    const QString episodeId = query.hasQueryItem("episodeId") ? query.queryItemValue("episodeId", QUrl::FullyDecoded)
                                                               : QString();
    const QJsonArray items = podcastsOf(library, episodeId);
    // There is no paging here, so "count" equals the number of items returned.
    return Reply::json(200, QJsonObject{{"items", items}, {"count", items.size()}});
}

Reply EpisodeEndpoints::generatePodcast(const Request& request, UserLibrary& library) const
{
    const std::optional<QJsonObject> body = ApiInput::object(request);
    // Without a body or "hosts" this is an empty object, so both host lookups can run and the
    // single check below covers every missing field.
    const QJsonObject hosts = body ? body->value("hosts").toObject() : QJsonObject();
    const std::optional<QString> episodeId = body ? ApiInput::text(*body, "episodeId") : std::nullopt;
    const std::optional<QString> style = body ? ApiInput::text(*body, "style") : std::nullopt;
    const std::optional<QString> duration = body ? ApiInput::text(*body, "duration") : std::nullopt;
    const std::optional<QString> primary = ApiInput::text(hosts, "primary");
    const std::optional<QString> secondary = ApiInput::text(hosts, "secondary");
    if (!episodeId || !style || !duration || !primary || !secondary)
        return ApiInput::badRequest("\"episodeId\", \"style\", \"duration\" and \"hosts\" {\"primary\", "
                                    "\"secondary\"} are required texts");
    const QJsonObject* episode = UserLibrary::find(library.episodes, *episodeId);
    if (!episode)
        return Reply::error(404, "No episode " + *episodeId);

    const QList<SpeechSynthesizer::Line> lines = script(*episode, sourcesOf(library, *episode), *primary, *secondary);
    const QString audioId = m_media.addSpeech(lines);
    // Each line is cut to whole seconds before it is added: lines of 2900 and 1800 ms count as 2 +
    // 1 = 3 seconds. The sum is an estimate from the text, not a measurement of the audio.
    qint64 seconds = 0;
    for (const SpeechSynthesizer::Line& line : lines)
        seconds += SpeechSynthesizer::estimatedMs(line.text, 1.0) / 1000;
    const QString title = episode->value("title").toString() + " (podcast)";
    const QJsonObject podcast{
        {"id", Records::newId()},
        {"title", title},
        {"status", "processing"},
        {"metadata",
         QJsonObject{{"episodeId", *episodeId},
                     {"hosts", QJsonObject{{"primary", host(*primary)}, {"secondary", host(*secondary)}}},
                     {"generationParams", QJsonObject{{"style", *style}, {"targetDuration", *duration}}}}},
        {"audio", QJsonObject{{"id", audioId},
                              {"storagePath", "podcasts/" + library.userId + "/" + audioId + ".wav"},
                              {"durationSeconds", seconds},
                              {"status", "processing"}}},
        {"createdAt", Records::now()},
    };
    library.podcasts.prepend(podcast);
    // The same `audioId` names the speech in the media store, the podcast's "audio" object and
    // this library entry. podcastDetail() relies on that to find the entry again.
    library.addAudio(audioId, podcast["id"].toString(), title, "podcast", seconds, "processing");
    // Starts the count of detail requests that decides when the podcast becomes ready.
    library.podcastPolls.insert(podcast["id"].toString(), 0);
    // 202 since the podcast is still "processing"; the client follows it up with the returned
    // podcastId.
    return Reply::json(202, QJsonObject{{"podcastId", podcast["id"]}, {"audioId", audioId}});
}

// A GET that changes the library: each call counts as one poll, which is why it takes the library
// as non-const.
Reply EpisodeEndpoints::podcastDetail(const Request& request, UserLibrary& library) const
{
    const QString id = request.pathParams.value("id");
    QJsonObject* podcast = UserLibrary::find(library.podcasts, id);
    if (!podcast)
        return Reply::error(404, "No podcast " + id);
    // Comparing with == makes the switch happen once, on the poll that reaches the limit. If the
    // limit were 2, the first request would report "processing" and the second would already
    // report "ready".
    if (++library.podcastPolls[id] == pollsUntilReady) {
        // toObject() gives a copy, so the changed audio has to be inserted back into the podcast
        // to take effect.
        QJsonObject audio = podcast->value("audio").toObject();
        audio.insert("status", "completed");
        podcast->insert("audio", audio);
        podcast->insert("status", "ready");
        // The audio library keeps its own status for this recording. The entry may be missing, in
        // which case only the podcast is updated.
        if (QJsonObject* rendering = UserLibrary::find(library.audio, audio["id"].toString()))
            rendering->insert("status", "completed");
    }
    // The script's lines: two of welcome, two for each source, one of goodbye.
    const QJsonObject* episode = UserLibrary::find(library.episodes, podcast->value("metadata")["episodeId"].toString());
    // With two sources this is 3 + 2 * 2 = 7, matching what script() builds for them; without an
    // episode only the fixed 3 remain.
    const qsizetype segments = 3 + 2 * (episode ? sourcesOf(library, *episode).size() : 0);
    return Reply::json(200, QJsonObject{{"podcast", *podcast}, {"audio", podcast->value("audio")}, {"segmentCount", segments}});
}
