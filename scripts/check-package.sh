#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package (scripts/package.sh) and judges it as Debian would:
# lintian with no error, warning or info tag left (an info tag that has to stay
# has a lintian override with its reason in packaging/lintian-overrides,
# installed as /usr/share/lintian/overrides/varnok),
# hardening-check on the program, the AppStream metainfo it installs checked
# pedantically, the file type as xdg-mime sees it, and the package's version
# the one that `varnok --version` says.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh "package checks" lintian devscripts appstream xdg-utils libfile-mimeinfo-perl shared-mime-info
bash scripts/package.sh
# The one that package.sh has just made, should older ones lie beside it.
deb=$(ls -t varnok_*.deb | head -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

echo "lintian $deb"
# Without --show-overrides: lintian counts a shown override as a failure.
# Run as root, lintian warns that it should not be: it then judges a copy of
# the package as a user without privileges.
if [ "$(id -u)" -eq 0 ]; then
    judge=$(mktemp -d)
    chmod 0755 "$judge"
    trap 'rm -rf "$root" "$judge"' EXIT
    install -d -m 0755 -o 65534 -g 65534 "$judge/home"
    install -m 0644 "$deb" "$judge/"
    # From a folder that user may enter: the checkout may lie under /root.
    (cd "$judge" && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$judge/home" \
        lintian --fail-on error,warning,info --display-info "$judge/$(basename "$deb")")
else
    lintian --fail-on error,warning,info --display-info "$deb"
fi

# Of hardening-check's tests, two cannot pass on Debian 12 whatever the flags:
# its C start files carry no control-flow protection (CET) note, so no program
# linked there has one (/usr/bin/ls neither); and the program calls no C library
# function whose buffer size the compiler knows, so _FORTIFY_SOURCE, which is
# on, finds nothing to replace and the test guesses "no". lintian's own
# hardening tags above cover fortify too.
hardening-check --nocfprotection --nofortify "$root/usr/bin/varnok"
hardening-check --nocfprotection --nofortify "$root/usr/bin/varnok-cli"
# The command line runs without a display: no window library may be linked.
if ldd "$root/usr/bin/varnok-cli" | grep -E 'libQt6(Gui|Widgets)'; then
    echo "varnok-cli links a window library" >&2
    exit 1
fi

appstreamcli validate --pedantic --no-net "$root"/usr/share/metainfo/*.metainfo.xml

# The file type the package installs, as the desktop's own query sees it:
# a stash by its name or its content, never a text that starts with "JM".
update-mime-database "$root/usr/share/mime" >/dev/null 2>&1
samples="$root/samples"
mkdir "$samples"
printf 'JM notes: buy runes\n' >"$samples/notes.txt"
printf 'JM notes: buy runes\n' >"$samples/notes"
printf 'JM\001\000\020\000\240\000\005\000\000\174\357\003' >"$samples/shared.bin"
printf 'anything' >"$samples/shared.vlk"
for sample in notes.txt:text/plain notes:text/plain shared.bin:application/x-varnok-stash \
    shared.vlk:application/x-varnok-stash; do
    file=${sample%%:*} expected=${sample#*:}
    found=$(XDG_DATA_DIRS="$root/usr/share:/usr/share" XDG_DATA_HOME="$root/none" XDG_CURRENT_DESKTOP= \
        xdg-mime query filetype "$samples/$file")
    if [ "$found" != "$expected" ]; then
        echo "xdg-mime query filetype $file: $found, not $expected" >&2
        exit 1
    fi
done

version=$(dpkg-deb --field "$deb" Version)
said=$(env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/varnok" --version)
if [ "$said" != "Varnok $version" ]; then
    echo "the package's version $version is not the program's: $said" >&2
    exit 1
fi
said=$("$root/usr/bin/varnok-cli" --version)
if [ "$said" != "varnok-cli $version" ]; then
    echo "the package's version $version is not the command line's: $said" >&2
    exit 1
fi
# A newcomer's first command: a stash listed, its JSON read by another tool.
printf 'JM\001\000\020\000\240\000\005\000\370\174\357\003' >"$samples/first.vlk"
XDG_DATA_HOME="$root/data" "$root/usr/bin/varnok-cli" list "$samples/first.vlk" --json | python3 -m json.tool >/dev/null
echo "package checks passed: $deb"
