#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One dictation of the local history. `id` is the client id its upload carried (or, for an item
// taken from the server, the id found in the server's row); `serverId` is present only on items
// taken from the server, so an item without it is not yet on the server.
struct DictationHistoryItem {
    QUuid id;
    QString rawTranscript;
    // The rewritten transcript: the text that is shown and copied.
    QString polishedText;
    QDateTime createdAt;
    // The kept recording's file name inside the user's dictation folder.
    std::optional<QString> audioFilePath;
    std::optional<qint64> durationMs;
    std::optional<QString> serverId;
    // Present on a dictation whose transcription failed: what the user was told. Such an entry
    // holds only its recording, for the user to retry or delete; it has no text, counts no words
    // and is never sent to the server's history.
    std::optional<QString> failureReason;

    // A failed dictation's entry, holding its kept recording.
    static DictationHistoryItem failed(const QUuid& id, const QDateTime& createdAt, const QString& audioFilePath,
                                       const QString& reason);
    bool isFailed() const { return failureReason.has_value(); }

    // The recording's file name, from the file-name part of `audioFilePath` only, so that a stored
    // path never reaches outside the dictation folder; nothing when there is none or it is "." or "..".
    std::optional<QString> recordingFileName() const;

    // The stored form: a JSON array of objects keyed by the field names, "id" as upper-case UUID
    // text, "createdAt" as seconds since 2001-01-01 00:00:00 UTC, absent optionals left out.
    static QByteArray storedForm(const QList<DictationHistoryItem>& items);
    // Nothing when the data is not that form; one bad element makes it all unreadable.
    static std::optional<QList<DictationHistoryItem>> fromStoredForm(const QByteArray& data);

    bool operator==(const DictationHistoryItem&) const = default;
};
