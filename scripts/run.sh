#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what is missing, builds Varnok in Release, copies the program into
# a portable folder of its own in the user's data folder and starts it there.
# The program keeps database.txt beside itself in that folder, where neither a
# rebuild nor removing build/ can reach it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)"

portable="${XDG_DATA_HOME:-$HOME/.local/share}/Varnok/portable"
mkdir -p "$portable"
# Earlier versions of this script ran the program inside build/release/app and
# kept the database there: take it along once, before a rebuild loses it.
if [ ! -e "$portable/database.txt" ] && [ -f build/release/app/database.txt ]; then
    # Under a temporary name first: a copy cut short is never taken for the database.
    cp -p build/release/app/database.txt "$portable/database.txt.new"
    mv -f "$portable/database.txt.new" "$portable/database.txt"
    echo "copied the item database from build/release/app to $portable"
fi
install -m 755 build/release/app/varnok "$portable/varnok.new"
mv -f "$portable/varnok.new" "$portable/varnok"
echo "item database: $portable/database.txt"
exec "$portable/varnok" "$@"
