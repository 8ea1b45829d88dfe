// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/stashreader.h"

#include "core/itemrecord.h"
#include "tests/support/stashfixtures.h"

#include <QTest>

using namespace varnok;
using namespace varnok::test;

namespace {

struct Expected {
    qsizetype First;
    qsizetype Last;
    int X;
    int Y;
    QString ItemText;
};

// Records of an accepted file run back to back from position 5 to the end.
void VerifyTiling(const ScanResult &result, qsizetype length) {
    if (result.Records.isEmpty())
        return;
    QCOMPARE(result.Records.first().First, qsizetype(5));
    QCOMPARE(result.Records.last().Last, length);
    for (qsizetype i = 1; i < result.Records.size(); ++i)
        QCOMPARE(result.Records[i].First, result.Records[i - 1].Last + 1);
}

void VerifyRecords(const ScanResult &result, const QList<Expected> &expected) {
    QCOMPARE(result.Records.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const StashRecord &r = result.Records[i];
        QCOMPARE(r.First, expected[i].First);
        QCOMPARE(r.Last, expected[i].Last);
        QCOMPARE(r.X, expected[i].X);
        QCOMPARE(r.Y, expected[i].Y);
        QCOMPARE(r.ItemText, expected[i].ItemText);
    }
}

// The window reads a file's records without their texts; it must find the
// same records, with the same outcome and count, as the full scan.
void VerifyPlacesMatch(const QByteArray &bytes, const ScanResult &scan) {
    const StashPlaces located = LocateStashRecords(bytes);
    QCOMPARE(located.Outcome, scan.Outcome);
    QCOMPARE(located.DeclaredCount, scan.DeclaredCount);
    QCOMPARE(located.Places.size(), scan.Records.size());
    for (qsizetype i = 0; i < located.Places.size(); ++i) {
        const RecordPlace &place = located.Places[i];
        const StashRecord &record = scan.Records[i];
        QCOMPARE(place.First, record.First);
        QCOMPARE(place.Last, record.Last);
        QCOMPARE(place.X, record.X);
        QCOMPARE(place.Y, record.Y);
    }
}

// The records that a test of every position finds, as the plainest reading of
// the format: a start wherever IsRecordStart holds from position 5 to L - 6.
QList<Expected> RecordsByTestingEveryPosition(const QByteArray &bytes) {
    QList<qsizetype> starts;
    for (qsizetype p = 5; p <= bytes.size() - 6; ++p)
        if (IsRecordStart(bytes, p))
            starts.append(p);
    QList<Expected> records;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype first = starts[i];
        const qsizetype last = i + 1 < starts.size() ? starts[i + 1] - 1 : bytes.size();
        const Cell cell = DecodeCell(quint8(bytes[first + 4]), quint8(bytes[first + 5]));
        records.append({first, last, cell.X, cell.Y, ToItemText(bytes, first, last)});
    }
    return records;
}

} // namespace

class TestStashReader : public QObject {
    Q_OBJECT

private slots:
    void outcome_data();
    void outcome();
    void workedExample();
    void recordsAreCompleteOnCountMismatch();
    void recordsAreEmptyWhenFirstRecordMisplaced();
    void neighbouringStartsGiveOneByteRecord();
    void lastRecordRunsToTheEnd();
    void startInsideItemDataSplitsIt();
    void noStartInTheLastSixBytes();
    void neverReadsPastTheBytes();
    void cellsBeyondTheGridAreReturnedAsTheyAre();
    void manyRecordsKeepFileOrder();
    void countLimit_data();
    void countLimit();
    void stopsPastLimit_data();
    void stopsPastLimit();
    void startsAtEveryPlace_data();
    void startsAtEveryPlace();
    void itemTextsStandAlone();
};

