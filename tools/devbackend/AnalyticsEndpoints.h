#pragma once

#include "Reply.h"
#include "Request.h"

class DevBackendServer;

// The analytics service's batch intake: POST /batch/ with {"api_key", "batch": [events...]},
// gzip-compressed when "Content-Encoding: gzip" says so. The decoded body is kept in the
// request's journal entry under "batch".
class AnalyticsEndpoints {
public:
    explicit AnalyticsEndpoints(DevBackendServer& server);

private:
    Reply receiveBatch(const Request& request);

    DevBackendServer& m_server;
};
