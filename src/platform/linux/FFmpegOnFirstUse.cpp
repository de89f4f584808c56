// FFmpeg's libraries are loaded when speech is first decoded or a recording first written, not
// when the program starts: linked directly, they and the hundred codec libraries they pull in
// cost every start-up their loading and about 14 MB of memory, though most sessions never decode
// audio in their first minutes. The program calls FFmpeg under its own names; each name below
// loads its library once and hands the call to the real function.
#include <QtGlobal>
#include <array>
#include <dlfcn.h>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version_major.h>
#include <libavformat/avformat.h>
#include <libavformat/version_major.h>
#include <libavutil/channel_layout.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version_major.h>
}

namespace {

// The enumerators serve as indexes into the handles in load(), so both must keep the same order:
// Codec is 1 and picks libavcodec.
enum class Library { Util, Codec, Format, Resample };

// Returns a usable handle or ends the program through qFatal, so callers need no null check. The
// handle is not closed anywhere here, which keeps the function pointers taken from it valid.
void* openLibrary(const char* name, int major)
{
    // The major version comes from the headers compiled against, because signatures and struct
    // layouts may change between majors. With a major of N, "libavcodec" gives libavcodec.so.N.
    const std::string file = std::string(name) + ".so." + std::to_string(major);
    // RTLD_NOW resolves the library's undefined functions at once, so an incomplete installation
    // shows up here and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the
    // lookup of objects loaded afterwards.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // FFmpeg is installed with the program; without it no audio can be decoded or written.
    if (!handle)
        qFatal("Cannot load %s: %s", file.c_str(), dlerror());
    return handle;
}

// The four libraries come together: each of the others needs the first.
void* load(Library library)
{
    // Initialized once, even if several threads make their first FFmpeg call together: the others
    // wait. The braced list is evaluated left to right, so libavutil is open before the libraries
    // that need it. The first call into any one library pays for loading all four.
    static const std::array<void*, 4> handles{
        openLibrary("libavutil", LIBAVUTIL_VERSION_MAJOR), openLibrary("libavcodec", LIBAVCODEC_VERSION_MAJOR),
        openLibrary("libavformat", LIBAVFORMAT_VERSION_MAJOR), openLibrary("libswresample", LIBSWRESAMPLE_VERSION_MAJOR)};
    return handles[size_t(library)];
}

// The library's own function of the name that `Self` carries here, found once.
template <auto Self>
decltype(Self) real(Library library, const char* name)
{
    // Each wrapped function instantiates this template separately and so has its own static. The
    // lookup runs on that function's first call; later calls cost a check of the static and a call
    // through the pointer.
    static const auto function = [&] {
        // Asking through the library's handle is what reaches the real function. Calling the plain
        // name from here would enter the wrapper of that name again and recurse.
        void* found = dlsym(load(library), name);
        if (!found)
            qFatal("FFmpeg has no %s", name);
        // Self points to the wrapper, so its type is the function's signature and dlsym's untyped
        // pointer can be cast to it. The FFmpeg headers included above keep that signature honest:
        // a wrapper with other parameters conflicts with the header's C declaration and does not
        // compile.
        return reinterpret_cast<decltype(Self)>(found);
    }();
    return function;
}

} // namespace

// FFMPEG(Util, av_free) becomes real<&av_free>(Library::Util, "av_free"), so the type and the
// looked-up name come from one spelling and cannot drift apart. The result is a function pointer,
// which the wrapper then calls with its own arguments.
#define FFMPEG(library, name) real<&name>(Library::library, #name)

