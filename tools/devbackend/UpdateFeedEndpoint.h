#pragma once

#include "Reply.h"
#include "Request.h"

class DevBackendServer;

// The update feed `make run` points the program at: GET /updates/feed.json names the version
// being built, so a local run is always up to date. Tests script other answers.
class UpdateFeedEndpoint {
public:
    static const char* const path;
    explicit UpdateFeedEndpoint(DevBackendServer& server);

private:
    Reply feed(const Request& request) const;
};
