// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A program that writes under load through the documents, as a second Varnok
// would: it adds COUNT records named TAG-0, TAG-1, ... to the item database
// and, when STASH is not "-", appends one copy of a rune to the stash after
// each. It prints one line for each write reported as done ("db NAME" or
// "stash"), so that the test can check that every such write is in the files
// at the end.
//
// Usage: varnok_loadwriter DATABASE STASH VERSIONS-ROOT COUNT TAG

#include "core/versionstore.h"
#include "document/databasedocument.h"
#include "document/stashdocument.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    using namespace varnok;
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s DATABASE STASH VERSIONS-ROOT COUNT TAG\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString database = QString::fromLocal8Bit(argv[1]);
    const QString stash = QString::fromLocal8Bit(argv[2]);
    VersionStore versions(QString::fromLocal8Bit(argv[3]));
    const int count = QByteArray(argv[4]).toInt();
    const QString tag = QString::fromLocal8Bit(argv[5]);
    DatabaseDocument db(database, &versions);
    if (!db.Load().ok())
        return 1;
    StashDocument stashDoc(&versions);
    if (stash != QStringLiteral("-") && !stashDoc.Read(stash).ok())
        return 1;
    for (int i = 0; i < count; ++i) {
        const QString name = tag + u'-' + QString::number(i);
        if (db.AddRecord({name, QStringLiteral("1X1"), QString(), QStringLiteral("1000A0000500F87CEF03")})
                .ok())
            std::printf("db %s\n", name.toUtf8().constData());
        if (stash == QStringLiteral("-"))
            continue;
        QString reason;
        if (stashDoc.AppendCopies(QStringLiteral("1000A0000500F87CEF03"), 1, 1, 1, 0, 0, &reason) ==
            WriteResult::Done)
            std::printf("stash\n");
        std::fflush(stdout);
    }
    std::fflush(stdout);
    return 0;
}
