// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/stashwriter.h"

#include "core/itemrecord.h"
#include "core/stashreader.h"
#include "tests/filesizelimit.h"
#include "tests/support/stashfixtures.h"
#include "tests/support/unprivileged.h"

#include <QFileInfo>
#include <QPoint>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

#include <sys/stat.h>

using namespace varnok;
using namespace varnok::test;

namespace {

using Cells = QList<QPoint>;

// Appends copies of the rune's origin form with reason text collected.
WriteResult AppendRunes(const QString &path, int n, int w, int h, int x, int y) {
    // A reason string is passed so the writer has one to fill, but it is dropped on return; tests
    // that check the reason call AppendCopies directly.
    QString reason;
    return AppendCopies(path, RuneItemText(0, 0), n, w, h, x, y, &reason);
}

// Reads the item count from header bytes 2 and 3, low byte first. The quint8 casts keep a byte
// such as 0xFF from turning negative as a char. Example: bytes 00 01 give 0 + 256 × 1 = 256. The
// array must hold at least four bytes.
int HeaderCount(const QByteArray &bytes) {
    return quint8(bytes[2]) + 256 * quint8(bytes[3]);
}

// The placement sequence of the grid, filled row after row: (0, 0) … (9, 9).
Cells WholeGrid() {
    Cells cells;
    // Column is i % 10 and row is i / 10, so i = 23 gives (3, 2). Callers take a prefix with
    // first(n), which needs n of at most 100.
    for (int i = 0; i < 100; ++i)
        cells.append(QPoint(i % 10, i / 10));
    return cells;
}

} // namespace

// Qt Test runs each private slot as a test. A slot named X_data adds the rows that slot X then
// reads with QFETCH, once per row.
class TestStashWriter : public QObject {
    Q_OBJECT

private slots:
    void reset_data();
    void reset();
    void reset_emptyPath();
    void nothingAtPath_data();
    void nothingAtPath();
    void append_missingComesBeforeOddLength();

    void append_placementRoundTrip_data();
    void append_placementRoundTrip();
    void append_cellEncoding_data();
    void append_cellEncoding();
    void append_countArithmetic_data();
    void append_countArithmetic();
    void append_zeroCopiesKeepsFile_data();
    void append_zeroCopiesKeepsFile();
    void append_refused_data();
    void append_refused();
    void append_limitsJustInside_data();
    void append_limitsJustInside();

    void replace_throughSymlink_data();
    void replace_throughSymlink();
    void replace_failsAsUnprivilegedUser_data();
    void replace_failsAsUnprivilegedUser();
    void replace_failsOnFullDisk_data();
    void replace_failsOnFullDisk();

    void appendItems_data();
    void appendItems();
};

// A stash, whatever it holds, becomes an empty item list. Clearing a file that
// has content and is no stash would wipe it: refused before anything is
// written, with the file named.
void TestStashWriter::reset_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<WriteResult>("result");

    // Reset inspects only the start of the file, so a stash with any count and any records becomes
    // the same empty list.
    QTest::newRow("empty item list") << StashFile(0) << WriteResult::Done;
    QTest::newRow("one item") << StashFile(1, RuneRecord(0, 0)) << WriteResult::Done;
    QTest::newRow("many items") << StashFile(100, RuneRecord(0, 0).repeated(100)) << WriteResult::Done;
    // An empty file and a file of the two magic bytes alone pass here. AppendCopies refuses both
    // as NotStashFile, so reset accepts less than a full header.
    QTest::newRow("empty file") << QByteArray() << WriteResult::Done;
    // The count 5 is wrong for a single record, yet the reset still succeeds, so reset does not
    // check the count against the records.
    QTest::newRow("count does not match the records") << StashFile(5, RuneRecord(0, 0)) << WriteResult::Done;
    QTest::newRow("magic only") << QByteArray("JM") << WriteResult::Done;
    QTest::newRow("large file") << StashFile(3, Filler(200000)) << WriteResult::Done;
    QTest::newRow("text") << QByteArray("some text that is no stash\n") << WriteResult::NotStashToClear;
    QTest::newRow("one byte J") << QByteArray("J") << WriteResult::NotStashToClear;
    // Reversed and lower-case magic are both refused, so the check matches the two bytes exactly,
    // in order and in case.
    QTest::newRow("magic MJ") << QByteArray("MJ\0\0", 4) << WriteResult::NotStashToClear;
    QTest::newRow("magic jm") << QByteArray("jm\0\0", 4) << WriteResult::NotStashToClear;
    QTest::newRow("binary") << Filler(64) << WriteResult::NotStashToClear;
}

void TestStashWriter::reset() {
    QFETCH(QByteArray, before);
    QFETCH(WriteResult, result);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    // QTemporaryDir removes itself at the end of each run, so every row starts from a fresh folder
    // holding only the file written here.
    QVERIFY(WriteBytes(path, before));

    QString reason;
    QCOMPARE(ResetStash(path, &reason), result);
    // On success and on refusal alike, the folder must hold exactly this one file afterwards, so
    // no temporary or backup file may stay behind.
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("stash.vlk")});
    const QByteArray after = ReadAll(path);
    // On refusal the reason must name the path and the bytes must be untouched; the success checks
    // below are then skipped.
    if (result != WriteResult::Done) {
        QVERIFY2(reason.contains(path), qPrintable(reason));
        QCOMPARE(after, before);
        return;
    }
    // Success leaves exactly the four-byte header with a count of zero, and the reader must accept
    // it as an empty list without records.
    QCOMPARE(after, Hex("4A4D0000"));
    const ScanResult scan = ScanStash(after);
    QCOMPARE(scan.Outcome, ScanOutcome::Ok);
    QCOMPARE(scan.DeclaredCount, 0);
    QVERIFY(scan.Records.isEmpty());
}

