#!/usr/bin/env bash
# Installs what is missing, builds Varnok in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVARNOK_TESTS=OFF >/dev/null
cmake --build build/release --parallel "$(nproc)"
exec build/release/app/varnok
