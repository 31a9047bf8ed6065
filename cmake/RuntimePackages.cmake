# Run by `cmake --install` after everything else is installed: lists the Debian packages
# the installed programs and the session module need at run time, as dpkg-shlibdeps finds
# them from the shared libraries they link, prints the list and keeps it in
# PAWPALIO_RUNTIME_PACKAGES (below the prefix) as the Depends line of a package. SDL and
# libsecret are not among them: the program opens them when first needed and runs without.
# Qt SQL's SQLite driver is a plug-in Qt opens by name, which no linker sees: the history
# cannot do without it, so it is named here.
# Set by the install rule: PAWPALIO_RUNTIME_PACKAGES, PAWPALIO_RUNTIME_WORK (a scratch folder).

set(installed_elf_files "")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    if(NOT IS_SYMLINK "${file}" AND EXISTS "${file}")
        file(READ "${file}" magic LIMIT 4 HEX)
        if(magic STREQUAL "7f454c46")
            list(APPEND installed_elf_files "${file}")
        endif()
    endif()
endforeach()

find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_SHLIBDEPS)
    message(STATUS "Runtime packages: not listed (no dpkg-shlibdeps; it comes with dpkg-dev)")
    return()
endif()

# dpkg-shlibdeps works in a package's source tree: a throwaway one with a minimal control
# file.
set(work "${PAWPALIO_RUNTIME_WORK}")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/debian/control"
    "Source: kennelco-pawpalio\n\nPackage: kennelco-pawpalio\nArchitecture: any\n")
execute_process(COMMAND ${DPKG_SHLIBDEPS} -O ${installed_elf_files}
    WORKING_DIRECTORY "${work}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE substvars
    ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${work}")
string(REGEX MATCH "shlibs:Depends=([^\n]*)" depends "${substvars}")
if(NOT result EQUAL 0 OR NOT depends)
    message(FATAL_ERROR "dpkg-shlibdeps could not list the runtime packages:\n${errors}")
endif()

set(depends "${CMAKE_MATCH_1}, libqt6sql6-sqlite")
set(list_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${PAWPALIO_RUNTIME_PACKAGES}")
file(WRITE "${list_file}" "${depends}\n")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${list_file}")
message(STATUS "Runtime packages: ${depends}")
