#include "platform/linux/RecordingFile.h"

#include <algorithm>
#include <cstring>

RecordingFile::RecordingFile(const QString& path) : m_file(path) {}

RecordingFile::~RecordingFile() = default;

bool RecordingFile::create()
{
    // A new file, made private as it is created: the name is fresh, so none is ever reused.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return true;
    m_error = m_file.errorString();
    return false;
}

bool RecordingFile::write(const char* data, qsizetype bytes)
{
    if (!m_inMemory) {
        if (!m_file.isOpen())
            return false;
        // A write the disk takes only in part is retried for the rest: that one says why.
        while (bytes > 0) {
            const qint64 written = m_file.write(data, bytes);
            if (written <= 0)
                break;
            m_position += written;
            data += written;
            bytes -= written;
        }
        if (bytes == 0)
            return true;
        m_reason = m_file.errorString();
        if (!moveToMemory())
            return false;
    }
    writeToMemory(data, bytes);
    return true;
}

bool RecordingFile::moveToMemory()
{
    const QString path = m_file.fileName();
    m_file.close();
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly)) {
        m_error = written.errorString();
        return false;
    }
    m_memory = written.readAll();
    if (written.error() != QFileDevice::NoError) {
        m_error = written.errorString();
        m_memory.clear();
        return false;
    }
    written.close();
    // The file is of no use now, and what it held is better given back to a full disk.
    QFile::remove(path);
    m_inMemory = true;
    return true;
}

void RecordingFile::writeToMemory(const char* data, qsizetype bytes)
{
    const qint64 end = m_position + bytes;
    if (end > m_memory.size())
        m_memory.append(QByteArray(end - m_memory.size(), '\0'));
    std::memcpy(m_memory.data() + m_position, data, size_t(bytes));
    m_position = end;
}

bool RecordingFile::seek(qint64 position)
{
    if (position < 0)
        return false;
    if (!m_inMemory && !(m_file.isOpen() && m_file.seek(position)))
        return false;
    m_position = position;
    return true;
}

qint64 RecordingFile::size() const
{
    return m_inMemory ? m_memory.size() : m_file.size();
}

bool RecordingFile::close()
{
    if (m_inMemory || !m_file.isOpen())
        return true;
    const bool flushed = m_file.flush();
    if (!flushed)
        m_error = m_file.errorString();
    m_file.close();
    return flushed;
}

void RecordingFile::remove()
{
    if (m_inMemory) {
        m_memory.clear();
        return;
    }
    m_file.remove();
}
