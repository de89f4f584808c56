#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include "Request.h"

// Every request the backend received (but the control requests), in order, for tests to read.
// Sequence numbers keep counting across clear(), so a number a test kept stays meaningful.
class Journal {
public:
    // The new entry's sequence number.
    qint64 record(const Request& request);
    // Entries with a sequence number greater than `since`, oldest first.
    QJsonArray entries(qint64 since = 0) const;
    void clear() { m_entries.clear(); }
    // Adds `key` to the newest entry: what a handler learnt of the request it is answering (a
    // sign-in code it made up, a body it decoded), for tests to read.
    void annotateLatest(const QString& key, const QJsonValue& value);
    // Adds `key` to the entry `seq`, if it is still kept: what became known of a request after its
    // answer began (a streamed reply the client left early).
    void annotate(qint64 seq, const QString& key, const QJsonValue& value);

private:
    static QJsonObject entryFor(const Request& request, qint64 seq);

    QList<QJsonObject> m_entries;
    qint64 m_lastSeq = 0;
};
