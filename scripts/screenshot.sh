#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Makes docs/screenshot.png from the real program: starts Varnok on a virtual
# X display, opens a small stash file through the window's own open command
# and file dialog, selects an item by clicking its cell on the grid, rests the
# mouse there until the cell's tooltip names its items, and takes a picture of
# the window with the tooltip.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh "virtual display and screenshot tools" xvfb xdotool imagemagick
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)"

work=$(mktemp -d)
# The stash lies where a player keeps one, so that the path box shows such a
# path; run as root (a build machine), a player's home stands in for root's.
home=$HOME
[ "$(id -u)" -eq 0 ] && home=/home/player
games="$home/Games/shared-stash"
if [ -e "$games" ]; then
    echo "$games exists already; move it away first" >&2
    exit 1
fi
app= xvfb=
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work" "$games"; rmdir "$home/Games" "$home" 2>/dev/null || true' EXIT
mkdir -p "$games"
# The program keeps database.txt beside itself: run a copy in a folder of its own,
# with a configuration of its own (it remembers the last folder opened).
cp build/release/app/varnok "$work/"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
# Five runes at (0,0), (3,6), (9,9), (5,2) and (3,6) again, the last one of
# another kind (its last byte 04).
rune() { printf '\x10\x00\xA0\x00\x05'"$1"'\x7C\xEF'"${2:-\\x03}"; }
{
    printf 'JM\x05\x00'
    rune '\x00\xF8'; rune '\x8C\xF9'; rune '\x64\xFA'; rune '\x94\xF8'; rune '\x8C\xF9' '\x04'
} >"$games/shared.vlk"
# The item database names both kinds (their bytes moved to cell 0, 0).
printf '\xEF\xBB\xBF%s\r\n%s\r\n' '伊斯|1X1|6号符文|1000A0000500F87CEF03' '拉尔|1X1|8号符文|1000A0000500F87CEF04' \
    >"$work/database.txt"

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1
"$work/varnok" &
app=$!

wait_for_window() { # name
    for _ in $(seq 50); do
        xdotool search --name "$1" 2>/dev/null | head -n 1 && return 0
        sleep 0.2
    done
    echo "no window named $1" >&2
    return 1
}

main=$(wait_for_window '^Varnok$')
# The open button's centre, in the window's logical pixels.
xdotool mousemove --window "$main" 436 32 click 1
sleep 1
xdotool type --delay 20 "$games/shared.vlk"
xdotool key Return
sleep 1
xdotool key Return # closes the count message
sleep 0.5
# Cell (3, 6) holds two runes: a click selects the first, and the grid highlights it.
xdotool mousemove --window "$main" 152 252 click 1
sleep 0.5
# Resting on the cell, the mouse gets its tooltip; the picture is taken from
# the screen, where the tooltip is a window of its own over the main window.
xdotool mousemove --window "$main" 154 254
sleep 2
eval "$(xdotool getwindowgeometry --shell "$main")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage docs/screenshot.png
echo "wrote docs/screenshot.png"
