#include "platform/FreedMemory.h"

#include <malloc.h>

void GiveFreedMemoryBack() {
    // Every arena, the network threads' too.
    malloc_trim(0);
}
