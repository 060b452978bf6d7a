/*
 * An empty body, so that callers need no platform check.
 */
#include "FreedMemory.h"

void returnFreedMemory() noexcept {}
