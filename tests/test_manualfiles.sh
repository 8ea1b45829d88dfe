#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The files the manual page's FILES section names are the files the README
# lists under "What Varnok writes, and where": the same names, each file by
# its last path component (a folder with its slash).
set -uo pipefail
root="$(dirname "$0")/.."

# The last component of each path read on standard input (a folder keeps its
# slash), sorted, once each.
names() {
    while read -r path; do
        case "$path" in */) base=${path%/}; echo "${base##*/}/" ;; *) echo "${path##*/}" ;; esac
    done | sort -u
}

# .I entries of the FILES section (the roff escape of a hyphen undone).
manual=$(sed -n '/^\.SH FILES/,/^\.SH /p' "$root/docs/varnok.1.in" |
    sed -n -E 's/^\.I +([^ ]+).*/\1/p' | sed 's/\\-/-/g' | names)

# Backticked paths of the README's list (a name with a dot, or a folder).
readme=$(sed -n '/^What Varnok writes, and where:/,/^What it checks and refuses:/p' "$root/README.md" |
    grep -o '`[^`]*`' | tr -d '`' | grep -E '(/$|\.[a-z]+$)' | names)

if [ -z "$manual" ] || [ -z "$readme" ]; then
    echo "FAIL: no list found (manual page: ${manual:-none}; README: ${readme:-none})"
    exit 1
fi
if [ "$manual" != "$readme" ]; then
    echo "FAIL: the manual page and the README name different files"
    diff <(echo "$manual") <(echo "$readme") | sed -n 's/^</  only in the manual page:/p; s/^>/  only in the README:/p'
    exit 1
fi
echo "the manual page and the README name the same files:" $manual
