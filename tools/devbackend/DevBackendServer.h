#pragma once

#include <QAbstractHttpServer>

#include <functional>
#include <vector>

#include "Journal.h"
#include "Router.h"
#include "ScriptedReplies.h"

class QTcpSocket;

// The local backend. Qt HttpServer reads the requests; every one of them comes through
// handleRequest(), which journals it (but the /_control/ ones), answers it with a scripted reply
// when one is queued for it, and otherwise with the route registered for it, or 404.
//
// Add an endpoint with router().add(method, pattern, handler); state that a test must be able to
// wipe registers its clearing with onReset().
class DevBackendServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    explicit DevBackendServer(QObject* parent = nullptr);

    Router& router() { return m_router; }
    void onReset(std::function<void()> clear) { m_resetHooks.push_back(std::move(clear)); }
    // Adds `key` to the journal entry of the request being answered (see Journal::annotateLatest).
    void annotate(const QString& key, const QJsonValue& value) { m_journal.annotateLatest(key, value); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    // Not reached: handleRequest() answers every request itself.
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void addControlRoutes();
    Reply addScript(const Request& request);
    Reply journalEntries(const Request& request) const;
    void reset();

    Reply routed(Request& request) const;
    void answerScripted(QTcpSocket* socket, Request& request, const ScriptedReply& scripted, qint64 seq);
    // `seq` is the request's journal entry (0: none), where a streamed reply notes how it ended.
    void send(QTcpSocket* socket, const Request& request, const Reply& reply, qint64 seq, const char* note = "");

    Router m_router;
    Journal m_journal;
    ScriptedReplies m_scripts;
    std::vector<std::function<void()>> m_resetHooks;
};
