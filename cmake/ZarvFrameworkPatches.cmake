# Compiles the framework's modules with the patched files of cmake/framework-patches (the README
# there says what each mends and why). A mended file reaches the build through the module's file
# that includes it (juce_core.cpp for the core module, juce_audio_plugin_client_VST3.cpp for the
# VST3 wrapper): that file is copied with its includes pointed at the installed sources, except for
# the patched ones, which come from the build tree, and the framework's target of the same name
# then builds the copy in place of the original.

find_program(ZARV_PATCH patch REQUIRED DOC "GNU patch, for the framework's mends")

set(zarv_patched_dir "${CMAKE_BINARY_DIR}/framework-patched")
set(zarv_patches_dir "${CMAKE_CURRENT_LIST_DIR}/framework-patches")

# Each mend, one a line: the patch, the module's file that includes the mended one, and the
# mended file, both under the framework's modules folder.
set(zarv_framework_patches
    "base64-length-prefix.patch juce_core/juce_core.cpp juce_core/memory/juce_MemoryBlock.cpp"
    "vst3-state-trailer.patch juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp"
    "lv2-parameter-values.patch juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")

# Writes the patched copy of one file, with its own quoted includes that are relative to its
# folder pointed at the installed sources.
function(zarv_patch_file patch_name mended_file patched_file)
    set(original "${JUCE_MODULES_DIR}/${mended_file}")
    get_filename_component(original_dir "${original}" DIRECTORY)
    get_filename_component(patched_parent "${patched_file}" DIRECTORY)
    file(MAKE_DIRECTORY "${patched_parent}")

    execute_process(
        COMMAND "${ZARV_PATCH}" --quiet --force -o "${patched_file}.new" "${original}"
                "${zarv_patches_dir}/${patch_name}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "${patch_name} does not apply to ${original} "
                            "(a different framework version?):\n${patch_output}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zarv_patches_dir}/${patch_name}")

    file(READ "${patched_file}.new" patched)
    string(REGEX MATCHALL "#include \"[^\"]+\"" quoted_includes "${patched}")
    list(REMOVE_DUPLICATES quoted_includes)
    foreach(include IN LISTS quoted_includes)
        string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" included "${include}")
        if(EXISTS "${original_dir}/${included}")
            string(REPLACE "${include}" "#include \"${original_dir}/${included}\"" patched "${patched}")
        endif()
    endforeach()
    zarv_write_if_changed("${patched_file}" "${patched}")
endfunction()

# Written only when it changes, so that a new configure run does not rebuild the module.
function(zarv_write_if_changed file content)
    file(WRITE "${file}.new" "${content}")
    configure_file("${file}.new" "${file}" COPYONLY)
endfunction()

set(zarv_patched_unity_files)
foreach(entry IN LISTS zarv_framework_patches)
    separate_arguments(entry)
    list(GET entry 0 patch_name)
    list(GET entry 1 unity_file)
    list(GET entry 2 mended_file)
    set(patched_file "${zarv_patched_dir}/${mended_file}")
    zarv_patch_file("${patch_name}" "${mended_file}" "${patched_file}")

    if(NOT unity_file IN_LIST zarv_patched_unity_files)
        list(APPEND zarv_patched_unity_files "${unity_file}")
        get_filename_component(unity_dir "${JUCE_MODULES_DIR}/${unity_file}" DIRECTORY)
        file(READ "${JUCE_MODULES_DIR}/${unity_file}" unity)
        string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${unity_dir}/\\1\"" unity "${unity}")
        string(MAKE_C_IDENTIFIER "${unity_file}" unity_key)
        set(zarv_unity_${unity_key} "${unity}")
    endif()

    string(MAKE_C_IDENTIFIER "${unity_file}" unity_key)
    set(original_include "#include \"${JUCE_MODULES_DIR}/${mended_file}\"")
    string(FIND "${zarv_unity_${unity_key}}" "${original_include}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${unity_file} no longer includes ${mended_file}")
    endif()
    string(REPLACE "${original_include}" "#include \"${patched_file}\"" zarv_unity_${unity_key}
                   "${zarv_unity_${unity_key}}")
endforeach()

# The framework's target named after each such file (juce_core, juce_audio_plugin_client_VST3)
# lists it among its sources: the copy takes its place there.
foreach(unity_file IN LISTS zarv_patched_unity_files)
    string(MAKE_C_IDENTIFIER "${unity_file}" unity_key)
    set(patched_unity "${zarv_patched_dir}/${unity_file}")
    get_filename_component(patched_unity_dir "${patched_unity}" DIRECTORY)
    file(MAKE_DIRECTORY "${patched_unity_dir}")
    zarv_write_if_changed("${patched_unity}" "${zarv_unity_${unity_key}}")

    get_filename_component(module_target "${unity_file}" NAME_WE)
    get_target_property(module_sources ${module_target} INTERFACE_SOURCES)
    list(FIND module_sources "${JUCE_MODULES_DIR}/${unity_file}" listed)
    if(listed EQUAL -1)
        message(FATAL_ERROR "${module_target} no longer builds ${unity_file}")
    endif()
    list(TRANSFORM module_sources REPLACE "^${JUCE_MODULES_DIR}/${unity_file}$" "${patched_unity}")
    set_target_properties(${module_target} PROPERTIES INTERFACE_SOURCES "${module_sources}")
endforeach()
