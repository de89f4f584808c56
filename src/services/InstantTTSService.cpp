#include "services/InstantTTSService.h"

#include "foundation/Log.h"

void InstantTTSService::speak(const QString& text)
{
    if (text.isEmpty()) {
        Log::line(QStringLiteral("InstantTTS"), QStringLiteral("Empty text, ignoring"));
        return;
    }
    m_requested.append(text);
}
