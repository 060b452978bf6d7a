#pragma once

// ZARV_SANITIZED_HEAP: built with a sanitizer that reserves more address space than a test's
// limit on it leaves (GCC names them with macros, clang with __has_feature).
#if ! defined(__has_feature)
#define __has_feature(feature) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || __has_feature(address_sanitizer) ||     \
    __has_feature(thread_sanitizer)
#define ZARV_SANITIZED_HEAP 1
#endif
