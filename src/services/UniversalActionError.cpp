/*
 * Turns each failure kind into a fixed line of text, which description() also hands on for the
 * user.
 */
#include "services/UniversalActionError.h"

const char* UniversalActionError::what() const noexcept
{
    switch (m_kind) {
    case Kind::NoContentExtracted:
        return "Couldn't extract content from this source";
    case Kind::PdfReadFailed:
        return "Couldn't read the PDF file";
    case Kind::NetworkError:
        return "Network error - check your connection";
    }
    return "";
}
