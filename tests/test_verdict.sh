#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The verdict line of scripts/test.sh for a table of stage outputs: counts
# taken from what CTest and the fuzz script print, and a failed stage never
# read as passed.
set -uo pipefail
. "$(dirname "$0")/../scripts/verdict.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

write() { printf '%b' "$2" >"$work/$1"; }
write ctest_ok 'Test project /x\n...\n100% tests passed, 0 tests failed out of 31\n\nTotal Test time (real) = 9.1 sec\n'
write ctest_two 'Test project /x\n94% tests passed, 2 tests failed out of 31\nThe following tests FAILED:\n'
write ctest_one '97% tests passed, 1 tests failed out of 31\n'
write build_failed 'core/x.cpp:1: error: expected\ngmake: *** [all] Error 2\n'
write fuzz_ok 'fuzz_scanstash: 15 s\nDone 1000 runs\nfuzz: 3 of 3 passed\n'
write fuzz_second 'fuzz: 1 of 3 passed; fuzz_appendcopies failed\n'
write nothing ''

failures=0
# Each case: label | kind | exit status | output file | the words expected
cases=(
    "tests|ctest|0|ctest_ok|tests 31/31"
    "tests|ctest|8|ctest_two|tests 29/31"
    "tests|ctest|8|ctest_one|tests 30/31"
    "tests|ctest|2|build_failed|tests (not run) failed"
    "asan|ctest|1|ctest_ok|asan 31/31 failed"
    "fuzz|fuzz|0|fuzz_ok|fuzz 3/3"
    "fuzz|fuzz|1|fuzz_second|fuzz 1/3"
    "fuzz|fuzz|1|nothing|fuzz (not run) failed"
    "package checks|plain|0|nothing|package checks passed"
    "package checks|plain|1|ctest_ok|package checks failed"
)
for case in "${cases[@]}"; do
    IFS='|' read -r label kind status file expected <<<"$case"
    said=$(stage_words "$label" "$kind" "$status" "$work/$file")
    if [ "$said" != "$expected" ]; then
        echo "FAIL $label $kind $status $file: \"$said\", expected \"$expected\""
        failures=$((failures + 1))
    fi
done

check_line() {
    local expected=$1 said
    shift
    said=$(verdict_line "$@")
    if [ "$said" != "$expected" ]; then
        echo "FAIL verdict: \"$said\", expected \"$expected\""
        failures=$((failures + 1))
    fi
}
check_line "tests 31/31, package checks passed, asan 31/31, fuzz 3/3: all passed" \
    0 "tests 31/31" "package checks passed" "asan 31/31" "fuzz 3/3"
check_line "tests 29/31, package checks passed, asan 31/31, fuzz 3/3: 1 stage failed" \
    1 "tests 29/31" "package checks passed" "asan 31/31" "fuzz 3/3"
check_line "tests (not run) failed, package checks failed, asan 31/31, fuzz 1/3: 3 stages failed" \
    3 "tests (not run) failed" "package checks failed" "asan 31/31" "fuzz 1/3"

[ "$failures" -eq 0 ] && echo "verdict: every case as expected"
