# What makes Seamwell a desktop program beside its binaries: its icon, drawn
# at build time from one picture (packaging/icon/draw_icon.py) for the Linux
# icon theme, the Qt window and the Windows window's resource script; and, on
# Linux, the desktop entry, the AppStream metadata, the man pages, the bash
# completion and the documents that `cmake --install` puts beside the
# programs. Included after the programs' targets are defined.

# The name desktops know the window program by: its desktop entry's and its
# AppStream metadata's, and the one the Qt window gives Wayland.
set(SEAMWELL_APP_ID org.seamwell.seamwell)

if(TARGET seamwell)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)

    set(seamwell_icon_dir ${PROJECT_BINARY_DIR}/icon)
    set(seamwell_icon_sizes 16 22 24 32 48 64 128 256)
    set(seamwell_icon_pngs)
    foreach(size IN LISTS seamwell_icon_sizes)
        list(APPEND seamwell_icon_pngs ${seamwell_icon_dir}/${size}x${size}/seamwell.png)
    endforeach()

    add_custom_command(
        OUTPUT ${seamwell_icon_dir}/seamwell.svg ${seamwell_icon_dir}/seamwell.ico
               ${seamwell_icon_pngs}
        COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/icon/draw_icon.py
                ${seamwell_icon_dir}
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/icon/draw_icon.py
        COMMENT "Drawing the icon"
        VERBATIM)
    add_custom_target(seamwell_icon ALL
        DEPENDS ${seamwell_icon_dir}/seamwell.svg ${seamwell_icon_dir}/seamwell.ico
                ${seamwell_icon_pngs})
endif()

if(TARGET seamwell AND WIN32)
    # windres looks for the resource script's "seamwell.ico" in the include
    # directories; seamwell_ui hands them to every program that links it (the
    # window and its self-test both compile the script).
    target_include_directories(seamwell_ui INTERFACE ${seamwell_icon_dir})
    add_dependencies(seamwell_ui seamwell_icon)
    set_property(SOURCE apps/seamwell/seamwell.rc APPEND PROPERTY
        OBJECT_DEPENDS ${seamwell_icon_dir}/seamwell.ico)
elseif(TARGET seamwell)
    # The window's icon at run time, under :/icons/NxN/seamwell.png.
    qt_add_resources(seamwell_ui seamwell_icon_resources
        PREFIX /icons
        BASE ${seamwell_icon_dir}
        FILES ${seamwell_icon_pngs})
    # Public: the window's test checks the name too.
    target_compile_definitions(seamwell_ui PUBLIC SEAMWELL_APP_ID="${SEAMWELL_APP_ID}")
endif()

install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(WIN32)
    # Each program's version resource, which Explorer's Properties show and
    # which says the same version as --version and the installer: product and
    # file version from the project's, the copyright line from the licence.
    enable_language(RC)
    file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE seamwell_rc_copyright
        REGEX "^Copyright " LIMIT_COUNT 1)
    set(seamwell_rc_descriptions
        "seamwell-sync|Seamwell sync command: keeps the normal and grouted graphics in step")
    if(TARGET seamwell)
        list(APPEND seamwell_rc_descriptions
            "seamwell|Seamwell: keeps the normal and grouted versions of tile graphics in step")
    endif()
    foreach(entry IN LISTS seamwell_rc_descriptions)
        string(REPLACE "|" ";" entry "${entry}")
        list(GET entry 0 seamwell_rc_program)
        list(GET entry 1 seamwell_rc_description)
        set(seamwell_rc_file ${seamwell_rc_program}.exe)
        configure_file(packaging/windows/version.rc.in
            ${PROJECT_BINARY_DIR}/${seamwell_rc_program}-version.rc @ONLY)
        target_sources(${seamwell_rc_program} PRIVATE
            ${PROJECT_BINARY_DIR}/${seamwell_rc_program}-version.rc)
    endforeach()
    return()
endif()

# Man pages, gzipped as man reads them and Debian ships them (-n: no name or
# date in the header, so the same page gives the same bytes).
set(seamwell_man_pages seamwell-sync)
if(TARGET seamwell)
    list(APPEND seamwell_man_pages seamwell)
endif()
set(seamwell_man_outputs)
foreach(page IN LISTS seamwell_man_pages)
    set(page_dir ${PROJECT_BINARY_DIR}/man)
    configure_file(packaging/linux/${page}.1.in ${page_dir}/${page}.1 @ONLY)
    add_custom_command(
        OUTPUT ${page_dir}/${page}.1.gz
        COMMAND gzip -9nf -k ${page_dir}/${page}.1
        DEPENDS ${page_dir}/${page}.1
        VERBATIM)
    list(APPEND seamwell_man_outputs ${page_dir}/${page}.1.gz)
endforeach()
add_custom_target(seamwell_man_pages ALL DEPENDS ${seamwell_man_outputs})
install(FILES ${seamwell_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES packaging/linux/seamwell-sync.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME seamwell-sync)

if(TARGET seamwell)
    install(FILES packaging/linux/seamwell.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${SEAMWELL_APP_ID}.desktop)
    configure_file(packaging/linux/seamwell.metainfo.xml.in
        ${PROJECT_BINARY_DIR}/${SEAMWELL_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${SEAMWELL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    foreach(size IN LISTS seamwell_icon_sizes)
        install(FILES ${seamwell_icon_dir}/${size}x${size}/seamwell.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    install(FILES ${seamwell_icon_dir}/seamwell.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
