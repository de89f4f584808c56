/*
 * Answers a chat request with a reply made from the request itself. chat() checks the whole
 * message list, keeps the text of the last user message and has replyPieces() cut it up; the
 * Accept header then decides whether eventStream() or dataStream() frames the pieces. Both send
 * the same words, and nothing is stored.
 */
#include "ChatEndpoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "Accounts.h"
#include "ApiInput.h"

namespace {

QByteArray compact(const QJsonValue& value)
{
    // QJsonDocument takes only an array or an object at the top, so the value is wrapped in an
    // array and the two brackets are cut off: ["hi "] leaves "hi " with its quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// The text of a message {"id", "role", "parts": [{"type": "text", "text"}, ...]}; nothing when
// it is not one.
std::optional<QString> messageText(const QJsonValue& message)
{
    const QJsonObject object = message.toObject();
    const QString role = object.value("role").toString();
    if (!message.isObject() || !object.value("id").isString() || (role != "user" && role != "assistant")
        || !object.value("parts").isArray())
        return std::nullopt;
    QString text;
    // Parts are joined without a separator. No parts at all give an empty text, which is still a
    // valid message.
    for (const QJsonValue& part : object.value("parts").toArray()) {
        if (part["type"] != "text" || !part["text"].isString())
            return std::nullopt;
        text += part["text"].toString();
    }
    return text;
}

// "You said: " and the words of `text`, each piece keeping the blank that follows it.
QStringList replyPieces(const QString& text)
{
    // Joined again, the pieces give the text back: "hi  there" becomes "hi  " and "there". Only
    // blanks before the first word are lost.
    static const QRegularExpression word(QStringLiteral("\\S+\\s*"));
    QStringList pieces{QStringLiteral("You "), QStringLiteral("said: ")};
    for (auto match = word.globalMatch(text); match.hasNext();)
        pieces.append(match.next().captured());
    return pieces;
}

Reply::Stream eventStream(const QStringList& pieces)
{
    Reply::Stream stream{{}, ChatEndpoints::pauseMs, Reply::Stream::End::Complete};
    for (const QString& piece : pieces)
        stream.pieces.append("data: " + compact(QJsonObject{{"content", piece}}) + "\n\n");
    stream.pieces.append("data: [DONE]\n\n");
    return stream;
}

Reply::Stream dataStream(const QStringList& pieces)
{
    Reply::Stream stream{{}, ChatEndpoints::pauseMs, Reply::Stream::End::Complete};
    for (const QString& piece : pieces)
        stream.pieces.append("0:" + compact(piece) + "\n");
    // The usage numbers are fixed, not counted. The newline is an ordinary literal of its own,
    // because the raw string would send a backslash and an "n".
    stream.pieces.append(R"(e:{"finishReason":"stop","usage":{"promptTokens":1,"completionTokens":1}})" "\n");
    stream.pieces.append(R"(d:{"finishReason":"stop","usage":{"promptTokens":1,"completionTokens":1}})" "\n");
    return stream;
}

} // namespace

ChatEndpoints::ChatEndpoints(Accounts& accounts)
{
    accounts.add("POST", "/api/chat", [](const Request& r, UserLibrary& l) { return chat(r, l); });
}

Reply ChatEndpoints::chat(const Request& request, UserLibrary&)
{
    const std::optional<QJsonObject> body = ApiInput::object(request);
    if (!body || !body->value("messages").isArray() || body->value("messages").toArray().isEmpty())
        return ApiInput::badRequest("The body is {\"messages\": [...], \"contentId\"?}");
    if (body->contains("contentId") && !body->value("contentId").isString())
        return ApiInput::badRequest("\"contentId\" is text");
    QString lastUserText;
    // Each message is checked although one is used, so a malformed one anywhere is refused. With
    // no user message the text stays empty and the reply is just "You said: ".
    for (const QJsonValue& message : body->value("messages").toArray()) {
        const std::optional<QString> text = messageText(message);
        if (!text)
            return ApiInput::badRequest("A message is {\"id\", \"role\", \"parts\": [{\"type\": \"text\", \"text\"}]}");
        if (message["role"] == "user")
            lastUserText = *text;
    }
    const QStringList pieces = replyPieces(lastUserText);
    if (request.header("accept").contains("text/event-stream"))
        return Reply::streamed(200, "text/event-stream", eventStream(pieces));
    return Reply::streamed(200, "text/plain; charset=utf-8", dataStream(pieces));
}
