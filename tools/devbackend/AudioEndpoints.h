#pragma once

#include "Reply.h"
#include "Request.h"

class Accounts;
class MediaStore;
struct UserLibrary;

// Audio renderings and instant speech:
//   GET   /api/audio?contentId   {"items", "count"}
//   GET   /api/audio/:id         {"id", "signedUrl", "storageUrl", "status", "durationSeconds", "playbackPosition"}
//   PATCH /api/audio/:id {"playbackPosition": whole seconds}
//   POST  /api/tts/instant {"text", "voiceId"?, "voiceSettings"?}   {"audioUrl"}: speech this
//         backend serves; "voiceSettings", when sent, holds "stability", "similarity_boost",
//         "style", "use_speaker_boost" and "speed", whose speed it speaks at
class AudioEndpoints {
public:
    AudioEndpoints(Accounts& accounts, MediaStore& media);

private:
    Reply list(const Request& request, const UserLibrary& library) const;
    Reply one(const Request& request, const UserLibrary& library) const;
    Reply updatePosition(const Request& request, UserLibrary& library) const;
    Reply speak(const Request& request) const;

    MediaStore& m_media;
};
