#pragma once

#include <vector>

#include "platform/AudioFileWriter.h"
#include "platform/linux/RecordingFile.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

// AAC in an M4A (MPEG-4 audio) file, readable by its owner only, through FFmpeg, from mono
// 32-bit float samples at the file's own rate. The file becomes readable once finish() has
// written its index; one whose program was killed before never does. A disk that fills up
// mid-way moves the file into memory, whole.
class M4aFileWriter final : public AudioFileWriter {
public:
    M4aFileWriter(const QString& path, int sampleRate, int bitRate);
    ~M4aFileWriter() override;
    M4aFileWriter(const M4aFileWriter&) = delete;
    M4aFileWriter& operator=(const M4aFileWriter&) = delete;

    // Whether the file at `path` can be read as audio: it holds its index and some sound.
    static bool isComplete(const QString& path);

    QAudioFormat inputFormat() const override;
    bool start() override;
    bool append(const char* data, qsizetype bytes) override;
    bool finish() override;
    QString heldInMemoryBecause() const override { return m_file.reason(); }
    QByteArray takeHeldFile() override { return m_file.isInMemory() ? m_file.takeMemory() : QByteArray(); }
    QString errorString() const override { return m_error; }

private:
    static int writePacket(void* writer, uint8_t* data, int bytes);
    static int64_t seekTo(void* writer, int64_t offset, int whence);
    bool openEncoder();
    bool createFile();
    bool openFile();
    bool encodePending(qsizetype minimumSamples);
    bool encode(const AVFrame* frame);
    bool fail(int code);
    void release();

    QString m_path;
    RecordingFile m_file;
    AVIOContext* m_output = nullptr;
    int m_sampleRate;
    int m_bitRate;
    AVFormatContext* m_container = nullptr;
    AVCodecContext* m_encoder = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    std::vector<float> m_pending; // samples waiting for a whole encoder frame
    qint64 m_nextPts = 0;
    bool m_writing = false;
    QString m_error;
};
