#!/usr/bin/env bash
# Makes docs/screenshot.png from the real program: starts Varnok on a virtual
# X display, opens a small stash file through the window's own open command
# and file dialog, and takes a picture of the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh "virtual display and screenshot tools" xvfb xdotool imagemagick
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)"

work=$(mktemp -d)
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
# The program keeps database.txt beside itself: run a copy in a folder of its own.
cp build/release/app/varnok "$work/"
# Four runes at (0,0), (3,6), (9,9) and (5,2).
printf 'JM\x04\x00''\x10\x00\xA0\x00\x05\x00\xF8\x7C\xEF\x03''\x10\x00\xA0\x00\x05\x8C\xF9\x7C\xEF\x03''\x10\x00\xA0\x00\x05\x64\xFA\x7C\xEF\x03''\x10\x00\xA0\x00\x05\x94\xF8\x7C\xEF\x03' \
    >"$work/stash.vlk"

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
xdotool type --delay 20 "$work/stash.vlk"
xdotool key Return
sleep 1
xdotool key Return # closes the count message
sleep 0.5
import -window "$main" docs/screenshot.png
echo "wrote docs/screenshot.png"
