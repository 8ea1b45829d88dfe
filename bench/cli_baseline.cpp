// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The yardsticks of varnok-cli's figures, as whole processes:
//   varnok_clibaseline make FILE   writes the largest stash to FILE
//   varnok_clibaseline scan FILE   reads FILE and runs ScanStash on it (the
//                                  records' hex text included), nothing more
// A process that loads Qt Core and does the scan is what `list --json` is
// measured against, start-up included on both sides.

#include "bench/benchdata.h"
#include "core/stashreader.h"

#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[]) {
    if (argc != 3)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (std::strcmp(argv[1], "make") == 0) {
        const QByteArray bytes = varnok::bench::LargestStash();
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? 0 : 1;
    }
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const varnok::ScanResult scan = varnok::ScanStash(file.readAll());
    // Printed, so that the scan cannot be left out.
    std::printf("%lld\n", static_cast<long long>(scan.Records.size()));
    return 0;
}
