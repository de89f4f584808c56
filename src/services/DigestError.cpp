/*
 * Turns the kind of a digest error into fixed English text; description() wraps what(), so both
 * give the same wording.
 */
#include "services/DigestError.h"

QString DigestError::description() const
{
    return QString::fromLatin1(what());
}

const char* DigestError::what() const noexcept
{
    switch (m_kind) {
    case Kind::NoContent:
        return "No content available for digest";
    case Kind::GenerationFailed:
        return "Failed to generate digest audio";
    }
    return "";
}
