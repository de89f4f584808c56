/*
 * Writes PCM as a WAV file and reads it back by walking the file's chunks, skipping those it does
 * not need. The format chunk has to come before the data chunk, and reading stops at the first
 * data chunk after it.
 */
#include "Wave.h"

#include <QtEndian>

#include "foundation/WaveHeader.h"

namespace {

quint32 u32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 u16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

} // namespace

namespace Wave {

qint64 Pcm::durationMs() const
{
    // 22050 Hz mono at 16 bits is 44100 bytes a second, so 22050 bytes last 500 ms. A zero in the
    // format gives 0 instead of a division by zero.
    const qint64 bytesPerSecond = qint64(sampleRate) * channels * bitsPerSample / 8;
    return bytesPerSecond > 0 ? samples.size() * 1000 / bytesPerSecond : 0;
}

QByteArray file(const Pcm& pcm)
{
    return WaveHeader::pcm({.sampleRate = pcm.sampleRate, .channels = pcm.channels, .bitsPerSample = pcm.bitsPerSample},
                           quint32(pcm.samples.size())) +
           pcm.samples;
}

std::optional<Pcm> read(const QByteArray& wav)
{
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<Pcm> pcm;
    bool hasFormat = false;
    Pcm format;
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype size = u32(wav, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && body + 16 <= wav.size()) {
            format.channels = u16(wav, body + 2);
            format.sampleRate = int(u32(wav, body + 4));
            format.bitsPerSample = u16(wav, body + 14);
            hasFormat = true;
        } else if (id == "data" && hasFormat) {
            // A size larger than the rest of the file is cut to what is there.
            format.samples = wav.mid(body, std::min(size, wav.size() - body));
            pcm = format;
            break;
        }
        // Chunks are padded to an even length: a size of 3 advances by 4.
        at = body + size + (size & 1);
    }
    return pcm;
}

} // namespace Wave
