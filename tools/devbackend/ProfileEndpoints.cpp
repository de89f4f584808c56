/*
 * Registers the profile update with Accounts and merges the fields sent into the library's
 * profile. update() has fits() check every field before it stores the first, so a refused request
 * changes nothing.
 */
#include "ProfileEndpoints.h"

#include <QRegularExpression>

#include "Accounts.h"
#include "ApiInput.h"
#include "UserLibrary.h"

namespace {

// Numbers must come as text: "300" fits rsvpWpm but a bare 300 does not, and audioPlaybackSpeed
// takes "1.5" but not ".5" or "1.". An unknown key never fits.
bool fits(const QString& key, const QJsonValue& value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (key == "preferredVoiceId")
        return value.isString();
    if (key == "rsvpWpm")
        return value.isString() && digits.match(value.toString()).hasMatch();
    if (key == "audioPlaybackSpeed")
        return value.isString() && decimal.match(value.toString()).hasMatch();
    if (key == "privacyMode")
        return value.isBool();
    return false;
}

} // namespace

ProfileEndpoints::ProfileEndpoints(Accounts& accounts)
{
    accounts.add("PATCH", "/api/profile", [](const Request& r, UserLibrary& l) { return update(r, l); });
}

Reply ProfileEndpoints::update(const Request& request, UserLibrary& library)
{
    const std::optional<QJsonObject> body = ApiInput::object(request);
    if (!body)
        return ApiInput::badRequest("The body is a JSON object");
    for (auto field = body->begin(); field != body->end(); ++field) {
        if (!fits(field.key(), field.value()))
            return ApiInput::badRequest("\"" + field.key() + "\" is not a profile field of the right type");
    }
    // Fields that were not sent keep their values, and the reply carries the whole profile.
    for (auto field = body->begin(); field != body->end(); ++field)
        library.profile.insert(field.key(), field.value());
    return Reply::json(200, QJsonObject{{"profile", library.profile}});
}
