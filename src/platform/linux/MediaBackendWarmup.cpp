#include "platform/linux/MediaBackendWarmup.h"

#include <QtConcurrent/QtConcurrentRun>
#include <dlfcn.h>
#include <gst/gst.h>

namespace {

// The plugins a library play loads: the pipeline, the stream from the server, the usual
// containers and decoders of spoken audio, and the sound server's sink.
constexpr const char* playPlugins[] = {
    "coreelements", "playback", "typefindfunctions", "soup", "wavparse", "audioparsers", "isomp4",
    "mpg123", "audioconvert", "audioresample", "volume", "pulseaudio",
};

// GStreamer is opened here, not linked: linked, it and the libraries it needs would load at every
// start, before the sign-in screen, which never plays anything. The player's own plugin opens the
// same library later, and shares what this loaded.
struct GStreamer {
    decltype(&gst_init_check) initCheck = nullptr;
    decltype(&gst_plugin_load_by_name) loadPlugin = nullptr;
    decltype(&gst_object_unref) unref = nullptr;

    bool open()
    {
        void* library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        initCheck = reinterpret_cast<decltype(initCheck)>(dlsym(library, "gst_init_check"));
        loadPlugin = reinterpret_cast<decltype(loadPlugin)>(dlsym(library, "gst_plugin_load_by_name"));
        unref = reinterpret_cast<decltype(unref)>(dlsym(library, "gst_object_unref"));
        return initCheck && loadPlugin && unref;
    }
};

void warmUp()
{
    // Without GStreamer the player has no backend to warm; it says so itself when asked to play.
    GStreamer gstreamer;
    if (!gstreamer.open())
        return;
    // Initialising takes GStreamer's own lock: the player's initialisation on the main thread
    // waits for this one rather than scanning the plugins a second time.
    if (!gstreamer.initCheck(nullptr, nullptr, nullptr))
        return;
    for (const char* name : playPlugins) {
        if (GstPlugin* plugin = gstreamer.loadPlugin(name))
            gstreamer.unref(plugin);
    }
}

} // namespace

QFuture<void> MediaBackendWarmup::start()
{
    static const QFuture<void> warming = QtConcurrent::run(warmUp);
    return warming;
}
