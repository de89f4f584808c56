#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <memory>

// A network session that notes how many body bytes its replies take in: at each readyRead, before
// the client's own handler drains the reply, what is waiting is what arrived since. (A client
// that leaves bytes waiting has them counted again: the figure errs high, never low.)
class MeteredNetwork : public QNetworkAccessManager {
public:
    // The most one reply has taken in since the last reset.
    qint64 mostReceived() const { return m_mostReceived; }
    void resetCount() { m_mostReceived = 0; }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* data) override
    {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, data);
        auto received = std::make_shared<qint64>(0);
        connect(reply, &QNetworkReply::readyRead, this, [this, reply, received] {
            *received += reply->bytesAvailable();
            m_mostReceived = std::max(m_mostReceived, *received);
        });
        return reply;
    }

private:
    qint64 m_mostReceived = 0;
};
