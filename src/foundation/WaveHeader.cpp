/*
 * Builds a 44-byte header by appending its fields in file order, with each number going through
 * one helper that fixes its byte order.
 */
#include "foundation/WaveHeader.h"

#include <QtEndian>

namespace {

template <typename T>
void appendLittleEndian(QByteArray& bytes, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, sizeof(T));
}

} // namespace

namespace WaveHeader {

QByteArray pcm(const Format& format, quint32 dataBytes)
{
    // Two channels of 16 bits give 2 * 16 / 8 = 4, and at 48000 Hz the byte rate below becomes
    // 192000.
    const quint16 bytesPerFrame = quint16(format.channels * format.bitsPerSample / 8);
    QByteArray bytes;
    bytes.reserve(size);
    bytes.append("RIFF");
    // The count leaves out "RIFF" and itself, 8 bytes: 1000 bytes of samples give 36 + 1000 =
    // 1036.
    appendLittleEndian<quint32>(bytes, quint32(size - 8) + dataBytes);
    bytes.append("WAVEfmt ");
    appendLittleEndian<quint32>(bytes, 16); // size of the fmt chunk
    appendLittleEndian<quint16>(bytes, 1);  // linear PCM
    appendLittleEndian<quint16>(bytes, quint16(format.channels));
    appendLittleEndian<quint32>(bytes, quint32(format.sampleRate));
    appendLittleEndian<quint32>(bytes, quint32(format.sampleRate) * bytesPerFrame);
    appendLittleEndian<quint16>(bytes, bytesPerFrame);
    appendLittleEndian<quint16>(bytes, quint16(format.bitsPerSample));
    bytes.append("data");
    appendLittleEndian<quint32>(bytes, dataBytes);
    return bytes;
}

} // namespace WaveHeader
