#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <algorithm>

// Waits on the event loop (up to 10 s) until every request made on `network` so far has its answer
// or its failure, and the code that awaited it has run. This is how a test shows that something
// was NOT sent: whatever was on its way before the call is in the backend's journal after it.
// (A manager is the parent of the replies it makes; a finished reply is deleted later or stays
// finished.)
inline bool waitUntilAnswered(const QNetworkAccessManager& network)
{
    return QTest::qWaitFor(
        [&] {
            const QList<QNetworkReply*> replies = network.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
            return std::all_of(replies.cbegin(), replies.cend(), [](QNetworkReply* reply) { return reply->isFinished(); });
        },
        10000);
}
