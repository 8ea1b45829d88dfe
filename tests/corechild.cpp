// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A small program that runs one core file operation and prints its outcome.
// The core tests start it as an unprivileged user, so that a folder or a file
// the user may not write or read stops it even when the tests run as root.
//
// Usage: varnok_core_child [--versions ROOT] reset PATH
//        varnok_core_child append PATH ITEMTEXT N W H X Y
//        varnok_core_child readdb PATH
//        varnok_core_child writedb PATH TEXT
//        varnok_core_child seeddb PATH
//        varnok_core_child replace PATH HEXBYTES
// With --versions, the writes keep the content they replace in a version store at ROOT.
// Prints "<result>\t<reason>" on one line: the WriteResult as a number, or 1/0
// for the database operations; exits with 2 on a usage error, with 3 when it
// was meant to run unprivileged and still runs as root.

#include "core/itemdatabase.h"
#include "core/stashwriter.h"
#include "core/versionstore.h"
#include "core/wholefile.h"
#include "tests/support/unprivileged.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

using namespace varnok;

void Print(int result, const QString &reason) {
    const QByteArray line = QByteArray::number(result) + '\t' + reason.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

int Run(QStringList args) {
    std::optional<VersionStore> store;
    if (args.value(1) == u"--versions" && args.size() > 2) {
        store.emplace(args[2]);
        args.remove(1, 2);
    }
    ReplaceObserver *const observer = store ? &*store : nullptr;
    const QString op = args.value(1);
    const QString path = args.value(2);
    QString reason;
    if (op == u"reset" && args.size() == 3) {
        Print(int(ResetStash(path, &reason, observer)), reason);
    } else if (op == u"append" && args.size() == 9) {
        const WriteResult r = AppendCopies(path, args[3], args[4].toInt(), args[5].toInt(), args[6].toInt(),
                                           args[7].toInt(), args[8].toInt(), &reason, observer);
        Print(int(r), reason);
    } else if (op == u"readdb" && args.size() == 3) {
        QString text;
        Print(ReadDatabaseFile(path, &text, &reason) ? 1 : 0, reason);
    } else if (op == u"writedb" && args.size() == 4) {
        Print(WriteDatabaseFile(path, args[3], &reason, observer) ? 1 : 0, reason);
    } else if (op == u"seeddb" && args.size() == 3) {
        Print(SeedDatabaseFile(path, &reason) ? 1 : 0, reason);
    } else if (op == u"replace" && args.size() == 4) {
        Print(ReplaceWholeFile(path, QByteArray::fromHex(args[3].toLatin1()), &reason, observer) ? 1 : 0,
              reason);
    } else {
        std::fputs("usage: varnok_core_child reset|append|readdb|writedb|seeddb|replace PATH ...\n", stderr);
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // As root every operation would pass, and the test would see a refusal missing.
    if (varnok::test::StillRootAfterDrop()) {
        std::fputs("varnok_core_child: meant to run unprivileged, still runs as root\n", stderr);
        return 3;
    }
    return Run(QCoreApplication::arguments());
}
