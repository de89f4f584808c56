#pragma once

#include <QByteArray>
#include <optional>

#include "Reply.h"
#include "Request.h"

class Accounts;
struct UserLibrary;

// Dictation:
//   POST   /api/dictation   multipart "audio" (WAV or MP4), "vocabulary"? (a JSON array of
//          texts), "transformPrompt"?, "clientId"?: {"rawTranscript", "polishedText", "durationMs"}.
//          The transcript is made up from the recording's length and the vocabulary; with a
//          prompt, the polished text says it was rewritten by it. Kept in the history, with its
//          clientId, once the profile has privacy mode off.
//   GET    /api/dictations?limit&offset   {"dictations", "count", "offset", "limit"}, newest first
//   POST   /api/dictations {"dictations": [...]}   {"synced", "skipped", "message"}; an item whose
//          clientId is known is skipped
//   DELETE /api/dictations   {"deleted", "message"}
class DictationEndpoints {
public:
    explicit DictationEndpoints(Accounts& accounts);

    // The length of a WAV or MP4 recording.
    static std::optional<qint64> durationMs(const QByteArray& audio);

private:
    Reply transcribe(const Request& request, UserLibrary& library) const;
    Reply list(const Request& request, const UserLibrary& library) const;
    Reply sync(const Request& request, UserLibrary& library) const;
    Reply removeAll(UserLibrary& library) const;
};
