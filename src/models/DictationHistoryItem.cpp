/*
 * Turns history entries into the JSON kept on disk and back, and builds the entry of a failed
 * dictation. Writing copies an entry into a StoredItem, whose coding function names the JSON keys,
 * and collects the objects in one array. Reading decodes the array into StoredItems first and then
 * converts each one, which is where the id text is checked. The two conversion functions mirror
 * each other, so a new field has to go into both of them and into the coding function.
 */
#include "models/DictationHistoryItem.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <cmath>

#include "foundation/Files.h"
#include "foundation/Text.h"
#include "models/WireCoding.h"

namespace {

// Both directions count from this instant in UTC, so the local time zone never enters the stored
// number; moving it would shift the time of every entry already stored.
const QDateTime referenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// An item as stored, field for field, under the coding rules of the wire records.
struct StoredItem : WireRecord<StoredItem> {
    QString id;
    QString rawTranscript;
    QString polishedText;
    double createdAt = 0;
    std::optional<QString> audioFilePath;
    std::optional<qint64> durationMs;
    std::optional<QString> serverId;
    std::optional<QString> failureReason;

    template <typename Coder, typename Self>
    static void coding(Coder& coder, Self& record)
    {
        coder("id", record.id);
        coder("rawTranscript", record.rawTranscript);
        coder("polishedText", record.polishedText);
        coder("createdAt", record.createdAt);
        coder("audioFilePath", record.audioFilePath);
        coder("durationMs", record.durationMs);
        coder("serverId", record.serverId);
        coder("failureReason", record.failureReason);
    }
};

StoredItem stored(const DictationHistoryItem& item)
{
    StoredItem stored;
    stored.id = item.id.toString(QUuid::WithoutBraces).toUpper();
    stored.rawTranscript = item.rawTranscript;
    stored.polishedText = item.polishedText;
    // Dividing as a double keeps the milliseconds: 1500 ms after the reference date is stored as
    // 1.5, where integer division would give 1.
    stored.createdAt = double(referenceDate.msecsTo(item.createdAt)) / 1000;
    stored.audioFilePath = item.audioFilePath;
    stored.durationMs = item.durationMs;
    stored.serverId = item.serverId;
    stored.failureReason = item.failureReason;
    return stored;
}

std::optional<DictationHistoryItem> item(const StoredItem& stored)
{
    const std::optional<QUuid> id = Text::parseUuid(stored.id);
    if (!id)
        return std::nullopt;
    // Rounding undoes the inexact decimal fraction: 1.005 * 1000 comes out just under 1005, and
    // plain truncation would lose a millisecond.
    return DictationHistoryItem{.id = *id,
                                .rawTranscript = stored.rawTranscript,
                                .polishedText = stored.polishedText,
                                .createdAt = referenceDate.addMSecs(std::llround(stored.createdAt * 1000)),
                                .audioFilePath = stored.audioFilePath,
                                .durationMs = stored.durationMs,
                                .serverId = stored.serverId,
                                .failureReason = stored.failureReason};
}

} // namespace

DictationHistoryItem DictationHistoryItem::failed(const QUuid& id, const QDateTime& createdAt,
                                                 const QString& audioFilePath, const QString& reason)
{
    // The presence of a reason alone marks the entry as failed, so even an empty reason text makes
    // isFailed() true.
    return {.id = id,
            .rawTranscript = {},
            .polishedText = {},
            .createdAt = createdAt,
            .audioFilePath = audioFilePath,
            .durationMs = std::nullopt,
            .serverId = std::nullopt,
            .failureReason = reason};
}

std::optional<QString> DictationHistoryItem::recordingFileName() const
{
    if (!audioFilePath)
        return std::nullopt;
    const QString name = QFileInfo(*audioFilePath).fileName();
    if (!Files::isSafeFileName(name))
        return std::nullopt;
    return name;
}

QByteArray DictationHistoryItem::storedForm(const QList<DictationHistoryItem>& items)
{
    QJsonArray array;
    for (const DictationHistoryItem& item : items)
        array.append(stored(item).toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<DictationHistoryItem>> DictationHistoryItem::fromStoredForm(const QByteArray& data)
{
    const Decoded<QList<StoredItem>> decoded = WireCoding::decodeListBody<StoredItem>(data);
    // This check has to come before the loop, because dereferencing a failed Decoded reads an
    // empty optional.
    if (!decoded)
        return std::nullopt;
    QList<DictationHistoryItem> items;
    items.reserve(decoded->size());
    for (const StoredItem& element : *decoded) {
        std::optional<DictationHistoryItem> read = item(element);
        if (!read)
            return std::nullopt;
        items.append(std::move(*read));
    }
    return items;
}
