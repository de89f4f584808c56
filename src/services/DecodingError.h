#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

#include "models/Decoded.h"

// A reply body that could not be read as the record it should hold. Its description says where
// and why (e.g. "items[1].id: is missing"), for log lines; what the user reads, what(), says
// only that the data was not what it should be.
class DecodingError : public std::exception {
public:
    explicit DecodingError(WireError error);

    const WireError& error() const { return m_error; }
    QString description() const { return m_error.description(); }
    // The text a screen shows: a key path or a parser's offset means nothing to the user.
    static QString localizedDescription();

    const char* what() const noexcept override { return m_what.constData(); }

private:
    WireError m_error;
    QByteArray m_what;
};
