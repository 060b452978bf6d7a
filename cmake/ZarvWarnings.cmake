# Our own targets build with the framework's recommended warnings, as errors.
add_library(zarv_warnings INTERFACE)
target_link_libraries(zarv_warnings INTERFACE juce::juce_recommended_warning_flags)
target_compile_options(zarv_warnings INTERFACE -Werror)
