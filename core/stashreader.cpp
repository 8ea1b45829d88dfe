// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/stashreader.h"

#include "core/itemrecord.h"

#include <bit>
#include <cstring>

namespace varnok {

namespace {

constexpr quint64 kOnes = 0x0101010101010101ULL;
constexpr quint64 kHighBits = 0x8080808080808080ULL;

// Eight bytes as one word whose byte k (bits 8k to 8k + 7) is at[k].
quint64 Load8(const quint8 *at) {
    quint64 word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// The high bit of each byte of word that is zero, and of no other byte.
quint64 ZeroBytes(quint64 word) {
    constexpr quint64 low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((word & low7) + low7) | word | low7);
}

// The start test at the eight positions at, at + 1, ..., at + 7 at once: the
// high bit of byte k of the result is set exactly when a record starts at
// at + k. Bytes at[0] to at[13] must all be there. One pass over the file with
// no branch per position: which positions hold a start cannot be guessed, and
// a wrong guess cost more than the test itself.
quint64 StartsAmongEight(const quint8 *at) {
    const quint64 b0 = Load8(at);
    const quint64 b1 = Load8(at + 1);
    const quint64 b2 = Load8(at + 2);
    const quint64 b5 = Load8(at + 5);
    const quint64 b6 = Load8(at + 6);
    const quint64 first = ZeroBytes(b0 & ~(0x10 * kOnes)); // 0x00 or 0x10
    const quint64 second = ~(b1 | b1 << 1);                // bits 7 and 6 clear: below 0x40
    const quint64 third = ZeroBytes(b2 & 0x0F * kOnes);    // low nibble 0
    const quint64 sixth = ZeroBytes(b5 & 0x03 * kOnes);    // two low bits clear
    // Low nibble 8, 9 or 10: bit 3 set, bit 2 clear, bits 1 and 0 not both set.
    // A shift left by 7 - k brings bit k of every byte to that byte's bit 7.
    const quint64 seventh = b6 << 4 & ~(b6 << 5) & ~(b6 << 6 & b6 << 7);
    return first & second & third & sixth & seventh & kHighBits;
}

template <typename Record> void BeginRecord(QList<Record> &records, const quint8 *b, qsizetype first) {
    const Cell cell = DecodeCell(b[first - 1 + 5], b[first - 1 + 6]);
    Record &record = records.emplaceBack();
    record.First = first;
    record.X = cell.X;
    record.Y = cell.Y;
}

// Finds the records' places (First, Last, X, Y) for either kind of record and
// gives the outcome; records keeps what was found, also on a failure.
template <typename Record>
ScanOutcome Locate(QByteArrayView bytes, int *declaredCount, QList<Record> &records, bool *stopped) {
    const qsizetype length = bytes.size();
    // A file too short for its header cannot carry the magic and count.
    const std::optional<int> declared = ReadStashCount(bytes);
    if (!declared)
        return ScanOutcome::BadMagic;
    *declaredCount = *declared;

    // Each record takes at least one byte, which bounds the list whatever the header says.
    records.reserve(qMin<qsizetype>(*declared, length - 4));
    const auto *b = reinterpret_cast<const quint8 *>(bytes.data());
    const qsizetype lastCandidate = length - 6;
    // A start at p: the record before it ends at p - 1. False once the
    // records found are past the limit: the start at p ends the scan.
    const auto startAt = [&](qsizetype p) {
        if (!records.isEmpty())
            records.last().Last = p - 1;
        if (records.size() == MaxScannedRecords)
            return false;
        BeginRecord(records, b, p);
        return true;
    };
    const auto stop = [&] {
        *stopped = true;
        return ScanOutcome::CountMismatch;
    };
    qsizetype p = 5;
    // Eight positions at a time while the bytes of all eight tests are there.
    for (; p + 13 <= length; p += 8) {
        for (quint64 starts = StartsAmongEight(b + (p - 1)); starts != 0; starts &= starts - 1) {
            const qsizetype at = p + std::countr_zero(starts) / 8;
            if (records.isEmpty() && at != 5)
                return ScanOutcome::FirstRecordMisplaced;
            if (!startAt(at))
                return stop();
        }
    }
    for (; p <= lastCandidate; ++p) {
        if (!StartTestHolds(b + (p - 1)))
            continue;
        if (records.isEmpty() && p != 5)
            return ScanOutcome::FirstRecordMisplaced;
        if (!startAt(p))
            return stop();
    }
    if (!records.isEmpty())
        records.last().Last = length;

    // A count beyond what the header may hold is a format error whatever was found.
    const bool countInRange = *declared <= MaxStashCount;
    return countInRange && records.size() == *declared ? ScanOutcome::Ok : ScanOutcome::CountMismatch;
}

// Gives every record its item text. All texts are written into one buffer, and
// each record's text is a string that shares it: a record then costs no
// allocation of its own, and the whole file is turned into hexadecimal in one
// pass, as fast as converting it as one text. A zero after each text keeps
// every string terminated like any other; a string that is changed later gets
// a buffer of its own as usual.
void FillItemTexts(QList<StashRecord> &records, const quint8 *b) {
    if (records.isEmpty())
        return;
    qsizetype total = records.size() - 1; // the terminators between the texts
    for (const StashRecord &record : records)
        total += 2 * (record.Last - record.First + 1);
    QString all(total, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(all.data());
    const StashRecord *last = &records.constLast();
    for (StashRecord &record : records) {
        const qsizetype characters = 2 * (record.Last - record.First + 1);
        WriteHexDigits(b + (record.First - 1), characters / 2, out);
        QString::DataPointer text = all.data_ptr(); // shares the buffer
        text.ptr = out;
        text.size = characters;
        record.ItemText = QString(std::move(text));
        out += characters;
        if (&record != last)
            *out++ = u'\0';
    }
}

} // namespace

ScanResult ScanStash(QByteArrayView bytes) {
    ScanResult result;
    result.Outcome = Locate(bytes, &result.DeclaredCount, result.Records, &result.Stopped);
    FillItemTexts(result.Records, reinterpret_cast<const quint8 *>(bytes.data()));
    return result;
}

StashPlaces LocateStashRecords(QByteArrayView bytes) {
    StashPlaces result;
    result.Outcome = Locate(bytes, &result.DeclaredCount, result.Places, &result.Stopped);
    return result;
}

} // namespace varnok
