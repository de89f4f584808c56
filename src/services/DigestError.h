#pragma once

#include <QString>
#include <exception>

// Why a digest was not made; description() is what the Digests screen shows.
class DigestError : public std::exception {
public:
    enum class Kind { NoContent, GenerationFailed };

    explicit DigestError(Kind kind) : m_kind(kind) {}

    static DigestError noContent() { return DigestError(Kind::NoContent); }

    Kind kind() const { return m_kind; }
    // "No content available for digest", "Failed to generate digest audio".
    QString description() const;

    const char* what() const noexcept override;

private:
    Kind m_kind;
};
