/*
 * Turns a test's JSON script into a ScriptedReply and hands queued replies out to matching
 * requests. ScriptedReply::fromJson checks the path, method and counts, then leaves the answer
 * itself to replyFrom, which asks streamFrom first and otherwise builds a plain body. Helpers that
 * take `error` put the reason there before they report failure, and fromJson then returns nothing.
 * ScriptedReplies::take walks the queue from the front and uses up one of the first match's times.
 */
#include "ScriptedReplies.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// An integer member within [min, max], `fallback` when absent.
std::optional<int> integerMember(const QJsonObject& json, const QString& key, int fallback, int min, int max,
                                 QString& error)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined())
        return fallback;
    // A value that is not a number becomes NaN. The range is checked while the value is still a
    // double, because converting one beyond int's range is undefined; 2.5 fails the floor
    // comparison.
    const double number = value.toDouble(NAN);
    if (!value.isDouble() || number != std::floor(number) || number < min || number > max) {
        error = QStringLiteral("\"%1\" must be an integer from %2 to %3").arg(key).arg(min).arg(max);
        return std::nullopt;
    }
    return int(number);
}

// A method or header name: what could break the reply's framing (space, colon, line breaks) is refused.
bool isToken(const QString& text)
{
    static const QString punctuation = QStringLiteral("!#$%&'*+-.^_`|~");
    // isLetterOrNumber also accepts letters outside ASCII, such as "é", so the limit of 128 is
    // needed as well.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 128 && (c.isLetterOrNumber() || punctuation.contains(c));
    });
}

bool isOneLine(const QJsonValue& value)
{
    return value.isString() && !value.toString().contains(u'\r') && !value.toString().contains(u'\n');
}

