#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "services/DigestService.h"

// Digests as if made earlier: written to the service's folder, which is then read again, so the
// service lists them newest first as it does at start.
struct StoredDigest {
    QString id;
    QDateTime createdAt;
    std::optional<QString> audioURL = std::nullopt;
    QStringList tags = {};
    qint64 itemCount = 2;
    qint64 durationEstimate = 90;
};

inline void storeDigests(DigestService& service, const QList<StoredDigest>& stored)
{
    for (const StoredDigest& entry : stored) {
        Digest digest;
        digest.id = entry.id;
        digest.name = QStringLiteral("Digest ") + entry.id;
        digest.createdAt = entry.createdAt;
        digest.audioURL = entry.audioURL;
        digest.tags = entry.tags;
        digest.itemCount = entry.itemCount;
        digest.durationEstimate = entry.durationEstimate;
        service.saveDigest(digest);
    }
    service.loadDigests();
}
