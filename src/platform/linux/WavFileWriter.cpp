#include "platform/linux/WavFileWriter.h"

#include <limits>

WavFileWriter::WavFileWriter(const QString& path, int sampleRate)
    : m_file(path), m_format{.sampleRate = sampleRate, .channels = 1, .bitsPerSample = 16}
{
}

WavFileWriter::~WavFileWriter() = default;

QAudioFormat WavFileWriter::inputFormat() const
{
    QAudioFormat format;
    format.setSampleRate(m_format.sampleRate);
    format.setChannelCount(m_format.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

bool WavFileWriter::start()
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (m_file.write(WaveHeader::pcm(m_format, 0)) == WaveHeader::size)
        return true;
    m_file.remove();
    return false;
}

bool WavFileWriter::append(const char* data, qsizetype bytes)
{
    // The RIFF sizes are 32-bit: past 4 GiB the file could not describe itself.
    if (!m_file.isOpen() || m_dataBytes + quint64(bytes) > std::numeric_limits<quint32>::max() - WaveHeader::size)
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
    const bool patched = m_file.seek(0) && m_file.write(WaveHeader::pcm(m_format, m_dataBytes)) == WaveHeader::size;
    const bool flushed = m_file.flush();
    m_file.close();
    return patched && flushed;
}
