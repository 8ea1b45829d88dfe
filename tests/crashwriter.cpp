// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The child process of test_crashconsistency: rewrites one file over and
// over until it is killed, keeping each replaced content in a version store.
//   crashwriter stash|database|document PATH FIRST-STEP VERSIONS-ROOT link|copy
#include "tests/crashcycle.h"

#include "core/versionstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using varnok::crashcycle::Target;

int main(int argc, char **argv) {
    const std::optional<Target> target = argc == 6 ? varnok::crashcycle::TargetNamed(argv[1]) : std::nullopt;
    if (!target) {
        std::fprintf(stderr, "usage: %s stash|database|document PATH FIRST-STEP VERSIONS-ROOT link|copy\n",
                     argv[0]);
        return 2;
    }
    // The document watches its file, which wants an application object.
    QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int steps = varnok::crashcycle::StepCount(*target);
    varnok::VersionStore store(QString::fromLocal8Bit(argv[4]), std::strcmp(argv[5], "copy") == 0
                                                                    ? varnok::KeepMethod::AlwaysCopy
                                                                    : varnok::KeepMethod::LinkWherePossible);
    varnok::crashcycle::Writer writer(*target, path, &store);
    if (!writer.Start()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    // Never outlive a test that died before killing us.
    QElapsedTimer alive;
    alive.start();
    for (int step = std::atoi(argv[3]) % steps; alive.elapsed() < 60000; step = (step + 1) % steps) {
        if (!writer.Run(step)) {
            std::fprintf(stderr, "step %d failed on %s\n", step, argv[2]);
            return 1;
        }
    }
    return 3;
}
