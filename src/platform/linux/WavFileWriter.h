#pragma once

#include <QFile>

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
    QByteArray header(quint32 dataBytes) const;

    QFile m_file;
    int m_sampleRate;
    quint32 m_dataBytes = 0;
};