extern "C" {

// libavutil
void av_log_set_level(int level) { FFMPEG(Util, av_log_set_level)(level); }
// Even this small query loads all four libraries when it is the first FFmpeg call, so using it or
// av_log_set_level at start-up would undo the deferral.
int av_log_get_level(void) { return FFMPEG(Util, av_log_get_level)(); }
int av_strerror(int errnum, char* errbuf, size_t errbuf_size) { return FFMPEG(Util, av_strerror)(errnum, errbuf, errbuf_size); }
int64_t av_rescale(int64_t a, int64_t b, int64_t c) { return FFMPEG(Util, av_rescale)(a, b, c); }
AVFrame* av_frame_alloc(void) { return FFMPEG(Util, av_frame_alloc)(); }
void av_frame_free(AVFrame** frame) { FFMPEG(Util, av_frame_free)(frame); }
void av_frame_unref(AVFrame* frame) { FFMPEG(Util, av_frame_unref)(frame); }
int av_frame_make_writable(AVFrame* frame) { return FFMPEG(Util, av_frame_make_writable)(frame); }
int av_frame_get_buffer(AVFrame* frame, int align) { return FFMPEG(Util, av_frame_get_buffer)(frame, align); }
void av_channel_layout_default(AVChannelLayout* layout, int channels) { FFMPEG(Util, av_channel_layout_default)(layout, channels); }
int av_channel_layout_copy(AVChannelLayout* dst, const AVChannelLayout* src) { return FFMPEG(Util, av_channel_layout_copy)(dst, src); }
int av_dict_set_int(AVDictionary** pm, const char* key, int64_t value, int flags) { return FFMPEG(Util, av_dict_set_int)(pm, key, value, flags); }
void av_dict_free(AVDictionary** m) { FFMPEG(Util, av_dict_free)(m); }
// Memory from here belongs to FFmpeg's allocator: release it with av_free or av_freep, not with
// free() or delete.
void* av_malloc(size_t size) { return FFMPEG(Util, av_malloc)(size); }
void av_free(void* pointer) { FFMPEG(Util, av_free)(pointer); }
// Expects the address of a pointer, which it frees and sets to null. The void* parameter hides a
// mistake: passing the pointer itself compiles too, but corrupts memory.
void av_freep(void* pointer) { FFMPEG(Util, av_freep)(pointer); }

// libavcodec
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) { return FFMPEG(Codec, avcodec_alloc_context3)(codec); }
void avcodec_free_context(AVCodecContext** context) { FFMPEG(Codec, avcodec_free_context)(context); }
int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) { return FFMPEG(Codec, avcodec_open2)(context, codec, options); }
const AVCodec* avcodec_find_encoder(enum AVCodecID id) { return FFMPEG(Codec, avcodec_find_encoder)(id); }
int avcodec_parameters_to_context(AVCodecContext* codec, const AVCodecParameters* par) { return FFMPEG(Codec, avcodec_parameters_to_context)(codec, par); }
int avcodec_parameters_from_context(AVCodecParameters* par, const AVCodecContext* codec) { return FFMPEG(Codec, avcodec_parameters_from_context)(par, codec); }
// The send and receive wrappers pass return codes on unjudged. AVERROR(EAGAIN) is a normal part of
// that exchange, telling the caller to turn to the other half of the pair first.
int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet) { return FFMPEG(Codec, avcodec_send_packet)(context, packet); }
int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame) { return FFMPEG(Codec, avcodec_receive_frame)(context, frame); }
int avcodec_send_frame(AVCodecContext* context, const AVFrame* frame) { return FFMPEG(Codec, avcodec_send_frame)(context, frame); }
int avcodec_receive_packet(AVCodecContext* context, AVPacket* packet) { return FFMPEG(Codec, avcodec_receive_packet)(context, packet); }
// Packets are looked up in libavcodec although frames are in libavutil: the library named must be
// the one that defines the function.
AVPacket* av_packet_alloc(void) { return FFMPEG(Codec, av_packet_alloc)(); }
void av_packet_free(AVPacket** packet) { FFMPEG(Codec, av_packet_free)(packet); }
void av_packet_unref(AVPacket* packet) { FFMPEG(Codec, av_packet_unref)(packet); }
void av_packet_rescale_ts(AVPacket* packet, AVRational from, AVRational to) { FFMPEG(Codec, av_packet_rescale_ts)(packet, from, to); }

