#pragma once

#include <QJsonArray>
#include <QString>

#include "Reply.h"
#include "Request.h"

class Accounts;
struct UserLibrary;

// POST /api/chat {"messages": [{"id", "role", "parts": [{"type": "text", "text"}]}], "contentId"?}:
// the assistant's reply streamed line by line, `pauseMs` apart. It repeats the words of the last
// user message, so a test knows what arrives ("You said: " and the words, a piece each). A request
// that accepts "text/event-stream" gets "data: {"content": piece}" lines ending in "data: [DONE]";
// any other the "0:" form: "0:" and the piece as a JSON string, then an "e:" and a "d:" line.
// A body of another shape is refused with 400.
class ChatEndpoints {
public:
    static constexpr int pauseMs = 30;

    explicit ChatEndpoints(Accounts& accounts);

private:
    static Reply chat(const Request& request, UserLibrary& library);
};
