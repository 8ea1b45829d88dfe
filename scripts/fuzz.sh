#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the libFuzzer targets of fuzz/ with clang and runs each one for a
# bounded time: the seconds given as the first argument, 20 by default.
# Fails on the first crash, sanitizer report or broken property; the input
# that caused it is kept in build/fuzz/artifacts/. The corpus grown by earlier
# runs in build/fuzz/corpus/ is reused, beside the seeds that fuzz_seeds
# writes from the project's own reader, writer and database code.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
bash scripts/install-deps.sh "clang and libFuzzer" clang-14 libclang-rt-14-dev
build=build/fuzz
targets=(scanstash appendcopies database shareline)
cmake --preset fuzz >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz_seeds "${targets[@]/#/fuzz_}"
rm -rf "$build/seeds"
"$build/fuzz/fuzz_seeds" "$build/seeds"
mkdir -p "$build/artifacts"
passed=0
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t"
    log="$build/fuzz_$t.log"
    echo "fuzz_$t: ${seconds} s"
    if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" "$build/seeds/$t" 2>"$log"; then
        tail -n 40 "$log"
        echo "fuzz_$t failed; the input is kept in $build/artifacts/"
        echo "fuzz: $passed of ${#targets[@]} passed; fuzz_$t failed"
        exit 1
    fi
    grep -E '^Done' "$log"
    passed=$((passed + 1))
done
echo "fuzz: ${#targets[@]} of ${#targets[@]} passed"
