# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs packaging/Maintainer.cmake for a table of DEBFULLNAME and DEBEMAIL
# settings (unset when empty) and compares the maintainer it names.
cmake_minimum_required(VERSION 3.25)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../packaging/Maintainer.cmake)

set(default "${VARNOK_DEFAULT_MAINTAINER}")
# Each case: what it shows | DEBFULLNAME | DEBEMAIL | the maintainer named
set(cases
    "neither set|||${default}"
    "name and address|Jane Doe|jane@example.org|Jane Doe <jane@example.org>"
    "DEBEMAIL with the name|Jane Doe|Jane Doe <jane@example.org>|Jane Doe <jane@example.org>"
    "name only in DEBEMAIL||Jane Doe <jane@example.org>|Jane Doe <jane@example.org>"
    "DEBFULLNAME wins over the name in DEBEMAIL|J. Doe|Jane Doe <jane@example.org>|J. Doe <jane@example.org>"
    "spaces around them|  Jane Doe |  jane@example.org  |Jane Doe <jane@example.org>"
    "address without a name||jane@example.org|${default}"
    "name without an address|Jane Doe||${default}"
    "no address in DEBEMAIL|Jane Doe|Jane Doe|${default}"
    "address with a space|Jane Doe|jane doe@example.org|${default}"
    "name with a comma|Doe, Jane|jane@example.org|${default}"
)

set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 what)
    list(GET fields 1 fullname)
    list(GET fields 2 email)
    list(GET fields 3 expected)
    foreach(variable DEBFULLNAME DEBEMAIL)
        unset(ENV{${variable}})
    endforeach()
    if(NOT fullname STREQUAL "")
        set(ENV{DEBFULLNAME} "${fullname}")
    endif()
    if(NOT email STREQUAL "")
        set(ENV{DEBEMAIL} "${email}")
    endif()
    varnok_maintainer(named)
    if(named STREQUAL expected)
        message(STATUS "PASS ${what}")
    else()
        message(STATUS "FAIL ${what}: named \"${named}\", expected \"${expected}\"")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) named the wrong maintainer")
endif()
