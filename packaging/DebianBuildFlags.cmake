# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Debian's compiler and linker flags, as its package builds take them from
# dpkg-buildflags, with every hardening feature on: PIE, RELRO and BIND_NOW,
# _FORTIFY_SOURCE and the stack protector. They come after the build type's
# flags, so Debian's -O2 wins over Release's -O3, as in Debian's own builds.
# DEB_BUILD_MAINT_OPTIONS and DEB_*FLAGS_APPEND set by the builder still count;
# hardening=+all comes first, so the builder may turn a feature off again.
function(varnok_debian_buildflags cppflags_out cxxflags_out ldflags_out)
    find_program(VARNOK_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
    set(options "hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        # Run from the source folder, so that -ffile-prefix-map maps it to "."
        # and the binary does not carry the build machine's paths.
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${options}"
                    ${VARNOK_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        set(${kind} ${flags})
    endforeach()
    message(STATUS "Debian build flags: ${CPPFLAGS} ${CXXFLAGS} | ${LDFLAGS}")
    set(${cppflags_out} ${CPPFLAGS} PARENT_SCOPE)
    set(${cxxflags_out} ${CXXFLAGS} PARENT_SCOPE)
    set(${ldflags_out} ${LDFLAGS} PARENT_SCOPE)
endfunction()
