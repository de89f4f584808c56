/*
 * Runs an FFmpeg pipeline on a background thread: open the address, pick the best audio stream,
 * decode its packets to frames, resample them and queue the PCM. The constructor starts the
 * thread, whose run() calls decode() and then finish(). Inside decode(), append() blocks while the
 * queue is full, and take() on the reader's side makes room again. One mutex guards the queue, its
 * read position and the end state, while the cancel flag and the length are atomics. A failing
 * step throws a Failure, which run() turns into the text that error() returns.
 */
#include "platform/linux/SpeechDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

QString describe(int code)
{
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    return QString::fromUtf8(reason);
}

// FFmpeg's free functions take the address of a pointer and null it, so each deleter passes its
// own by-value copy.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ResamplerFreer {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// One failure of the decoding steps, with the step's name in front of FFmpeg's reason.
struct Failure {
    QString message;
};

} // namespace

// The limit is at least one second of sound: an aheadSamples of 0 becomes 24000. The thread starts
// in the body, once every member it uses has been initialised.
SpeechDecoder::SpeechDecoder(QUrl url, std::function<void()> onData, qint64 aheadSamples)
    : m_url(std::move(url)), m_onData(std::move(onData)), m_aheadSamples(std::max<qint64>(aheadSamples, sampleRate))
{
    m_thread = std::thread([this] { run(); });
}

SpeechDecoder::~SpeechDecoder()
{
    m_cancelled = true;
    m_roomAvailable.notify_all();
    // The thread works on this object's members, so it must have ended before they are destroyed.
    m_thread.join();
}

qsizetype SpeechDecoder::take(qint16* out, qsizetype max)
{
    std::lock_guard lock(m_mutex);
    // The queue counts bytes and callers count samples of two bytes: with 10 bytes queued, 4
    // already read and a max of 8, the count is 3. An empty queue gives 0.
    const qsizetype count = std::min<qsizetype>(max, (m_pcm.size() - m_readPos) / 2);
    std::memcpy(out, m_pcm.constData() + m_readPos, size_t(count) * 2);
    m_readPos += count * 2;
    // What was taken is released in large steps, so the queue is not moved for every read.
    if (m_readPos > (1 << 20) || m_readPos == m_pcm.size()) {
        // Removing bytes shifts the unread rest to the front, so the read position must go back to
        // 0 under the same lock.
        m_pcm.remove(0, m_readPos);
        m_readPos = 0;
    }
    m_roomAvailable.notify_all();
    return count;
}

bool SpeechDecoder::drained() const
{
    std::lock_guard lock(m_mutex);
    // An empty queue alone may just mean that decoding is behind, so the end flag is needed too.
    // It is set only after the last append().
    return m_ended && m_readPos == m_pcm.size();
}

QString SpeechDecoder::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

qsizetype SpeechDecoder::buffered() const
{
    std::lock_guard lock(m_mutex);
    return (m_pcm.size() - m_readPos) / 2;
}

qsizetype SpeechDecoder::heldBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_pcm.capacity();
}

int SpeechDecoder::interrupted(void* self)
{
    // FFmpeg polls this during blocking I/O, and a non-zero answer makes it abandon the operation.
    return static_cast<SpeechDecoder*>(self)->m_cancelled.load() ? 1 : 0;
}

void SpeechDecoder::run()
{
    // FFmpeg's own statistics are no event of ours; failures come back through error().
    av_log_set_level(AV_LOG_QUIET);
    // A cancelled decode() returns false and passes through finish({}) just like a complete one;
    // finish() tells them apart by the cancel flag.
    try {
        decode();
        finish({});
    } catch (const Failure& failure) {
        finish(failure.message);
    }
}

