#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Gives every file of the project that can hold a comment its licence header,
# where it has none yet: the copyright line and the licence identifier, in the
# comment style of the file's type. Files that cannot hold a comment (pictures,
# JSON, fixtures, the Debian changelog template) are covered by .reuse/dep5.
# Safe to run again at any time, e.g. after a merge brought new files:
#   bash scripts/spdx-headers.sh        then   reuse lint
# It looks at the files git knows and the new ones it does not ignore.
set -euo pipefail
cd "$(dirname "$0")/.."

# Written in two pieces so that the licence scanner does not take these lines
# for this script's own header.
tag=SPDX
copyright="$tag-FileCopyrightText: 2026 The Varnok developers"

licence_of() {
    case $1 in
    # AppStream asks for metadata under a permissive licence; the file says which.
    desktop/metainfo.xml.in) echo CC0-1.0 ;;
    *) echo GPL-3.0-or-later ;;
    esac
}

# The comment style of a file; "none" for a file that needs no header, nothing
# for a file left to .reuse/dep5.
style_of() {
    case $1 in
    # The licence texts, and the file that covers the rest.
    LICENSES/* | .reuse/*) echo none ;;
    # CI's entry point is left as the CI set-up wrote it.
    .ci/*) return ;;
    *.cpp | *.cc | *.c | *.h | *.hpp) echo slashes ;;
    *.sh | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt | *.desktop | *.desktop.in | *.toml | *.yml | \
        *.yaml | .gitignore | */.gitignore | .clang-format | *.lintian-overrides) echo hash ;;
    *.xml | *.xml.in | *.svg) echo xml ;;
    *.md) echo markdown ;;
    *.[1-8] | *.[1-8].in) echo troff ;;
    *) if head -c 2 "$1" | grep -q '^#!'; then echo hash; fi ;;
    esac
}

has_header() {
    head -n 15 "$1" | grep -q "$tag-License-Identifier:"
}

# Prints the file with its header: after a "#!" line or an XML declaration,
# which must stay first, otherwise at the top; a blank line follows it.
with_header() {
    local file=$1 style=$2 licence
    licence="$tag-License-Identifier: $(licence_of "$file")"
    local first keep=0
    first=$(head -n 1 "$file")
    case $style:$first in
    hash:'#!'* | xml:'<?xml'*) keep=1 ;;
    esac
    [ $keep -eq 1 ] && printf '%s\n' "$first"
    case $style in
    slashes) printf '// %s\n// %s\n' "$copyright" "$licence" ;;
    hash) printf '# %s\n# %s\n' "$copyright" "$licence" ;;
    xml) printf '<!-- %s -->\n<!-- %s -->\n' "$copyright" "$licence" ;;
    markdown) printf '<!--\n%s\n%s\n-->\n' "$copyright" "$licence" ;;
    troff) printf '.\\" %s\n.\\" %s\n' "$copyright" "$licence" ;;
    esac
    # The XML declaration is followed by the document, not by a blank line.
    [ "$style" != xml ] && echo
    tail -n +$((keep + 1)) "$file"
}

changed=0 left=()
while IFS= read -r file; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    style=$(style_of "$file")
    if [ -z "$style" ]; then
        left+=("$file")
        continue
    fi
    [ "$style" = none ] && continue
    has_header "$file" && continue
    tmp=$(mktemp)
    with_header "$file" "$style" >"$tmp"
    # cat keeps the file's own mode (scripts stay executable).
    cat "$tmp" >"$file"
    rm -f "$tmp"
    echo "header added: $file"
    changed=$((changed + 1))
done < <({ git ls-files; git ls-files --others --exclude-standard; } | sort -u)

echo "$changed file(s) given a header"
if [ ${#left[@]} -gt 0 ]; then
    echo "left to .reuse/dep5 (no comment possible or type unknown; reuse lint tells if one is uncovered):"
    printf '  %s\n' "${left[@]}"
fi
