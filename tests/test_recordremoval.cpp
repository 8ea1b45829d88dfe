// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/recordremoval.h"

#include "core/stashreader.h"
#include "tests/filesizelimit.h"
#include "tests/support/stashfixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace varnok;
using namespace varnok::test;

// Tests removing one record or several from a stash, first on bytes and then on a real file.
// RemoveRecordBytes takes the bytes now present, the bytes as read and an inclusive span, and
// returns a WriteResult, the new bytes and a reason that names the file. RemoveRecordsBytes takes
// a list of spans and removes all of them or none. RemoveRecordFromFile runs the byte step against
// a file on disk. Each row compares the result and the exact bytes, and every success is scanned
// again. The metatype line lets RecordSpan sit in the QList column that removeSeveral uses.
Q_DECLARE_METATYPE(varnok::RecordSpan)

namespace {

// Three runes of 10 bytes each: at positions 5-14, 15-24 and 25-34.
QByteArray Three() {
    return RuneRecord(0, 0) + RuneRecord(1, 2) + RuneRecord(9, 9);
}

// Removing the middle record of these puts the first record's last byte (00)
// before the third record's bytes 10 00 A0 00 04 08: together they pass the
// start test, which the middle record's 05 at +5 had prevented.
QByteArray JoiningNeighbours() {
    // The lone 00 ends the first record, so the three records span 5-15, 16-25 and 26-35;
    // removeBytes and removeSeveral use these spans.
    return RuneRecord(0, 0) + Hex("00") + RuneRecord(1, 0) + Hex("1000A0000408F87CEF03");
}

// Records differ by i modulo 100, for example i = 23 gives RuneRecord(3, 2), so a dropped or
// misplaced record changes the bytes the rows compare.
QByteArray ManyRunes(int n) {
    QByteArray records;
    for (int i = 0; i < n; ++i)
        records += RuneRecord(i % 10, (i / 10) % 10);
    return records;
}

} // namespace

class TestRecordRemoval : public QObject {
    Q_OBJECT

private slots:
    void fixturesReadAsStashes();
    void removeBytes_data();
    void removeBytes();
    void removeFromFile_data();
    void removeFromFile();
    void removeSeveral_data();
    void removeSeveral();
};

// The fixtures are what the rows say they are: well-formed stashes.
void TestRecordRemoval::fixturesReadAsStashes() {
    QCOMPARE(ScanStash(StashFile(3, Three())).Outcome, ScanOutcome::Ok);
    QCOMPARE(ScanStash(StashFile(3, JoiningNeighbours())).Outcome, ScanOutcome::Ok);
    QCOMPARE(ScanStash(StashFile(256, ManyRunes(256))).Outcome, ScanOutcome::Ok);
}

