# The framework's modules are compiled once, into zarv_juce, and every target of ours links that
# library instead of the modules themselves (their sources would otherwise be compiled again
# into each target that uses them).

# Debian builds the framework against the system's image and audio codec libraries.
pkg_check_modules(ZARV_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

# JACK for the standalone application: the framework needs only the headers, as it loads the library
# when a JACK device is looked for, so the program still starts where JACK is not installed.
find_path(ZARV_JACK_INCLUDE_DIR jack/jack.h REQUIRED DOC "JACK's headers (libjack-jackd2-dev)")

add_library(zarv_juce STATIC)

target_link_libraries(zarv_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::ZARV_CODECS)

target_compile_definitions(zarv_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_JACK=1
    INTERFACE
        $<TARGET_PROPERTY:zarv_juce,COMPILE_DEFINITIONS>)

# Without it the application would appear in JACK's patchbays under the framework's name.
target_compile_definitions(zarv_juce PRIVATE JUCE_JACK_CLIENT_NAME="Zarv")

target_include_directories(zarv_juce
    PRIVATE
        ${ZARV_JACK_INCLUDE_DIR}
    INTERFACE
        $<TARGET_PROPERTY:zarv_juce,INCLUDE_DIRECTORIES>)

# Our own targets build with the framework's recommended warnings, as errors.
add_library(zarv_warnings INTERFACE)
target_link_libraries(zarv_warnings INTERFACE juce::juce_recommended_warning_flags)
target_compile_options(zarv_warnings INTERFACE -Werror)
