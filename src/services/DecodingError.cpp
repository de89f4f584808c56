#include "services/DecodingError.h"

DecodingError::DecodingError(WireError error) : m_error(std::move(error)), m_what(description().toUtf8())
{
}