bool SpeechDecoder::decode()
{
    AVFormatContext* opened = avformat_alloc_context();
    opened->interrupt_callback = AVIOInterruptCB{&SpeechDecoder::interrupted, this};
    AVDictionary* options = nullptr;
    // The option is in microseconds: 10000 ms becomes 10000000.
    av_dict_set_int(&options, "rw_timeout", qint64(stallTimeoutMs) * 1000, 0);
    const QByteArray address = m_url.toEncoded();
    int result = avformat_open_input(&opened, address.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
        throw Failure{describe(result)};
    // Ownership is taken only after success, because avformat_open_input frees the context itself
    // when it fails.
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if ((result = avformat_find_stream_info(format.get(), nullptr)) < 0)
        throw Failure{describe(result)};

    const AVCodec* codec = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0)
        throw Failure{describe(streamIndex)};
    AVStream* stream = format->streams[streamIndex];
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if ((result = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        throw Failure{describe(result)};
    // The container gives its duration in microseconds: 2500000 becomes 60000 samples at 24000 Hz.
    // Without a usable duration the length stays 0 until decoding completes.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        m_length = av_rescale(format->duration, sampleRate, AV_TIME_BASE);

    SwrContext* made = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // Some streams state only how many channels they have; the default layout for that count is
    // then assumed, such as stereo for two.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&decoder->ch_layout, decoder->ch_layout.nb_channels);
    result = swr_alloc_set_opts2(&made, &mono, AV_SAMPLE_FMT_S16, sampleRate, &decoder->ch_layout,
                                 decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    std::unique_ptr<SwrContext, ResamplerFreer> resampler(made);
    if (result < 0 || (result = swr_init(resampler.get())) < 0)
        throw Failure{describe(result)};

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::vector<qint16> out;
    qint64 decoded = 0;
    const auto convert = [&](const AVFrame* input) {
        // This is an upper bound that includes samples the resampler still holds. A null input
        // adds nothing and makes swr_convert flush that remainder.
        const int room = swr_get_out_samples(resampler.get(), input ? input->nb_samples : 0);
        out.resize(size_t(std::max(room, 0)) + 64);
        uint8_t* target = reinterpret_cast<uint8_t*>(out.data());
        const int count = swr_convert(resampler.get(), &target, int(out.size()),
                                      input ? const_cast<const uint8_t**>(input->extended_data) : nullptr,
                                      input ? input->nb_samples : 0);
        if (count < 0)
            throw Failure{describe(count)};
        decoded += count;
        return append(out.data(), count);
    };
    const auto drainDecoder = [&] {
        // EAGAIN means the decoder wants another packet and EOF that it is fully flushed; both end
        // the loop normally. False is returned only when append() was cancelled.
        while ((result = avcodec_receive_frame(decoder.get(), frame.get())) >= 0) {
            const bool keepGoing = convert(frame.get());
            av_frame_unref(frame.get());
            if (!keepGoing)
                return false;
        }
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
            throw Failure{describe(result)};
        return true;
    };

    while ((result = av_read_frame(format.get(), packet.get())) >= 0) {
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped, as players do; the rest of the audio still plays.
            if (sent < 0 && sent != AVERROR_INVALIDDATA)
                throw Failure{describe(sent)};
            if (!drainDecoder())
                return false;
        } else {
            av_packet_unref(packet.get());
        }
    }
    // Must come before the EOF check: a read interrupted by cancelling returns an error that would
    // otherwise be thrown as a failure.
    if (m_cancelled)
        return false;
    if (result != AVERROR_EOF)
        throw Failure{describe(result)};
    // A null packet makes the decoder release its delayed frames. The resampler is flushed after
    // that, since those frames still pass through it.
    avcodec_send_packet(decoder.get(), nullptr);
    if (!drainDecoder() || !convert(nullptr))
        return false;
    // The exact count replaces the container's figure, only after a complete decode.
    m_length = decoded;
    return true;
}

// Waits for room when the queue is full; false once cancelled.
bool SpeechDecoder::append(const qint16* samples, qsizetype count)
{
    bool wasEmpty = false;
    {
        std::unique_lock lock(m_mutex);
        // Room is checked before the batch, not for it, so the queue can pass the limit by one
        // batch: with a limit of 24000 and 23999 waiting, 512 more make 24511.
        m_roomAvailable.wait(lock, [&] { return m_cancelled || (m_pcm.size() - m_readPos) / 2 < m_aheadSamples; });
        if (m_cancelled)
            return false;
        // Noted under the lock but acted on after its release, so that the callback can call
        // take() without deadlocking.
        wasEmpty = m_readPos == m_pcm.size();
        m_pcm.append(reinterpret_cast<const char*>(samples), count * 2);
    }
    // Only a reader that found nothing can be waiting for more.
    if (count > 0 && wasEmpty && m_onData)
        m_onData();
    return true;
}

void SpeechDecoder::finish(const QString& error)
{
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        // Cancelling makes FFmpeg calls fail, which is no error to report.
        m_error = m_cancelled ? QString() : error;
    }
    // Called even if no sample ever arrived, so that a waiting reader learns of the end.
    if (m_onData && !m_cancelled)
        m_onData();
}
