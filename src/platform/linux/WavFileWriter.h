#pragma once

#include <QFile>

#include "foundation/WaveHeader.h"
#include "platform/AudioFileWriter.h"

// A RIFF WAVE file of 16-bit little-endian mono PCM. The sizes in the header are patched when
// the file is finished, so an unfinished file still holds every sample written.
class WavFileWriter final : public AudioFileWriter {
public:
    WavFileWriter(const QString& path, int sampleRate);
    ~WavFileWriter() override;

    QAudioFormat inputFormat() const override;
    bool start() override;
    bool append(const char* data, qsizetype bytes) override;
    bool finish() override;
    QString errorString() const override { return m_file.errorString(); }

private:
    QFile m_file;
    WaveHeader::Format m_format;
    quint32 m_dataBytes = 0;
};
