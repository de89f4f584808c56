#include "platform/linux/WavFileWriter.h"

#include <QDateTime>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace {

// Where the header of WaveHeader::pcm() keeps what a repair reads and writes.
constexpr qsizetype kRiffSizeAt = 4;
constexpr qsizetype kBlockAlignAt = 32;
constexpr qsizetype kDataSizeAt = 40;

} // namespace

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
    // A new file, made private as it is created: the name is fresh, so none is ever reused.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail();
    if (m_file.write(WaveHeader::pcm(m_format, 0)) == WaveHeader::size)
        return true;
    fail();
    m_file.remove();
    return false;
}

bool WavFileWriter::fail()
{
    m_error = m_file.errorString();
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
    return written == bytes || fail();
}

bool WavFileWriter::finish()
{
    if (!m_file.isOpen())
        return false;
    const bool patched = m_file.seek(0) && m_file.write(WaveHeader::pcm(m_format, m_dataBytes)) == WaveHeader::size;
    const bool flushed = m_file.flush();
    const bool complete = (patched && flushed) || fail();
    m_file.close();
    return complete;
}

bool WavFileWriter::repair(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray header = file.read(WaveHeader::size);
    if (header.size() < WaveHeader::size || !header.startsWith("RIFF") || header.mid(8, 8) != "WAVEfmt "
        || header.mid(36, 4) != "data")
        return false;
    const quint16 frameBytes = qFromLittleEndian<quint16>(header.constData() + kBlockAlignAt);
    const qint64 held =
        std::min<qint64>(file.size() - WaveHeader::size, std::numeric_limits<quint32>::max() - WaveHeader::size);
    if (frameBytes == 0 || held < frameBytes)
        return false;
    const quint32 dataBytes = quint32(held - held % frameBytes);
    qToLittleEndian<quint32>(WaveHeader::size - 8 + dataBytes, header.data() + kRiffSizeAt);
    qToLittleEndian<quint32>(dataBytes, header.data() + kDataSizeAt);
    const QDateTime lastSample = file.fileTime(QFileDevice::FileModificationTime);
    return file.seek(0) && file.write(header) == WaveHeader::size && file.resize(WaveHeader::size + dataBytes)
           && file.flush() && file.setFileTime(lastSample, QFileDevice::FileModificationTime);
}
