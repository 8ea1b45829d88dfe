// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Putting a stash's item count right: the count in the header becomes the
// number of records found, nothing else of the file changes, and every file
// that is not such a stash, or that changed since it was read, is left alone.
#include "core/countrepair.h"

#include "core/stashreader.h"
#include "core/versionstore.h"
#include "tests/filesizelimit.h"
#include "tests/support/stashfixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace varnok;
using namespace varnok::test;

namespace {

QByteArray Runes(int n) {
    QByteArray records;
    for (int i = 0; i < n; ++i)
        records += RuneRecord(i % 10, (i / 10) % 10);
    return records;
}

// The header with its count's high byte at 0x80 or more, which no count the tool writes has.
QByteArray WithHeader(quint8 low, quint8 high, const QByteArray &records) {
    QByteArray bytes("JM", 2);
    bytes.append(char(low));
    bytes.append(char(high));
    return bytes + records;
}

} // namespace

class TestCountRepair : public QObject {
    Q_OBJECT

private slots:
    void repairBytes_data();
    void repairBytes();
    void repairFile_data();
    void repairFile();
    void repairKeepsTheReplacedContentAsAVersion();
};

void TestCountRepair::repairBytes_data() {
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("asRead");
    QTest::addColumn<WriteResult>("result");
    QTest::addColumn<QByteArray>("expected");

    const auto row = [](const char *name) {
        return &QTest::newRow(name);
    };
    const QByteArray three = Runes(3);
    const QByteArray higher = StashFile(5, three);
    *row("count higher than the records") << higher << higher << WriteResult::Done << StashFile(3, three);
    const QByteArray lower = StashFile(1, three);
    *row("count lower than the records") << lower << lower << WriteResult::Done << StashFile(3, three);
    const QByteArray highByte = WithHeader(0x03, 0x80, three);
    *row("high byte set (0x8003)") << highByte << highByte << WriteResult::Done << StashFile(3, three);
    const QByteArray both = StashFile(2, Runes(300));
    *row("300 records: both header bytes") << both << both << WriteResult::Done << StashFile(300, Runes(300));
    // Long records run to the next start or the end: their bytes stay as they are.
    const QByteArray longRecords = RuneRecord(1, 1) + Filler(50) + RuneRecord(2, 2) + Filler(30);
    const QByteArray withLong = StashFile(7, longRecords);
    *row("long records and trailing bytes unchanged")
        << withLong << withLong << WriteResult::Done << StashFile(2, longRecords);

    const QByteArray noRecords = StashFile(2, Filler(20));
    *row("no records, only bytes") << noRecords << noRecords << WriteResult::NoRecordsToCount << QByteArray();
    const QByteArray headerOnly = StashFile(4);
    *row("no records, header only") << headerOnly << headerOnly << WriteResult::NoRecordsToCount
                                    << QByteArray();
    QByteArray edited = higher;
    edited[20] = char(0x7D);
    *row("a byte changed since it was read")
        << edited << higher << WriteResult::ChangedOnDisk << QByteArray();
    *row("repaired by another program since it was read")
        << StashFile(3, three) << higher << WriteResult::ChangedOnDisk << QByteArray();
    const QByteArray right = StashFile(3, three);
    *row("count already right") << right << right << WriteResult::CountAlreadyRight << QByteArray();
    const QByteArray foreign = "XY" + higher.mid(2);
    *row("not a stash") << foreign << foreign << WriteResult::NotStashFile << QByteArray();
    const QByteArray tooShort("JM\x01", 3);
    *row("shorter than a header") << tooShort << tooShort << WriteResult::NotStashFile << QByteArray();
    const QByteArray misplaced = StashFile(3, Filler(1) + three);
    *row("first record after stray bytes")
        << misplaced << misplaced << WriteResult::NotReadable << QByteArray();
    const QByteArray tooMany = StashFile(0, Runes(MaxStashCount + 1));
    *row("more records than a header counts")
        << tooMany << tooMany << WriteResult::CountOverflow << QByteArray();
    const QByteArray most = StashFile(0, Runes(MaxStashCount));
    *row("as many records as a header counts")
        << most << most << WriteResult::Done << StashFile(MaxStashCount, Runes(MaxStashCount));
}

