/*
 * Stores the screen text as UTF-8 bytes, so what() can return a lasting pointer.
 */
#include "services/DecodingError.h"

DecodingError::DecodingError(WireError error) : m_error(std::move(error)), m_what(localizedDescription().toUtf8())
{
}

QString DecodingError::localizedDescription()
{
    return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
}
