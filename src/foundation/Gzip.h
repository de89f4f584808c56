#pragma once

#include <QByteArray>
#include <optional>

// gzip streams (RFC 1952) with zlib.
namespace Gzip {

QByteArray compress(const QByteArray& data);
// The data inside one gzip stream; nothing when it is not one, is cut short, or would inflate
// beyond `maximumSize` bytes.
std::optional<QByteArray> decompress(const QByteArray& gzip, qsizetype maximumSize);

} // namespace Gzip