void TestStashReader::outcome_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ScanOutcome>("outcome");
    QTest::addColumn<int>("declared");
    QTest::addColumn<int>("records");

    QTest::newRow("empty item list") << StashFile(0) << ScanOutcome::Ok << 0 << 0;
    QTest::newRow("one record") << StashFile(1, RuneRecord(0, 0)) << ScanOutcome::Ok << 1 << 1;
    QTest::newRow("count too high") << StashFile(2, RuneRecord(0, 0)) << ScanOutcome::CountMismatch << 2 << 1;
    QTest::newRow("count too low") << StashFile(1, RuneRecord(0, 0) + RuneRecord(1, 0))
                                   << ScanOutcome::CountMismatch << 1 << 2;
    QTest::newRow("count 0 with a record")
        << StashFile(0, RuneRecord(0, 0)) << ScanOutcome::CountMismatch << 0 << 1;
    QTest::newRow("first start at 6")
        << StashFile(1, Hex("FF") + RuneRecord(0, 0)) << ScanOutcome::FirstRecordMisplaced << 1 << 0;
    QTest::newRow("first start at 6, far from the end")
        << StashFile(1, Hex("FF") + RuneRecord(0, 0) + Filler(8)) << ScanOutcome::FirstRecordMisplaced << 1
        << 0;
    QTest::newRow("no start but bytes") << StashFile(0, Filler(20)) << ScanOutcome::Ok << 0 << 0;
    QTest::newRow("count 256, little-endian") << StashFile(256) << ScanOutcome::CountMismatch << 256 << 0;
    QTest::newRow("no bytes") << QByteArray() << ScanOutcome::BadMagic << 0 << 0;
    QTest::newRow("1 byte J") << QByteArray("J") << ScanOutcome::BadMagic << 0 << 0;
    QTest::newRow("2 bytes JM") << QByteArray("JM") << ScanOutcome::BadMagic << 0 << 0;
    QTest::newRow("3 bytes JM 00") << QByteArray("JM\0", 3) << ScanOutcome::BadMagic << 0 << 0;
    QTest::newRow("wrong first byte") << QByteArray("KM\0\0", 4) << ScanOutcome::BadMagic << 0 << 0;
    QTest::newRow("wrong second byte") << QByteArray("JN\0\0", 4) << ScanOutcome::BadMagic << 0 << 0;
    QTest::newRow("lower case magic")
        << QByteArray("jm\0\0", 4) + RuneRecord(0, 0) << ScanOutcome::BadMagic << 0 << 0;
    QTest::newRow("magic reversed") << QByteArray("MJ\0\0", 4) << ScanOutcome::BadMagic << 0 << 0;
    QTest::newRow("count high byte 0x80") << StashFile(0x8000) << ScanOutcome::CountMismatch << 0x8000 << 0;
    QTest::newRow("count FF FF with a record")
        << StashFile(0xFFFF, RuneRecord(0, 0)) << ScanOutcome::CountMismatch << 0xFFFF << 1;
    QTest::newRow("count 32767") << StashFile(0x7FFF) << ScanOutcome::CountMismatch << 32767 << 0;

    // From 5 to 10 bytes no position is tested, whatever the bytes after the header.
    for (int extra = 1; extra <= 6; ++extra) {
        const QByteArray tail = RuneRecord(0, 0).left(extra);
        QTest::addRow("%d bytes, count 0", 4 + extra) << StashFile(0, tail) << ScanOutcome::Ok << 0 << 0;
        QTest::addRow("%d bytes, count 1", 4 + extra)
            << StashFile(1, tail) << ScanOutcome::CountMismatch << 1 << 0;
    }
    QTest::newRow("11 bytes, count 1") << StashFile(1, RuneRecord(0, 0).left(7)) << ScanOutcome::Ok << 1 << 1;
}

void TestStashReader::outcome() {
    QFETCH(QByteArray, bytes);
    QFETCH(ScanOutcome, outcome);
    QFETCH(int, declared);
    QFETCH(int, records);

    const ScanResult result = ScanStash(bytes);
    QCOMPARE(result.Outcome, outcome);
    QCOMPARE(result.DeclaredCount, declared);
    QCOMPARE(result.Records.size(), records);
    VerifyTiling(result, bytes.size());
    VerifyPlacesMatch(bytes, result);
}

void TestStashReader::workedExample() {
    const QByteArray bytes = Hex("4A4D01001000A0000500F87CEF03");
    const ScanResult result = ScanStash(bytes);
    QCOMPARE(result.Outcome, ScanOutcome::Ok);
    QCOMPARE(result.DeclaredCount, 1);
    VerifyRecords(result, {{5, 14, 0, 0, QStringLiteral("1000A0000500F87CEF03")}});
}

