#pragma once

#include "Reply.h"
#include "Request.h"

class Accounts;
struct UserLibrary;

// PATCH /api/profile with any of "preferredVoiceId" (text), "rsvpWpm" (digits as text),
// "audioPlaybackSpeed" (a decimal number as text) and "privacyMode" (true or false): sets them,
// answers {"profile"}. Other keys or other types are refused with 400.
class ProfileEndpoints {
public:
    explicit ProfileEndpoints(Accounts& accounts);

private:
    static Reply update(const Request& request, UserLibrary& library);
};
