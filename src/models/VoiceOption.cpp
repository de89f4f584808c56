/*
 * Holds the fixed catalogue of read-aloud voices and looks voices up in it by id. The list is
 * built once, on first use, and voice() searches that same list.
 */
#include "models/VoiceOption.h"

namespace {

// Fills in what the catalogue voices share, the accent and the preview sentence, so that a row
// states only what differs. The arguments are decoded as UTF-8.
VoiceOption catalogueVoice(const char* id, const char* name, const char* description, VoiceGender gender,
                           const char* useCase)
{
    return VoiceOption{
        QString::fromUtf8(id),
        QString::fromUtf8(name),
        QString::fromUtf8(description),
        gender,
        QStringLiteral("American"),
        QString::fromUtf8(useCase),
        QStringLiteral("Hello! This is how I sound when reading articles and content for you."),
    };
}

} // namespace

const QList<VoiceOption>& VoiceOption::allVoices()
{
    // A function-local static: it is initialised once, even with several threads, and the returned
    // reference stays valid until the program exits. Reordering the rows changes the default
    // voice, which is the first.
    static const QList<VoiceOption> voices{
        catalogueVoice("21m00Tcm4TlvDq8ikWAM", "Rachel", "Calm and clear, perfect for articles", VoiceGender::Female, "Narration"),
        catalogueVoice("pNInz6obpgDQGcFmaJgB", "Adam", "Deep and confident, great for news", VoiceGender::Male, "News"),
        catalogueVoice("TxGEqnHWrfWFTfGW9XjX", "Josh", "Casual and friendly, like a podcast", VoiceGender::Male, "Conversational"),
        catalogueVoice("EXAVITQu4vr4xnSDxMaL", "Bella", "Soft and warm, ideal for stories", VoiceGender::Female, "Storytelling"),
        catalogueVoice("ErXwobaYiN019PkySvjV", "Antoni", "Articulate and clear, good for learning", VoiceGender::Male, "Educational"),
        catalogueVoice("MF3mGyEYCl7XYWbV9V6O", "Elli", "Young and bright, energetic", VoiceGender::Female, "General"),
        catalogueVoice("yoZ06aMxZJJ28mfd3POQ", "Sam", "Authoritative, great for business", VoiceGender::Male, "Professional"),
    };
    return voices;
}

std::optional<VoiceOption> VoiceOption::voice(const QString& id)
{
    for (const VoiceOption& candidate : allVoices()) {
        // Exact and case-sensitive; an empty or unknown id runs through the list and gives
        // nothing.
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}
