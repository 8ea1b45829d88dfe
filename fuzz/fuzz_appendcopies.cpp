// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// AppendCopies as a property: an accepted append adds exactly the copies and
// raises the count by n; a refused one leaves the file byte for byte as it was.
#include "core/itemrecord.h"
#include "core/stashreader.h"
#include "core/stashwriter.h"
#include "fuzz/appendinput.h"
#include "fuzz/fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace varnok {
namespace {

// One file per process, rewritten for every input.
const QString &StashPath() {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    FUZZ_CHECK(dir.isValid());
    return path;
}

QByteArray ReadAll(const QString &path) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void WriteAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

// Nothing but the stash file may be left in its folder.
void CheckNoStrayFiles(const QString &path) {
    const QDir dir = QFileInfo(path).dir();
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    FUZZ_CHECK(entries == QStringList{QFileInfo(path).fileName()});
}

// 64-bit: the rows of many copies of a huge height pass INT_MAX.
struct Placed {
    qint64 X;
    qint64 Y;
};

// The cells of the copies, written out from the placement rule on their own.
QList<Placed> Placement(const AppendCase &c) {
    QList<Placed> cells;
    qint64 x = c.StartX;
    qint64 y = c.StartY;
    for (int i = 0; i < c.N; ++i) {
        cells.append({x, y});
        const bool furtherCopyFits = x + 2 * qint64(c.ItemW) - 1 <= 9;
        x = furtherCopyFits ? x + c.ItemW : c.StartX;
        y = furtherCopyFits ? y : y + c.ItemH;
    }
    return cells;
}

bool IsHexText(const QString &text) {
    for (QChar ch : text) {
        if (HexDigitValue(ch) < 0)
            return false;
    }
    return true;
}

// The bytes a copy at (x, y) must have: the cell in byte +5, the row band added to byte +6.
QByteArray ExpectedCopy(const QByteArray &item, Placed cell) {
    QByteArray copy = item;
    if (copy.size() > 5)
        copy[5] = char(4 * cell.X + 64 * (cell.Y % 4));
    if (copy.size() > 6)
        copy[6] = char(quint8(item[6]) + cell.Y / 4);
    return copy;
}

bool IsOriginForm(const QByteArray &item) {
    return item.size() >= 7 && IsRecordStart(item, 1) && item[5] == 0 && (item[6] & 0x0F) == 8;
}

QList<qsizetype> Starts(QByteArrayView bytes) {
    QList<qsizetype> starts;
    for (qsizetype p = 5; p <= bytes.size() - 6; ++p) {
        if (IsRecordStart(bytes, p))
            starts.append(p);
    }
    return starts;
}

// The whole new file scanned from the start finds the old file's record
// starts and one start at the first byte of every copy, nothing else.
bool CopiesReadAsRecords(const AppendCase &c) {
    const QByteArray item = QByteArray::fromHex(c.ItemText.toLatin1());
    QByteArray result = c.OldFile;
    const int count = quint8(result[2]) + 256 * quint8(result[3]) + c.N;
    result[2] = char(count % 256);
    result[3] = char(count / 256);
    QList<qsizetype> expected = Starts(c.OldFile);
    for (const Placed cell : Placement(c)) {
        expected.append(result.size() + 1);
        result += ExpectedCopy(item, cell);
    }
    return Starts(result) == expected;
}

// Every limit that the arguments and the file break; an empty set means the
// append must be done.
QList<WriteResult> Violations(const AppendCase &c) {
    QList<WriteResult> broken;
    const QString &t = c.ItemText;
    // A line end, most likely left by a hand edit of the item database, is
    // said first, whatever else is wrong and however many copies were asked.
    if (t.contains(u'\r') || t.contains(u'\n'))
        return {WriteResult::NotHex};
    if (t.size() % 2 != 0)
        broken.append(WriteResult::OddLength);
    // No copies write nothing: no other limit applies.
    if (c.N == 0)
        return broken;
    if (c.N < 0)
        broken.append(WriteResult::NegativeCount);
    if (t.isEmpty() && c.N > 0)
        broken.append(WriteResult::EmptyItem);
    if (t.size() > MaxItemTextLength)
        broken.append(WriteResult::TextTooLong);
    if (!IsHexText(t.left(t.size() - t.size() % 2)))
        broken.append(WriteResult::NotHex);
    const bool placementOk =
        c.StartX >= 0 && c.StartX <= 9 && c.StartY >= 0 && c.StartY <= 9 && c.ItemW >= 1 && c.ItemH >= 1;
    if (!placementOk)
        broken.append(WriteResult::BadPlacement);
    const QByteArray &f = c.OldFile;
    if (f.size() < 4 || f[0] != 'J' || f[1] != 'M') {
        broken.append(WriteResult::NotStashFile);
        return broken;
    }
    const int stored = quint8(f[2]) + 256 * quint8(f[3]);
    if (stored > MaxStashCount)
        broken.append(WriteResult::StoredCountTooLarge);
    else if (c.N > MaxStashCount - stored)
        broken.append(WriteResult::CountOverflow);
    if (stored == 0 && f.size() > 4 && c.N > 0)
        broken.append(WriteResult::StrayBytes);
    const qsizetype itemBytes = t.size() / 2;
    if (placementOk && c.N > 0 && itemBytes > 6 && IsHexText(t.left(14)) &&
        quint8(QByteArray::fromHex(t.left(14).toLatin1())[6]) + Placement(c).last().Y / 4 > 255)
        broken.append(WriteResult::RowByteOverflow);
    if (broken.isEmpty() && !CopiesReadAsRecords(c))
        broken.append(WriteResult::CopiesNotRecords);
    return broken;
}

// Copies of an origin-form item inside the rows a record can encode are found
// by the reader at their cells; when nothing else in the file looks like a
// record start, the reader's result is the old records followed by the copies.
void CheckScanFindsCopies(const AppendCase &c, const QByteArray &item, const QByteArray &result,
                          const QList<Placed> &cells) {
    const qsizetype oldSize = c.OldFile.size();
    QList<qsizetype> expectedStarts = Starts(c.OldFile);
    QList<StashRecord> expected = ScanStash(c.OldFile).Records;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        const qsizetype first = oldSize + 1 + k * item.size();
        FUZZ_CHECK(IsRecordStart(result, first));
        const Cell cell = DecodeCell(quint8(result[first - 1 + 5]), quint8(result[first - 1 + 6]));
        FUZZ_CHECK(cell.X == cells[k].X && cell.Y == cells[k].Y);
        expectedStarts.append(first);
        expected.append({first, first + item.size() - 1, int(cells[k].X), int(cells[k].Y),
                         QString::fromLatin1(ExpectedCopy(item, cells[k]).toHex().toUpper())});
    }
    const ScanResult scan = ScanStash(result);
    if (IsRecordStart(result, 5)) {
        FUZZ_CHECK(scan.Outcome != ScanOutcome::FirstRecordMisplaced);
        QSet<qsizetype> firsts;
        for (const StashRecord &r : scan.Records)
            firsts.insert(r.First);
        for (qsizetype k = 0; k < cells.size(); ++k)
            FUZZ_CHECK(firsts.contains(oldSize + 1 + k * item.size()));
    }
    // Bytes after the header of a file without records are ignored by the reader,
    // and copies appended after them are then not at position 5.
    const bool cleanStarts = Starts(result) == expectedStarts && expectedStarts.first() == 5;
    if (ScanStash(c.OldFile).Outcome != ScanOutcome::Ok || !cleanStarts)
        return;
    FUZZ_CHECK(scan.Outcome == ScanOutcome::Ok);
    FUZZ_CHECK(scan.Records.size() == expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const StashRecord &r = scan.Records[i];
        const StashRecord &e = expected[i];
        FUZZ_CHECK(r.First == e.First && r.Last == e.Last && r.X == e.X && r.Y == e.Y);
        FUZZ_CHECK(r.ItemText == e.ItemText);
    }
}

