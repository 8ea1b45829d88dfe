// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QtTest>

#include <initializer_list>

// A test executable with cases that take long (waits for a watcher to settle,
// many writes with their syncs, child processes) is registered twice: once
// under the quick `unit` label, where those cases are skipped, and once as
// NAME_slow under `slow` with VARNOK_TEST_PASS=slow, where only they run.
// VARNOK_TEST_PASS=all runs every case, for a run by hand.
namespace varnok::test {

// True when the current case runs in this pass; slowCases names what belongs
// to the slow pass: a test function ("undoWalks", every data row of it) or one
// row as QTest prints it ("stashWithoutMemory(append)").
inline bool RunsInThisPass(std::initializer_list<const char *> slowCases) {
    const QByteArray pass = qgetenv("VARNOK_TEST_PASS");
    if (pass == "all")
        return true;
    const QByteArray function = QTest::currentTestFunction();
    const QByteArray row = function + '(' + QTest::currentDataTag() + ')';
    bool slow = false;
    for (const char *name : slowCases)
        slow = slow || function == name || row == name;
    return slow == (pass == "slow");
}

} // namespace varnok::test

// For a test's init(): skips the current function when it belongs to the other pass.
#define VARNOK_SLOW_CASES(...)                                                                               \
    do {                                                                                                     \
        if (!varnok::test::RunsInThisPass({__VA_ARGS__}))                                                    \
            QSKIP(qgetenv("VARNOK_TEST_PASS") == "slow" ? "quick: runs in the unit pass"                     \
                                                        : "slow: runs in the test's _slow pass");            \
    } while (false)
