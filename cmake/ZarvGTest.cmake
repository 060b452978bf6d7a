# The test framework: the installed build where it is for this processor and system, or else a
# build of Debian's sources of it (googletest) for the target, whose targets are named
# GTest::gtest and GTest::gtest_main as an installed build's are.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
include(GoogleTest)
# Under Wine the tests are listed when they run, so that the build itself needs no emulator.
if(WIN32)
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
