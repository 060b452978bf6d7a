# The framework's modules are compiled once, into zarv_juce, and every target of ours links that
# library instead of the modules themselves (their sources would otherwise be compiled again
# into each target that uses them).

include(${CMAKE_CURRENT_LIST_DIR}/ZarvFrameworkPatches.cmake)

# Debian builds the framework against the system's image and audio codec libraries; for Windows
# they are static builds of the same sources (tools/windows-deps).
include(${CMAKE_CURRENT_LIST_DIR}/ZarvPkgLibrary.cmake)
zarv_pkg_library(zarv_codecs flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

# JACK for the standalone application on Linux: the framework needs only the headers, as it loads
# the library when a JACK device is looked for, so the program still starts where JACK is not
# installed.
if(NOT WIN32)
    find_path(ZARV_JACK_INCLUDE_DIR jack/jack.h REQUIRED DOC "JACK's headers (libjack-jackd2-dev)")
endif()

# One static build of the given modules with our configuration; the extra definitions are the
# framework's options (a test-only build with plug-in hosting uses this too).
function(zarv_add_juce_library name)
    cmake_parse_arguments(PARSE_ARGV 1 ZARV "" "" "MODULES;DEFINITIONS")
    add_library(${name} STATIC)

    target_link_libraries(${name}
        PRIVATE
            ${ZARV_MODULES}
        PUBLIC
            juce::juce_recommended_config_flags
            zarv_codecs)

    target_compile_definitions(${name}
        PUBLIC
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_VST3_CAN_REPLACE_VST2=0
            JUCE_MODAL_LOOPS_PERMITTED=1
            ${ZARV_DEFINITIONS}
        INTERFACE
            $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)

    target_include_directories(${name}
        INTERFACE
            $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)

    # For the test builds: the framework's debug mode (its assertions and leak checks live) at any
    # optimisation, and a failed assertion, logged as usual, ends the program, so that the test
    # that tripped it fails (by default it is only logged).
    if(ZARV_FATAL_ASSERTIONS)
        target_compile_definitions(${name} PUBLIC
            JUCE_FORCE_DEBUG=1
            "JUCE_LOG_CURRENT_ASSERTION=juce::logAssertion (__FILE__, __LINE__), __builtin_abort()")
    endif()
endfunction()

# The standalone's device types: ALSA and JACK on Linux; on Windows the framework's defaults, Windows
# Audio and DirectSound (ASIO needs an SDK that is not packaged).
zarv_add_juce_library(zarv_juce
    MODULES
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_gui_extra
    DEFINITIONS
        $<$<NOT:$<PLATFORM_ID:Windows>>:JUCE_JACK=1>)

if(NOT WIN32)
    # Without it the application would appear in JACK's patchbays under the framework's name.
    target_compile_definitions(zarv_juce PRIVATE JUCE_JACK_CLIENT_NAME="Zarv")
    target_include_directories(zarv_juce PRIVATE ${ZARV_JACK_INCLUDE_DIR})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ZarvWarnings.cmake)
