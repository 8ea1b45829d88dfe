#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what is missing, builds the benchmarks in Release and runs them:
# each figure beside its baseline, measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh "benchmark library" libbenchmark-dev
cmake --preset bench >/dev/null
cmake --build --preset bench --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
build/bench/bench/bench_core --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
build/bench/bench/bench_form1 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
build/bench/bench/bench_items --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
# The crafted files at the read limit: memory and the window thread's stretches.
bash bench/crafted.sh build/bench/bench/varnok_crafted
