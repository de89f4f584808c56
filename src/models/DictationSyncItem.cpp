/*
 * Builds the upload record of a local dictation, turning its id and time into text and copying the
 * other values unchanged.
 */
#include "models/DictationSyncItem.h"

#include "foundation/Text.h"

DictationSyncItem DictationSyncItem::make(const QUuid& clientId, const QString& rawTranscript,
                                          const QString& polishedText, std::optional<qint64> durationMs,
                                          const QDateTime& createdAt)
{
    return {.clientId = clientId.toString(QUuid::WithoutBraces).toUpper(),
            .rawTranscript = rawTranscript,
            .polishedText = polishedText,
            .durationMs = durationMs,
            .createdAt = Text::formatIso8601(createdAt)};
}
