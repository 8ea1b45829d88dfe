// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "bench/benchdata.h"

#include "core/itemrecord.h"
#include "core/stashreader.h"

#include <QRandomGenerator>
#include <QString>

namespace varnok::bench {

// Builds the stash as "JM", a two-byte item count, then each item as a seven-byte head followed by
// random data bytes; the length includes the head.
QByteArray LargestStash(int items, int longItem) {
    // A fixed seed, so every run makes the same bytes.
    QRandomGenerator random(20261212);
    QByteArray bytes("JM", 2);
    // The count goes low byte first: 32767 gives 0xFF, then 0x7F.
    bytes.append(char(items % 256));
    bytes.append(char(items / 256));
    for (int i = 0; i < items; ++i) {
        // Items 499, 999 and so on are 2000 bytes; the rest are 10 to 40, as bounded(31) yields 0
        // to 30.
        int length = i % 500 == 499 ? 2000 : 10 + int(random.bounded(31));
        if (i == 0 && longItem > 0)
            length = longItem;
        const int x = i % 10;
        const int y = (i / 10) % 10;
        // For item 37, x is 7 and y is 3, so the sixth head byte is 28 + 192 = 220 and the seventh
        // 0xF8.
        const char head[] = {
            0x10, 0x00, char(0xA0), 0x00, 0x05, char(4 * x + 64 * (y % 4)), char(0xF8 + y / 4)};
        bytes.append(head, sizeof head);
        // Data bytes with bit 0 set are never 0x00 or 0x10 and never have their
        // two low bits clear, so no position inside an item passes the start test.
        for (int k = 7; k < length; ++k)
            bytes.append(char(random.bounded(256) | 1));
    }
    return bytes;
}

QList<DatabaseRecord> LargestDatabase(int records) {
    static const QString names[] = {QStringLiteral("伊斯"), QStringLiteral("拉尔"),
                                    QStringLiteral("乌姆"), QStringLiteral("马尔"),
                                    QStringLiteral("贝"),   QStringLiteral("乔丹之石")};
    static const QString sizes[] = {QStringLiteral("1X1"), QStringLiteral("1X2"), QStringLiteral("1X3"),
                                    QStringLiteral("1X4"), QStringLiteral("2X2"), QStringLiteral("2X3"),
                                    QStringLiteral("2X4")};
    QList<DatabaseRecord> list;
    list.reserve(records);
    for (int i = 0; i < records; ++i) {
        // For i = 26 the item text ends in 0000001A.
        list.append(DatabaseRecord{
            names[i % 6] + QString::number(i), sizes[i % 7], QStringLiteral("%1号符文").arg(i % 33 + 1),
            QStringLiteral("1000A0000500F87CEF03%1").arg(i, 8, 16, QLatin1Char('0')).toUpper()});
    }
    return list;
}

QList<DatabaseRecord> NamingDatabase(const QByteArray &stash, int records) {
    QList<DatabaseRecord> list = LargestDatabase(records);
    const ScanResult scan = ScanStash(stash);
    // Stops at the shorter list; any further records keep their generated item text.
    for (qsizetype i = 0; i < list.size() && i < scan.Records.size(); ++i)
        list[i].ItemText = ToOriginForm(scan.Records[i].ItemText);
    return list;
}

} // namespace varnok::bench