void TestStashReader::recordsAreCompleteOnCountMismatch() {
    const QByteArray bytes = StashFile(5, RuneRecord(3, 6) + RuneRecord(9, 9));
    const ScanResult result = ScanStash(bytes);
    QCOMPARE(result.Outcome, ScanOutcome::CountMismatch);
    QCOMPARE(result.DeclaredCount, 5);
    VerifyRecords(result, {{5, 14, 3, 6, QStringLiteral("1000A000058CF97CEF03")},
                           {15, 24, 9, 9, QStringLiteral("1000A0000564FA7CEF03")}});
}

void TestStashReader::recordsAreEmptyWhenFirstRecordMisplaced() {
    const QByteArray bytes = Hex("4A4D0100FF1000A0000500F87CEF03");
    const ScanResult result = ScanStash(bytes);
    QCOMPARE(result.Outcome, ScanOutcome::FirstRecordMisplaced);
    QCOMPARE(result.DeclaredCount, 1);
    QVERIFY(result.Records.isEmpty());
}

// Starts at 5 and 6: position 11 is +6 of the first (nibble 8) and +5 of the
// second (a multiple of 4), position 12 is +6 of the second.
void TestStashReader::neighbouringStartsGiveOneByteRecord() {
    const QByteArray records = Hex("00000000FF000808") + Filler(8);
    const QByteArray bytes = StashFile(2, records);
    const ScanResult result = ScanStash(bytes);
    QCOMPARE(result.Outcome, ScanOutcome::Ok);
    VerifyRecords(result,
                  {{5, 5, 0, 0, QStringLiteral("00")},
                   {6, 20, 2, 0, QStringLiteral("000000FF000808") + QStringLiteral("FF").repeated(8)}});
}

void TestStashReader::lastRecordRunsToTheEnd() {
    const QByteArray bytes = StashFile(1, RuneRecord(4, 2) + Filler(5000));
    const ScanResult result = ScanStash(bytes);
    QCOMPARE(result.Outcome, ScanOutcome::Ok);
    QCOMPARE(result.Records.size(), 1);
    const StashRecord &r = result.Records.first();
    QCOMPARE(r.First, qsizetype(5));
    QCOMPARE(r.Last, bytes.size());
    QCOMPARE(r.ItemText, QString::fromLatin1(bytes.mid(4).toHex().toUpper()));
    QCOMPARE(r.X, 4);
    QCOMPARE(r.Y, 2);
}

// One item whose data happens to hold a start pattern at its byte +10 is read
// as two records, and the header's count of 1 no longer matches.
void TestStashReader::startInsideItemDataSplitsIt() {
    const QByteArray item = RuneRecord(0, 0) + Hex("1000A0000500F9") + Filler(3);
    const ScanResult result = ScanStash(StashFile(1, item));
    QCOMPARE(result.Outcome, ScanOutcome::CountMismatch);
    QCOMPARE(result.DeclaredCount, 1);
    VerifyRecords(result, {{5, 14, 0, 0, QStringLiteral("1000A0000500F87CEF03")},
                           {15, 24, 0, 4, QStringLiteral("1000A0000500F9FFFFFF")}});
}

// A start pattern beginning 5 bytes before the end lacks its byte +6 inside the
// file, so those bytes stay in the record before.
void TestStashReader::noStartInTheLastSixBytes() {
    const QByteArray bytes = StashFile(1, RuneRecord(1, 1) + Hex("1000A0000500"));
    const ScanResult result = ScanStash(bytes);
    QCOMPARE(result.Outcome, ScanOutcome::Ok);
    VerifyRecords(result, {{5, 20, 1, 1, QStringLiteral("1000A0000544F87CEF031000A0000500")}});
}

// The bytes handed over are a prefix of a larger buffer whose next byte would
// complete a start; the reader must act on the prefix alone.
void TestStashReader::neverReadsPastTheBytes() {
    const QByteArray buffer = StashFile(1, RuneRecord(2, 2) + Hex("1000A0000500F8"));
    const QByteArrayView prefix(buffer.constData(), buffer.size() - 1);
    const ScanResult result = ScanStash(prefix);
    QCOMPARE(result.Outcome, ScanOutcome::Ok);
    VerifyRecords(result, {{5, 20, 2, 2, QStringLiteral("1000A0000588F87CEF031000A0000500")}});

    const ScanResult whole = ScanStash(buffer);
    QCOMPARE(whole.Outcome, ScanOutcome::CountMismatch);
    QCOMPARE(whole.Records.size(), 2);
}

