#pragma once

#include "platform/linux/RecordingFile.h"

#include "foundation/WaveHeader.h"
#include "platform/AudioFileWriter.h"

// A RIFF WAVE file of 16-bit little-endian mono PCM, readable by its owner only. Samples go to
// the file as they come, unbuffered, and the sizes in the header are patched when the file is
// finished: a file whose program was killed still holds every sample written, and repair()
// gives it the sizes that make it readable. A disk that fills up mid-way moves the file into
// memory, whole.
class WavFileWriter final : public AudioFileWriter {
public:
    WavFileWriter(const QString& path, int sampleRate);
    ~WavFileWriter() override;

    // Sets the header's sizes of a file of ours to what it holds, down to whole frames; the file
    // keeps the time it was last written, when its recording ended. False, with the file
    // untouched, when it holds no sample or is no such file.
    static bool repair(const QString& path);

    QAudioFormat inputFormat() const override;
    bool start() override;
    bool append(const char* data, qsizetype bytes) override;
    bool finish() override;
    QString heldInMemoryBecause() const override { return m_file.reason(); }
    QByteArray takeHeldFile() override { return m_file.isInMemory() ? m_file.takeMemory() : QByteArray(); }
    QString errorString() const override { return m_error; }

private:
    // Keeps the file's reason for the failure: removing or closing the file clears its own.
    bool fail();

    RecordingFile m_file;
    bool m_open = false;
    QString m_error;
    WaveHeader::Format m_format;
    quint32 m_dataBytes = 0;
};
