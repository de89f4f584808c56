#pragma once

#include <QString>
#include <exception>

// A failure of a context action of its own making; description() is what the user is shown.
class UniversalActionError : public std::exception {
public:
    enum class Kind { NoContentExtracted, PdfReadFailed, NetworkError };

    explicit UniversalActionError(Kind kind) : m_kind(kind) {}

    static UniversalActionError noContentExtracted() { return UniversalActionError(Kind::NoContentExtracted); }
    static UniversalActionError pdfReadFailed() { return UniversalActionError(Kind::PdfReadFailed); }

    Kind kind() const { return m_kind; }
    QString description() const { return QString::fromLatin1(what()); }
    const char* what() const noexcept override;

private:
    Kind m_kind;
};
