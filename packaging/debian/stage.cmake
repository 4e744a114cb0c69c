# Run by CPack on the staged tree before it makes the Debian package. Writes
# the two files Debian wants in the doc folder: the licence becomes the
# copyright file (in Debian's machine-readable format, which names the MIT
# licence "Expat"), and the release history, gzipped, the changelog. And takes
# out of the stripped programs what Debian's own packages leave out too: the
# compiler's name and version (.comment).

set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc_dir "${usr}/share/doc/seamwell")

file(STRINGS "${doc_dir}/LICENSE" license_lines)
set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
string(APPEND copyright "Upstream-Name: Seamwell\n\n")
set(licence_text "")
foreach(line IN LISTS license_lines)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
        string(APPEND copyright "Files: *\nCopyright: ${CMAKE_MATCH_1}\nLicense: Expat\n")
    elseif(line STREQUAL "")
        string(APPEND licence_text " .\n")
    elseif(NOT line STREQUAL "MIT License")
        string(APPEND licence_text " ${line}\n")
    endif()
endforeach()
# The licence's text starts after the blank line that follows its copyright line.
string(REGEX REPLACE "^( \\.\n)+" "" licence_text "${licence_text}")
string(APPEND copyright "${licence_text}")
file(WRITE "${doc_dir}/copyright" "${copyright}")
file(REMOVE "${doc_dir}/LICENSE")

# The newest entry must be the version being packaged.
set(changelog "${CMAKE_CURRENT_LIST_DIR}/changelog")
file(STRINGS "${changelog}" newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^seamwell \\(${CPACK_PACKAGE_VERSION}\\) ")
    message(FATAL_ERROR "${changelog} starts with '${newest}': "
                        "add an entry for version ${CPACK_PACKAGE_VERSION} at its top")
endif()
# -n: no name or date in the gzip header, so the same text gives the same bytes.
execute_process(
    COMMAND gzip -9n
    INPUT_FILE "${changelog}"
    OUTPUT_FILE "${doc_dir}/changelog.gz"
    COMMAND_ERROR_IS_FATAL ANY)

file(GLOB programs "${usr}/bin/*")
foreach(program IN LISTS programs)
    execute_process(
        COMMAND objcopy --remove-section=.comment "${program}"
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
