#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package varnok_<version>_<arch>.deb in the project folder:
# a Release build with Debian's build flags and hardening (dpkg-buildflags),
# installed under /usr by CPack's DEB generator, stripped, with the library
# dependencies worked out by dpkg-shlibdeps.
#   sudo apt-get install ./varnok_*.deb
# The package's maintainer is you when DEBFULLNAME and DEBEMAIL say so, as for
# Debian's own tools; else the project's default (packaging/Maintainer.cmake):
#   DEBFULLNAME="Your Name" DEBEMAIL=you@example.org bash scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh "Debian packaging tools" dpkg-dev file
# Configured each time: the maintainer is read from the environment.
cmake --preset package >/dev/null
cmake --build --preset package --parallel "$(nproc)"
# A package left by an earlier version would be taken for this one.
rm -f build/package/varnok_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/varnok_*.deb)
mv -f "$deb" .
echo "built $(basename "$deb")"
dpkg-deb --field "$(basename "$deb")" Package Version Maintainer Depends Recommends
