#pragma once

#include <QByteArrayList>

// Memory the program has freed goes back to the system. The C library keeps freed blocks for
// later allocations, and a worker thread's heap keeps even its free pages: tens of megabytes after
// a large reply was read there, counted against the program for as long as it runs.
namespace FreedMemory {

// Returns the free pages of every heap; takes a few milliseconds for a large one.
void release();

// Frees `blocks` on a worker thread, then returns the free pages: tens of megabytes handed back
// to the system cost the thread that frees them milliseconds of page work, which the main thread
// would spend instead of drawing frames.
void releaseElsewhere(QByteArrayList blocks);

} // namespace FreedMemory
