#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the Debian 12 packages that building and running Varnok need, and
# any further group a script asks for:
#   install-deps.sh [LABEL PACKAGE...]
# Only what is missing is installed, one line per group; apt's own output goes
# to a log that is shown only when something fails. Uses sudo when not root.
set -euo pipefail

groups=(
    "build tools|g++ cmake make pkgconf"
    "Qt 6 (Core, Gui, Widgets, Test)|qt6-base-dev"
    "XXH3 hashes for the version store|libxxhash-dev"
    "Qt's own texts in Chinese|qt6-translations-l10n"
    "a CJK font for captions and grid labels|fonts-wqy-zenhei"
    "access control lists (who may write a folder; setfacl for the tests)|libacl1-dev acl"
)
if [ $# -gt 0 ]; then
    label=$1
    shift
    groups+=("$label|$*")
fi

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
updated=false

for group in "${groups[@]}"; do
    label=${group%%|*}
    missing=()
    for p in ${group#*|}; do
        installed "$p" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && continue
    if ! $updated; then
        "${sudo[@]}" apt-get update -qq >"$log" 2>&1 || { cat "$log"; exit 1; }
        updated=true
    fi
    echo "installing $label: ${missing[*]}"
    if ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}" >"$log" 2>&1; then
        tail -n 30 "$log"
        echo "could not install: ${missing[*]}" >&2
        exit 1
    fi
done
