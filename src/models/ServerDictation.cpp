/*
 * Parses the stored creation text afresh on each call.
 */
#include "models/ServerDictation.h"

#include "foundation/Text.h"

std::optional<QDateTime> ServerDictation::createdDate() const
{
    return Text::parseIso8601(createdAt);
}
