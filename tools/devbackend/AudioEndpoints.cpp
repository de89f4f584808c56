/*
 * Lists a user's audio, reports and updates the playback position of an entry, and turns text into
 * speech on request. The first three routes work on the library that Accounts passes in, while
 * speak() ignores it and puts its result in the media store alone. Media addresses are built for
 * each reply from the request and the audio id, and are not kept in the library.
 */
#include "AudioEndpoints.h"

#include <QJsonArray>

#include "Accounts.h"
#include "ApiInput.h"
#include "MediaStore.h"
#include "UserLibrary.h"

AudioEndpoints::AudioEndpoints(Accounts& accounts, MediaStore& media) : m_media(media)
{
    accounts.add("GET", "/api/audio", [this](const Request& r, UserLibrary& l) { return list(r, l); });
    accounts.add("GET", "/api/audio/:id", [this](const Request& r, UserLibrary& l) { return one(r, l); });
    accounts.add("PATCH", "/api/audio/:id", [this](const Request& r, UserLibrary& l) { return updatePosition(r, l); });
    accounts.add("POST", "/api/tts/instant", [this](const Request& r, UserLibrary&) { return speak(r); });
}

Reply AudioEndpoints::list(const Request& request, const UserLibrary& library) const
{
    const QUrlQuery query = request.query();
    // Fully decoded, because the stored ids it is compared with are plain text and not
    // percent-encoded.
    const QString contentId = query.queryItemValue("contentId", QUrl::FullyDecoded);
    QJsonArray items;
    // `audio` is a copy on purpose: the address inserted below goes into the reply and leaves the
    // library entry as it was.
    for (QJsonObject audio : library.audio) {
        if (query.hasQueryItem("contentId") && audio.value("contentId").toString() != contentId)
            continue;
        audio.insert("signedUrl", MediaStore::url(request, audio.value("id").toString()));
        items.append(audio);
    }
    return Reply::json(200, QJsonObject{{"items", items}, {"count", items.size()}});
}

Reply AudioEndpoints::one(const Request& request, const UserLibrary& library) const
{
    const QString id = request.pathParams.value("id");
    const QJsonObject* audio = UserLibrary::find(library.audio, id);
    if (!audio)
        return Reply::error(404, "No audio " + id);
    // The id of the library entry is also the id in the media store, so no second lookup is
    // needed.
    const QString url = MediaStore::url(request, id);
    return Reply::json(200, QJsonObject{
                                {"id", id},
                                {"signedUrl", url},
                                {"storageUrl", url},
                                {"status", audio->value("status")},
                                {"durationSeconds", audio->value("durationSeconds")},
                                {"playbackPosition", audio->value("playbackPosition")},
                            });
}

Reply AudioEndpoints::updatePosition(const Request& request, UserLibrary& library) const
{
    const QString id = request.pathParams.value("id");
    // Points into the library, so the insert below changes the stored entry and later calls of
    // one() and list() show the new position.
    QJsonObject* audio = UserLibrary::find(library.audio, id);
    if (!audio)
        return Reply::error(404, "No audio " + id);
    const std::optional<QJsonObject> body = ApiInput::object(request);
    const QJsonValue position = body ? body->value("playbackPosition") : QJsonValue();
    // Whole numbers only: toInteger() falls back to 0 for 12.5, which differs from 12.5 and is
    // refused, while 12.0 passes as 12. A missing body or member is undefined and fails
    // isDouble().
    if (!position.isDouble() || position.toDouble() < 0 || position.toDouble() != double(position.toInteger()))
        return ApiInput::badRequest("\"playbackPosition\" is a whole number of seconds");
    audio->insert("playbackPosition", position.toInteger());
    return Reply::json(200, QJsonObject{{"id", id}, {"playbackPosition", position.toInteger()}});
}

Reply AudioEndpoints::speak(const Request& request) const
{
    const std::optional<QJsonObject> body = ApiInput::object(request);
    const std::optional<QString> text = body ? ApiInput::text(*body, "text") : std::nullopt;
    if (!text)
        return ApiInput::badRequest("\"text\" is required");
    double speed = 1.0;
    if (body->contains("voiceSettings")) {
        // A value that is not an object becomes an empty one and fails the check below.
        const QJsonObject settings = body->value("voiceSettings").toObject();
        // All five must be present with the right type, though only the speed is used afterwards.
        const bool complete = settings.value("stability").isDouble() && settings.value("similarity_boost").isDouble()
            && settings.value("style").isDouble() && settings.value("use_speaker_boost").isBool()
            && settings.value("speed").isDouble();
        if (!complete)
            return ApiInput::badRequest("\"voiceSettings\" needs stability, similarity_boost, style, "
                                        "use_speaker_boost and speed");
        speed = settings.value("speed").toDouble();
    }
    // The new speech gets no library entry, so list() and one() do not show it.
    const QString id = m_media.addSpeech({{*text}}, speed);
    return Reply::json(200, QJsonObject{{"audioUrl", MediaStore::url(request, id)}});
}