void TestStashWriter::reset_emptyPath() {
    QTemporaryDir dir;
    // The empty path runs with the temporary folder as the working directory, so any file created
    // through a relative path would land there and show up in the final check.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const WriteResult result = ResetStash(QString());
    // The previous directory is restored before any comparison. A failing QCOMPARE returns from
    // the slot and would otherwise leave the process in a folder that is about to be removed.
    QVERIFY(QDir::setCurrent(previous));
    // Reset reports NoPath for an empty path, while AppendCopies reports Missing for one in
    // append_missingComesBeforeOddLength.
    QCOMPARE(result, WriteResult::NoPath);
    QVERIFY(Entries(dir.path()).isEmpty());
}

// Nothing, a folder, a dangling link or a missing folder at the path: both
// operations report Missing and create nothing, also through the link.
void TestStashWriter::nothingAtPath_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reset");

    // Every case runs once through ResetStash and once through AppendCopies, and the row name
    // carries the operation.
    for (const bool reset : {true, false}) {
        const char *op = reset ? "reset" : "append";
        QTest::addRow("%s: no file", op) << QStringLiteral("absent.vlk") << reset;
        QTest::addRow("%s: a folder", op) << QStringLiteral("folder") << reset;
        QTest::addRow("%s: dangling link", op) << QStringLiteral("dangling.vlk") << reset;
        QTest::addRow("%s: folder missing", op) << QStringLiteral("nowhere/stash.vlk") << reset;
    }
}

void TestStashWriter::nothingAtPath() {
    QFETCH(QString, name);
    QFETCH(bool, reset);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // The link names target.vlk, which is never created, so the link dangles. The Entries check
    // below shows that no write created the target through it.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("target.vlk")),
                        dir.filePath(QStringLiteral("dangling.vlk"))));
    // This listing is taken after the folder and the link exist, so the later comparison proves
    // that the operation added, removed or renamed nothing.
    const QStringList before = Entries(dir.path());
    const QString path = dir.filePath(name);

    QString reason;
    const WriteResult result =
        reset ? ResetStash(path, &reason) : AppendCopies(path, RuneItemText(0, 0), 1, 1, 1, 0, 0, &reason);
    QCOMPARE(result, WriteResult::Missing);
    QVERIFY2(reason.contains(path), qPrintable(reason));
    QCOMPARE(Entries(dir.path()), before);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    QVERIFY(Entries(dir.filePath(QStringLiteral("folder"))).isEmpty());
}

void TestStashWriter::append_missingComesBeforeOddLength() {
    QTemporaryDir dir;
    // "123" has an odd length, yet the missing file is reported first: the path is checked before
    // the text.
    QCOMPARE(AppendCopies(dir.filePath(QStringLiteral("absent.vlk")), QStringLiteral("123"), 1, 1, 1, 0, 0),
             WriteResult::Missing);
    // An empty path also gives Missing here, where ResetStash gives NoPath.
    QCOMPARE(AppendCopies(QString(), QStringLiteral("123"), 1, 1, 1, 0, 0), WriteResult::Missing);
    QVERIFY(Entries(dir.path()).isEmpty());
}

void TestStashWriter::append_placementRoundTrip_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<Cells>("cells");

    // This file holds records at (0,0) and (1,0), so the new records must follow existing ones and
    // not only fill an empty list.
    const QByteArray accepted = StashFile(2, RuneRecord(0, 0) + RuneRecord(1, 0));
    for (const bool empty : {true, false}) {
        const QByteArray before = empty ? StashFile(0) : accepted;
        const char *into = empty ? "empty" : "accepted";
        // A copy goes to the next column while it still fits in ten columns. After that, the
        // sequence returns to the start column one item height lower. For 2X2 from (5,0): copies
        // at 5 and 7, and a copy at 9 would need columns 9-10, so the third copy goes to (5,2).
        QTest::addRow("%s: 2X2 from (5,0) x6", into)
            << before << 2 << 2 << QPoint(5, 0) << Cells{{5, 0}, {7, 0}, {5, 2}, {7, 2}, {5, 4}, {7, 4}};
        QTest::addRow("%s: 1X1 from (8,9) x2", into)
            << before << 1 << 1 << QPoint(8, 9) << Cells{{8, 9}, {9, 9}};
        // From the origin, 100 1X1 copies walk the whole grid in WholeGrid's order.
        QTest::addRow("%s: 1X1 fills the grid", into) << before << 1 << 1 << QPoint(0, 0) << WholeGrid();
    }
    QTest::newRow("1X3 at column 9 moves down by 3")
        << StashFile(0) << 1 << 3 << QPoint(9, 2) << Cells{{9, 2}, {9, 5}, {9, 8}};
    // The first copy covers columns 7-8. The next would start at 9 and need column 10, so it drops
    // by the height 1 to (7,1). The 2X4 row below behaves the same way, moving down by 4.
    QTest::newRow("2X1 at column 7 moves down")
        << StashFile(0) << 2 << 1 << QPoint(7, 0) << Cells{{7, 0}, {7, 1}};
    QTest::newRow("2X4 at column 8 moves down")
        << StashFile(0) << 2 << 4 << QPoint(8, 1) << Cells{{8, 1}, {8, 5}};
    QTest::newRow("2X3 from (1,1) x8")
        << StashFile(0) << 2 << 3 << QPoint(1, 1)
        << Cells{{1, 1}, {3, 1}, {5, 1}, {7, 1}, {1, 4}, {3, 4}, {5, 4}, {7, 4}};
    QTest::newRow("1X4 rows 0 and 4") << StashFile(0) << 1 << 4 << QPoint(6, 0)
                                      << Cells{{6, 0}, {7, 0}, {8, 0}, {9, 0}, {6, 4}, {7, 4}, {8, 4}};
    // The first copy is placed at the start even when its width cannot fit. Each later copy then
    // moves down by the height.
    QTest::newRow("width beyond the grid")
        << StashFile(0) << INT_MAX << 1 << QPoint(3, 0) << Cells{{3, 0}, {3, 1}};
    // AppendCopies does not refuse rows past 9: 1X1 copies from (9,9) go on to rows 10 and 11.
    // AppendItemsToStash reports DoesNotFit for the same start in appendItems.
    QTest::newRow("no stop at row 9")
        << StashFile(0) << 1 << 1 << QPoint(9, 9) << Cells{{9, 9}, {9, 10}, {9, 11}};
    QTest::newRow("one copy at (3,6)") << StashFile(0) << 2 << 2 << QPoint(3, 6) << Cells{{3, 6}};
}

