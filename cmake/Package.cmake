# The Debian package, made by CPack from what `cmake --install` puts in place
# (`cpack --preset deb`, or `./dev package` for the hardened release build).
# Its dependencies come from dpkg-shlibdeps, run on the stripped programs.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME seamwell)
set(CPACK_PACKAGE_VENDOR "${SEAMWELL_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "${SEAMWELL_PUBLISHER} <seamwell@example.org>"
    CACHE STRING "The Debian package's maintainer, as name <address>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "keep the normal and grouted versions of tile graphics in step")
set(CPACK_PACKAGE_DESCRIPTION [=[
A game reads 4-bit BMP files with fixed names; each has a grouted 8-bit twin
in which every tile is framed by one-pixel grout lines and the mask is merged
into the picture as a reserved colour. Seamwell converts the newer file of
each pair into the older one, exact to the byte, and gives it the same date,
so either version can be edited in any paint program.
.
This package holds the window (seamwell) and the command for scripts and
asset pipelines (seamwell-sync), which can also sync each time a file is
saved.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET seamwell)
    # dpkg-shlibdeps sees the Qt libraries, not the plugin through which Qt
    # reaches the display: without it no window opens. The log's font is
    # Liberation Mono where Courier New is missing.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation2)
endif()
# Debian's files in the doc folder and the programs' last touch, in the staged tree.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/stage.cmake)

include(CPack)
