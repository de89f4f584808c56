#include "foundation/FreedMemory.h"

#include <malloc.h>

namespace FreedMemory {

void release()
{
    malloc_trim(0);
}

} // namespace FreedMemory
