#include "platform/linux/MediaBackendWarmup.h"

#include <QtConcurrent/QtConcurrentRun>
#include <dlfcn.h>
#include <gst/gst.h>

namespace {

// GStreamer is opened here, not linked: linked, it and the libraries it needs would load at every
// start, before the sign-in screen, which never plays anything. The player's own plugin opens the
// same library later, and shares what this loaded.
struct GStreamer {
    decltype(&gst_init_check) initCheck = nullptr;

    bool open()
    {
        void* library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        initCheck = reinterpret_cast<decltype(initCheck)>(dlsym(library, "gst_init_check"));
        return initCheck != nullptr;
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
    gstreamer.initCheck(nullptr, nullptr, nullptr);
}

} // namespace

QFuture<void> MediaBackendWarmup::start()
{
    static const QFuture<void> warming = QtConcurrent::run(warmUp);
    return warming;
}