void TestStashReader::cellsBeyondTheGridAreReturnedAsTheyAre() {
    QByteArray far = RuneRecord(0, 0);
    far[5] = char(0xFC);
    far[6] = char(0x0A);
    const ScanResult result = ScanStash(StashFile(2, RuneRecord(9, 9) + far));
    QCOMPARE(result.Outcome, ScanOutcome::Ok);
    QCOMPARE(result.Records.size(), 2);
    QCOMPARE(result.Records[1].X, 15);
    QCOMPARE(result.Records[1].Y, 11);
}

void TestStashReader::manyRecordsKeepFileOrder() {
    QByteArray records;
    for (int i = 0; i < 100; ++i)
        records += RuneRecord(i % 10, i / 10);
    const QByteArray bytes = StashFile(100, records);
    const ScanResult result = ScanStash(bytes);
    QCOMPARE(result.Outcome, ScanOutcome::Ok);
    QCOMPARE(result.Records.size(), 100);
    VerifyTiling(result, bytes.size());
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(result.Records[i].X, i % 10);
        QCOMPARE(result.Records[i].Y, i / 10);
    }
}

// The header holds up to 32767 in the tool's range: a file that claims as many
// records as it holds reads up to that count, and one claiming 32768 is refused
// even when it really holds that many records.
void TestStashReader::countLimit_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<ScanOutcome>("outcome");

    QTest::newRow("32767 records, count 32767") << 32767 << ScanOutcome::Ok;
    QTest::newRow("32768 records, count 32768") << 32768 << ScanOutcome::CountMismatch;
}

void TestStashReader::countLimit() {
    QFETCH(int, count);
    QFETCH(ScanOutcome, outcome);
    const QByteArray record = Hex("1000A0000500F8");
    QByteArray bytes = StashFile(count);
    bytes.reserve(4 + count * record.size());
    for (int i = 0; i < count; ++i)
        bytes += record;
    const ScanResult result = ScanStash(bytes);
    QCOMPARE(result.Records.size(), count);
    QCOMPARE(result.DeclaredCount, count);
    QCOMPARE(result.Outcome, outcome);
}

// Past the limit the file cannot read as a stash: the scan keeps the first
// MaxStashCount + 1 records, each whole, and stops at the next start, however
// many follow; up to there every record is found as without a limit.
void TestStashReader::stopsPastLimit_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<qsizetype>("lastEnd");

    const qsizetype limit = MaxScannedRecords;
    const QByteArray atLimit = TinyRecords(limit);
    QTest::newRow("as many as the scan keeps")
        << StashFile(MaxStashCount, atLimit) << false << 4 + atLimit.size();
    QTest::newRow("one more, at the last position tested")
        << StashFile(MaxStashCount, TinyRecords(limit + 1)) << true << 4 + 5 * limit;
    QTest::newRow("a hundred more") << StashFile(MaxStashCount, TinyRecords(limit + 100)) << true
                                    << 4 + 5 * limit;
    QTest::newRow("8 MiB of them") << StashFile(MaxStashCount, TinyRecords(8 * 1024 * 1024 / 5)) << true
                                   << 4 + 5 * limit;
}

void TestStashReader::stopsPastLimit() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, stopped);
    QFETCH(qsizetype, lastEnd);
    const ScanResult scan = ScanStash(bytes);
    QCOMPARE(scan.Outcome, ScanOutcome::CountMismatch);
    QCOMPARE(scan.Stopped, stopped);
    QCOMPARE(scan.Records.size(), MaxScannedRecords);
    QCOMPARE(scan.Records.last().First, 5 * MaxScannedRecords);
    QCOMPARE(scan.Records.last().Last, lastEnd);
    QCOMPARE(scan.Records[7].ItemText, QStringLiteral("1008000000"));
    const StashPlaces located = LocateStashRecords(bytes);
    QCOMPARE(located.Stopped, stopped);
    QCOMPARE(located.Places.size(), MaxScannedRecords);
    QCOMPARE(located.Places.last().Last, lastEnd);
    QVERIFY(FoundPastLimit(located));
}

