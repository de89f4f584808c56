#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

#include "models/Decoded.h"

// A reply body that could not be read as the record it should hold; its text says where and why
// (e.g. "items[1].id: is missing").
class DecodingError : public std::exception {
public:
    explicit DecodingError(WireError error);

    const WireError& error() const { return m_error; }
    QString description() const { return m_error.description(); }

    const char* what() const noexcept override { return m_what.constData(); }

private:
    WireError m_error;
    QByteArray m_what;
};
