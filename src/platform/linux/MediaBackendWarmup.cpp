#include "platform/linux/MediaBackendWarmup.h"

#include <QtConcurrent/QtConcurrentRun>
#include <gst/gst.h>

namespace {

// The plugins a library play loads: the pipeline, the stream from the server, the usual
// containers and decoders of spoken audio, and the sound server's sink.
constexpr const char* playPlugins[] = {
    "coreelements", "playback", "typefindfunctions", "soup", "wavparse", "audioparsers", "isomp4",
    "mpg123", "audioconvert", "audioresample", "volume", "pulseaudio",
};

void warmUp()
{
    // Initialising takes GStreamer's own lock: the player's initialisation on the main thread
    // waits for this one rather than scanning the plugins a second time.
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return;
    for (const char* name : playPlugins) {
        if (GstPlugin* plugin = gst_plugin_load_by_name(name))
            gst_object_unref(plugin);
    }
}

} // namespace

QFuture<void> MediaBackendWarmup::start()
{
    static const QFuture<void> warming = QtConcurrent::run(warmUp);
    return warming;
}
