#pragma once

#include <QJsonObject>

#include "Reply.h"
#include "Request.h"

class Accounts;
class MediaStore;
struct UserLibrary;

// Episodes and their podcasts:
//   GET    /api/episodes?limit&offset   {"items", "count"}
//   POST   /api/episodes {"title", "sourceIds"}   201, the episode (the sources must be items of
//          the library)
//   GET    /api/episodes/:id   {"episode", "sources", "podcasts"}
//   DELETE /api/episodes/:id   204, with its podcasts
//   GET    /api/podcasts?episodeId   {"items", "count"}
//   POST   /api/podcasts/generate {"episodeId", "style", "duration", "hosts": {"primary",
//          "secondary"}}   202 {"podcastId", "audioId"}; the podcast is "processing"
//   GET    /api/podcasts/:id   {"podcast", "audio", "segmentCount"}; the podcast turns "ready",
//          its audio "completed" (two voices speaking about the sources), at the third request
class EpisodeEndpoints {
public:
    // Status requests after which a podcast is ready.
    static constexpr int pollsUntilReady = 3;

    EpisodeEndpoints(Accounts& accounts, MediaStore& media);

private:
    Reply listEpisodes(const Request& request, const UserLibrary& library) const;
    Reply createEpisode(const Request& request, UserLibrary& library) const;
    Reply episodeDetail(const Request& request, const UserLibrary& library) const;
    Reply deleteEpisode(const Request& request, UserLibrary& library) const;
    Reply listPodcasts(const Request& request, const UserLibrary& library) const;
    Reply generatePodcast(const Request& request, UserLibrary& library) const;
    Reply podcastDetail(const Request& request, UserLibrary& library) const;

    MediaStore& m_media;
};
