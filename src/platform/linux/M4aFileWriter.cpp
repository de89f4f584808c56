/*
 * Encodes mono float samples to AAC and packs them into an M4A container, with FFmpeg's output
 * routed into the recording file through a write and a seek callback. start() sets up container,
 * encoder and file; append() queues samples and encodes the whole frames among them; finish()
 * encodes the rest, writes the trailer and closes the file. m_writing guards the order: append()
 * and finish() return false before a successful start() and after finish(). FFmpeg's objects are
 * all freed in release(), which writes no trailer.
 */
#include "platform/linux/M4aFileWriter.h"

#include <QFile>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace {

constexpr int kOutputBufferBytes = 32 * 1024;

} // namespace

M4aFileWriter::M4aFileWriter(const QString& path, int sampleRate, int bitRate)
    : m_path(path), m_file(path), m_sampleRate(sampleRate), m_bitRate(bitRate)
{
    // The encoder's statistics are no event of ours; failures come back through errorString().
    av_log_set_level(AV_LOG_ERROR);
}

M4aFileWriter::~M4aFileWriter()
{
    release();
}

QAudioFormat M4aFileWriter::inputFormat() const
{
    QAudioFormat format;
    format.setSampleRate(m_sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

// Always returns false, so a caller can record the reason and report failure in one expression.
bool M4aFileWriter::fail(int code)
{
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    m_error = QString::fromUtf8(reason);
    return false;
}

bool M4aFileWriter::start()
{
    const QByteArray path = QFile::encodeName(m_path);
    // The muxer is chosen by name, not by the path's extension. FFmpeg does not open the path
    // itself; its output goes through m_output.
    int result = avformat_alloc_output_context2(&m_container, nullptr, "ipod", path.constData());
    if (result < 0)
        return fail(result);
    // The encoder comes first: without it no file is created, and the header written by openFile()
    // needs the stream it describes.
    if (!openEncoder() || !createFile() || !openFile()) {
        release();
        return false;
    }
    m_writing = true;
    return true;
}

bool M4aFileWriter::openEncoder()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return fail(AVERROR_ENCODER_NOT_FOUND);
    m_encoder = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_encoder || !m_frame || !m_packet)
        return fail(AVERROR(ENOMEM));

    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP; // with one channel, the same layout as our floats
    m_encoder->sample_rate = m_sampleRate;
    m_encoder->bit_rate = m_bitRate;
    m_encoder->time_base = AVRational{1, m_sampleRate};
    av_channel_layout_default(&m_encoder->ch_layout, 1);
    // Such a container keeps the codec's setup data once in its header instead of in the packets.
    // The flag has to be set before the encoder is opened.
    if (m_container->oformat->flags & AVFMT_GLOBALHEADER)
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(m_encoder, codec, nullptr);
    if (result < 0)
        return fail(result);

    m_frame->format = m_encoder->sample_fmt;
    m_frame->sample_rate = m_sampleRate;
    // The encoder sets its frame size while opening, so the frame's buffer can only be sized after
    // that.
    m_frame->nb_samples = m_encoder->frame_size;
    av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout);
    result = av_frame_get_buffer(m_frame, 0);
    if (result < 0)
        return fail(result);

    m_stream = avformat_new_stream(m_container, nullptr);
    if (!m_stream)
        return fail(AVERROR(ENOMEM));
    m_stream->time_base = m_encoder->time_base;
    // Copied from the opened encoder, so that the setup data it produced reaches the container's
    // header.
    result = avcodec_parameters_from_context(m_stream->codecpar, m_encoder);
    return result < 0 ? fail(result) : true;
}

// FFmpeg would create its files readable by everyone, and could not go on in memory when the
// disk fills: it writes through the recording's own file.
bool M4aFileWriter::createFile()
{
    if (m_file.create())
        return true;
    m_error = m_file.errorString();
    return false;
}

int M4aFileWriter::writePacket(void* writer, uint8_t* data, int bytes)
{
    RecordingFile& file = static_cast<M4aFileWriter*>(writer)->m_file;
    // FFmpeg expects the number of bytes written or a negative error code, so a failed write
    // becomes an I/O error.
    return file.write(reinterpret_cast<const char*>(data), bytes) ? bytes : AVERROR(EIO);
}

int64_t M4aFileWriter::seekTo(void* writer, int64_t offset, int whence)
{
    RecordingFile& file = static_cast<M4aFileWriter*>(writer)->m_file;
    // AVSEEK_FORCE is a flag that may be combined with the mode, so it is masked out first.
    // AVSEEK_SIZE asks for the file's size and moves nothing.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return file.size();
    case SEEK_SET:
        break;
    case SEEK_CUR:
        // Relative seeks become absolute: at position 1000, an offset of 20 gives 1020.
        offset += file.position();
        break;
    case SEEK_END:
        offset += file.size();
        break;
    default:
        return AVERROR(EINVAL);
    }
    return file.seek(offset) ? offset : AVERROR(EIO);
}

