# Compiles the framework's core module with the patched files of cmake/framework-patches (the
# README there says what each mends and why). The module's own juce_core.cpp is copied with its
# includes pointed at the installed sources, except for the patched ones, which come from the
# build tree; the module target then builds the copy in place of the original.

find_program(ZARV_PATCH patch REQUIRED DOC "GNU patch, for the framework's mends")

set(zarv_core_sources "${JUCE_MODULES_DIR}/juce_core")
set(zarv_patched_dir "${CMAKE_BINARY_DIR}/framework-patched")
set(zarv_patches_dir "${CMAKE_CURRENT_LIST_DIR}/framework-patches")

# Each patch and the core module's file it mends.
set(zarv_framework_patches "base64-length-prefix.patch=memory/juce_MemoryBlock.cpp")

file(READ "${zarv_core_sources}/juce_core.cpp" zarv_core_unity)
string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${zarv_core_sources}/\\1\"" zarv_core_unity
       "${zarv_core_unity}")

foreach(entry IN LISTS zarv_framework_patches)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 patch_name)
    list(GET entry 1 mended_file)
    set(patched_file "${zarv_patched_dir}/${mended_file}")
    get_filename_component(patched_parent "${patched_file}" DIRECTORY)
    file(MAKE_DIRECTORY "${patched_parent}")

    execute_process(
        COMMAND "${ZARV_PATCH}" --quiet --force -o "${patched_file}" "${zarv_core_sources}/${mended_file}"
                "${zarv_patches_dir}/${patch_name}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "${patch_name} does not apply to ${zarv_core_sources}/${mended_file} "
                            "(a different framework version?):\n${patch_output}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zarv_patches_dir}/${patch_name}")

    set(original_include "#include \"${zarv_core_sources}/${mended_file}\"")
    string(FIND "${zarv_core_unity}" "${original_include}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "juce_core.cpp no longer includes ${mended_file}")
    endif()
    string(REPLACE "${original_include}" "#include \"${patched_file}\"" zarv_core_unity "${zarv_core_unity}")
endforeach()

# Written only when it changes, so that a new configure run does not rebuild the module.
file(WRITE "${zarv_patched_dir}/juce_core.cpp.new" "${zarv_core_unity}")
configure_file("${zarv_patched_dir}/juce_core.cpp.new" "${zarv_patched_dir}/juce_core.cpp" COPYONLY)

get_target_property(zarv_core_module_sources juce_core INTERFACE_SOURCES)
list(TRANSFORM zarv_core_module_sources REPLACE "^${zarv_core_sources}/juce_core\\.cpp$"
     "${zarv_patched_dir}/juce_core.cpp")
set_target_properties(juce_core PROPERTIES INTERFACE_SOURCES "${zarv_core_module_sources}")