// One piece of "stream": a string is sent as its UTF-8 bytes, {"base64": ...} as the bytes it
// encodes (which may end inside a character).
std::optional<QByteArray> pieceFrom(const QJsonValue& piece)
{
    if (piece.isString())
        return piece.toString().toUtf8();
    const QJsonValue base64 = piece.toObject().value("base64");
    // toObject gives an empty object for a piece of another type, so looking up "base64" before
    // this check does no harm.
    if (!piece.isObject() || !base64.isString())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(base64.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// "stream" (a list of pieces), "repeat", "length", "pauseMs" and "end" ("complete", "stall" or
// "drop"), when the script streams its body; nothing in `stream` when it does not.
bool streamFrom(const QJsonObject& json, std::optional<Reply::Stream>& stream, QString& error)
{
    const QJsonValue pieces = json.value("stream");
    // Success with `stream` left empty tells replyFrom to use "body"; "repeat", "length",
    // "pauseMs" and "end" are not looked at in that case.
    if (pieces.isUndefined())
        return true;
    if (!pieces.isArray()) {
        error = QStringLiteral("\"stream\" must be a list of pieces");
        return false;
    }
    Reply::Stream result;
    for (const QJsonValue& piece : pieces.toArray()) {
        const std::optional<QByteArray> bytes = pieceFrom(piece);
        if (!bytes) {
            error = QStringLiteral("a piece of \"stream\" must be a string or {\"base64\": text}");
            return false;
        }
        result.pieces.append(*bytes);
    }
    // All three are read before the check below, so when several are wrong `error` names the last
    // of them.
    const auto pauseMs = integerMember(json, "pauseMs", 0, 0, INT_MAX, error);
    const auto repeat = integerMember(json, "repeat", 1, 1, INT_MAX, error);
    // The fallback -1 lies outside the accepted range, which keeps an absent length apart from an
    // explicit 0: only a given length is copied into the result.
    const auto length = integerMember(json, "length", -1, 0, INT_MAX, error);
    if (!pauseMs || !repeat || !length)
        return false;
    result.pauseMs = *pauseMs;
    result.repeat = *repeat;
    if (*length >= 0)
        result.length = *length;
    static const QHash<QString, Reply::Stream::End> ends{{"complete", Reply::Stream::End::Complete},
                                                         {"stall", Reply::Stream::End::Stall},
                                                         {"drop", Reply::Stream::End::Drop}};
    const QString end = json.value("end").toString("complete");
    if (!ends.contains(end)) {
        error = QStringLiteral("\"end\" must be \"complete\", \"stall\" or \"drop\"");
        return false;
    }
    result.end = ends.value(end);
    stream = result;
    return true;
}

std::optional<Reply> replyFrom(const QJsonObject& json, int status, QString& error)
{
    std::optional<Reply::Stream> stream;
    if (!streamFrom(json, stream, error))
        return std::nullopt;
    const QJsonValue body = json.value("body");
    // A stream wins over "body". An absent body gives a reply with the status alone, a string is
    // sent as text, and any other value, including an explicit null, goes out as JSON.
    Reply reply = stream                ? Reply::streamed(status, "text/plain; charset=utf-8", *stream)
        : body.isUndefined()            ? Reply{status, {}, {}}
        : body.isString()               ? Reply::text(status, body.toString().toUtf8())
                                        : Reply::json(status, body);
    const QJsonValue headers = json.value("headers");
    if (!headers.isUndefined() && !headers.isObject()) {
        error = QStringLiteral("\"headers\" must be an object");
        return std::nullopt;
    }
    const QJsonObject headerObject = headers.toObject();
    for (auto it = headerObject.begin(); it != headerObject.end(); ++it) {
        if (!isToken(it.key()) || !isOneLine(it.value())) {
            error = QStringLiteral("header \"%1\" must have a name and a one-line string value").arg(it.key());
            return std::nullopt;
        }
        reply.setHeader(it.key().toUtf8(), it.value().toString().toUtf8());
    }
    return reply;
}

} // namespace

std::optional<ScriptedReply> ScriptedReply::fromJson(const QJsonObject& json, QString& error)
{
    ScriptedReply scripted;
    scripted.path = json.value("path").toString();
    if (!scripted.path.startsWith(u'/') || scripted.path.startsWith(QLatin1String("/_control/"))) {
        error = QStringLiteral("\"path\" must be a path outside /_control/");
        return std::nullopt;
    }
    const QJsonValue method = json.value("method");
    // An absent method ends up as an empty string, which take reads as any method. An explicit ""
    // is refused, since isToken wants at least one character. Upper-casing below lets "post" match
    // a request's "POST".
    if (!method.isUndefined() && !isToken(method.toString())) {
        error = QStringLiteral("\"method\" must be a method name");
        return std::nullopt;
    }
    scripted.method = method.toString().toUpper();
    const auto delayMs = integerMember(json, "delayMs", 0, 0, INT_MAX, error);
    const auto times = integerMember(json, "times", 1, 1, INT_MAX, error);
    if (!delayMs || !times)
        return std::nullopt;
    if (json.contains("status")) {
        // The fallback 0 is never used, as the member is known to be present. A failed status
        // skips replyFrom, so its message stays in `error`.
        const auto status = integerMember(json, "status", 0, 100, 599, error);
        const auto reply = status ? replyFrom(json, *status, error) : std::nullopt;
        if (!reply)
            return std::nullopt;
        scripted.reply = *reply;
    } else if (!json.contains("delayMs") || json.contains("body") || json.contains("headers")) {
        error = QStringLiteral("\"status\" is required, unless \"delayMs\" alone passes the endpoint's own answer");
        return std::nullopt;
    }
    scripted.delayMs = *delayMs;
    scripted.times = *times;
    return scripted;
}

// Relies on `times` being at least 1 in the queue, which fromJson ensures; an entry starting at 0
// would count down past zero and never be removed.
std::optional<ScriptedReply> ScriptedReplies::take(const QString& method, const QString& path)
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->path != path || !(it->method.isEmpty() || it->method == method))
            continue;
        // Copied before the erase below, which invalidates the iterator. With "times" 2 the first
        // call leaves the entry in place with 1 left, and the second removes it.
        ScriptedReply found = *it;
        if (--it->times == 0)
            m_queue.erase(it);
        return found;
    }
    return std::nullopt;
}
