#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// One user's data on the local backend, kept as the JSON records the API answers with, newest
// first.
struct UserLibrary {
    QString userId;
    QList<QJsonObject> content;
    QList<QJsonObject> audio;
    QList<QJsonObject> dictations;
    QList<QJsonObject> episodes;
    QList<QJsonObject> podcasts;
    // Status requests each podcast has had while it was being generated.
    QHash<QString, int> podcastPolls;
    // What the profile updates set, under their keys.
    QJsonObject profile;

    // Adds an audio rendering of a content item or podcast, first in the list; `id` is the id of
    // its media.
    void addAudio(const QString& id, const QString& contentId, const QString& contentTitle,
                  const QString& contentType, qint64 durationSeconds, const QString& status);

    // The record with `id` in `records`, or nullptr.
    static QJsonObject* find(QList<QJsonObject>& records, const QString& id);
    static const QJsonObject* find(const QList<QJsonObject>& records, const QString& id);
};

// Texts the local backend stamps its records with.
namespace Records {

// A new lower-case UUID text.
QString newId();
// Now, in UTC with milliseconds: "2026-01-01T12:00:00.000Z".
QString now();
// `records` from `offset`, at most `limit` of them.
QList<QJsonObject> page(const QList<QJsonObject>& records, qint64 offset, qint64 limit);

} // namespace Records