void TestRecordRemoval::removeBytes_data() {
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("asRead");
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("last");
    QTest::addColumn<WriteResult>("result");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray three = StashFile(3, Three());
    // Returns a pointer, so each row below can begin with *row(...) and stream its columns into
    // the row that newRow made.
    const auto row = [](const char *name) {
        return &QTest::newRow(name);
    };
    *row("the only record") << StashFile(1, RuneRecord(4, 4)) << StashFile(1, RuneRecord(4, 4))
                            << qsizetype(5) << qsizetype(14) << WriteResult::Done << StashFile(0);
    *row("first of three") << three << three << qsizetype(5) << qsizetype(14) << WriteResult::Done
                           << StashFile(2, RuneRecord(1, 2) + RuneRecord(9, 9));
    *row("middle of three") << three << three << qsizetype(15) << qsizetype(24) << WriteResult::Done
                            << StashFile(2, RuneRecord(0, 0) + RuneRecord(9, 9));
    *row("last of three") << three << three << qsizetype(25) << qsizetype(34) << WriteResult::Done
                          << StashFile(2, RuneRecord(0, 0) + RuneRecord(1, 2));
    // Filler belongs to the record before it, so the first record spans 5-64, the second 65-104,
    // and the file ends at 104.
    const QByteArray long2 = StashFile(2, RuneRecord(1, 1) + Filler(50) + RuneRecord(2, 2) + Filler(30));
    *row("a long record, to the next start")
        << long2 << long2 << qsizetype(5) << qsizetype(64) << WriteResult::Done
        << StashFile(1, RuneRecord(2, 2) + Filler(30));
    *row("a long record, to the end of the file")
        << long2 << long2 << qsizetype(65) << qsizetype(104) << WriteResult::Done
        << StashFile(1, RuneRecord(1, 1) + Filler(50));
    // The first record spans 5-14, so the expected file is every record after the first 10 bytes,
    // with a count of 255.
    const QByteArray many = StashFile(256, ManyRunes(256));
    *row("count 256 becomes 255: both header bytes")
        << many << many << qsizetype(5) << qsizetype(14) << WriteResult::Done
        << StashFile(255, ManyRunes(256).mid(10));

    QByteArray edited = three;
    // Index 20 lies inside the middle record's span 15-24, so current differs from asRead where
    // the removal would act, and this must be refused as ChangedOnDisk.
    edited[20] = char(0x7D);
    *row("a byte changed since it was read")
        << edited << three << qsizetype(15) << qsizetype(24) << WriteResult::ChangedOnDisk << QByteArray();
    *row("a record added since it was read")
        << StashFile(4, Three() + RuneRecord(5, 5)) << three << qsizetype(15) << qsizetype(24)
        << WriteResult::ChangedOnDisk << QByteArray();
    // The header claims four records but three follow; this is refused as NotReadable even though
    // current and asRead match.
    const QByteArray mismatch = StashFile(4, Three());
    *row("count and records disagree")
        << mismatch << mismatch << qsizetype(15) << qsizetype(24) << WriteResult::NotReadable << QByteArray();
    // The same bytes with the first two replaced by "XY", so it is no stash.
    const QByteArray foreign = "XY" + three.mid(2);
    *row("not a stash") << foreign << foreign << qsizetype(15) << qsizetype(24) << WriteResult::NotReadable
                        << QByteArray();
    *row("span ends inside a record")
        << three << three << qsizetype(5) << qsizetype(13) << WriteResult::NoSuchRecord << QByteArray();
    *row("span of two records") << three << three << qsizetype(5) << qsizetype(24)
                                << WriteResult::NoSuchRecord << QByteArray();
    *row("span beyond the file") << three << three << qsizetype(35) << qsizetype(44)
                                 << WriteResult::NoSuchRecord << QByteArray();
    *row("the header") << three << three << qsizetype(1) << qsizetype(4) << WriteResult::NoSuchRecord
                       << QByteArray();
    // Removing 16-25 puts the 00 at 15 next to the third record and forms a false start. Removing
    // 26-35 keeps left(21), which is the 11-byte first record plus the 10-byte middle one.
    const QByteArray joining = StashFile(3, JoiningNeighbours());
    *row("neighbours would join into a new start") << joining << joining << qsizetype(16) << qsizetype(25)
                                                   << WriteResult::RemovalBreaksFile << QByteArray();
    *row("the same file without that hazard")
        << joining << joining << qsizetype(26) << qsizetype(35) << WriteResult::Done
        << StashFile(2, JoiningNeighbours().left(21));
}

void TestRecordRemoval::removeBytes() {
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, asRead);
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, last);
    QFETCH(WriteResult, result);
    QFETCH(QByteArray, expected);

    // The display name "a.vlk" is separate from the bytes, so a reason that names it proves the
    // name came from this argument.
    const StashEdit removal = RemoveRecordBytes(current, asRead, {first, last}, QStringLiteral("a.vlk"));
    QCOMPARE(removal.Result.Result, result);
    QCOMPARE(removal.Bytes, expected);
    if (result == WriteResult::Done) {
        QVERIFY(removal.Result.Reason.isEmpty());
        const ScanResult after = ScanStash(removal.Bytes);
        QCOMPARE(after.Outcome, ScanOutcome::Ok);
        // A Done result must scan as Ok with exactly one record fewer than current, not merely
        // match the expected bytes.
        QCOMPARE(after.Records.size(), ScanStash(current).Records.size() - 1);
    } else {
        // Every refusal must name the file; QVERIFY2 prints the reason when it does not.
        QVERIFY2(removal.Result.Reason.contains(QStringLiteral("a.vlk")), qPrintable(removal.Result.Reason));
    }
}

void TestRecordRemoval::removeFromFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<WriteResult>("result");
    QTest::newRow("removed and replaced") << QString() << WriteResult::Done;
    QTest::newRow("changed by another program") << QStringLiteral("changed") << WriteResult::ChangedOnDisk;
    QTest::newRow("no file") << QStringLiteral("missing") << WriteResult::Missing;
    QTest::newRow("a folder at the path") << QStringLiteral("folder") << WriteResult::Missing;
    QTest::newRow("the new content cannot be written") << QStringLiteral("full") << WriteResult::FileError;
}

