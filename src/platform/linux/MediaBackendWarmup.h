#pragma once

#include <QFuture>

// The library's player runs on GStreamer, whose first start in a session scans every plugin on
// the machine (seconds, with no registry cache yet) and whose first play loads the plugins of
// its pipeline. Both happen once per process and are safe off the main thread: started in the
// background after launch, they are done before the user presses play, and a play that comes
// sooner waits only for what is left of them.
class MediaBackendWarmup {
public:
    // Starts the warm-up on a worker thread; the future ends with it. Later calls return the
    // first call's future.
    static QFuture<void> start();
};