// The new file reads back through the reader with the old records first and
// one record per copy at its cell after them.
void TestStashWriter::append_placementRoundTrip() {
    QFETCH(QByteArray, before);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QPoint, start);
    QFETCH(Cells, cells);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, before));
    // The number of copies comes from the expected cells, so each row lists exactly one cell per
    // copy.
    const int n = int(cells.size());

    QCOMPARE(AppendRunes(path, n, w, h, start.x(), start.y()), WriteResult::Done);
    const QByteArray after = ReadAll(path);
    // Each rune copy adds 10 bytes, so the file grows by 10 × n and nothing else is added or
    // dropped.
    QCOMPARE(after.size(), before.size() + 10 * n);
    QCOMPARE(HeaderCount(after), HeaderCount(before) + n);
    // Everything after the four-byte header is unchanged byte for byte; only the count in front
    // changes.
    QCOMPARE(after.mid(4, before.size() - 4), before.mid(4));

    const ScanResult scan = ScanStash(after);
    QCOMPARE(scan.Outcome, ScanOutcome::Ok);
    // In these rows the header count equals the number of stored records, so the new records start
    // at that index in the reader's list.
    const qsizetype old = HeaderCount(before);
    QCOMPARE(scan.Records.size(), old + n);
    for (qsizetype i = 0; i < n; ++i) {
        const StashRecord &r = scan.Records[old + i];
        QCOMPARE(QPoint(r.X, r.Y), cells[i]);
        // The reader gives item text as upper-case hex of the record bytes, so each copy must
        // equal the rune record built for its cell.
        QCOMPARE(r.ItemText, QString::fromLatin1(RuneRecord(cells[i].x(), cells[i].y()).toHex().toUpper()));
    }
}

void TestStashWriter::append_cellEncoding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QByteArray>("copy");

    // Each row appends one copy into an empty list and compares the whole file, so the expected
    // bytes show what the cell changes in the copy.
    QTest::newRow("origin at (0,0)") << RuneItemText(0, 0) << QPoint(0, 0) << Hex("1000A0000500F87CEF03");
    QTest::newRow("origin at (3,6)") << RuneItemText(0, 0) << QPoint(3, 6) << Hex("1000A000058CF97CEF03");
    QTest::newRow("origin at (9,9)") << RuneItemText(0, 0) << QPoint(9, 9) << Hex("1000A0000564FA7CEF03");
    QTest::newRow("origin at (9,7): largest +5")
        << RuneItemText(0, 0) << QPoint(9, 7) << Hex("1000A00005E4F97CEF03");
    // Whatever its old value, byte +5 is overwritten by the cell, while byte +6 keeps its own
    // value with the row part added.
    QTest::newRow("+5 replaced, +6 added to")
        << QStringLiteral("1000A00005FFF97CEF03") << QPoint(0, 4) << Hex("1000A0000500FA7CEF03");
    // Lower-case and mixed-case text give the same bytes as upper case.
    QTest::newRow("lower case") << QStringLiteral("1000a0000500f87cef03") << QPoint(3, 6)
                                << Hex("1000A000058CF97CEF03");
    QTest::newRow("mixed case") << QStringLiteral("1000A0000500f87CeF03") << QPoint(3, 6)
                                << Hex("1000A000058CF97CEF03");
    // Seven bytes is the shortest item accepted. Five-byte and six-byte texts are refused as
    // CopiesNotRecords in append_refused.
    QTest::newRow("14 characters: the shortest record")
        << QStringLiteral("1000A00005FF08") << QPoint(3, 6) << Hex("1000A000058C09");
}

void TestStashWriter::append_cellEncoding() {
    QFETCH(QString, text);
    QFETCH(QPoint, cell);
    QFETCH(QByteArray, copy);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, StashFile(0)));

    QCOMPARE(AppendCopies(path, text, 1, 1, 1, cell.x(), cell.y()), WriteResult::Done);
    // The whole file must equal a one-record stash, so only the header count and the new copy may
    // differ from the empty list.
    QCOMPARE(ReadAll(path), StashFile(1, copy));
}

// The writer trusts the records already in the file: only the header changes
// and the copies follow the former last byte.
void TestStashWriter::append_countArithmetic_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("header");

    // The new count is written low byte first. 5 + 3 = 8 gives bytes 08 00, and 511 + 2 = 513 = 1
    // + 2 × 256 gives 01 02.
    QTest::newRow("5 + 3") << 5 << 3 << Hex("4A4D0800");
    QTest::newRow("255 + 1 carries") << 255 << 1 << Hex("4A4D0001");
    QTest::newRow("0 + 1") << 0 << 1 << Hex("4A4D0100");
    QTest::newRow("511 + 2") << 511 << 2 << Hex("4A4D0102");
    // 32767 is the largest count written; one more is refused as CountOverflow in append_refused.
    QTest::newRow("32766 + 1 reaches the limit") << 32766 << 1 << Hex("4A4DFF7F");
    QTest::newRow("32700 + 67 reaches the limit") << 32700 << 67 << Hex("4A4DFF7F");
}

void TestStashWriter::append_countArithmetic() {
    QFETCH(int, stored);
    QFETCH(int, n);
    QFETCH(QByteArray, header);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    // A header that counts no items is followed by nothing, or the append is refused.
    const QByteArray before = stored == 0 ? StashFile(0) : StashFile(stored, RuneRecord(0, 0) + Filler(33));
    QVERIFY(WriteBytes(path, before));

    QCOMPARE(AppendRunes(path, n, 1, 1, 0, 0), WriteResult::Done);
    const QByteArray after = ReadAll(path);
    QCOMPARE(after.size(), before.size() + 10 * n);
    QCOMPARE(after.left(4), header);
    QCOMPARE(after.mid(4, before.size() - 4), before.mid(4));
    QByteArray copies;
    // With 1X1 copies from the origin, the cells are the first n of WholeGrid; here n is at most
    // 67.
    for (const QPoint cell : WholeGrid().first(n))
        copies += RuneRecord(cell.x(), cell.y());
    QCOMPARE(after.mid(before.size()), copies);
}