// The scan passes over bytes that cannot begin a record several at a time;
// a start must be found wherever it falls among them, also among bytes that
// look like a start's first byte and are none, and up to the last position tested.
void TestStashReader::startsAtEveryPlace_data() {
    QTest::addColumn<QByteArray>("records");

    for (int gap = 0; gap <= 17; ++gap) {
        QTest::addRow("second start after %d data bytes", gap)
            << RuneRecord(0, 0) + Filler(gap) + RuneRecord(1, 2);
        QByteArray lookalikes = RuneRecord(3, 1);
        for (int i = 0; i < gap; ++i)
            lookalikes += char(i % 2 ? 0x10 : 0x00); // a start's first byte, but no start follows
        QTest::addRow("%d bytes of 00 and 10 before the next start", gap) << lookalikes + RuneRecord(9, 9);
        // The last position tested is L - 6: a start there, and one byte later none.
        QTest::addRow("start at L - 6 after %d data bytes", gap)
            << RuneRecord(0, 0) + Filler(gap) + RuneRecord(5, 5).left(7);
        QTest::addRow("start at L - 5 after %d data bytes", gap)
            << RuneRecord(0, 0) + Filler(gap) + RuneRecord(5, 5).left(6);
    }
    QByteArray packed;
    for (int i = 0; i < 12; ++i)
        packed += RuneRecord(i % 10, i % 12).left(7 + i % 4);
    QTest::newRow("twelve short records back to back") << packed;

    // A start tests five bytes; a near-start passes four of the tests and fails
    // the fifth by one bit. Each is put among valid records at all eight places
    // of a group of eight positions (a segment of 21 bytes moves it by 5 mod 8),
    // far enough from the end that the scan tests them eight at a time.
    const struct {
        int offset;
        quint8 value;
    } nearStarts[] = {{0, 0x20}, {0, 0x01}, {0, 0x11}, {1, 0x40}, {1, 0x80}, {2, 0x08}, {2, 0x04},
                      {2, 0x01}, {5, 0x01}, {5, 0x02}, {5, 0x03}, {6, 0xF7}, {6, 0xFB}, {6, 0xFC}};
    for (const auto &nearStart : nearStarts) {
        QByteArray near = RuneRecord(2, 3);
        near[nearStart.offset] = char(nearStart.value);
        QByteArray records;
        for (int i = 0; i < 8; ++i)
            records += RuneRecord(i, 0) + near + Filler(1);
        QTest::addRow("byte +%d %02X among records", nearStart.offset, nearStart.value)
            << records + RuneRecord(9, 9) + Filler(16);
    }
}

void TestStashReader::startsAtEveryPlace() {
    QFETCH(QByteArray, records);
    const QList<Expected> expected = RecordsByTestingEveryPosition(StashFile(0, records));
    const QByteArray bytes = StashFile(int(expected.size()), records);
    const ScanResult result = ScanStash(bytes);
    QCOMPARE(result.Outcome, ScanOutcome::Ok);
    VerifyRecords(result, expected);
    VerifyTiling(result, bytes.size());
    VerifyPlacesMatch(bytes, result);
}

// Each record's item text is a string of its own: it stays right after the
// result is gone, ends where the record ends, and changing it leaves the
// other records' texts alone.
void TestStashReader::itemTextsStandAlone() {
    const QByteArray bytes = StashFile(3, RuneRecord(1, 0) + RuneRecord(2, 0) + Filler(3) + RuneRecord(3, 0));
    QString first;
    QString last;
    {
        ScanResult result = ScanStash(bytes);
        QCOMPARE(result.Records.size(), 3);
        result.Records[1].ItemText.append(QStringLiteral("FF"));
        result.Records[1].ItemText[0] = u'X';
        QCOMPARE(result.Records[0].ItemText, QStringLiteral("1000A0000504F87CEF03"));
        QCOMPARE(result.Records[2].ItemText, QStringLiteral("1000A000050CF87CEF03"));
        first = result.Records[0].ItemText;
        last = result.Records[2].ItemText;
        const ushort *terminated = result.Records[0].ItemText.utf16();
        QCOMPARE(terminated[result.Records[0].ItemText.size()], ushort(0));
    }
    QCOMPARE(first, QStringLiteral("1000A0000504F87CEF03"));
    QCOMPARE(last, QStringLiteral("1000A000050CF87CEF03"));
    QCOMPARE(QStringView(first.utf16()), QStringView(u"1000A0000504F87CEF03"));
    first.append(u'7');
    QCOMPARE(last, QStringLiteral("1000A000050CF87CEF03"));
}

QTEST_APPLESS_MAIN(TestStashReader)
#include "test_stashreader.moc"