void TestCountRepair::repairBytes() {
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, asRead);
    QFETCH(WriteResult, result);
    QFETCH(QByteArray, expected);

    const StashEdit repair = RepairCountBytes(current, asRead, QStringLiteral("a.vlk"));
    QCOMPARE(repair.Result.Result, result);
    QCOMPARE(repair.Bytes, expected);
    if (result != WriteResult::Done) {
        QVERIFY2(repair.Result.Reason.contains(QStringLiteral("a.vlk")), qPrintable(repair.Result.Reason));
        return;
    }
    QVERIFY(repair.Result.Reason.isEmpty());
    // Only the count changed, and the file now reads with the records it had.
    QCOMPARE(repair.Bytes.mid(4), current.mid(4));
    QCOMPARE(repair.Bytes.left(2), QByteArray("JM"));
    const StashPlaces before = LocateStashRecords(current);
    const StashPlaces after = LocateStashRecords(repair.Bytes);
    QCOMPARE(after.Outcome, ScanOutcome::Ok);
    QCOMPARE(after.DeclaredCount, before.Places.size());
}

void TestCountRepair::repairFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<WriteResult>("result");
    QTest::newRow("repaired and replaced") << QString() << WriteResult::Done;
    QTest::newRow("changed by another program") << QStringLiteral("changed") << WriteResult::ChangedOnDisk;
    QTest::newRow("no file") << QStringLiteral("missing") << WriteResult::Missing;
    QTest::newRow("a folder at the path") << QStringLiteral("folder") << WriteResult::Missing;
    QTest::newRow("the new content cannot be written") << QStringLiteral("full") << WriteResult::FileError;
}

// The file step around the rule: the file is replaced only on Done; a refusal
// or a failed write leaves it as it was, with nothing beside it.
void TestCountRepair::repairFile() {
    QFETCH(QString, fault);
    QFETCH(WriteResult, result);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    const QByteArray asRead = StashFile(9, Runes(3));
    QByteArray onDisk = asRead;
    if (fault == u"changed")
        onDisk = StashFile(9, Runes(4));
    if (fault == u"folder")
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("stash.vlk")));
    else if (fault != u"missing")
        QVERIFY(WriteBytes(path, onDisk));

    QString reason;
    WriteResult got;
    {
        // Big enough for the read, too small for the 34 bytes of the new file.
        std::optional<FileSizeLimit> limit;
        if (fault == u"full") {
            limit.emplace(20);
            QVERIFY(limit->active());
        }
        got = RepairCount(path, asRead, &reason);
    }
    QCOMPARE(got, result);
    const QStringList entries =
        fault == u"missing" ? QStringList() : QStringList{QStringLiteral("stash.vlk")};
    QCOMPARE(Entries(dir.path()), entries);
    if (result == WriteResult::Done) {
        QCOMPARE(ReadAll(path), StashFile(3, Runes(3)));
        return;
    }
    QVERIFY2(reason.contains(QStringLiteral("stash.vlk")), qPrintable(reason));
    if (fault != u"missing" && fault != u"folder")
        QCOMPARE(ReadAll(path), onDisk);
}

// Like every write, the repair can be undone: the content it replaced is kept.
void TestCountRepair::repairKeepsTheReplacedContentAsAVersion() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    const QByteArray broken = StashFile(9, Runes(3));
    QVERIFY(WriteBytes(path, broken));
    VersionStore versions(dir.filePath(QStringLiteral("versions")));

    QString reason;
    QCOMPARE(RepairCount(path, broken, &reason, &versions), WriteResult::Done);
    QCOMPARE(ReadAll(path), StashFile(3, Runes(3)));
    const QList<KeptVersion> kept = versions.Versions(path);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(ReadAll(kept.first().Path), broken);
}

QTEST_MAIN(TestCountRepair)
#include "test_countrepair.moc"