void TestStashWriter::append_zeroCopiesKeepsFile_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("before");

    QTest::newRow("rune") << RuneItemText(0, 0) << StashFile(2, RuneRecord(0, 0) + RuneRecord(1, 0));
    QTest::newRow("empty text") << QString() << StashFile(2, RuneRecord(0, 0) + RuneRecord(1, 0));
    QTest::newRow("header only") << RuneItemText(0, 0) << StashFile(0);
    // A stored count already at 32767 plus no copies stays at the limit and is accepted.
    QTest::newRow("stored count at the limit") << RuneItemText(0, 0) << StashFile(32767, Filler(12));
    QTest::newRow("+6 at FF") << QStringLiteral("1000A0000500FF") << StashFile(1, RuneRecord(0, 0));
    // Stray bytes after a zero count refuse any copies as StrayBytes in append_refused, but not an
    // append of none.
    QTest::newRow("count 0 with stray bytes") << RuneItemText(0, 0) << StashFile(0, Filler(6));
    // No copies write nothing, so no other refusal applies and nothing is rewritten.
    QTest::newRow("stored count 32768") << RuneItemText(0, 0) << StashFile(0x8000);
    QTest::newRow("magic MJ") << RuneItemText(0, 0) << QByteArray("MJ\0\0", 4);
    // Neither a missing header nor a text file is examined when nothing is appended.
    QTest::newRow("a text file") << RuneItemText(0, 0) << QByteArray("no stash at all\n");
    QTest::newRow("empty file") << RuneItemText(0, 0) << QByteArray();
    // "ZZ" is not hex, yet it passes with no copies. In append_refused, an odd length and a
    // trailing line end are refused even with no copies.
    QTest::newRow("not hex") << QStringLiteral("ZZ") << StashFile(1, RuneRecord(0, 0));
    QTest::newRow("text of 32768 characters") << QStringLiteral("00").repeated(16384) << StashFile(0);
    QTest::newRow("text that is no record") << QStringLiteral("0011") << StashFile(1, RuneRecord(0, 0));
}

void TestStashWriter::append_zeroCopiesKeepsFile() {
    QFETCH(QString, text);
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, before));

    // The row gives a zero count with a 1X1 size at (9,9), so only the count decides the outcome.
    QCOMPARE(AppendCopies(path, text, 0, 1, 1, 9, 9), WriteResult::Done);
    QCOMPARE(ReadAll(path), before);
}

