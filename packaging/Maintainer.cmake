# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Who maintains the package that this build makes, as "Name <address>". Taken
# the way Debian's own tools (dch, debchange) take the builder: the address
# from DEBEMAIL, which may be "Name <address>" itself, and the name from
# DEBFULLNAME, else from DEBEMAIL. Without an address and a name from these,
# it is the project's own default. Used in script mode by a test too.
set(VARNOK_DEFAULT_MAINTAINER "Varnok developers <varnok@varnok.org>")

function(varnok_maintainer out)
    set(maintainer "${VARNOK_DEFAULT_MAINTAINER}")
    string(STRIP "$ENV{DEBEMAIL}" email)
    string(STRIP "$ENV{DEBFULLNAME}" name)
    if(email MATCHES "^(.*[^ ]) *<([^<>]+)>$")
        set(address "${CMAKE_MATCH_2}")
        if(name STREQUAL "")
            set(name "${CMAKE_MATCH_1}")
        endif()
    else()
        set(address "${email}")
    endif()
    if(NOT address MATCHES "^[^ <>@]+@[^ <>@]+$")
        if(NOT address STREQUAL "")
            message(WARNING "DEBEMAIL holds no address (${email}): the package names ${maintainer}")
        endif()
    elseif(name STREQUAL "" OR name MATCHES "[<>,]")
        message(WARNING "Set DEBFULLNAME to your name (DEBEMAIL gives only ${address}): "
                        "the package names ${maintainer}")
    else()
        set(maintainer "${name} <${address}>")
    endif()
    set(${out} "${maintainer}" PARENT_SCOPE)
endfunction()
