/*
 * Turns each parsed HTTP request into an answer on its socket. handleRequest() takes a journal
 * sequence number before it picks an answer and hands it down to send(), so a streamed reply can
 * still annotate the right entry after send() has returned. Control requests go straight to the
 * router, past the journal and the scripts, so a test can steer the server without changing what
 * it observes. A reset clears both and then runs the registered hooks.
 */
#include "DevBackendServer.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include "ReplyStream.h"

#include <cstdio>

namespace {

// The closing slash is part of the match: "/_control/journal" is a control request, "/_controls"
// is journaled like other paths.
const QLatin1String controlPrefix("/_control/");

} // namespace

DevBackendServer::DevBackendServer(QObject* parent)
    : QAbstractHttpServer(parent)
{
    // An ordinary route outside the control prefix, so health checks are journaled and can be
    // scripted.
    m_router.add("GET", "/health", [](const Request&) { return Reply::ok(); });
    addControlRoutes();
}

void DevBackendServer::addControlRoutes()
{
    m_router.add("GET", "/_control/journal", [this](const Request& r) { return journalEntries(r); });
    m_router.add("DELETE", "/_control/journal", [this](const Request&) {
        m_journal.clear();
        return Reply::ok();
    });
    m_router.add("POST", "/_control/script", [this](const Request& r) { return addScript(r); });
    m_router.add("DELETE", "/_control/script", [this](const Request&) {
        m_scripts.clear();
        return Reply::ok();
    });
    m_router.add("POST", "/_control/reset", [this](const Request&) {
        reset();
        return Reply::ok();
    });
}

Reply DevBackendServer::journalEntries(const Request& request) const
{
    const QString since = request.query().queryItemValue("since");
    bool valid = true;
    // A missing or empty "since" counts as 0. Text such as "12a" makes toLongLong() clear `valid`,
    // which leads to the 400.
    const qint64 seq = since.isEmpty() ? 0 : since.toLongLong(&valid);
    if (!valid)
        return Reply::error(400, "\"since\" must be a sequence number");
    return Reply::json(200, m_journal.entries(seq));
}

Reply DevBackendServer::addScript(const Request& request)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject())
        return Reply::error(400, "The script must be a JSON object");
    QString error;
    const auto scripted = ScriptedReply::fromJson(document.object(), error);
    if (!scripted)
        return Reply::error(400, error);
    m_scripts.add(*scripted);
    return Reply::ok();
}

// Routes stay registered, and a delayed scripted answer that is already waiting is still sent,
// since its timer hangs on the socket alone.
void DevBackendServer::reset()
{
    m_journal.clear();
    m_scripts.clear();
    for (const auto& clear : m_resetHooks)
        clear();
}

bool DevBackendServer::handleRequest(const QHttpServerRequest& qtRequest, QTcpSocket* socket)
{
    Request request = Request::from(qtRequest);
    qint64 seq = 0;
    if (!request.path.startsWith(controlPrefix)) {
        // Recorded before the scripts are asked, so a request answered by a script has an entry
        // too. Control requests keep 0.
        seq = m_journal.record(request);
        if (const auto scripted = m_scripts.take(request.method, request.path)) {
            answerScripted(socket, request, *scripted, seq);
            return true;
        }
    }
    send(socket, request, routed(request), seq);
    return true;
}

void DevBackendServer::missingHandler(const QHttpServerRequest& qtRequest, QTcpSocket* socket)
{
    send(socket, Request::from(qtRequest), Reply::error(404, "Not found"), 0);
}

Reply DevBackendServer::routed(Request& request) const
{
    return m_router.dispatch(request).value_or(Reply::error(404, "Not found"));
}

void DevBackendServer::answerScripted(QTcpSocket* socket, Request& request, const ScriptedReply& scripted,
                                      qint64 seq)
{
    // Without a reply of its own, the answer is the endpoint's as things stand when the request arrives.
    const Reply reply = scripted.reply ? *scripted.reply : routed(request);
    if (scripted.delayMs == 0) {
        send(socket, request, reply, seq, " (scripted)");
        return;
    }
    // The socket is the timer's context: when the client goes away and Qt deletes the socket, the
    // timer is cancelled with it instead of writing to a dangling connection.
    QTimer::singleShot(scripted.delayMs, socket, [this, socket, request, seq, reply] {
        // The socket object can outlive its connection, so being alive is not enough to write to
        // it.
        if (socket->state() == QAbstractSocket::ConnectedState)
            send(socket, request, reply, seq, " (scripted, delayed)");
    });
}

void DevBackendServer::send(QTcpSocket* socket, const Request& request, const Reply& reply, qint64 seq,
                            const char* note)
{
    if (reply.stream) {
        std::fprintf(stderr, "%s %s -> %d, streaming%s\n", qPrintable(request.method), qPrintable(request.target()),
                     reply.status, note);
        // Capturing `seq` ties late annotations to this request, even when newer ones have been
        // journaled meanwhile.
        new ReplyStream(socket, reply, [this, seq](const QString& key, const QJsonValue& value) {
            m_journal.annotate(seq, key, value);
        });
        return;
    }
    socket->write(reply.serialized());
    // disconnectFromHost() first writes out what is still buffered, so the reply just queued is
    // not cut off.
    if (request.header("connection").compare("close", Qt::CaseInsensitive) == 0)
        socket->disconnectFromHost();
    std::fprintf(stderr, "%s %s -> %d%s\n", qPrintable(request.method), qPrintable(request.target()), reply.status,
                 note);
}
