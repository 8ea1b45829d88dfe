#!/usr/bin/env bash
# Installs what is missing, builds Varnok with warnings as errors and runs the
# whole test suite through CTest on the offscreen Qt platform.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVARNOK_WERROR=ON >/dev/null
cmake --build build/test --parallel "$(nproc)"
ctest --test-dir build/test --output-on-failure
