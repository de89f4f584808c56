/*
 * Converts a shortcut to and from JSON, with keys and action as raw texts. Reading is all or
 * nothing: a missing, mistyped or unknown part yields no shortcut.
 */
#include "models/CustomKeyboardShortcut.h"

#include <QJsonArray>

#include "foundation/Text.h"


std::optional<CustomKeyboardShortcut> CustomKeyboardShortcut::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue keys = object.value(QLatin1String("keys"));
    const QJsonValue action = object.value(QLatin1String("action"));
    if (!id.isString() || !keys.isArray() || !action.isString())
        return std::nullopt;

    CustomKeyboardShortcut shortcut;
    const std::optional<QUuid> uuid = Text::parseUuid(id.toString());
    const std::optional<ShortcutAction> shortcutAction = fromRawValue<ShortcutAction>(action.toString());
    if (!uuid || !shortcutAction)
        return std::nullopt;
    shortcut.id = *uuid;
    shortcut.action = *shortcutAction;
    // Keeps the array's order, which matters when bindings are compared. An empty array passes and
    // gives a shortcut without keys.
    for (const QJsonValue& key : keys.toArray()) {
        const std::optional<KeyCode> keyCode = key.isString() ? fromRawValue<KeyCode>(key.toString()) : std::nullopt;
        // One unknown key rejects the whole shortcut; skipping it would turn a three-key binding
        // into a different two-key one.
        if (!keyCode)
            return std::nullopt;
        shortcut.keys.append(*keyCode);
    }
    return shortcut;
}

QJsonObject CustomKeyboardShortcut::toJson() const
{
    QJsonArray keyTexts;
    for (KeyCode key : keys)
        keyTexts.append(rawValue(key));
    // QUuid writes lower-case digits, hence the conversion to upper case.
    return QJsonObject{
        {QLatin1String("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QLatin1String("keys"), keyTexts},
        {QLatin1String("action"), rawValue(action)},
    };
}
