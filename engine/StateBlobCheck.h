#pragma once

#include <cstddef>

/** Screens a saved-state blob before it reaches the framework's XML reader, which is not safe on
    hostile text. Accepts only what our own writer produces: the framework's binary XML wrapper
    around at most 64 KB of valid UTF-8 with no character entities, no DOCTYPE, comments or
    processing instructions after the declaration, and at most a few levels of nesting. */
bool isAcceptableStateBlob (const void* data, std::size_t sizeInBytes) noexcept;
