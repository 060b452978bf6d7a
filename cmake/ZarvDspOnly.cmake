# The signal path and its tests on their own, without the framework: for builds for other
# processors, where neither the framework nor a build of the test framework is installed.

# The framework's recommended warnings come from its helper file alone (plain CMake, the same for
# every processor), found in the build machine's installation of the framework.
file(GLOB ZARV_JUCE_HELPER_TARGETS /usr/lib/*/cmake/JUCE-*/JUCEHelperTargets.cmake)
if(NOT ZARV_JUCE_HELPER_TARGETS)
    message(FATAL_ERROR "The framework's JUCEHelperTargets.cmake was not found (juce-modules-source)")
endif()
list(GET ZARV_JUCE_HELPER_TARGETS 0 ZARV_JUCE_HELPER_TARGETS)
include(${ZARV_JUCE_HELPER_TARGETS})
include(${CMAKE_CURRENT_LIST_DIR}/ZarvWarnings.cmake)

add_subdirectory(multiversion)
add_subdirectory(engine/dsp)
add_subdirectory(tools/signals)

if(ZARV_BUILD_TESTS)
    include(${CMAKE_CURRENT_LIST_DIR}/ZarvGTest.cmake)
    find_package(PkgConfig REQUIRED)
    enable_testing()
    add_subdirectory(tests/engine/dsp)
endif()
