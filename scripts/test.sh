#!/usr/bin/env bash
# Installs what is missing, builds Varnok with warnings as errors and runs the
# whole test suite through CTest on the offscreen Qt platform; then the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer, and short
# fuzz runs of the stash reader, the stash writer and the database parser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVARNOK_WERROR=ON >/dev/null
cmake --build build/test --parallel "$(nproc)"
ctest --test-dir build/test --output-on-failure

# Any sanitizer report fails the test it comes from: leaks included, and the
# build makes every undefined behaviour fatal. No suppression is needed: on the
# offscreen platform Qt leaves nothing that LeakSanitizer reports.
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DVARNOK_WERROR=ON -DVARNOK_SANITIZE=ON >/dev/null
cmake --build build/asan --parallel "$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build/asan --output-on-failure

bash scripts/fuzz.sh 15
