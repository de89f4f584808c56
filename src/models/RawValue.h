#pragma once

#include <QList>
#include <QString>
#include <optional>

// Enumerations stored as text: each one specialises RawValues<E> with its cases in their
// declared order, paired with the stored text. The order is also the order pickers show.
template <typename E>
struct RawValues;

template <typename E>
QString rawValue(E value)
{
    for (const auto& [candidate, text] : RawValues<E>::table) {
        if (candidate == value)
            return QString::fromUtf8(text);
    }
    return {};
}

// The case whose stored text is exactly `text`, or nothing.
template <typename E>
std::optional<E> fromRawValue(const QString& text)
{
    for (const auto& [candidate, raw] : RawValues<E>::table) {
        if (text == QString::fromUtf8(raw))
            return candidate;
    }
    return std::nullopt;
}

template <typename E>
QList<E> allCases()
{
    QList<E> cases;
    for (const auto& entry : RawValues<E>::table)
        cases.append(entry.first);
    return cases;
}
