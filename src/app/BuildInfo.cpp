/*
 * Turns two compile-time macros into optional strings; each macro must expand to a quoted literal
 * for QStringLiteral.
 */
#include "app/BuildInfo.h"

std::optional<QString> BuildInfo::shortVersion()
{
#ifdef KELVORA_VERSION
    return QStringLiteral(KELVORA_VERSION);
#else
    return std::nullopt;
#endif
}

std::optional<QString> BuildInfo::build()
{
#ifdef KELVORA_BUILD_NUMBER
    return QStringLiteral(KELVORA_BUILD_NUMBER);
#else
    return std::nullopt;
#endif
}