// The file step around the rule: the file is replaced only on Done, and a
// refusal or a failed write leaves it as it was, with nothing beside it.
void TestRecordRemoval::removeFromFile() {
    QFETCH(QString, fault);
    QFETCH(WriteResult, result);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    const QByteArray asRead = StashFile(3, Three());
    QByteArray onDisk = asRead;
    // The file on disk holds a fourth record while asRead holds three, so RemoveRecordFromFile
    // sees a change since the read.
    if (fault == u"changed")
        onDisk = StashFile(4, Three() + RuneRecord(5, 5));
    // A folder at the path counts as Missing, like no file at all.
    if (fault == u"folder")
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("stash.vlk")));
    else if (fault != u"missing")
        QVERIFY(WriteBytes(path, onDisk));

    Outcome got;
    {
        // Big enough for the reads, too small for the 24 bytes of the new file.
        std::optional<FileSizeLimit> limit;
        if (fault == u"full") {
            limit.emplace(20);
            QVERIFY(limit->active());
        }
        // Span 15-24 is the middle record of Three(), so a successful removal leaves records (0,0)
        // and (9,9).
        got = RemoveRecordFromFile(path, asRead, {15, 24});
    }
    QCOMPARE(got.Result, result);
    // Only stash.vlk may remain, or nothing when it never existed, so no temporary file may be
    // left beside it after any outcome.
    const QStringList entries =
        fault == u"missing" ? QStringList() : QStringList{QStringLiteral("stash.vlk")};
    QCOMPARE(Entries(dir.path()), entries);
    if (result == WriteResult::Done) {
        QCOMPARE(ReadAll(path), StashFile(2, RuneRecord(0, 0) + RuneRecord(9, 9)));
        return;
    }
    QVERIFY2(got.Reason.contains(QStringLiteral("stash.vlk")), qPrintable(got.Reason));
    // After a refusal or a failed write, the file keeps exactly the bytes it had; missing and
    // folder cases have no file to compare.
    if (fault != u"missing" && fault != u"folder")
        QCOMPARE(ReadAll(path), onDisk);
}

using Spans = QList<RecordSpan>;

void TestRecordRemoval::removeSeveral_data() {
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<Spans>("spans");
    QTest::addColumn<WriteResult>("result");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray three = StashFile(3, Three());
    // Spans may come in any order: 25-34 before 5-14 still removes both and leaves the middle
    // record.
    QTest::newRow("first and last of three")
        << three << Spans{{25, 34}, {5, 14}} << WriteResult::Done << StashFile(1, RuneRecord(1, 2));
    QTest::newRow("all three") << three << Spans{{5, 14}, {15, 24}, {25, 34}} << WriteResult::Done
                               << StashFile(0);
    // A repeated span removes its record once, and the result is Done.
    QTest::newRow("the same record twice") << three << Spans{{15, 24}, {15, 24}} << WriteResult::Done
                                           << StashFile(2, RuneRecord(0, 0) + RuneRecord(9, 9));
    QTest::newRow("every other of 256: both header bytes") << StashFile(256, ManyRunes(256)) <<
        [] {
            Spans spans;
            // Even records 0, 2, ..., 254 each span 5+10i to 14+10i, so i = 2 gives 25-34; 128
            // spans go.
            for (qsizetype i = 0; i < 256; i += 2)
                spans.append({5 + 10 * i, 14 + 10 * i});
            return spans;
        }() << WriteResult::Done
                                                           << [] {
                                                                  QByteArray kept;
                                                                  // The odd records stay, 128 of them, so the count
                                                                  // drops from 256 to 128.
                                                                  for (int i = 1; i < 256; i += 2)
                                                                      kept += ManyRunes(256).mid(10 * i, 10);
                                                                  return StashFile(128, kept);
                                                              }();
    // Span 15-23 ends inside a record, so the valid span 5-14 is not applied either and no bytes
    // come back.
    QTest::newRow("one span is no record: none goes")
        << three << Spans{{5, 14}, {15, 23}} << WriteResult::NoSuchRecord << QByteArray();
    const QByteArray joining = StashFile(3, JoiningNeighbours());
    // With the third record also gone, removing 16-25 leaves the first record's 00 at the end of
    // the file, and no false start can form.
    QTest::newRow("the last two, no hazard left") << joining << Spans{{26, 35}, {16, 25}} << WriteResult::Done
                                                  << StashFile(1, RuneRecord(0, 0) + Hex("00"));
    QTest::newRow("neighbours would join: none goes")
        << joining << Spans{{16, 25}, {16, 25}} << WriteResult::RemovalBreaksFile << QByteArray();
}

// Several records go in one transform, or none does.
void TestRecordRemoval::removeSeveral() {
    QFETCH(QByteArray, current);
    QFETCH(Spans, spans);
    QFETCH(WriteResult, result);
    QFETCH(QByteArray, expected);
    // current is passed as both the current bytes and the bytes as read, so only span and hazard
    // checks can refuse here.
    const StashEdit removal = RemoveRecordsBytes(current, current, spans, QStringLiteral("a.vlk"));
    QCOMPARE(removal.Result.Result, result);
    QCOMPARE(removal.Bytes, expected);
    if (result != WriteResult::Done)
        QVERIFY2(removal.Result.Reason.contains(QStringLiteral("a.vlk")), qPrintable(removal.Result.Reason));
}

// QTEST_MAIN builds the application object and runs each private slot in turn, with each data
// function feeding the slot of the same name.
QTEST_MAIN(TestRecordRemoval)
#include "test_recordremoval.moc"
