#include "core/stashreader.h"

#include "core/itemrecord.h"

#include <cstring>

namespace varnok {

namespace {

// True when one of the eight bytes of word is 0x00 or 0x10, the only values a
// record's first byte can have. Most bytes of a file are item data, so the scan
// skips eight of them at a time until one of them could begin a record.
bool MayHoldRecordStart(quint64 word) {
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highBits = 0x8080808080808080ULL;
    const quint64 masked = word & ~(0x10 * ones); // 0x10 becomes 0x00
    return ((masked - ones) & ~masked & highBits) != 0;
}

void BeginRecord(QList<StashRecord> &records, const quint8 *b, qsizetype first) {
    const Cell cell = DecodeCell(b[first - 1 + 5], b[first - 1 + 6]);
    StashRecord &record = records.emplaceBack();
    record.First = first;
    record.X = cell.X;
    record.Y = cell.Y;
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
    QList<StashRecord> &records = result.Records;
    const qsizetype lastCandidate = length - 6;
    qsizetype p = 5;
    while (p <= lastCandidate) {
        // p + 6 <= length, so all seven bytes of the test are there.
        if (p + 7 <= length) {
            quint64 word;
            std::memcpy(&word, b + (p - 1), sizeof word);
            if (!MayHoldRecordStart(word)) {
                p += 8;
                continue;
            }
        }
        if (StartTestHolds(b + (p - 1))) {
            if (records.isEmpty() && p != 5) {
                result.Outcome = ScanOutcome::FirstRecordMisplaced;
                return result;
            }
            if (!records.isEmpty())
                records.last().Last = p - 1;
            BeginRecord(records, b, p);
        }
        ++p;
    }
    if (!records.isEmpty())
        records.last().Last = length;
    FillItemTexts(records, b);
    const qsizetype found = records.size();

    // A count beyond what the header may hold is a format error whatever was found.
    const bool countInRange = result.DeclaredCount <= MaxStashCount;
    result.Outcome =
        countInRange && found == result.DeclaredCount ? ScanOutcome::Ok : ScanOutcome::CountMismatch;
    return result;
}

} // namespace varnok
