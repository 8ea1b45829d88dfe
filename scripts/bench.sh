#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release and runs them:
# each figure beside its baseline, measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh libbenchmark-dev
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVARNOK_TESTS=OFF -DVARNOK_BENCH=ON >/dev/null
cmake --build build/bench --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
build/bench/bench/bench_core --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
build/bench/bench/bench_form1 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
