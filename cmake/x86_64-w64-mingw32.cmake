# Debian's MinGW-w64 compilers for 64-bit Windows (g++-mingw-w64-x86-64-posix: the posix thread
# model, which the C++ standard library's threads need), with the programs they build run under
# Wine (wine64) on the build machine. ZARV_WINDOWS_DEPS names the prefix of the libraries that
# Debian packages only for Linux, built for Windows by tools/windows-deps.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# A Wine prefix of the build's own, so that nothing of the user's ~/.wine is read or changed.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/run-under-wine ${CMAKE_BINARY_DIR}/wine)

# The compilers' runtime libraries linked in, so that nothing needs to be shipped beside the
# programs and the plug-in.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Libraries and headers only from the target's roots, never the build machine's.
# ZARV_WINDOWS_DEPS comes from the command line (-D), as tools/build-windows gives it; the
# compiler checks read this file again in projects of their own, which must see it too (the
# environment below is the whole process's).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZARV_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${ZARV_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${ZARV_WINDOWS_DEPS}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