bool M4aFileWriter::openFile()
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBufferBytes));
    m_output = buffer ? avio_alloc_context(buffer, kOutputBufferBytes, 1, this, nullptr, &writePacket, &seekTo) : nullptr;
    // Covers both failed allocations; av_free() accepts null, so the buffer needs no check of its
    // own.
    if (!m_output) {
        av_free(buffer);
        m_file.remove();
        return fail(AVERROR(ENOMEM));
    }
    m_container->pb = m_output;
    int result = avformat_write_header(m_container, nullptr);
    if (result >= 0) {
        // A disk too full for the header is refused at once, with its reason, rather than
        // recorded in memory from the first sample.
        avio_flush(m_output);
        if (!m_file.isInMemory())
            return true;
        m_error = m_file.reason();
    } else {
        fail(result);
    }
    // Reached when the header failed or went to memory: start() then fails and leaves no file
    // behind.
    m_file.remove();
    return false;
}

bool M4aFileWriter::append(const char* data, qsizetype bytes)
{
    if (!m_writing)
        return false;
    const auto* samples = reinterpret_cast<const float*>(data);
    // Counts whole samples only: 4096 bytes are 1024 floats.
    m_pending.insert(m_pending.end(), samples, samples + bytes / qsizetype(sizeof(float)));
    return encodePending(m_encoder->frame_size);
}

// Encodes the pending samples in encoder frames while at least `minimumSamples` wait; the
// last, shorter frame of a recording is padded with silence.
bool M4aFileWriter::encodePending(qsizetype minimumSamples)
{
    const qsizetype frameSize = m_encoder->frame_size;
    qsizetype offset = 0;
    // The lower bound of 1 ends the loop once nothing is left. With frames of 1024 samples and
    // 2500 pending, append() encodes two and keeps 452; finish(), passing 1, encodes those 452
    // with 572 zeros behind them.
    while (qsizetype(m_pending.size()) - offset >= std::max<qsizetype>(minimumSamples, 1)) {
        // The encoder may still hold a reference to the buffer of the frame sent before; this
        // gives the frame a buffer of its own if so.
        const int result = av_frame_make_writable(m_frame);
        if (result < 0)
            return fail(result);
        const qsizetype count = std::min(frameSize, qsizetype(m_pending.size()) - offset);
        auto* target = reinterpret_cast<float*>(m_frame->data[0]);
        std::memcpy(target, m_pending.data() + offset, size_t(count) * sizeof(float));
        std::fill(target + count, target + frameSize, 0.0f);
        // Timestamps count samples, since the encoder's time base is one sample: frames of 1024
        // start at 0, 1024, 2048.
        m_frame->pts = m_nextPts;
        m_nextPts += frameSize;
        offset += count;
        if (!encode(m_frame))
            return false;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + offset);
    return true;
}

// Hands one frame (or the end of the stream, for nullptr) to the encoder and writes out
// every packet it has ready.
bool M4aFileWriter::encode(const AVFrame* frame)
{
    int result = avcodec_send_frame(m_encoder, frame);
    if (result < 0)
        return fail(result);
    while ((result = avcodec_receive_packet(m_encoder, m_packet)) >= 0) {
        // Writing the header may have changed the stream's time base, so the encoder's timestamps
        // are converted.
        av_packet_rescale_ts(m_packet, m_encoder->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        // Takes over the packet's reference and leaves it blank, so the same packet can be filled
        // again without being unreferenced here.
        result = av_interleaved_write_frame(m_container, m_packet);
        if (result < 0)
            return fail(result);
    }
    // Both codes are a normal end of the loop: the encoder wants more input, or it has been
    // drained after nullptr.
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? true : fail(result);
}

bool M4aFileWriter::finish()
{
    if (!m_writing)
        return false;
    m_writing = false;
    // The null frame drains the packets the encoder still holds back. The trailer is written even
    // if this fails, so that the packets already in the file can still get their index.
    bool complete = encodePending(1) && encode(nullptr);
    const int result = av_write_trailer(m_container);
    if (result < 0)
        complete = fail(result);
    avio_flush(m_output);
    // avio_flush() returns nothing; a failed write stays recorded in the output's error field,
    // which is read before release() frees it.
    if (m_output->error < 0)
        complete = fail(m_output->error);
    if (!m_file.close()) {
        m_error = m_file.errorString();
        complete = false;
    }
    release();
    return complete;
}

// Works on a half-built writer and when called again: the pointers are null until set and null
// once freed, so the destructor does nothing more after finish().
void M4aFileWriter::release()
{
    if (m_container)
        m_container->pb = nullptr;
    if (m_output) {
        // Freed through the context, because FFmpeg may have replaced the buffer that openFile()
        // allocated.
        av_freep(&m_output->buffer);
        avio_context_free(&m_output);
    }
    avformat_free_context(std::exchange(m_container, nullptr));
    avcodec_free_context(&m_encoder);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    // The stream belonged to the container and went with it.
    m_stream = nullptr;
}

bool M4aFileWriter::isComplete(const QString& path)
{
    // A file without its index is the expected answer here, not an error for the log.
    const int logLevel = av_log_get_level();
    av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* container = nullptr;
    // On failure FFmpeg frees the container itself, so it is closed only after a successful open.
    bool complete = avformat_open_input(&container, QFile::encodeName(path).constData(), nullptr, nullptr) >= 0;
    if (complete) {
        complete = avformat_find_stream_info(container, nullptr) >= 0 && container->nb_streams > 0
                   && container->duration > 0;
        avformat_close_input(&container);
    }
    // The log level is shared by the whole process, so the caller's level is put back on success
    // and failure alike.
    av_log_set_level(logLevel);
    return complete;
}
