#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "Reply.h"

// A reply a test queued for the next request(s) to a path. Without a status it passes the
// endpoint's own answer, held back for the delay (a slow backend; 0 keeps a place in a queue).
struct ScriptedReply {
    QString method; // empty: any method
    QString path;
    std::optional<Reply> reply; // nothing: the endpoint's answer
    int delayMs = 0;
    int times = 1;

    // Reads {"method", "path", "status"?, "body", "headers", "delayMs", "times"}, or in place of
    // "body" a streamed one: {"stream": [pieces], "repeat", "length", "pauseMs", "end"} (see
    // streamFrom); on a malformed script returns nothing and says why in `error`.
    static std::optional<ScriptedReply> fromJson(const QJsonObject& json, QString& error);
};

// The queue of scripted replies. Matching requests take them first-in first-out; a reply with
// "times" > 1 stays at its place until it has been used that often.
class ScriptedReplies {
public:
    void add(const ScriptedReply& scripted) { m_queue.append(scripted); }
    // The reply for this request, if one is queued; uses it up once.
    std::optional<ScriptedReply> take(const QString& method, const QString& path);
    void clear() { m_queue.clear(); }

private:
    QList<ScriptedReply> m_queue;
};
