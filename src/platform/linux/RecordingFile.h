#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>

// The file a recording is written to, created new and readable by its owner only. While the
// disk takes the writes they go to the file as they come (unbuffered), so a program that is
// killed leaves what was heard. When the disk refuses one (a full disk, a quota), what the file
// holds is read back into memory, the file is removed, and the recording goes on in memory,
// whole: nothing the microphone gave is lost, and reason() says why the disk refused it.
// Used from one thread at a time.
class RecordingFile {
public:
    explicit RecordingFile(const QString& path);
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Creates the file; false, with errorString(), when it cannot be.
    bool create();
    // Writes at the position and moves past what was written; false only when neither the disk
    // nor memory could take it.
    bool write(const char* data, qsizetype bytes);
    bool seek(qint64 position);
    qint64 position() const { return m_position; }
    qint64 size() const;
    // Flushes and closes the file; false, with errorString(), when the disk refused the last
    // bytes and they could not be kept in memory either.
    bool close();
    // Closes and removes the file, or forgets what memory holds.
    void remove();

    // The disk refused the recording: it lives in memory from here on.
    bool isInMemory() const { return m_inMemory; }
    // The whole file as memory holds it (empty while it is on disk); it is handed over once.
    QByteArray takeMemory() { return std::exchange(m_memory, {}); }
    // Why the disk refused it, in the system's own words ("No space left on device").
    QString reason() const { return m_reason; }
    QString errorString() const { return m_error; }

private:
    // Reads back what the file holds and removes it; false when it cannot be read.
    bool moveToMemory();
    void writeToMemory(const char* data, qsizetype bytes);

    QFile m_file;
    qint64 m_position = 0;
    bool m_inMemory = false;
    QByteArray m_memory;
    QString m_reason;
    QString m_error;
};