// Every limit is found before anything is written: the file stays byte for
// byte and the caller gets its own result and a reason.
void TestStashWriter::append_refused_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<WriteResult>("result");
    QTest::addColumn<bool>("namesFile");

    // A valid one-record stash, used wherever the refusal must come from the arguments and not
    // from the file.
    const QByteArray stash = StashFile(1, RuneRecord(0, 0));
    const QString rune = RuneItemText(0, 0);
    const QPoint origin(0, 0);
    // The rune text with FF at +6. As the rows below show, its copies overflow from row 4 on,
    // while row 3 still fits.
    const QString row6FF = QStringLiteral("1000A0000500FF7CEF03");

    QTest::newRow("odd length") << stash << QStringLiteral("1000A0000500F87CEF0") << 1 << 1 << 1 << origin
                                << WriteResult::OddLength << false;
    // Odd length is refused even when no copies are asked for.
    QTest::newRow("odd length, no copies")
        << stash << QStringLiteral("1") << 0 << 1 << 1 << origin << WriteResult::OddLength << false;
    // A stored count of 32768 or more has its own result, distinct from CountOverflow for a sum
    // that passes 32767.
    QTest::newRow("stored count 32768") << StashFile(0x8000, RuneRecord(0, 0)) << rune << 1 << 1 << 1
                                        << origin << WriteResult::StoredCountTooLarge << true;
    QTest::newRow("stored count FFFF")
        << StashFile(0xFFFF) << rune << 1 << 1 << 1 << origin << WriteResult::StoredCountTooLarge << true;
    // 32767 + 1 and 32000 + 768 both give 32768, one past the largest count. INT_MAX copies into
    // an empty list must report the same result.
    QTest::newRow("32767 + 1") << StashFile(32767) << rune << 1 << 1 << 1 << origin
                               << WriteResult::CountOverflow << true;
    QTest::newRow("32000 + 768") << StashFile(32000) << rune << 768 << 1 << 1 << origin
                                 << WriteResult::CountOverflow << true;
    QTest::newRow("0 + INT_MAX") << StashFile(0) << rune << INT_MAX << 1 << 1 << origin
                                 << WriteResult::CountOverflow << true;
    QTest::newRow("+6 FF at row 4") << stash << row6FF << 1 << 1 << 1 << QPoint(0, 4)
                                    << WriteResult::RowByteOverflow << false;
    // FE at row 8 overflows. The same text at row 7 gives FF, which is refused as CopiesNotRecords
    // instead.
    QTest::newRow("+6 FE at row 8") << stash << QStringLiteral("1000A0000500FE") << 1 << 1 << 1
                                    << QPoint(0, 8) << WriteResult::RowByteOverflow << false;
    // From (9,3) the first copy fits at row 3 and the second wraps to (9,4), where FF overflows.
    // The whole request is refused, not only that copy.
    QTest::newRow("+6 FF, only the second copy overflows")
        << stash << row6FF << 2 << 1 << 1 << QPoint(9, 3) << WriteResult::RowByteOverflow << false;
    // From (1,3), nine copies fill columns 1-9 of row 3, and the tenth wraps to (1,4).
    QTest::newRow("+6 FF, the tenth copy overflows")
        << stash << row6FF << 10 << 1 << 1 << QPoint(1, 3) << WriteResult::RowByteOverflow << false;
    // With height INT_MAX and column 9 full, the second copy lands at row INT_MAX, far past any
    // value the row byte can take.
    QTest::newRow("+6 F8, rows far below the grid")
        << stash << rune << 3 << 1 << INT_MAX << QPoint(9, 0) << WriteResult::RowByteOverflow << false;
    // 32768 characters are refused. append_limitsJustInside writes 32766, the largest even length
    // below that.
    QTest::newRow("text of 32768 characters") << stash << QStringLiteral("00").repeated(16384) << 1 << 1 << 1
                                              << origin << WriteResult::TextTooLong << false;
    // Negative counts, down to INT_MIN, have their own result.
    QTest::newRow("negative count") << stash << rune << -1 << 1 << 1 << origin << WriteResult::NegativeCount
                                    << false;
    QTest::newRow("INT_MIN copies") << stash << rune << INT_MIN << 1 << 1 << origin
                                    << WriteResult::NegativeCount << false;
    // An empty text gives EmptyItem, not CopiesNotRecords.
    QTest::newRow("empty text") << stash << QString() << 1 << 1 << 1 << origin << WriteResult::EmptyItem
                                << false;
    // Any character outside 0-9, A-F and a-f is refused. This covers spaces, tabs, line ends, a 0x
    // prefix and full-width digits.
    QTest::newRow("G in the text") << stash << QStringLiteral("1000A0000500F87CEF0G") << 1 << 1 << 1 << origin
                                   << WriteResult::NotHex << false;
    QTest::newRow("space in the text") << stash << QStringLiteral("1000A0000500F87CEF 3") << 1 << 1 << 1
                                       << origin << WriteResult::NotHex << false;
    QTest::newRow("line break in the text") << stash << QStringLiteral("1000A0000500F87C\r\nEF03") << 1 << 1
                                            << 1 << origin << WriteResult::NotHex << false;
    // A line appended to database.txt with echo ends in LF, which stays in its data field.
    QTest::newRow("line feed at the end")
        << stash << rune + QStringLiteral("\n") << 1 << 1 << 1 << origin << WriteResult::NotHex << false;
    // Line ends are refused even with no copies, while "ZZ" with no copies passes in
    // append_zeroCopiesKeepsFile.
    QTest::newRow("line feed at the end, no copies")
        << stash << rune + QStringLiteral("\n") << 0 << 1 << 1 << origin << WriteResult::NotHex << false;
    QTest::newRow("carriage return at the end")
        << stash << rune + QStringLiteral("\r") << 1 << 1 << 1 << origin << WriteResult::NotHex << false;
    QTest::newRow("tab in the text") << stash << QStringLiteral("1000A000\t0500F87CEF03 ") << 1 << 1 << 1
                                     << origin << WriteResult::NotHex << false;
    QTest::newRow("0x prefix") << stash << QStringLiteral("0x1000A0000500F87CEF03") << 1 << 1 << 1 << origin
                               << WriteResult::NotHex << false;
    QTest::newRow("full-width digits")
        << stash << QStringLiteral("\uFF11\uFF10") << 1 << 1 << 1 << origin << WriteResult::NotHex << false;
    // The start column and row must each lie in 0-9, and the width and height must each be at
    // least 1.
    QTest::newRow("start x -1") << stash << rune << 1 << 1 << 1 << QPoint(-1, 0) << WriteResult::BadPlacement
                                << false;
    QTest::newRow("start x 10") << stash << rune << 1 << 1 << 1 << QPoint(10, 0) << WriteResult::BadPlacement
                                << false;
    QTest::newRow("start y -1") << stash << rune << 1 << 1 << 1 << QPoint(0, -1) << WriteResult::BadPlacement
                                << false;
    QTest::newRow("start y 10") << stash << rune << 1 << 1 << 1 << QPoint(0, 10) << WriteResult::BadPlacement
                                << false;
    QTest::newRow("width 0") << stash << rune << 1 << 0 << 1 << origin << WriteResult::BadPlacement << false;
    QTest::newRow("height 0") << stash << rune << 1 << 1 << 0 << origin << WriteResult::BadPlacement << false;
    QTest::newRow("width -2") << stash << rune << 1 << -2 << 1 << origin << WriteResult::BadPlacement
                              << false;
    // Append needs the full four-byte header, so empty, two-byte and three-byte files are refused.
    // ResetStash accepts the first two.
    QTest::newRow("empty file") << QByteArray() << rune << 1 << 1 << 1 << origin << WriteResult::NotStashFile
                                << true;
    QTest::newRow("2 bytes JM") << QByteArray("JM") << rune << 1 << 1 << 1 << origin
                                << WriteResult::NotStashFile << true;
    QTest::newRow("3 bytes JM 00") << QByteArray("JM\0", 3) << rune << 1 << 1 << 1 << origin
                                   << WriteResult::NotStashFile << true;
    QTest::newRow("magic jm") << QByteArray("jm\0\0", 4) << rune << 1 << 1 << 1 << origin
                              << WriteResult::NotStashFile << true;
    QTest::newRow("magic MJ") << QByteArray("MJ\0\0", 4) << rune << 1 << 1 << 1 << origin
                              << WriteResult::NotStashFile << true;
    // Such files read as empty, but copies behind the stray bytes would not start at position 5.
    QTest::newRow("count 0, one stray byte") << StashFile(0, QByteArray(1, char(0xFF))) << rune << 1 << 1 << 1
                                             << origin << WriteResult::StrayBytes << true;
    QTest::newRow("count 0, six stray bytes")
        << StashFile(0, Filler(6)) << rune << 3 << 1 << 1 << origin << WriteResult::StrayBytes << true;
    QTest::newRow("count 0, bytes without a record start")
        << StashFile(0, Filler(40)) << rune << 1 << 2 << 2 << origin << WriteResult::StrayBytes << true;
    // The reader would not find the copies as n new records after the old ones:
    // the count would no longer match them.
    const auto notRecords = [&](const char *name, const QByteArray &file, const QString &text, int n,
                                QPoint at) {
        // Every such row uses a 1X1 size and names the file in its reason.
        QTest::newRow(name) << file << text << n << 1 << 1 << at << WriteResult::CopiesNotRecords << true;
    };
    notRecords("two bytes", stash, QStringLiteral("0011"), 1, origin);
    notRecords("five bytes, into an empty list", StashFile(0), QStringLiteral("1000A00005"), 3, origin);
    notRecords("six bytes", stash, QStringLiteral("1000A0000500"), 1, origin);
    // The copy's first byte differs from the rune's, so the copy fails the reader's record-start
    // test.
    notRecords("+0 fails the start test", stash, QStringLiteral("2000A0000500F87CEF03"), 1, origin);
    notRecords("+6 low nibble 7", stash, QStringLiteral("1000A0000500F77CEF03"), 1, origin);
    // The item repeats its first seven bytes, so the reader would find two records in one copy.
    notRecords("start pattern inside the data", stash,
               QStringLiteral("1000A0000500F8") + QStringLiteral("1000A0000500F8"), 1, origin);
    // FA at +6 fits at row 3, as append_limitsJustInside shows for (8,3) and (9,3). Here the
    // second copy wraps to (9,4) and no longer reads back.
    notRecords("row part leaves 8-10 below row 3", stash, QStringLiteral("1000A0000500FA7CEF03"), 2,
               QPoint(9, 3));
    // Thirteen 1X1 copies from (9,0) each move down one row, so the last lands at row 12.
    notRecords("a copy at row 12", stash, rune, 13, QPoint(9, 0));
    notRecords("+6 FE at row 7 gives FF", stash, QStringLiteral("1000A0000500FE"), 1, QPoint(9, 7));
    // The old file ends in five extra bytes after its record. Together with the new copy behind
    // them, the reader would find a record start spanning the old end and the new bytes.
    notRecords("a start across the old end", StashFile(1, RuneRecord(0, 0) + Hex("1000A00000")),
               QStringLiteral("1008A0000500F87CEF03"), 1, origin);
}

