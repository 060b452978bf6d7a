#include "FreedMemory.h"

#include <malloc.h>

void returnFreedMemory() noexcept
{
    // Every arena, not only the main one: the free pages inside them are given back too.
    malloc_trim (0);
}
