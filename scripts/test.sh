#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what is missing, builds Varnok with warnings as errors and runs the
# whole test suite through CTest on the offscreen Qt platform (the licence
# check `reuse lint` among them); then builds the Debian package and checks it
# (lintian, hardening-check, appstreamcli); then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and short fuzz runs of the
# stash reader, the stash writer and the database parser.
# For the quick loop while working: ctest --preset unit (after this script or
# cmake --preset test && cmake --build --preset test).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh "desktop file validators and the licence check" desktop-file-utils appstream reuse
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
cmake --preset test >/dev/null
cmake --build --preset test --parallel "$(nproc)"
ctest --preset test

bash scripts/check-package.sh

# Any sanitizer report fails the test it comes from: leaks included, and the
# build makes every undefined behaviour fatal. No suppression is needed: on the
# offscreen platform Qt leaves nothing that LeakSanitizer reports.
cmake --preset asan >/dev/null
cmake --build --preset asan --parallel "$(nproc)"
ctest --preset asan

bash scripts/fuzz.sh 15
