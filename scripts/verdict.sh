# SPDX-FileCopyrightText: 2026 The Varnok developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by scripts/test.sh: turns what each stage printed, and how it
# ended, into a few words for the one verdict line at the end of the run.

# "29/31" from the summary line of a CTest run, "(not run)" when there is none
# (the build failed before any test ran).
ctest_counts() {
    local line failed total
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
    if [ -z "$line" ]; then
        echo "(not run)"
        return
    fi
    failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    total=$(sed -E 's/.*failed out of ([0-9]+).*/\1/' <<<"$line")
    echo "$((total - failed))/$total"
}

# "2/3" from scripts/fuzz.sh's last line ("fuzz: 2 of 3 passed"), "(not run)"
# when it never got to its targets.
fuzz_counts() {
    local line
    line=$(grep -E '^fuzz: [0-9]+ of [0-9]+ passed' "$1" | tail -n 1)
    if [ -z "$line" ]; then
        echo "(not run)"
        return
    fi
    sed -E 's/^fuzz: ([0-9]+) of ([0-9]+) passed.*/\1\/\2/' <<<"$line"
}

# The words of one stage: kind is ctest, fuzz or plain; status is its exit
# status. A stage that failed with every count passed (a build step after the
# tests, say) still says that it failed.
stage_words() {
    local label=$1 kind=$2 status=$3 output=$4 counts
    case "$kind" in
    ctest) counts=$(ctest_counts "$output") ;;
    fuzz) counts=$(fuzz_counts "$output") ;;
    *) if [ "$status" -eq 0 ]; then counts=passed; else counts=failed; fi ;;
    esac
    if [ "$kind" != plain ] && [ "$status" -ne 0 ]; then
        local done=${counts%%/*} all=${counts##*/}
        if [ "$counts" = "(not run)" ] || [ "$done" = "$all" ]; then
            counts="$counts failed"
        fi
    fi
    echo "$label $counts"
}

# The verdict line: every stage's words, then the outcome of the whole run.
# Arguments: the number of stages that failed, then each stage's words.
verdict_line() {
    local failed=$1
    shift
    local joined
    joined=$(printf '%s, ' "$@")
    joined=${joined%, }
    if [ "$failed" -eq 0 ]; then
        echo "$joined: all passed"
    elif [ "$failed" -eq 1 ]; then
        echo "$joined: 1 stage failed"
    else
        echo "$joined: $failed stages failed"
    fi
}
