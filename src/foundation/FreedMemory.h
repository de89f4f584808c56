#pragma once

#include <QByteArrayList>

// Memory the program has freed goes back to the system. The C library keeps freed blocks for
// later allocations, and a worker thread's heap keeps even its free pages: tens of megabytes after
// a large reply was read there, counted against the program for as long as it runs.
namespace FreedMemory {

// Returns the free pages of every heap; takes a few milliseconds for a large one.
void release();

// From now on, blocks of 256 KB and more (images, a window's drawing buffers) get pages of their
// own, which go back to the system the moment they are freed. The C library would otherwise raise
// that size after each large block freed, and later large blocks would come out of the heaps of
// the threads that draw; the room they leave there stays with the program: each window made and
// closed again (a sheet) kept megabytes. Called first thing, before any thread starts.
void returnLargeBlocksAtOnce();

// Frees `blocks` on a worker thread, then returns the free pages: tens of megabytes handed back
// to the system cost the thread that frees them milliseconds of page work, which the main thread
// would spend instead of drawing frames.
void releaseElsewhere(QByteArrayList blocks);

} // namespace FreedMemory
