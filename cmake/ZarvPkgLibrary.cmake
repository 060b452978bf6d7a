# zarv_pkg_library(TARGET MODULE...): an interface library of packages that pkg-config knows,
# linked as the system's build of them needs: through pkg-config's imported target on Linux; on
# Windows, where they are static builds (tools/windows-deps), with every library they need by its
# whole path (a plug-in's link does not carry the libraries' directories), each once where it last
# appears, so that it still comes after those that use it, and with the packages' own definitions.
function(zarv_pkg_library target)
    pkg_check_modules(${target}_PKG REQUIRED IMPORTED_TARGET ${ARGN})
    add_library(${target} INTERFACE)
    if(NOT WIN32)
        target_link_libraries(${target} INTERFACE PkgConfig::${target}_PKG)
        return()
    endif()

    target_include_directories(${target} INTERFACE ${${target}_PKG_STATIC_INCLUDE_DIRS})
    target_compile_options(${target} INTERFACE ${${target}_PKG_STATIC_CFLAGS_OTHER})
    set(libraries ${${target}_PKG_STATIC_LIBRARIES})
    list(REVERSE libraries)
    list(REMOVE_DUPLICATES libraries)
    list(REVERSE libraries)
    foreach(library IN LISTS libraries)
        find_library(ZARV_STATIC_${library} NAMES lib${library}.a HINTS ${${target}_PKG_STATIC_LIBRARY_DIRS}
                     REQUIRED)
        target_link_libraries(${target} INTERFACE ${ZARV_STATIC_${library}})
    endforeach()
endfunction()
