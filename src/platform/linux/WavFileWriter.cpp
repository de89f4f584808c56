#include "platform/linux/WavFileWriter.h"

#include <QtEndian>
#include <limits>

namespace {

constexpr int kChannels = 1;
constexpr int kBitsPerSample = 16;
constexpr int kBytesPerFrame = kChannels * kBitsPerSample / 8;
constexpr quint32 kHeaderBytes = 44;

void appendLE32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void appendLE16(QByteArray& bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

} // namespace

WavFileWriter::WavFileWriter(const QString& path, int sampleRate) : m_file(path), m_sampleRate(sampleRate) {}

WavFileWriter::~WavFileWriter() = default;

QAudioFormat WavFileWriter::inputFormat() const
{
    QAudioFormat format;
    format.setSampleRate(m_sampleRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QByteArray WavFileWriter::header(quint32 dataBytes) const
{
    QByteArray bytes;
    bytes.reserve(kHeaderBytes);
    bytes.append("RIFF");
    appendLE32(bytes, kHeaderBytes - 8 + dataBytes);
    bytes.append("WAVEfmt ");
    appendLE32(bytes, 16);     // size of the fmt chunk
    appendLE16(bytes, 1);      // linear PCM
    appendLE16(bytes, kChannels);
    appendLE32(bytes, quint32(m_sampleRate));
    appendLE32(bytes, quint32(m_sampleRate * kBytesPerFrame));
    appendLE16(bytes, kBytesPerFrame);
    appendLE16(bytes, kBitsPerSample);
    bytes.append("data");
    appendLE32(bytes, dataBytes);
    return bytes;
}

bool WavFileWriter::start()
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (m_file.write(header(0)) == kHeaderBytes)
        return true;
    m_file.remove();
    return false;
}

bool WavFileWriter::append(const char* data, qsizetype bytes)
{
    // The RIFF sizes are 32-bit: past 4 GiB the file could not describe itself.
    if (!m_file.isOpen() || m_dataBytes + quint64(bytes) > std::numeric_limits<quint32>::max() - kHeaderBytes)
        return false;
    const qint64 written = m_file.write(data, bytes);
    if (written > 0)
        m_dataBytes += quint32(written);
    return written == bytes;
}

bool WavFileWriter::finish()
{
    if (!m_file.isOpen())
        return false;
    const bool patched = m_file.seek(0) && m_file.write(header(m_dataBytes)) == kHeaderBytes;
    const bool flushed = m_file.flush();
    m_file.close();
    return patched && flushed;
}
