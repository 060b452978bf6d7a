#pragma once

/** Builds the function for baseline x86-64, x86-64-v3 and x86-64-v4, and lets the loader pick the
    widest that the processor runs. The engine compiles without fused multiply-adds and with
    exact IEEE semantics, so every version computes the same bits. Off in the sanitizer builds:
    the loader runs the version pickers before the sanitizers' runtimes are up. */
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) &&    \
    ! defined(__SANITIZE_ADDRESS__)
#define ZARV_MULTIVERSION __attribute__ ((target_clones ("default", "arch=x86-64-v3", "arch=x86-64-v4")))
#else
#define ZARV_MULTIVERSION
#endif