void CheckDone(const AppendCase &c, const QByteArray &result) {
    if (c.N == 0) {
        FUZZ_CHECK(result == c.OldFile);
        return;
    }
    const QByteArray item = QByteArray::fromHex(c.ItemText.toLatin1());
    const QByteArray &old = c.OldFile;
    FUZZ_CHECK(result.size() == old.size() + qsizetype(c.N) * item.size());
    FUZZ_CHECK(result.left(2) == old.left(2));
    const int oldCount = quint8(old[2]) + 256 * quint8(old[3]);
    FUZZ_CHECK(quint8(result[2]) + 256 * quint8(result[3]) == oldCount + c.N);
    FUZZ_CHECK(result.mid(4, old.size() - 4) == old.mid(4));
    const QList<Placed> cells = Placement(c);
    for (qsizetype k = 0; k < cells.size(); ++k)
        FUZZ_CHECK(result.mid(old.size() + k * item.size(), item.size()) == ExpectedCopy(item, cells[k]));
    const bool rowsEncodable = cells.isEmpty() || cells.last().Y <= 11;
    if (IsOriginForm(item) && rowsEncodable && !cells.isEmpty())
        CheckScanFindsCopies(c, item, result, cells);
}

void CheckAppend(const AppendCase &c) {
    const QString &path = StashPath();
    WriteAll(path, c.OldFile);
    QString reason;
    const WriteResult result =
        AppendCopies(path, c.ItemText, c.N, c.ItemW, c.ItemH, c.StartX, c.StartY, &reason);
    const QByteArray after = ReadAll(path);
    const QList<WriteResult> broken = Violations(c);
    CheckNoStrayFiles(path);
    if (result == WriteResult::Done) {
        FUZZ_CHECK(broken.isEmpty());
        CheckDone(c, after);
        return;
    }
    FUZZ_CHECK(broken.contains(result));
    FUZZ_CHECK(result == WriteResult::OddLength || !reason.isEmpty());
    FUZZ_CHECK(after == c.OldFile);
}

} // namespace
} // namespace varnok

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    varnok::CheckAppend(varnok::DecodeAppendInput(data, size));
    return 0;
}
