/*
 * Packs and unpacks gzip data in memory with zlib, the unpacked size being capped by the caller.
 */
#include "foundation/Gzip.h"

#include <algorithm>
#include <zlib.h>

namespace Gzip {
namespace {

// Window bits for zlib: the largest window, with a gzip header and trailer instead of zlib's.
constexpr int gzipWindowBits = 15 + 16;
constexpr qsizetype chunkSize = 64 * 1024;

} // namespace

QByteArray compress(const QByteArray& data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound() gives the worst-case size, so a single deflate() call can finish the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // Empty means failure: even empty input packs to a header and trailer.
    return result == Z_STREAM_END ? out : QByteArray();
}

std::optional<QByteArray> decompress(const QByteArray& gzip, qsizetype maximumSize)
{
    z_stream stream{};
    if (inflateInit2(&stream, gzipWindowBits) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    stream.avail_in = uInt(gzip.size());
    QByteArray out;
    int result = Z_OK;
    while (result == Z_OK) {
        const qsizetype used = out.size();
        if (used >= maximumSize + 1)
            break;
        // One byte beyond the limit tells a full result from an oversized one. With a limit of
        // 100000, the buffer grows to 65536, then 100001; 100000 bytes pass, 100001 are refused.
        out.resize(std::min(used + chunkSize, maximumSize + 1));
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = uInt(out.size() - used);
        result = inflate(&stream, Z_NO_FLUSH);
        out.resize(qsizetype(stream.total_out));
    }
    inflateEnd(&stream);
    // Input that is cut short or damaged ends the loop without Z_STREAM_END, so no partial result
    // is returned.
    if (result != Z_STREAM_END || out.size() > maximumSize)
        return std::nullopt;
    return out;
}

} // namespace Gzip
