#pragma once

#include <QFuture>

// The library's player runs on GStreamer, whose first start in a session scans every plugin on
// the machine (seconds, with no registry cache yet). That happens once per process and is safe off
// the main thread: started in the background after sign-in, it is done before the user presses
// play, and a play that comes sooner waits only for what is left of it. The plugins of the
// pipeline itself are left to the first play: loading them ahead would cost every session about
// 5 MB to spare that one play some 50 ms.
class MediaBackendWarmup {
public:
    // Starts the warm-up on a worker thread; the future ends with it. Later calls return the
    // first call's future.
    static QFuture<void> start();
};