void TestStashWriter::append_refused() {
    QFETCH(QByteArray, before);
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QPoint, start);
    QFETCH(WriteResult, result);
    QFETCH(bool, namesFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, before));

    QString reason;
    // For every refusal, the file must stay byte for byte and no other entry may appear in the
    // folder.
    QCOMPARE(AppendCopies(path, text, n, w, h, start.x(), start.y(), &reason), result);
    QCOMPARE(ReadAll(path), before);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("stash.vlk")});
    // OddLength is the only result allowed to come without a reason.
    if (result != WriteResult::OddLength)
        QVERIFY(!reason.isEmpty());
    // A line end is named as what it is, with its place.
    if (const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]"))); lineEnd >= 0)
        QVERIFY2(reason.contains(QStringLiteral("第 %1 个字符").arg(lineEnd + 1)), qPrintable(reason));
    // Only refusals caused by the file's content must name the path; argument errors need not.
    if (namesFile)
        QVERIFY2(reason.contains(path), qPrintable(reason));
}

void TestStashWriter::append_limitsJustInside_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QByteArray>("copies");

    // 14 characters of a seven-byte record plus 16376 repetitions of AB make 14 + 32752 = 32766
    // characters, the largest even length under the refused 32768.
    const QString longText = QStringLiteral("1000A0000500F8") + QStringLiteral("AB").repeated(16376);
    // The copy at (3,6) gets the same first seven bytes as in append_cellEncoding, and the 16376
    // AB bytes follow unchanged.
    QByteArray longCopy = Hex("1000A000058CF9") + QByteArray(16376, char(0xAB));
    QTest::newRow("text of 32766 characters") << longText << 1 << QPoint(3, 6) << longCopy;
    // From (8,3) the two copies sit at (8,3) and (9,3), both in row 3, where FA still fits.
    QTest::newRow("+6 FA stays in rows 0-3") << QStringLiteral("1000A0000500FA") << 2 << QPoint(8, 3)
                                             << Hex("1000A00005E0FA"
                                                    "1000A00005E4FA");
}

void TestStashWriter::append_limitsJustInside() {
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QPoint, start);
    QFETCH(QByteArray, copies);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, StashFile(0)));

    QCOMPARE(AppendCopies(path, text, n, 1, 1, start.x(), start.y()), WriteResult::Done);
    QCOMPARE(ReadAll(path), StashFile(n, copies));
}

void TestStashWriter::replace_throughSymlink_data() {
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("relative");

    QTest::newRow("reset, relative link") << true << true;
    QTest::newRow("append, absolute link") << false << false;
}

// The file is replaced where the link points; the link itself stays a link.
void TestStashWriter::replace_throughSymlink() {
    QFETCH(bool, reset);
    QFETCH(bool, relative);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString target = dir.filePath(QStringLiteral("real/stash.vlk"));
    const QString link = dir.filePath(QStringLiteral("link.vlk"));
    QVERIFY(WriteBytes(target, StashFile(1, RuneRecord(0, 0))));
    // A relative target is resolved from the link's folder, so "real/stash.vlk" reaches the same
    // file as the absolute path.
    const QByteArray linkTo = relative ? QByteArray("real/stash.vlk") : QFile::encodeName(target);
    // ::symlink stores the target text exactly as given, relative or absolute, and returns 0 on
    // success.
    QCOMPARE(::symlink(linkTo.constData(), QFile::encodeName(link).constData()), 0);

    const WriteResult result = reset ? ResetStash(link) : AppendRunes(link, 1, 1, 1, 4, 4);
    QCOMPARE(result, WriteResult::Done);
    // After the write, the link must still be a link and still point at the same target.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFile::symLinkTarget(link), target);
    QCOMPARE(ReadAll(target), reset ? StashFile(0) : StashFile(2, RuneRecord(0, 0) + RuneRecord(4, 4)));
    // Neither folder may keep a temporary file from the replacement.
    QCOMPARE(Entries(dir.path()), (QStringList{QStringLiteral("link.vlk"), QStringLiteral("real")}));
    QCOMPARE(Entries(dir.filePath(QStringLiteral("real"))), QStringList{QStringLiteral("stash.vlk")});
}