// libavformat
AVFormatContext* avformat_alloc_context(void) { return FFMPEG(Format, avformat_alloc_context)(); }
void avformat_free_context(AVFormatContext* s) { FFMPEG(Format, avformat_free_context)(s); }
int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options)
{
    // When opening fails, FFmpeg frees a context the caller supplied and nulls *ps, so another
    // copy of that pointer must not be used afterwards.
    return FFMPEG(Format, avformat_open_input)(ps, url, fmt, options);
}
int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options) { return FFMPEG(Format, avformat_find_stream_info)(ic, options); }
void avformat_close_input(AVFormatContext** s) { FFMPEG(Format, avformat_close_input)(s); }
int av_find_best_stream(AVFormatContext* ic, enum AVMediaType type, int wanted, int related, const AVCodec** decoder, int flags)
{
    return FFMPEG(Format, av_find_best_stream)(ic, type, wanted, related, decoder, flags);
}
int av_read_frame(AVFormatContext* s, AVPacket* packet) { return FFMPEG(Format, av_read_frame)(s, packet); }
int avformat_alloc_output_context2(AVFormatContext** ctx, const AVOutputFormat* oformat, const char* format_name, const char* filename)
{
    return FFMPEG(Format, avformat_alloc_output_context2)(ctx, oformat, format_name, filename);
}
AVStream* avformat_new_stream(AVFormatContext* s, const AVCodec* c) { return FFMPEG(Format, avformat_new_stream)(s, c); }
int avio_open(AVIOContext** s, const char* url, int flags) { return FFMPEG(Format, avio_open)(s, url, flags); }
int avio_closep(AVIOContext** s) { return FFMPEG(Format, avio_closep)(s); }
// This must match the header down to the constness of the callbacks' buffers. libavformat keeps
// the callbacks and calls them directly, not through this file, so opaque and whatever they use
// must outlive the context.
AVIOContext* avio_alloc_context(unsigned char* buffer, int size, int writeFlag, void* opaque,
                                int (*readPacket)(void*, uint8_t*, int), int (*writePacket)(void*, uint8_t*, int),
                                int64_t (*seek)(void*, int64_t, int))
{
    return FFMPEG(Format, avio_alloc_context)(buffer, size, writeFlag, opaque, readPacket, writePacket, seek);
}
void avio_flush(AVIOContext* s) { FFMPEG(Format, avio_flush)(s); }
// Frees the context but not its buffer. FFmpeg may have replaced the buffer given to
// avio_alloc_context, so the caller must free the one the context holds at the end.
void avio_context_free(AVIOContext** s) { FFMPEG(Format, avio_context_free)(s); }
int avformat_write_header(AVFormatContext* s, AVDictionary** options) { return FFMPEG(Format, avformat_write_header)(s, options); }
int av_interleaved_write_frame(AVFormatContext* s, AVPacket* packet) { return FFMPEG(Format, av_interleaved_write_frame)(s, packet); }
int av_write_trailer(AVFormatContext* s) { return FFMPEG(Format, av_write_trailer)(s); }

// libswresample
int swr_alloc_set_opts2(struct SwrContext** ps, AVChannelLayout* out_layout, enum AVSampleFormat out_format, int out_rate,
                        AVChannelLayout* in_layout, enum AVSampleFormat in_format, int in_rate, int log_offset, void* log_ctx)
{
    return FFMPEG(Resample, swr_alloc_set_opts2)(ps, out_layout, out_format, out_rate, in_layout, in_format, in_rate,
                                                 log_offset, log_ctx);
}
int swr_init(struct SwrContext* s) { return FFMPEG(Resample, swr_init)(s); }
int swr_get_out_samples(struct SwrContext* s, int in_samples) { return FFMPEG(Resample, swr_get_out_samples)(s, in_samples); }
int swr_convert(struct SwrContext* s, uint8_t** out, int out_count, const uint8_t** in, int in_count)
{
    // Null input with a count of 0 is passed on as it is: it makes libswresample hand out the
    // samples it still holds back.
    return FFMPEG(Resample, swr_convert)(s, out, out_count, in, in_count);
}
void swr_free(struct SwrContext** s) { FFMPEG(Resample, swr_free)(s); }

} // extern "C"
