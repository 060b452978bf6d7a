#pragma once

/** Hands the memory that the C library keeps after it was freed back to the system. Called when a
    window size's pictures have gone: they were made on the art thread, whose allocator arena
    would otherwise keep their pages resident for as long as the process lives. Costs a walk of
    the allocator's free lists; nothing where the library gives memory back by itself. */
void returnFreedMemory() noexcept;