// Run as a user whom the file system stops, the write fails with the file's
// path in the reason and leaves the old file and its folder as they were. A
// writable file in a folder that the user may not write is written in place.
void TestStashWriter::replace_failsAsUnprivilegedUser_data() {
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<int>("mode");
    QTest::addColumn<WriteResult>("result");

    for (const bool reset : {true, false}) {
        const char *op = reset ? "reset" : "append";
        QTest::addRow("%s: nothing stops it", op) << reset << true << 0644 << WriteResult::Done;
        QTest::addRow("%s: folder not writable", op) << reset << false << 0644 << WriteResult::Done;
        QTest::addRow("%s: file read-only", op) << reset << true << 0444 << WriteResult::FileError;
    }
    QTest::newRow("append: file unreadable") << false << true << 0200 << WriteResult::FileError;
}

void TestStashWriter::replace_failsAsUnprivilegedUser() {
    QFETCH(bool, reset);
    QFETCH(bool, folderWritable);
    QFETCH(int, mode);
    QFETCH(WriteResult, result);
    VARNOK_SKIP_UNLESS_UNPRIVILEGED_CHILD();
    QTemporaryDir dir;
    UnprivilegedFolder folder(dir.path(), true);
    QVERIFY(folder.ok());
    const QString path = folder.file(QStringLiteral("stash.vlk"));
    const QByteArray before = StashFile(1, RuneRecord(0, 0));
    QVERIFY(WriteBytes(path, before));
    // Mode and owner are set after the file is written, so a mode such as 0200 or 0444 affects
    // only the child.
    QVERIFY(GiveToUnprivileged(path, mode_t(mode)));
    // 0555 stops the child from creating entries in the folder. The "folder not writable" rows
    // still succeed, so those writes need no new file beside the stash.
    QVERIFY(GiveToUnprivileged(folder.path(), folderWritable ? 0755 : 0555));

    // The append arguments follow AppendCopies' order: path, text, copies, width, height, x and y.
    // This asks for one 1X1 copy at (2,0), which the success check below expects.
    const QStringList args = reset ? QStringList{QStringLiteral("reset"), path}
                                   : QStringList{QStringLiteral("append"), path,
                                                 RuneItemText(0, 0),       QStringLiteral("1"),
                                                 QStringLiteral("1"),      QStringLiteral("1"),
                                                 QStringLiteral("2"),      QStringLiteral("0")};
    // The operation runs in a separate child process, which reports its result and reason back.
    const ChildOutcome outcome = RunCoreChild(args);
    QVERIFY2(outcome.Ran, qPrintable(outcome.Failure));
    QCOMPARE(WriteResult(outcome.Result), result);
    // The mode goes back to 0644 before the checks, so the file can be read below whatever mode
    // the row set.
    QVERIFY(GiveToUnprivileged(path, 0644));
    // Whether the write failed or not, the folder holds only the stash and no temporary file
    // remains.
    QCOMPARE(Entries(folder.path()), QStringList{QStringLiteral("stash.vlk")});
    if (result == WriteResult::Done) {
        QCOMPARE(ReadAll(path), reset ? StashFile(0) : StashFile(2, RuneRecord(0, 0) + RuneRecord(2, 0)));
        return;
    }
    // On failure, the reason from the child must name the path.
    QVERIFY2(outcome.Reason.contains(path), qPrintable(outcome.Reason));
    QCOMPARE(ReadAll(path), before);
}

void TestStashWriter::replace_failsOnFullDisk_data() {
    QTest::addColumn<bool>("reset");
    QTest::addColumn<int>("room");

    // The replacement's own cases are with ReplaceWholeFile; here each operation passes a failure on.
    QTest::newRow("reset, room for 2 bytes") << true << 2;
    // 100 more rune copies add 1000 bytes to a 1004-byte file, so the new content cannot fit in
    // 1000 bytes.
    QTest::newRow("append, room for 1000 bytes") << false << 1000;
}

// The new content does not fit: the write fails, the old file stays whole and
// the temporary file is gone.
void TestStashWriter::replace_failsOnFullDisk() {
    QFETCH(bool, reset);
    QFETCH(int, room);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    // 100 records make a 1004-byte file: four header bytes plus 10 per record.
    const QByteArray before = StashFile(100, RuneRecord(0, 0).repeated(100));
    QVERIFY(WriteBytes(path, before));

    WriteResult result = WriteResult::Done;
    QString reason;
    {
        // The limit lives only inside this block, so it is lifted before the checks read the file
        // and before the folder is removed.
        FileSizeLimit limit{rlim_t(room)};
        QVERIFY(limit.active());
        // Reset writes a four-byte header and so passes the 2-byte room.
        result = reset ? ResetStash(path, &reason)
                       : AppendCopies(path, RuneItemText(0, 0), 100, 1, 1, 0, 0, &reason);
    }
    QCOMPARE(result, WriteResult::FileError);
    QVERIFY2(reason.contains(path), qPrintable(reason));
    QCOMPARE(ReadAll(path), before);
    // The temporary file written under the limit must be gone, leaving only the stash.
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("stash.vlk")});
}

