// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/recordremoval.h"

#include "core/stashheader.h"
#include "core/stashreader.h"
#include "core/stashwriter.h"
#include "core/wholefile.h"

#include <QHash>

#include <algorithm>

namespace varnok {

namespace {

// Every refusal carries no bytes, so nothing can be written from it.
StashEdit Refused(WriteResult result, const QString &reason) {
    return StashEdit{Outcome::Failed(result, reason), QByteArray()};
}

// Shows the span as "First–Last", with positions counted from 1.
QString SpanText(RecordSpan record) {
    return QStringLiteral("%1–%2").arg(record.First).arg(record.Last);
}

// Positions are not compared, because every record after a removed one moves.
bool SameItem(const StashRecord &a, const StashRecord &b) {
    return a.X == b.X && a.Y == b.Y && a.ItemText == b.ItemText;
}

// The records that must remain: all of them but the removed one, as they were.
bool ReadsAsTheOthers(const QList<StashRecord> &before, qsizetype removed, const ScanResult &after) {
    // There must be exactly one record fewer, and the records before and after the removed index
    // must match in order. Removing index 1 of A B C requires A C.
    if (after.Outcome != ScanOutcome::Ok || after.Records.size() != before.size() - 1)
        return false;
    const auto removedAt = before.cbegin() + removed;
    return std::equal(before.cbegin(), removedAt, after.Records.cbegin(), SameItem) &&
           std::equal(removedAt + 1, before.cend(), after.Records.cbegin() + removed, SameItem);
}

} // namespace

StashEdit RemoveRecordBytes(QByteArrayView current, QByteArrayView asRead, RecordSpan record,
                            const QString &fileName) {
    const QString file = QuotedPath(fileName);
    // This is compared before any scan, so a file changed since it was read is refused whatever
    // its content.
    if (current != asRead)
        return Refused(
            WriteResult::ChangedOnDisk,
            QStringLiteral("文件%1在读取之后已被其他程序改动，未删除任何物品。请重新打开后再试。").arg(file));
    const ScanResult scan = ScanStash(current);
    if (scan.Outcome != ScanOutcome::Ok)
        return Refused(WriteResult::NotReadable,
                       QStringLiteral("文件%1不能读作共享仓库文件，未删除任何物品。").arg(file));
    // Both ends must match; a span that only starts where a record starts is refused.
    const auto found = std::find_if(scan.Records.cbegin(), scan.Records.cend(), [&](const StashRecord &r) {
        return r.First == record.First && r.Last == record.Last;
    });
    if (found == scan.Records.cend())
        return Refused(WriteResult::NoSuchRecord,
                       QStringLiteral("文件%1中位置 %2 不是一件物品，未删除。").arg(file, SpanText(record)));

    QByteArray bytes = current.toByteArray();
    // First and Last are 1-based and inclusive, so First 5 and Last 12 remove 8 bytes from 0-based
    // index 4.
    bytes.remove(record.First - 1, record.Last - record.First + 1);
    // The header's declared count, not the number of records found, is lowered by one.
    WriteStashCount(bytes, scan.DeclaredCount - 1);
    // The result is scanned again, because the bytes on either side of the cut may now read as a
    // different record.
    if (!ReadsAsTheOthers(scan.Records, found - scan.Records.cbegin(), ScanStash(bytes)))
        return Refused(
            WriteResult::RemovalBreaksFile,
            QStringLiteral(
                "删除位置 %2 的物品后，文件%1将不能读回其余的物品（相邻的字节会连成新的物品开头），"
                "未删除。")
                .arg(file, SpanText(record)));
    return StashEdit{Outcome(), std::move(bytes)};
}

namespace {

// The records kept, in order, when the marked ones go.
bool ReadsAsTheKept(const QList<StashRecord> &before, const QList<bool> &removed, const ScanResult &after) {
    if (after.Outcome != ScanOutcome::Ok)
        return false;
    // next walks the new records. A kept record without its match, or new records left over,
    // refuses the result.
    qsizetype next = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (removed[i])
            continue;
        if (next >= after.Records.size() || !SameItem(before[i], after.Records[next++]))
            return false;
    }
    return next == after.Records.size();
}

} // namespace

