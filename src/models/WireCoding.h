#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <concepts>
#include <optional>
#include <type_traits>

#include "models/Decoded.h"
#include "models/RawValue.h"

// The coding rules that every wire record follows. A record lists its fields once, in a static
// `coding(coder, record)` table that calls `coder("key", record.field)` for each field; the
// C++ type of the field says how it is read and written:
//   QString / qint64 / double / QList<T> / a nested record   required
//   QDateTime                                                required: UTC text in whole seconds,
//                                                            "2026-12-12T11:00:00Z", and only that form
//   std::optional<...> of those                              optional: missing and null read as absent,
//                                                            absent is left out when written
// Integers take JSON numbers with an integral value in the signed 64-bit range (12.0 is 12;
// 12.5, "12" and true are refused). One bad field or list element fails the whole record;
// unknown keys are ignored.
namespace WireCoding {

class Decoder;

// A type with a coding table.
template <typename T>
concept Record = requires(Decoder& decoder, T& record) { T::coding(decoder, record); };
// A record that sheds, once read as one element of a list, what a long list of it need not hold.
// It sheds it before the next element is read, so that what it frees is reused at once instead of
// lying as holes between the records that stay.
template <typename T>
concept SettlesInList = requires(T& element) { element.settleInList(); };

// An enumeration stored as its raw text (see RawValue.h); required, and only its own texts.
template <typename E>
concept RawValueEnum = std::is_enum_v<E> && requires { RawValues<E>::table; };

bool read(const QJsonValue& json, QString& out, WireError& error);
bool read(const QJsonValue& json, qint64& out, WireError& error);
bool read(const QJsonValue& json, double& out, WireError& error);
bool read(const QJsonValue& json, QDateTime& out, WireError& error);
template <Record T>
bool read(const QJsonValue& json, T& out, WireError& error);
template <RawValueEnum E>
bool read(const QJsonValue& json, E& out, WireError& error);
template <typename T>
bool read(const QJsonValue& json, QList<T>& out, WireError& error);
template <typename T>
bool read(const QJsonValue& json, std::optional<T>& out, WireError& error);

QJsonValue write(const QString& value);
QJsonValue write(qint64 value);
QJsonValue write(double value);
QJsonValue write(const QDateTime& value);
template <Record T>
QJsonValue write(const T& record);
template <RawValueEnum E>
QJsonValue write(E value);
template <typename T>
QJsonValue write(const QList<T>& list);

// "key" or "[3]" in front of an inner error's path.
WireError inside(const QString& component, const WireError& inner);
WireError typeError(const QJsonValue& json, const char* expected);

// Reads the fields of one JSON object; after the first failure the other fields are skipped.
class Decoder {
public:
    explicit Decoder(const QJsonObject& object) : m_object(object) {}

    template <typename T>
    void operator()(const char* key, T& field)
    {
        if (m_failed)
            return;
        WireError inner;
        if (!read(m_object.value(QLatin1String(key)), field, inner)) {
            m_error = inside(QString::fromLatin1(key), inner);
            m_failed = true;
        }
    }

    bool failed() const { return m_failed; }
    const WireError& error() const { return m_error; }

private:
    const QJsonObject& m_object;
    bool m_failed = false;
    WireError m_error;
};

// Writes each present field under its key.
class Encoder {
public:
    template <typename T>
    void operator()(const char* key, const T& field)
    {
        m_object.insert(QLatin1String(key), write(field));
    }
    template <typename T>
    void operator()(const char* key, const std::optional<T>& field)
    {
        if (field)
            m_object.insert(QLatin1String(key), write(*field));
    }

    QJsonObject object() const { return m_object; }

private:
    QJsonObject m_object;
};

template <Record T>
bool read(const QJsonValue& json, T& out, WireError& error)
{
    if (!json.isObject()) {
        error = typeError(json, "an object");
        return false;
    }
    const QJsonObject object = json.toObject();
    Decoder decoder(object);
    T::coding(decoder, out);
    if (decoder.failed())
        error = decoder.error();
    return !decoder.failed();
}

template <RawValueEnum E>
bool read(const QJsonValue& json, E& out, WireError& error)
{
    const std::optional<E> value = json.isString() ? fromRawValue<E>(json.toString()) : std::nullopt;
    if (!value) {
        error = typeError(json, "one of the known names");
        return false;
    }
    out = *value;
    return true;
}

template <typename T>
bool read(const QJsonValue& json, QList<T>& out, WireError& error)
{
    if (!json.isArray()) {
        error = typeError(json, "a list");
        return false;
    }
    const QJsonArray array = json.toArray();
    out.clear();
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        T element{};
        WireError inner;
        if (!read(array.at(i), element, inner)) {
            error = inside(QStringLiteral("[%1]").arg(i), inner);
            return false;
        }
        if constexpr (SettlesInList<T>)
            element.settleInList();
        out.append(std::move(element));
    }
    return true;
}

template <typename T>
bool read(const QJsonValue& json, std::optional<T>& out, WireError& error)
{
    if (json.isUndefined() || json.isNull()) {
        out.reset();
        return true;
    }
    T value{};
    if (!read(json, value, error))
        return false;
    out = std::move(value);
    return true;
}

template <Record T>
QJsonValue write(const T& record)
{
    Encoder encoder;
    T::coding(encoder, record);
    return encoder.object();
}

template <RawValueEnum E>
QJsonValue write(E value)
{
    return rawValue(value);
}

template <typename T>
QJsonValue write(const QList<T>& list)
{
    QJsonArray array;
    for (const T& element : list)
        array.append(write(element));
    return array;
}

// The record read from `json`, or the first error in it.
template <Record T>
Decoded<T> decode(const QJsonValue& json)
{
    T record{};
    WireError error;
    if (!read(json, record, error))
        return error;
    return record;
}

// A bare JSON array of records, read element by element.
template <Record T>
Decoded<QList<T>> decodeList(const QJsonValue& json)
{
    QList<T> records;
    WireError error;
    if (!read(json, records, error))
        return error;
    return records;
}

// JSON text, an object or an array, as a value to read records from; or why it is not JSON.
Decoded<QJsonValue> parse(const QByteArray& text);

// A reply body: JSON text read as the record.
template <Record T>
Decoded<T> decodeBody(const QByteArray& body)
{
    const Decoded<QJsonValue> json = parse(body);
    if (!json)
        return json.error();
    return decode<T>(*json);
}

// A reply body that is a bare JSON array of records.
template <Record T>
Decoded<QList<T>> decodeListBody(const QByteArray& body)
{
    const Decoded<QJsonValue> json = parse(body);
    if (!json)
        return json.error();
    return decodeList<T>(*json);
}

template <Record T>
QJsonObject encode(const T& record)
{
    return write(record).toObject();
}

} // namespace WireCoding

// Gives a record with a coding table its reader and writer:
//   struct ContentItem : WireRecord<ContentItem> { ...fields...; static void coding(...); };
//   Decoded<ContentItem> item = ContentItem::fromJson(json);
template <typename T>
struct WireRecord {
    static Decoded<T> fromJson(const QJsonValue& json) { return WireCoding::decode<T>(json); }
    QJsonObject toJson() const { return WireCoding::encode(static_cast<const T&>(*this)); }

    bool operator==(const WireRecord&) const = default;
};