void TestStashWriter::appendItems_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("each");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<WriteResult>("result");
    QTest::addColumn<Cells>("cells");        // of the copies appended, in order
    QTest::addColumn<QList<int>>("of");      // the item of each copy, by its place in items
    QTest::addColumn<QList<int>>("refused"); // the items left out, by number
    QTest::addColumn<QString>("said");       // part of the whole's or the first refusal's reason

    // A one-record stash; the new records must follow its record.
    const QByteArray stash = StashFile(1, RuneRecord(5, 5));
    const QString rune = RuneItemText(0, 0);
    const QString ring = QStringLiteral("00003000000008112233");
    // A record start in its second half: the copy would read as two records.
    const QString split = QStringLiteral("1000A0000500F80000000000000008");
    const QPoint origin(0, 0);
    const QList<int> none;

    // Copies of all items follow one placement sequence: every copy of the first item, then every
    // copy of the next, each taking the next cell.
    QTest::newRow("one of each, in turn")
        << stash << QStringList{rune, ring, rune} << 1 << origin << WriteResult::Done
        << Cells{{0, 0}, {1, 0}, {2, 0}} << QList<int>{0, 1, 2} << none << QString();
    QTest::newRow("two of each round the band's end")
        << StashFile(0) << QStringList{ring, rune} << 2 << QPoint(8, 4) << WriteResult::Done
        << Cells{{8, 4}, {9, 4}, {8, 5}, {9, 5}} << QList<int>{0, 0, 1, 1} << none << QString();
    // "123" is listed as number 2: refusal numbers count from one, while the of column counts from
    // zero. Its cells go to the ring that follows.
    QTest::newRow("an odd length is left out, the next takes its cells")
        << stash << QStringList{rune, QStringLiteral("123"), ring} << 2 << origin << WriteResult::Done
        << Cells{{0, 0}, {1, 0}, {2, 0}, {3, 0}} << QList<int>{0, 0, 2, 2} << QList<int>{2}
        << QStringLiteral("物品数据有 3 个字符，不是偶数。");
    // The split item fails as a whole, so the rune after it takes (0,0) and is item 1 by its place
    // in items.
    QTest::newRow("an item that would not read back is left out")
        << stash << QStringList{split, rune} << 1 << origin << WriteResult::Done << Cells{{0, 0}}
        << QList<int>{1} << QList<int>{1} << QStringLiteral("不能作为 1 件物品读回");
    // "12 " has an odd length and split would read back as two records. With no item left, the
    // whole edit is refused as NoItemTaken and both items are listed.
    QTest::newRow("no item left") << stash << QStringList{QStringLiteral("12 "), split} << 1 << origin
                                  << WriteResult::NoItemTaken << Cells{} << none << QList<int>{1, 2}
                                  << QStringLiteral("2 件物品都不能导入。");
    // From (9,9) only one 1X1 copy fits in the grid, while three are asked for. The whole is
    // refused as DoesNotFit with no refusals listed; AppendCopies instead goes on below row 9.
    QTest::newRow("more than fit") << stash << QStringList{rune, ring, rune} << 1 << QPoint(9, 9)
                                   << WriteResult::DoesNotFit << Cells{} << none << none
                                   << QStringLiteral(
                                          "只能放下 1 件占位 1X1 的物品，3 件物品各导入 1 件，共 3 件");
    // 32766 records plus two copies make 32768, one past the largest count.
    QTest::newRow("the count would pass its limit")
        << StashFile(32766) << QStringList{rune, ring} << 1 << origin << WriteResult::CountOverflow << Cells{}
        << none << none << QStringLiteral("已有 32766 件物品");
    QTest::newRow("bytes behind a count of none")
        << StashFile(0, Filler(3)) << QStringList{rune, ring} << 1 << origin << WriteResult::StrayBytes
        << Cells{} << none << none << QStringLiteral("请先清空共享仓库");
    QTest::newRow("no stash") << QByteArray("PK\x03\x04") << QStringList{rune, ring} << 1 << origin
                              << WriteResult::NotStashFile << Cells{} << none << none << QStringLiteral("JM");
    QTest::newRow("start outside the grid")
        << stash << QStringList{rune, ring} << 1 << QPoint(10, 0) << WriteResult::BadPlacement << Cells{}
        << none << none << QStringLiteral("(10, 0)");
    // Zero copies per item succeed with nothing added and no refusals.
    QTest::newRow("no copies") << stash << QStringList{rune, ring} << 0 << origin << WriteResult::Done
                               << Cells{} << none << none << QString();
}

// The copies of several items in one edit: what can go goes, along one
// placement sequence, and reads back as the old records plus one record per
// copy; what concerns the whole refuses the whole and gives no bytes.
void TestStashWriter::appendItems() {
    QFETCH(QByteArray, before);
    QFETCH(QStringList, items);
    QFETCH(int, each);
    QFETCH(QPoint, start);
    QFETCH(WriteResult, result);
    QFETCH(Cells, cells);
    QFETCH(QList<int>, of);
    QFETCH(QList<int>, refused);
    QFETCH(QString, said);

    // AppendItemsToStash takes the file's bytes and returns the edited bytes, so no file is
    // written in this test.
    const ItemsEdit edit = AppendItemsToStash(
        before, AppendItemsRequest{items, each, ItemSize{1, 1}, Cell{start.x(), start.y()}},
        QStringLiteral("s.vlk"));
    QCOMPARE(edit.Edit.Result.Result, result);
    QList<int> numbers;
    for (const ItemRefusal &refusal : edit.Refused)
        numbers << refusal.Number;
    QCOMPARE(numbers, refused);
    // With no refusals, or when the whole edit failed, the whole's reason is checked; otherwise
    // the first refused item's reason is checked.
    const QString reason = edit.Refused.isEmpty() || !edit.Edit.Result.ok() ? edit.Edit.Result.Reason
                                                                            : edit.Refused[0].Why.Reason;
    // An empty expected text is contained in any reason, so rows with QString() pass this check
    // whatever the reason says.
    QVERIFY2(reason.contains(said), qPrintable(reason));
    if (result != WriteResult::Done) {
        // A refused whole returns no bytes at all, not even the old file.
        QVERIFY(edit.Edit.Bytes.isEmpty());
        return;
    }
    // Added counts the copies appended, one per expected cell.
    QCOMPARE(edit.Added, cells.size());
    const ScanResult scan = ScanStash(edit.Edit.Bytes);
    QCOMPARE(scan.Outcome, ScanOutcome::Ok);
    const int old = HeaderCount(before);
    QCOMPARE(scan.Records.size(), old + cells.size());
    QCOMPARE(edit.Edit.Bytes.mid(4, before.size() - 4), before.mid(4));
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const StashRecord &r = scan.Records[old + i];
        QCOMPARE(QPoint(r.X, r.Y), cells[i]);
        // Converting the read text back to the origin form must give the item's text exactly as it
        // was passed in.
        QCOMPARE(ToOriginForm(r.ItemText), items[of[i]]);
    }
}

// QTEST_GUILESS_MAIN provides main with a QCoreApplication and runs the slots. The moc include
// supplies the meta-object code for the Q_OBJECT class declared in this source file.
QTEST_GUILESS_MAIN(TestStashWriter)
#include "test_stashwriter.moc"
