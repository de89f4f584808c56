#pragma once

// Memory the program has freed goes back to the system. The C library keeps freed blocks for
// later allocations, and a worker thread's heap keeps even its free pages: tens of megabytes after
// a large reply was read there, counted against the program for as long as it runs.
namespace FreedMemory {

// Returns the free pages of every heap; takes a few milliseconds for a large one.
void release();

} // namespace FreedMemory
