#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package varnok_<version>_amd64.deb in the project folder:
# a Release build, installed under /usr by CPack's DEB generator, with the
# library dependencies worked out by dpkg-shlibdeps.
#   sudo apt-get install ./varnok_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh "Debian packaging tools" dpkg-dev file
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)"
# A package left by an earlier version would be taken for this one.
rm -f build/release/varnok_*_amd64.deb
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls build/release/varnok_*_amd64.deb)
mv -f "$deb" .
echo "built $(basename "$deb")"
dpkg-deb --field "$(basename "$deb")" Package Version Depends Recommends
