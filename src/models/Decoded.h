#pragma once

#include <QString>
#include <optional>
#include <utility>

// Why a wire record could not be read: where (a key path such as "items[2].id") and why.
struct WireError {
    QString path;
    QString reason;

    QString description() const { return path.isEmpty() ? reason : path + QStringLiteral(": ") + reason; }
};

// A record read from JSON, or the error that made the whole body unreadable.
template <typename T>
class Decoded {
public:
    Decoded(T value) : m_value(std::move(value)) {}
    Decoded(WireError error) : m_error(std::move(error)) {}

    explicit operator bool() const { return m_value.has_value(); }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }
    // Only valid on failure.
    const WireError& error() const { return m_error; }

private:
    std::optional<T> m_value;
    WireError m_error;
};
