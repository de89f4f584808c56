/*
 * Hands freed memory back to the system through glibc's allocator calls.
 */
#include "foundation/FreedMemory.h"

#include <QThreadPool>
#include <malloc.h>

namespace FreedMemory {

void release()
{
    malloc_trim(0);
}

void returnLargeBlocksAtOnce()
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

void releaseElsewhere(QByteArrayList blocks)
{
    QThreadPool::globalInstance()->start([blocks = std::move(blocks)]() mutable {
        // Emptied before the trim, which can return only what is already freed.
        blocks.clear();
        release();
    });
}

} // namespace FreedMemory
