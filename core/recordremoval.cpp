#include "core/recordremoval.h"

#include "core/stashreader.h"
#include "core/wholefile.h"

#include <QFileInfo>

#include <algorithm>

namespace varnok {

namespace {

RecordRemoval Refused(WriteResult result, const QString &reason) {
    return RecordRemoval{result, reason, QByteArray()};
}

QString SpanText(RecordSpan record) {
    return QStringLiteral("%1–%2").arg(record.First).arg(record.Last);
}

bool SameItem(const StashRecord &a, const StashRecord &b) {
    return a.X == b.X && a.Y == b.Y && a.ItemText == b.ItemText;
}

// The records that must remain: all of them but the removed one, as they were.
bool ReadsAsTheOthers(const QList<StashRecord> &before, qsizetype removed, const ScanResult &after) {
    if (after.Outcome != ScanOutcome::Ok || after.Records.size() != before.size() - 1)
        return false;
    const auto removedAt = before.cbegin() + removed;
    return std::equal(before.cbegin(), removedAt, after.Records.cbegin(), SameItem) &&
           std::equal(removedAt + 1, before.cend(), after.Records.cbegin() + removed, SameItem);
}

} // namespace

RecordRemoval RemoveRecordBytes(QByteArrayView current, QByteArrayView asRead, RecordSpan record,
                                const QString &fileName) {
    const QString file = QuotedPath(fileName);
    if (current != asRead)
        return Refused(
            WriteResult::ChangedOnDisk,
            QStringLiteral("文件%1在读取之后已被其他程序改动，未删除任何物品。请重新打开后再试。").arg(file));
    const ScanResult scan = ScanStash(current);
    if (scan.Outcome != ScanOutcome::Ok)
        return Refused(WriteResult::NotReadable,
                       QStringLiteral("文件%1不能读作共享仓库文件，未删除任何物品。").arg(file));
    const auto found = std::find_if(scan.Records.cbegin(), scan.Records.cend(), [&](const StashRecord &r) {
        return r.First == record.First && r.Last == record.Last;
    });
    if (found == scan.Records.cend())
        return Refused(WriteResult::NoSuchRecord,
                       QStringLiteral("文件%1中位置 %2 不是一件物品，未删除。").arg(file, SpanText(record)));

    QByteArray bytes = current.toByteArray();
    bytes.remove(record.First - 1, record.Last - record.First + 1);
    const int count = scan.DeclaredCount - 1;
    bytes[2] = char(count % 256);
    bytes[3] = char(count / 256);
    if (!ReadsAsTheOthers(scan.Records, found - scan.Records.cbegin(), ScanStash(bytes)))
        return Refused(
            WriteResult::RemovalBreaksFile,
            QStringLiteral(
                "删除位置 %2 的物品后，文件%1将不能读回其余的物品（相邻的字节会连成新的物品开头），"
                "未删除。")
                .arg(file, SpanText(record)));
    return RecordRemoval{WriteResult::Done, QString(), std::move(bytes)};
}

WriteResult RemoveStashRecord(const QString &path, const QByteArray &asRead, RecordSpan record,
                              QString *reason) {
    auto fail = [&](WriteResult result, const QString &text) {
        if (reason)
            *reason = text;
        return result;
    };
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return fail(WriteResult::Missing, QStringLiteral("文件%1不存在。").arg(QuotedPath(path)));
    QByteArray current;
    QString readFailure;
    if (!ReadWholeFile(path, &current, &readFailure))
        return fail(WriteResult::FileError, readFailure);
    const RecordRemoval removal = RemoveRecordBytes(current, asRead, record, path);
    if (removal.Result != WriteResult::Done)
        return fail(removal.Result, removal.Reason);
    QString writeFailure;
    if (!ReplaceWholeFile(path, removal.Bytes, &writeFailure))
        return fail(WriteResult::FileError, writeFailure);
    return WriteResult::Done;
}

} // namespace varnok
