// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// ScanStash on arbitrary bytes: it must stay inside the buffer (ASan) and
// its result must describe the bytes exactly.
#include "core/itemrecord.h"
#include "core/stashreader.h"
#include "fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>

namespace varnok {
namespace {

bool HasMagic(QByteArrayView bytes) {
    return bytes.size() >= 4 && bytes[0] == 'J' && bytes[1] == 'M';
}

// The start test written out from the record layout, bit by bit.
bool StartTestHolds(QByteArrayView bytes, qsizetype p) {
    const auto at = [&](int offset) {
        return quint8(bytes[p - 1 + offset]);
    };
    const int low6 = at(6) & 0x0F;
    return (at(0) == 0x00 || at(0) == 0x10) && (at(1) & 0xC0) == 0 && (at(2) & 0x0F) == 0 &&
           (at(5) & 0x03) == 0 && (low6 == 8 || low6 == 9 || low6 == 10);
}

// Every position from 5 to L - 6 where a record starts; positions whose bytes
// up to +6 are not all there are never a start.
QList<qsizetype> StartPositions(QByteArrayView bytes) {
    QList<qsizetype> starts;
    for (qsizetype p = 1; p <= bytes.size(); ++p) {
        const bool whole = p + 6 <= bytes.size();
        FUZZ_CHECK(IsRecordStart(bytes, p) == (whole && StartTestHolds(bytes, p)));
        if (p >= 5 && whole && StartTestHolds(bytes, p))
            starts.append(p);
    }
    FUZZ_CHECK(!IsRecordStart(bytes, 0) && !IsRecordStart(bytes, -1));
    return starts;
}

// Upper-case hexadecimal of bytes first..last, written out independently of ToItemText.
bool IsHexOf(const QString &text, QByteArrayView bytes, qsizetype first, qsizetype last) {
    static constexpr char digits[] = "0123456789ABCDEF";
    if (text.size() != 2 * (last - first + 1))
        return false;
    for (qsizetype p = first; p <= last; ++p) {
        const auto b = quint8(bytes[p - 1]);
        const qsizetype k = 2 * (p - first);
        if (text[k] != QLatin1Char(digits[b >> 4]) || text[k + 1] != QLatin1Char(digits[b & 0x0F]))
            return false;
    }
    return true;
}

void CheckRecord(QByteArrayView bytes, const StashRecord &record) {
    FUZZ_CHECK(record.First >= 5 && record.First <= bytes.size() - 6);
    FUZZ_CHECK(record.Last >= record.First && record.Last <= bytes.size());
    FUZZ_CHECK(IsRecordStart(bytes, record.First));
    const auto byte5 = quint8(bytes[record.First - 1 + 5]);
    const auto byte6 = quint8(bytes[record.First - 1 + 6]);
    const Cell cell = DecodeCell(byte5, byte6);
    FUZZ_CHECK(record.X == cell.X && record.Y == cell.Y);
    FUZZ_CHECK(record.X == (byte5 >> 2 & 0x0F) && record.Y == (byte5 >> 6 | (byte6 & 0x07) << 2));
    FUZZ_CHECK(record.X >= 0 && record.X <= 15 && record.Y >= 0 && record.Y <= 11);
    FUZZ_CHECK(record.ItemText.size() == 2 * (record.Last - record.First + 1));
    FUZZ_CHECK(record.ItemText == ToItemText(bytes, record.First, record.Last));
    FUZZ_CHECK(IsHexOf(record.ItemText, bytes, record.First, record.Last));
}

// Records back to back from position 5, one at every start position, up to
// the end or, past the limit, up to the first start beyond it.
void CheckRecords(QByteArrayView bytes, const ScanResult &scan, const QList<qsizetype> &starts) {
    const QList<StashRecord> &records = scan.Records;
    const bool pastLimit = starts.size() > MaxScannedRecords;
    FUZZ_CHECK(scan.Stopped == pastLimit);
    FUZZ_CHECK(records.size() == qMin(starts.size(), MaxScannedRecords));
    for (qsizetype i = 0; i < records.size(); ++i) {
        CheckRecord(bytes, records[i]);
        FUZZ_CHECK(records[i].First == starts[i]);
        FUZZ_CHECK(records[i].First == (i == 0 ? 5 : records[i - 1].Last + 1));
    }
    if (!records.isEmpty())
        FUZZ_CHECK(records.last().Last == (pastLimit ? starts[MaxScannedRecords] - 1 : bytes.size()));
}

// The reading without texts finds the same records with the same outcome.
void CheckPlaces(QByteArrayView bytes, const ScanResult &scan) {
    const StashPlaces located = LocateStashRecords(bytes);
    FUZZ_CHECK(located.Outcome == scan.Outcome && located.DeclaredCount == scan.DeclaredCount);
    FUZZ_CHECK(located.Stopped == scan.Stopped);
    FUZZ_CHECK(located.Places.size() == scan.Records.size());
    for (qsizetype i = 0; i < located.Places.size(); ++i) {
        const RecordPlace &place = located.Places[i];
        const StashRecord &record = scan.Records[i];
        FUZZ_CHECK(place.First == record.First && place.Last == record.Last);
        FUZZ_CHECK(place.X == record.X && place.Y == record.Y);
    }
}

void CheckScan(QByteArrayView bytes) {
    const ScanResult result = ScanStash(bytes);
    CheckPlaces(bytes, result);
    if (!HasMagic(bytes)) {
        FUZZ_CHECK(result.Outcome == ScanOutcome::BadMagic);
        FUZZ_CHECK(result.Records.isEmpty() && result.DeclaredCount == 0);
        return;
    }
    FUZZ_CHECK(result.Outcome != ScanOutcome::BadMagic);
    FUZZ_CHECK(result.DeclaredCount == quint8(bytes[2]) + 256 * quint8(bytes[3]));
    const QList<qsizetype> starts = StartPositions(bytes);
    if (!starts.isEmpty() && starts.first() != 5) {
        FUZZ_CHECK(result.Outcome == ScanOutcome::FirstRecordMisplaced);
        FUZZ_CHECK(result.Records.isEmpty());
        return;
    }
    CheckRecords(bytes, result, starts);
    const bool ok = result.Records.size() == result.DeclaredCount && result.DeclaredCount <= MaxStashCount;
    FUZZ_CHECK((result.Outcome == ScanOutcome::Ok) == ok);
    FUZZ_CHECK(ok || result.Outcome == ScanOutcome::CountMismatch);
}

} // namespace
} // namespace varnok

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    varnok::CheckScan(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