StashEdit RemoveRecordsBytes(QByteArrayView current, QByteArrayView asRead, const QList<RecordSpan> &records,
                             const QString &fileName) {
    // A single span goes through the one-record removal, and its reasons speak of one item.
    if (records.size() == 1)
        return RemoveRecordBytes(current, asRead, records.first(), fileName);
    const QString file = QuotedPath(fileName);
    if (current != asRead)
        return Refused(
            WriteResult::ChangedOnDisk,
            QStringLiteral("文件%1在读取之后已被其他程序改动，未删除任何物品。请重新打开后再试。").arg(file));
    const ScanResult scan = ScanStash(current);
    if (scan.Outcome != ScanOutcome::Ok)
        return Refused(WriteResult::NotReadable,
                       QStringLiteral("文件%1不能读作共享仓库文件，未删除任何物品。").arg(file));
    // Spans are looked up by their first position, and the last position is then checked against
    // the record found.
    QHash<qsizetype, qsizetype> byFirst;
    byFirst.reserve(scan.Records.size());
    for (qsizetype i = 0; i < scan.Records.size(); ++i)
        byFirst.insert(scan.Records[i].First, i);
    QList<bool> removed(scan.Records.size(), false);
    int count = 0;
    for (const RecordSpan &record : records) {
        const qsizetype at = byFirst.value(record.First, -1);
        if (at < 0 || scan.Records[at].Last != record.Last)
            return Refused(
                WriteResult::NoSuchRecord,
                QStringLiteral("文件%1中位置 %2 不是一件物品，未删除任何物品。").arg(file, SpanText(record)));
        // A span listed twice is counted and removed once, so the count drops by the number of
        // distinct records.
        count += removed[at] ? 0 : 1;
        removed[at] = true;
    }
    // An empty span list marks nothing, so the bytes come back unchanged with the declared count.
    QByteArray bytes;
    bytes.reserve(current.size());
    qsizetype kept = 0; // 0-based: the first byte not yet copied
    // The loop runs in file order whatever order the spans came in, so the copied pieces stay
    // ascending.
    for (qsizetype i = 0; i < scan.Records.size(); ++i) {
        if (!removed[i])
            continue;
        // Copies from kept up to the record's 0-based start, First - 1; kept then becomes Last,
        // the 0-based index just past the record. With records 5–12 and 20–30, bytes 0-3 and 12-18
        // are copied, then everything from 30 on.
        bytes.append(current.sliced(kept, scan.Records[i].First - 1 - kept));
        kept = scan.Records[i].Last;
    }
    // This is the tail after the last removed record, or the whole content when none is marked.
    bytes.append(current.sliced(kept));
    WriteStashCount(bytes, scan.DeclaredCount - count);
    // The kept records must read back in order, with no record added.
    if (!ReadsAsTheKept(scan.Records, removed, ScanStash(bytes)))
        return Refused(
            WriteResult::RemovalBreaksFile,
            QStringLiteral("删除这 %2 件物品后，文件%1将不能读回其余的物品（相邻的字节会连成新的物品开头），"
                           "未删除任何物品。")
                .arg(file)
                .arg(count));
    return StashEdit{Outcome(), std::move(bytes)};
}

Outcome RemoveRecordsFromFile(const QString &path, const QByteArray &asRead, const QList<RecordSpan> &records,
                              ReplaceObserver *observer) {
    // The path also names the file in the reasons, and the removal compares the bytes handed to it
    // with asRead.
    return EditStashFile(path, observer, [&](const QByteArray &current) {
        return RemoveRecordsBytes(current, asRead, records, path);
    });
}

Outcome RemoveRecordFromFile(const QString &path, const QByteArray &asRead, RecordSpan record,
                             ReplaceObserver *observer) {
    // The same wrapping as above, for one span.
    return EditStashFile(path, observer, [&](const QByteArray &current) {
        return RemoveRecordBytes(current, asRead, record, path);
    });
}

} // namespace varnok
