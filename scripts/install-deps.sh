#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Varnok need,
# skipping those already present. Uses sudo when not run as root.
set -euo pipefail

packages=(
    g++ cmake make pkgconf
    qt6-base-dev          # Qt Core, Gui, Widgets, Test
    qt6-translations-l10n # Qt's own texts (file dialog, buttons) in Chinese
    fonts-wqy-zenhei      # a CJK font for the captions and grid labels
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
