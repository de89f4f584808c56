#include "Wave.h"

#include <QtEndian>

namespace {

quint32 u32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 u16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

void append32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void append16(QByteArray& bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

} // namespace

namespace Wave {

qint64 Pcm::durationMs() const
{
    const qint64 bytesPerSecond = qint64(sampleRate) * channels * bitsPerSample / 8;
    return bytesPerSecond > 0 ? samples.size() * 1000 / bytesPerSecond : 0;
}

QByteArray file(const Pcm& pcm)
{
    const quint16 blockAlign = quint16(pcm.channels * pcm.bitsPerSample / 8);
    QByteArray bytes("RIFF");
    append32(bytes, quint32(36 + pcm.samples.size()));
    bytes.append("WAVEfmt ");
    append32(bytes, 16);
    append16(bytes, 1); // PCM
    append16(bytes, quint16(pcm.channels));
    append32(bytes, quint32(pcm.sampleRate));
    append32(bytes, quint32(pcm.sampleRate) * blockAlign);
    append16(bytes, blockAlign);
    append16(bytes, quint16(pcm.bitsPerSample));
    bytes.append("data");
    append32(bytes, quint32(pcm.samples.size()));
    return bytes + pcm.samples;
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
            format.samples = wav.mid(body, std::min(size, wav.size() - body));
            pcm = format;
            break;
        }
        at = body + size + (size & 1);
    }
    return pcm;
}

} // namespace Wave
