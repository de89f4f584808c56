/*
 * Supplies the built-in rewriting modes with their prompts, and converts a mode to and from JSON.
 * fromJson() and toJson() use the same four keys, so a renamed key has to change in both or modes
 * already stored stop being readable.
 */
#include "models/DictationMode.h"

namespace {

const QString emailPrompt = QStringLiteral(
    "Rewrite the following dictation as a professional email. Guidelines:\n"
    "- Start with an appropriate greeting (e.g., \"Hi [Name],\" or \"Hello,\")\n"
    "- Organize the content into clear paragraphs\n"
    "- Keep the tone professional but friendly\n"
    "- End with an appropriate sign-off (e.g., \"Best,\" or \"Thanks,\")\n"
    "- Do NOT include a subject line\n"
    "- Do NOT add content that wasn't in the original dictation\n"
    "- Fix grammar and remove filler words");

const QString notesPrompt = QStringLiteral(
    "Format the following dictation as concise notes. Guidelines:\n"
    "- Use bullet points for main ideas\n"
    "- Group related points together\n"
    "- Remove filler words and unnecessary phrases\n"
    "- Keep only key information\n"
    "- Use short, clear phrases\n"
    "- Preserve technical terms and names exactly");

} // namespace

const QList<DictationMode>& DictationMode::builtInModes()
{
    // The values follow the declaration order of the struct's fields: id, name, system prompt,
    // built-in flag. The default mode's empty prompt is what leaves the transcript as said.
    static const QList<DictationMode> modes{
        {QStringLiteral("default"), QStringLiteral("Default"), QString(), true},
        {QStringLiteral("email"), QStringLiteral("Email"), emailPrompt, true},
        {QStringLiteral("notes"), QStringLiteral("Notes"), notesPrompt, true},
    };
    return modes;
}

std::optional<DictationMode> DictationMode::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue prompt = object.value(QLatin1String("systemPrompt"));
    const QJsonValue builtIn = object.value(QLatin1String("isBuiltIn"));
    // A missing key yields an undefined value and fails these tests too. Without them toString()
    // would quietly turn a number into an empty text. Empty strings do pass, as the default mode's
    // prompt needs.
    if (!id.isString() || !name.isString() || !prompt.isString() || !builtIn.isBool())
        return std::nullopt;
    return DictationMode{id.toString(), name.toString(), prompt.toString(), builtIn.toBool()};
}

QJsonObject DictationMode::toJson() const
{
    return QJsonObject{
        {QLatin1String("id"), id},
        {QLatin1String("name"), name},
        {QLatin1String("systemPrompt"), systemPrompt},
        {QLatin1String("isBuiltIn"), isBuiltIn},
    };
}
