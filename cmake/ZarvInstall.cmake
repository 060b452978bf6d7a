# Installing as Linux audio software is installed: the plug-in bundles where hosts look for them,
# the standalone application with a desktop entry and icon, the command-line tools with man pages,
# and a Debian package of all of it (cpack -G DEB).

include(GNUInstallDirs)

set(ZARV_SHIP_DIR ${CMAKE_SOURCE_DIR}/tools/ship)
set(ZARV_MAN_DIR ${CMAKE_BINARY_DIR}/man)

find_program(ZARV_HELP2MAN help2man REQUIRED)
find_program(ZARV_GZIP gzip REQUIRED)

# Man pages are compressed, as Debian's policy wants them; -n keeps the archive free of the build's
# time so the same build gives the same package.
function(zarv_compressed_man_page page source)
    add_custom_command(OUTPUT ${ZARV_MAN_DIR}/${page}.gz
        COMMAND ${ZARV_GZIP} -9 -n -c ${source} > ${ZARV_MAN_DIR}/${page}.gz
        DEPENDS ${source}
        VERBATIM)
    install(FILES ${ZARV_MAN_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    set(ZARV_MAN_PAGES ${ZARV_MAN_PAGES} ${ZARV_MAN_DIR}/${page}.gz PARENT_SCOPE)
endfunction()

# A command-line tool's page is made from its own --help, so the two cannot drift apart. Any
# arguments after the summary are a launcher to run the tool under.
function(zarv_tool_man_page target summary)
    set(page ${ZARV_MAN_DIR}/${target}.1)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ZARV_MAN_DIR}
        COMMAND ${ARGN} ${ZARV_HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
                --name=${summary} --output=${page} $<TARGET_FILE:${target}>
        DEPENDS ${target}
        VERBATIM)
    zarv_compressed_man_page(${target}.1 ${page})
    set(ZARV_MAN_PAGES ${ZARV_MAN_PAGES} PARENT_SCOPE)
endfunction()

set(ZARV_MAN_PAGES)
set(ZARV_VERSION ${PROJECT_VERSION})
# Dated as the tools' pages are, by SOURCE_DATE_EPOCH where a reproducible build sets it.
string(TIMESTAMP ZARV_MAN_DATE "%B %Y" UTC)
configure_file(${ZARV_SHIP_DIR}/zarv.1 ${ZARV_MAN_DIR}/zarv.1 @ONLY)
zarv_compressed_man_page(zarv.1 ${ZARV_MAN_DIR}/zarv.1)
zarv_tool_man_page(zarv-render "render audio files through the Zarv drum-room compressor")
if(TARGET zarv-snapshot)
    # The snapshot tool is a GUI program: where a virtual display is at hand, its help is read
    # on one, so that the build never depends on a display being there.
    find_program(ZARV_XVFB_RUN xvfb-run)
    if(ZARV_XVFB_RUN)
        zarv_tool_man_page(zarv-snapshot "draw the Zarv editor into a picture" ${ZARV_XVFB_RUN} -a)
    else()
        zarv_tool_man_page(zarv-snapshot "draw the Zarv editor into a picture")
    endif()
endif()
add_custom_target(zarv_man_pages ALL DEPENDS ${ZARV_MAN_PAGES})

# Plug-in bundles: the module from the target (so that installing can strip it), the descriptions
# that the framework's helper wrote beside it from the bundle folder.
install(TARGETS Zarv_LV2 LIBRARY DESTINATION lib/lv2/Zarv.lv2)
install(DIRECTORY $<TARGET_FILE_DIR:Zarv_LV2>/ DESTINATION lib/lv2/Zarv.lv2
    FILES_MATCHING PATTERN "*.ttl")
install(TARGETS Zarv_VST3
    LIBRARY DESTINATION lib/vst3/Zarv.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux)

# The standalone application takes the lower-case program name a shell user types.
install(PROGRAMS $<TARGET_FILE:Zarv_Standalone> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME zarv)
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zarv\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")

# A per-user install (prefix ~/.local) also links the bundles into ~/.lv2 and ~/.vst3, the folders
# where hosts look for a user's plug-ins. Anything there that is not a link is left alone.
install(CODE [[
    set(home "$ENV{HOME}")
    if(home AND "$ENV{DESTDIR}" STREQUAL "" AND CMAKE_INSTALL_PREFIX STREQUAL "${home}/.local")
        foreach(bundle lv2/Zarv.lv2 vst3/Zarv.vst3)
            get_filename_component(kind "${bundle}" DIRECTORY)
            get_filename_component(name "${bundle}" NAME)
            set(link "${home}/.${kind}/${name}")
            if(EXISTS "${link}" AND NOT IS_SYMLINK "${link}")
                message(WARNING "Left ${link} as it is: it is not a link to an installed bundle")
            else()
                file(MAKE_DIRECTORY "${home}/.${kind}")
                file(CREATE_LINK "${CMAKE_INSTALL_PREFIX}/lib/${bundle}" "${link}" SYMBOLIC)
                message(STATUS "Linked: ${link}")
            endif()
        endforeach()
    endif()
]])

install(TARGETS zarv-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zarv-snapshot)
    install(TARGETS zarv-snapshot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${ZARV_SHIP_DIR}/zarv.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${ZARV_SHIP_DIR}/icons/zarv-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME zarv.png)
endforeach()
# Debian wants a changelog beside the copyright; its one entry is this build's version, dated by
# SOURCE_DATE_EPOCH where a reproducible build sets it.
string(TIMESTAMP ZARV_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${ZARV_SHIP_DIR}/changelog ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
configure_file(${ZARV_SHIP_DIR}/copyright ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
    COMMAND ${ZARV_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/doc/changelog > ${CMAKE_BINARY_DIR}/doc/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog
    VERBATIM)
add_custom_target(zarv_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zarv)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${ZARV_MAKER_NAME}")
set(CPACK_PACKAGE_CONTACT "${ZARV_MAKER_NAME} <${ZARV_MAKER_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drum-room compressor with one control (LV2, VST3, standalone)")
set(CPACK_PACKAGE_DESCRIPTION
    "Zarv is a feedback compressor for drum-room recordings, modelled as a small
analog circuit, with one control: how hard the room is pushed. An input trim
learned from the material and an output gain that holds the loudness steady
keep the level the same across the whole travel. This package has the LV2 and
VST3 plug-ins, the standalone application (ALSA and JACK), zarv-render,
which runs the processor on audio files, and zarv-snapshot, which draws the
editor into pictures without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's X extensions (shared-memory drawing, cursors, screens, the screen saver) are opened
# by name at run time, so the package tools cannot see them in the programs' links; they are
# added to what the tools compute.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libxext6 libxcursor1 libxinerama1 libxrandr2 libxss1)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZARV_MAKER_WEBSITE}")
# JACK is loaded only when the user picks it, so the package merely suggests it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2 | pipewire-jack")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
