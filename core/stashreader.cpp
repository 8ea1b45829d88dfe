#include "stashreader.h"

#include "itemrecord.h"

namespace varnok {

namespace {

StashRecord MakeRecord(QByteArrayView bytes, qsizetype first, qsizetype last) {
    const Cell cell = DecodeCell(quint8(bytes[first - 1 + 5]), quint8(bytes[first - 1 + 6]));
    return StashRecord{first, last, cell.X, cell.Y, ToItemText(bytes, first, last)};
}

} // namespace

ScanResult ScanStash(QByteArrayView bytes) {
    ScanResult result;
    const qsizetype length = bytes.size();
    // A file too short for its header cannot carry the magic and count.
    if (length < 4 || bytes[0] != 'J' || bytes[1] != 'M') {
        result.Outcome = ScanOutcome::BadMagic;
        return result;
    }
    result.DeclaredCount = quint8(bytes[2]) + 256 * quint8(bytes[3]);

    // Each record takes at least one byte, which bounds the list whatever the header says.
    result.Records.reserve(qMin<qsizetype>(result.DeclaredCount, length - 4));
    const auto *b = reinterpret_cast<const quint8 *>(bytes.data());
    qsizetype start = 0;
    qsizetype found = 0;
    for (qsizetype p = 5; p <= length - 6; ++p) {
        // Most bytes fail the first test (0x00 or 0x10); only then is the full test worth it.
        if ((b[p - 1] & 0xEF) != 0 || !IsRecordStart(bytes, p))
            continue;
        if (start == 0) {
            if (p != 5) {
                result.Outcome = ScanOutcome::FirstRecordMisplaced;
                return result;
            }
        } else {
            result.Records.append(MakeRecord(bytes, start, p - 1));
        }
        start = p;
        ++found;
    }
    if (found > 0)
        result.Records.append(MakeRecord(bytes, start, length));

    // A count beyond what the header may hold is a format error whatever was found.
    const bool countInRange = result.DeclaredCount <= MaxStashCount;
    result.Outcome =
        countInRange && found == result.DeclaredCount ? ScanOutcome::Ok : ScanOutcome::CountMismatch;
    return result;
}

} // namespace varnok
