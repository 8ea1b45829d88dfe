#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Peak memory and the longest stretch of the window's thread for each crafted
# file at the read limit, each case a whole process of varnok_crafted (the main
# window and its documents, driven as a user would). Prints a Markdown table.
#   bash bench/crafted.sh [VARNOK_CRAFTED]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/bench/bench/varnok_crafted}
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo '| case | file | peak memory (VmHWM) | peak / file | bound: 4 × file + 64 MiB | longest stretch of the window thread | met | message |'
echo '|---|---|---|---|---|---|---|---|'
for kind in stash empty67m names26m line256m; do
    mkdir "$work/$kind"
    read -r name size peak stretch message < <("$binary" "$kind" "$work/$kind")
    rm -rf "${work:?}/$kind"
    awk -v name="$name" -v size="$size" -v peak="$peak" -v stretch="$stretch" -v message="$message" 'BEGIN {
        mib = 1024 * 1024
        bound = 4 * size + 64 * mib
        met = (peak * 1024 <= bound && stretch <= 250) ? "yes" : "**no**"
        printf "| %s | %.1f MiB | %.1f MiB | %.2f × | %.0f MiB | %d ms | %s | %s |\n",
            name, size / mib, peak / 1024, peak * 1024 / size, bound / mib, stretch, met, message
    }'
done
