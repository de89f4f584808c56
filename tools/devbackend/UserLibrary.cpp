/*
 * Keeps and searches a user's JSON records, and supplies the ids, times and paging used with them.
 * New audio goes in at the front, which is what keeps that list newest first.
 */
#include "UserLibrary.h"

#include <QDateTime>
#include <QUuid>

void UserLibrary::addAudio(const QString& id, const QString& contentId, const QString& contentTitle,
                           const QString& contentType, qint64 durationSeconds, const QString& status)
{
    audio.prepend({
        {"id", id},
        {"contentId", contentId},
        {"voiceId", "local"},
        {"voiceName", "Local voice"},
        {"status", status},
        {"durationSeconds", durationSeconds},
        {"playbackPosition", 0},
        {"createdAt", Records::now()},
        {"contentTitle", contentTitle},
        {"contentType", contentType},
    });
}

// The pointer leads into the list itself, so edits through it change the stored record; adding to
// or removing from the list can invalidate it.
QJsonObject* UserLibrary::find(QList<QJsonObject>& records, const QString& id)
{
    for (QJsonObject& record : records) {
        if (record.value("id").toString() == id)
            return &record;
    }
    return nullptr;
}

const QJsonObject* UserLibrary::find(const QList<QJsonObject>& records, const QString& id)
{
    return find(const_cast<QList<QJsonObject>&>(records), id);
}

namespace Records {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QList<QJsonObject> page(const QList<QJsonObject>& records, qint64 offset, qint64 limit)
{
    // The limit is checked here because mid reads -1 as "to the end". With 5 records, offset 3 and
    // limit 10 give the last 2.
    if (offset >= records.size() || limit <= 0)
        return {};
    return records.mid(offset, limit);
}

} // namespace Records
