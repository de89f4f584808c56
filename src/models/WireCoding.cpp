/*
 * Converts JSON values to and from text, integers, numbers and dates, and parses raw bytes into
 * JSON. Each read() either fills out and returns true, or sets error, leaves out untouched and
 * returns false. Errors start here with an empty path; inside() puts one component in front per
 * call, so nested callers can build the full path from the inside outwards.
 */
#include "models/WireCoding.h"

#include <QJsonDocument>
#include <cmath>

#include "foundation/Text.h"

namespace WireCoding {
namespace {

// 2^63: the first double beyond the signed 64-bit range.
constexpr double integerLimit = 9223372036854775808.0;

} // namespace

WireError inside(const QString& component, const WireError& inner)
{
    if (inner.path.isEmpty())
        return {component, inner.reason};
    // An index attaches directly, a key with a dot: "items" around "[2].id" gives "items[2].id",
    // and "podcast" around "audio" gives "podcast.audio".
    const QString separator = inner.path.startsWith(u'[') ? QString() : QStringLiteral(".");
    return {component + separator + inner.path, inner.reason};
}

WireError typeError(const QJsonValue& json, const char* expected)
{
    // Looking up an absent key in a QJsonObject gives an undefined value, which is how a missing
    // field is told apart from an explicit null.
    if (json.isUndefined())
        return {{}, QStringLiteral("is missing")};
    if (json.isNull())
        return {{}, QStringLiteral("is null, expected %1").arg(QLatin1String(expected))};
    return {{}, QStringLiteral("expected %1").arg(QLatin1String(expected))};
}

bool read(const QJsonValue& json, QString& out, WireError& error)
{
    if (!json.isString()) {
        error = typeError(json, "text");
        return false;
    }
    out = json.toString();
    return true;
}

bool read(const QJsonValue& json, qint64& out, WireError& error)
{
    if (!json.isDouble()) {
        error = typeError(json, "an integer");
        return false;
    }
    // Qt keeps integral JSON numbers that fit as exact 64-bit integers; the rest arrive as doubles.
    const QVariant number = json.toVariant();
    if (number.typeId() == QMetaType::LongLong) {
        out = number.toLongLong();
        return true;
    }
    const double value = json.toDouble();
    // Tested before the cast, since converting a double that does not fit is undefined behaviour.
    // The limits are uneven because -2^63 fits and 2^63 does not. 1e3 passes as 1000, 1.5 fails
    // the trunc test, and so does NaN, which is unequal to itself.
    if (std::trunc(value) != value || value < -integerLimit || value >= integerLimit) {
        error = {{}, QStringLiteral("expected an integer in the signed 64-bit range")};
        return false;
    }
    out = static_cast<qint64>(value);
    return true;
}

bool read(const QJsonValue& json, double& out, WireError& error)
{
    if (!json.isDouble()) {
        error = typeError(json, "a number");
        return false;
    }
    // Infinity and NaN have no JSON text (the parser refuses them; a value built in code may not).
    if (!std::isfinite(json.toDouble())) {
        error = {{}, QStringLiteral("number out of range")};
        return false;
    }
    out = json.toDouble();
    return true;
}

bool read(const QJsonValue& json, QDateTime& out, WireError& error)
{
    // A value that is not text skips the parser and gets a type error below; text that does not
    // parse gets the message with the sample date.
    const std::optional<QDateTime> date = json.isString() ? Text::parseIso8601Seconds(json.toString()) : std::nullopt;
    if (!date) {
        error = json.isString() ? WireError{{}, QStringLiteral("expected a date-time such as 2026-01-01T12:00:00Z")}
                                : typeError(json, "a date-time");
        return false;
    }
    out = *date;
    return true;
}

Decoded<QJsonValue> parse(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return WireError{{}, QStringLiteral("not JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset)};
    // The root of a QJsonDocument is an array or an object, so after this test only an object is
    // left.
    if (document.isArray())
        return QJsonValue(document.array());
    return QJsonValue(document.object());
}

QJsonValue write(const QString& value)
{
    return value;
}

QJsonValue write(qint64 value)
{
    // Stored as an integer, so a value such as 2^53 + 1 is not rounded to a double.
    return value;
}

QJsonValue write(double value)
{
    return value;
}

QJsonValue write(const QDateTime& value)
{
    return Text::formatIso8601Seconds(value);
}

} // namespace WireCoding
