/*
 * start() creates the file and writes a header that gives a data size of zero, append() adds
 * samples and counts their bytes, and finish() goes back to the start to write the header again
 * with that count. m_open is set between a successful start() and finish(); append() and finish()
 * refuse without it. repair() needs no writer: it derives the sizes from the file's length.
 */
#include "platform/linux/WavFileWriter.h"

#include <QDateTime>
#include <QFile>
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
    if (!m_file.create())
        return fail();
    const QByteArray header = WaveHeader::pcm(m_format, 0);
    // A disk too full for the header is refused at once, with its reason, rather than recorded
    // in memory from the first sample.
    if (m_file.write(header.constData(), header.size()) && !m_file.isInMemory()) {
        m_open = true;
        return true;
    }
    m_error = m_file.isInMemory() ? m_file.reason() : m_file.errorString();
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
    if (!m_open || m_dataBytes + quint64(bytes) > std::numeric_limits<quint32>::max() - WaveHeader::size)
        return false;
    if (!m_file.write(data, bytes))
        return fail();
    // Counted only after the write succeeded, so the header finish() writes does not promise
    // samples that a failed write left out.
    m_dataBytes += quint32(bytes);
    return true;
}

bool WavFileWriter::finish()
{
    if (!std::exchange(m_open, false))
        return false;
    const QByteArray header = WaveHeader::pcm(m_format, m_dataBytes);
    const bool patched = m_file.seek(0) && m_file.write(header.constData(), header.size());
    const bool closed = m_file.close();
    return (patched && closed) || fail();
}

bool WavFileWriter::repair(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray header = file.read(WaveHeader::size);
    // The fixed offsets hold only where the data chunk follows a format chunk of the plain length;
    // another layout is refused before a byte is written.
    if (header.size() < WaveHeader::size || !header.startsWith("RIFF") || header.mid(8, 8) != "WAVEfmt "
        || header.mid(36, 4) != "data")
        return false;
    const quint16 frameBytes = qFromLittleEndian<quint16>(header.constData() + kBlockAlignAt);
    const qint64 held =
        std::min<qint64>(file.size() - WaveHeader::size, std::numeric_limits<quint32>::max() - WaveHeader::size);
    // A zero frame size would mean a division by zero below, and less than one frame leaves no
    // sample to keep.
    if (frameBytes == 0 || held < frameBytes)
        return false;
    // With 2-byte frames, 1001 bytes after the header count as 1000; resize() then cuts the odd
    // byte off.
    const quint32 dataBytes = quint32(held - held % frameBytes);
    qToLittleEndian<quint32>(WaveHeader::size - 8 + dataBytes, header.data() + kRiffSizeAt);
    qToLittleEndian<quint32>(dataBytes, header.data() + kDataSizeAt);
    // Read before the write changes it. flush() comes before setFileTime(), as data still buffered
    // would reach the file later and give it a new time.
    const QDateTime lastSample = file.fileTime(QFileDevice::FileModificationTime);
    return file.seek(0) && file.write(header) == WaveHeader::size && file.resize(WaveHeader::size + dataBytes)
           && file.flush() && file.setFileTime(lastSample, QFileDevice::FileModificationTime);
}
