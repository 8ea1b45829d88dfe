#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what is missing, builds Varnok with warnings as errors and runs the
# whole test suite through CTest on the offscreen Qt platform (the licence
# check `reuse lint` among them); then builds the Debian package and checks it
# (lintian, hardening-check, appstreamcli); then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and short fuzz runs of the
# stash reader, the stash writer and the database parser.
#
# Each stage prints one line as it ends; what the tools print on the way
# (compilers, CTest, lintian, the fuzzers) goes to build/test.log, and the
# end of a failed stage's part of it is shown. The last line is the verdict
# of every stage, for example:
#   tests 31/31, package checks passed, asan 31/31, fuzz 3/3: all passed
# A stage that fails does not stop the later ones; the exit status is 1 then.
# For the quick loop while working: ctest --preset unit (after this script or
# cmake --preset test && cmake --build --preset test).
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/verdict.sh
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p build
log=build/test.log
: >"$log"
words=()
failed=0

# Runs one stage, its output into the log; kind tells how to count it
# (see scripts/verdict.sh).
stage() {
    local label=$1 kind=$2 title=$3
    shift 3
    local output status=0
    output=$(mktemp)
    echo "$title ..."
    "$@" >"$output" 2>&1 || status=$?
    { echo "==== $title (exit status $status)"; cat "$output"; } >>"$log"
    if [ "$status" -ne 0 ]; then
        echo "---- the end of its output:"
        tail -n 30 "$output"
        echo "----"
        failed=$((failed + 1))
    fi
    words+=("$(stage_words "$label" "$kind" "$status" "$output")")
    echo "${words[-1]}"
    rm -f "$output"
}

tests() {
    bash scripts/install-deps.sh "desktop file validators and the licence check" desktop-file-utils appstream reuse &&
        cmake --preset test >/dev/null &&
        cmake --build --preset test --parallel "$(nproc)" &&
        ctest --preset test
}

# Any sanitizer report fails the test it comes from: leaks included, and the
# build makes every undefined behaviour fatal.
asan() {
    cmake --preset asan >/dev/null &&
        cmake --build --preset asan --parallel "$(nproc)" &&
        ctest --preset asan
}

stage tests ctest "build and tests" tests
stage "package checks" plain "the Debian package and its checks" bash scripts/check-package.sh
stage asan ctest "the tests with AddressSanitizer and UndefinedBehaviorSanitizer" asan
stage fuzz fuzz "fuzzing" bash scripts/fuzz.sh 15

echo "every tool's output: $log"
verdict_line "$failed" "${words[@]}"
[ "$failed" -eq 0 ]
