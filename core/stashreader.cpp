#include "core/stashreader.h"

#include "core/itemrecord.h"

namespace varnok {

namespace {

void AppendRecord(QList<StashRecord> &records, QByteArrayView bytes, qsizetype first, qsizetype last) {
    const Cell cell = DecodeCell(quint8(bytes[first - 1 + 5]), quint8(bytes[first - 1 + 6]));
    StashRecord &record = records.emplaceBack();
    record.First = first;
    record.Last = last;
    record.X = cell.X;
    record.Y = cell.Y;
    record.ItemText = ToItemText(bytes, first, last);
}

} // namespace

ScanResult ScanStash(QByteArrayView bytes) {
    ScanResult result;
    const qsizetype length = bytes.size();
    // A file too short for its header cannot carry the magic and count.
    const std::optional<int> declared = ReadStashCount(bytes);
    if (!declared) {
        result.Outcome = ScanOutcome::BadMagic;
        return result;
    }
    result.DeclaredCount = *declared;

    // Each record takes at least one byte, which bounds the list whatever the header says.
    result.Records.reserve(qMin<qsizetype>(result.DeclaredCount, length - 4));
    const auto *b = reinterpret_cast<const quint8 *>(bytes.data());
    qsizetype start = 0;
    qsizetype found = 0;
    for (qsizetype p = 5; p <= length - 6; ++p) {
        // p + 6 <= length, so all seven bytes of the test are there.
        if (!StartTestHolds(b + (p - 1)))
            continue;
        if (start == 0) {
            if (p != 5) {
                result.Outcome = ScanOutcome::FirstRecordMisplaced;
                return result;
            }
        } else {
            AppendRecord(result.Records, bytes, start, p - 1);
        }
        start = p;
        ++found;
    }
    if (found > 0)
        AppendRecord(result.Records, bytes, start, length);

    // A count beyond what the header may hold is a format error whatever was found.
    const bool countInRange = result.DeclaredCount <= MaxStashCount;
    result.Outcome =
        countInRange && found == result.DeclaredCount ? ScanOutcome::Ok : ScanOutcome::CountMismatch;
    return result;
}

} // namespace varnok
