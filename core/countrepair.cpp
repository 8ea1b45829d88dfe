// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/countrepair.h"

#include "core/stashheader.h"
#include "core/stashreader.h"
#include "core/stashwriter.h"

namespace varnok {

namespace {

// Builds a failed edit carrying no bytes, so the caller has nothing it could write.
StashEdit Refused(WriteResult result, const QString &reason) {
    return StashEdit{Outcome::Failed(result, reason), QByteArray()};
}

// Why a file whose bytes are as read cannot have its count repaired; Done when it can.
Outcome CheckRepairable(const StashPlaces &scan, const QString &file) {
    // Only CountMismatch goes on to the checks below; a scan that already matches its header is
    // refused as needing no repair.
    switch (scan.Outcome) {
    case ScanOutcome::BadMagic:
        return Outcome::Failed(WriteResult::NotStashFile,
                               QStringLiteral("文件%1不是共享仓库文件，未修改。").arg(file));
    case ScanOutcome::FirstRecordMisplaced:
        return Outcome::Failed(
            WriteResult::NotReadable,
            QStringLiteral("文件%1的第一件物品不在文件头之后，无法修复物品数量，未修改。").arg(file));
    case ScanOutcome::Ok:
        return Outcome::Failed(WriteResult::CountAlreadyRight,
                               QStringLiteral("文件%1的物品数量与找到的物品相符，无需修复。").arg(file));
    case ScanOutcome::CountMismatch:
        break;
    }
    // A mismatch where no record was found is refused rather than setting the count to zero.
    if (scan.Places.isEmpty())
        return Outcome::Failed(WriteResult::NoRecordsToCount,
                               QStringLiteral("文件%1中没有找到物品，未修改物品数量。").arg(file));
    // The found count must fit what the header can hold before it is narrowed to int and written.
    if (scan.Places.size() > MaxStashCount)
        return Outcome::Failed(
            WriteResult::CountOverflow,
            QStringLiteral("文件%1中找到 %2 件物品，多于文件头能记录的 %3 件，未修改。")
                .arg(file, QString::number(scan.Places.size()), QString::number(MaxStashCount)));
    return Outcome();
}

} // namespace

StashEdit RepairCountBytes(QByteArrayView current, QByteArrayView asRead, const QString &fileName) {
    const QString file = QuotedPath(fileName);
    // The whole content is compared first, so a file changed since the caller read it is refused
    // before any scan, even when its count is wrong.
    if (current != asRead)
        return Refused(
            WriteResult::ChangedOnDisk,
            QStringLiteral("文件%1在读取之后已被其他程序改动，未修改物品数量。请重新打开后再试。").arg(file));
    const StashPlaces scan = LocateStashRecords(current);
    if (const Outcome repairable = CheckRepairable(scan, file); !repairable.ok())
        return StashEdit{repairable, QByteArray()};
    // The header is not part of any record's start test, so the records stay
    // exactly those found: the file now reads with its count.
    QByteArray bytes = current.toByteArray();
    // Only the header's count is rewritten, set to the number of records found; the rest of the
    // copy stays as read.
    WriteStashCount(bytes, int(scan.Places.size()));
    return StashEdit{Outcome(), std::move(bytes)};
}

QList<qsizetype> RecordsCountedExtra(const StashPlaces &scan) {
    QList<qsizetype> extra;
    if (scan.Outcome != ScanOutcome::CountMismatch)
        return extra;
    // qMax keeps a negative declared count from starting the loop below zero; e.g. declared 3 with
    // 5 places gives indices 3 and 4.
    for (qsizetype i = qMax(0, scan.DeclaredCount); i < scan.Places.size(); ++i)
        extra.append(i);
    return extra;
}

bool MayBeHalfOfSplitItem(const QList<qsizetype> &extra, qsizetype index) {
    // A match on index + 1 means this record may be the head whose tail was counted extra; e.g.
    // extra {3, 4} and index 2 gives true.
    return extra.contains(index) || extra.contains(index + 1);
}

Outcome RepairCountOfFile(const QString &path, const QByteArray &asRead, ReplaceObserver *observer) {
    // EditStashFile hands the lambda the bytes it reads now, which RepairCountBytes compares with
    // the caller's asRead.
    return EditStashFile(path, observer,
                         [&](const QByteArray &current) { return RepairCountBytes(current, asRead, path); });
}

WriteResult RepairCount(const QString &path, const QByteArray &asRead, QString *reason,
                        ReplaceObserver *observer) {
    // Report turns the outcome into the writer's result, filling *reason when one is given.
    return Report(RepairCountOfFile(path, asRead, observer), reason);
}

} // namespace varnok
