// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/itemrecord.h"

#include "tests/support/stashfixtures.h"

#include <QTest>

using namespace varnok;
using varnok::test::RuneRecord;

namespace {

// Seven bytes whose start test holds, with the given byte at the given offset.
QByteArray StartWith(int offset, quint8 value) {
    // The base bytes pass the start test at position 1, so each field row changes one byte, and
    // its expected result shows whether that value alone is allowed. The offset is 0-based, so
    // StartWith(6, ...) changes byte +6, the last of the seven.
    QByteArray bytes = QByteArray::fromHex("1000A0000500F8");
    bytes[offset] = char(value);
    return bytes;
}

} // namespace

// Each _data slot feeds the slot of the same name: QtTest runs that slot once per newRow and
// fetches the columns by name.
class TestItemRecord : public QObject {
    Q_OBJECT

private slots:
    void isRecordStart_fieldTests_data();
    void isRecordStart_fieldTests();
    void isRecordStart_atLaterPosition();
    void isRecordStart_positionOutsideBytes_data();
    void isRecordStart_positionOutsideBytes();
    void isRecordStart_neverLooksPastTheView();

    void decodeCell_data();
    void decodeCell();
    void encodeCell_data();
    void encodeCell();
    void decodeCell_everyGridCellRoundTrips();

    void toItemText_data();
    void toItemText();
    void toItemText_everyByteValue();

    void toOriginForm_data();
    void toOriginForm();

    void hexDigitValue_data();
    void hexDigitValue();
};

// The rows sit on either side of each edge of the start test. +0 passes as 0x00 or 0x10 but not as
// 0x01, 0x11, 0x20 or 0xFF. +1 passes at 0x3F and fails at 0x40. +3 and +4 pass even as 0xFF. +5
// passes as 0x00 or 0xFC but fails with any of its two low bits set.
void TestItemRecord::isRecordStart_fieldTests_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("start");

    QTest::newRow("rune record") << RuneRecord(0, 0) << true;
    QTest::newRow("+0 is 0x00") << StartWith(0, 0x00) << true;
    QTest::newRow("+0 is 0x10") << StartWith(0, 0x10) << true;
    QTest::newRow("+0 is 0x01") << StartWith(0, 0x01) << false;
    QTest::newRow("+0 is 0x11") << StartWith(0, 0x11) << false;
    QTest::newRow("+0 is 0x20") << StartWith(0, 0x20) << false;
    QTest::newRow("+0 is 0xFF") << StartWith(0, 0xFF) << false;
    QTest::newRow("+1 is 0x3F") << StartWith(1, 0x3F) << true;
    QTest::newRow("+1 is 0x40") << StartWith(1, 0x40) << false;
    QTest::newRow("+1 is 0x80") << StartWith(1, 0x80) << false;
    QTest::newRow("+2 is 0xF0") << StartWith(2, 0xF0) << true;
    QTest::newRow("+2 is 0x01") << StartWith(2, 0x01) << false;
    QTest::newRow("+2 is 0xA8") << StartWith(2, 0xA8) << false;
    QTest::newRow("+3 and +4 any") << QByteArray::fromHex("1000A0FFFF00F8") << true;
    QTest::newRow("+5 is 0xFC") << StartWith(5, 0xFC) << true;
    QTest::newRow("+5 is 0x01") << StartWith(5, 0x01) << false;
    QTest::newRow("+5 is 0x02") << StartWith(5, 0x02) << false;
    QTest::newRow("+5 is 0x8F") << StartWith(5, 0x8F) << false;
    // The +6 rows also vary the high nibble (0xF0 fails, 0x59 passes), so only the low nibble
    // decides. The accepted 8, 9 and 10 are the nibbles EncodeCell gives for rows 0 to 9 (8 + y /
    // 4).
    QTest::newRow("+6 low nibble 0") << StartWith(6, 0xF0) << false;
    QTest::newRow("+6 low nibble 7") << StartWith(6, 0x07) << false;
    QTest::newRow("+6 low nibble 8") << StartWith(6, 0x08) << true;
    QTest::newRow("+6 low nibble 9") << StartWith(6, 0x59) << true;
    QTest::newRow("+6 low nibble 10") << StartWith(6, 0xFA) << true;
    QTest::newRow("+6 low nibble 11") << StartWith(6, 0x0B) << false;
    QTest::newRow("+6 low nibble 15") << StartWith(6, 0xFF) << false;
}

void TestItemRecord::isRecordStart_fieldTests() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, start);
    // Position 1 is the first byte: positions count from 1, and position 0 is rejected below.
    QCOMPARE(IsRecordStart(bytes, 1), start);
}

// The test is made at position p, not at the start of the bytes.
void TestItemRecord::isRecordStart_atLaterPosition() {
    // The three 0xFF bytes put the record's first byte at index 3, which is position 4. Positions
    // 1 and 3 begin at a 0xFF byte, which fails as +0.
    const QByteArray bytes = QByteArray::fromHex("FFFFFF") + RuneRecord(0, 0);
    QVERIFY(!IsRecordStart(bytes, 1));
    QVERIFY(!IsRecordStart(bytes, 3));
    QVERIFY(IsRecordStart(bytes, 4));
}

// Bytes +0 to +6 must all lie at positions 1 to size. A six-byte array fails at position 1. A
// seven-byte array fails at position 7, where only one byte is left. Zero, negative, far-out and
// empty cases return false.
void TestItemRecord::isRecordStart_positionOutsideBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("position");

    const QByteArray seven = QByteArray::fromHex("1000A0000500F8");
    QTest::newRow("position 0") << seven << qsizetype(0);
    QTest::newRow("negative position") << seven << qsizetype(-3);
    QTest::newRow("+6 one past the end") << seven.left(6) << qsizetype(1);
    QTest::newRow("position at the last byte") << seven << qsizetype(7);
    QTest::newRow("position past the end") << seven << qsizetype(50);
    QTest::newRow("no bytes") << QByteArray() << qsizetype(1);
}

void TestItemRecord::isRecordStart_positionOutsideBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, position);
    QVERIFY(!IsRecordStart(bytes, position));
}

// Bytes +0 to +5 pass inside the view and the byte after the view would pass as
// +6: only a test that reads past the view could call this a start.
void TestItemRecord::isRecordStart_neverLooksPastTheView() {
    const QByteArray buffer = QByteArray::fromHex("FF") + QByteArray::fromHex("1000A0000500F8");
    // Dropping the last byte is the only difference between the two calls below. The pass on the
    // buffer therefore shows that the view fails only because of its length.
    const QByteArrayView view(buffer.constData(), buffer.size() - 1);
    QVERIFY(IsRecordStart(buffer, 2));
    QVERIFY(!IsRecordStart(view, 2));
}

// The expected cells follow x = (byte5 & 0x3F) / 4 and y = (byte5 >> 6) + 4 × ((byte6 & 0x0F) −
// 8). For (3, 6): 0x8C & 0x3F = 12, so x = 3; 0x8C >> 6 = 2, plus 4 × (9 − 8), so y = 6.
void TestItemRecord::decodeCell_data() {
    QTest::addColumn<quint8>("byte5");
    QTest::addColumn<quint8>("byte6");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");

    QTest::newRow("origin") << quint8(0x00) << quint8(0xF8) << 0 << 0;
    QTest::newRow("(3, 6)") << quint8(0x8C) << quint8(0xF9) << 3 << 6;
    QTest::newRow("(9, 9)") << quint8(0x64) << quint8(0xFA) << 9 << 9;
    QTest::newRow("(9, 7), largest byte +5") << quint8(0xE4) << quint8(0xF9) << 9 << 7;
    QTest::newRow("high nibble of +6 ignored") << quint8(0x8C) << quint8(0x09) << 3 << 6;
    // 0xFC gives x 15 and a row part of 3, both outside the 10 × 10 grid that the round trip
    // covers. The expected result is not cut back to the grid.
    QTest::newRow("0xFC with nibble 8: not clamped") << quint8(0xFC) << quint8(0x08) << 15 << 3;
    // Nibble 10 adds 4 × 2 = 8 to the row part 3, giving y 11.
    QTest::newRow("0xFC with nibble 10: largest cell") << quint8(0xFC) << quint8(0x0A) << 15 << 11;
}

void TestItemRecord::decodeCell() {
    QFETCH(quint8, byte5);
    QFETCH(quint8, byte6);
    QFETCH(int, x);
    QFETCH(int, y);
    QCOMPARE(DecodeCell(byte5, byte6), (Cell{x, y}));
}

// EncodeCell replaces byte +5 with 4x + 64 × (y mod 4) and adds y / 4 to the given +6 byte. For
// (9, 7): 36 + 64 × 3 = 228 = 0xE4, and 0xF8 + 1 = 0xF9.
void TestItemRecord::encodeCell_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<quint8>("textByte6");
    QTest::addColumn<quint8>("byte5");
    QTest::addColumn<quint8>("byte6");

    QTest::newRow("origin") << 0 << 0 << quint8(0xF8) << quint8(0x00) << quint8(0xF8);
    QTest::newRow("(3, 6)") << 3 << 6 << quint8(0xF8) << quint8(0x8C) << quint8(0xF9);
    QTest::newRow("(9, 9)") << 9 << 9 << quint8(0xF8) << quint8(0x64) << quint8(0xFA);
    QTest::newRow("(9, 7), largest byte +5") << 9 << 7 << quint8(0xF8) << quint8(0xE4) << quint8(0xF9);
    // Rows 3 and 4 straddle the first step of +6. Here y / 4 goes from 0 to 1, so +6 moves from
    // 0x08 to 0x09, while the row bits of +5 fall from 3 × 64 back to 0.
    QTest::newRow("(1, 3), last row of the first band")
        << 1 << 3 << quint8(0x08) << quint8(0xC4) << quint8(0x08);
    QTest::newRow("(0, 4), first row of the second band")
        << 0 << 4 << quint8(0x08) << quint8(0x00) << quint8(0x09);
    // 0x39 + 8 / 4 = 0x3B. The given byte keeps whatever it holds, so a +6 byte not in origin form
    // gets the row part added on top.
    QTest::newRow("+6 added to, not replaced") << 0 << 8 << quint8(0x39) << quint8(0x00) << quint8(0x3B);
}

void TestItemRecord::encodeCell() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(quint8, textByte6);
    QFETCH(quint8, byte5);
    QFETCH(quint8, byte6);
    QCOMPARE(EncodeCell(Cell{x, y}, textByte6), (CellBytes{byte5, byte6}));
}

// Every grid cell encoded onto an origin form's byte +6 (0xF8) decodes back
// to that cell and passes the start test.
void TestItemRecord::decodeCell_everyGridCellRoundTrips() {
    // y from 0 to 9 gives +6 nibbles 8, 9 and 10 only, exactly the values the start test accepts,
    // so every encoded cell must also pass it.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const CellBytes bytes = EncodeCell(Cell{x, y}, 0xF8);
            QCOMPARE(DecodeCell(bytes.Byte5, bytes.Byte6), (Cell{x, y}));
            // These are the same ten bytes RuneRecord(0, 0) yields in the whole-record row below.
            // Only +5 and +6 are then overwritten with the encoded cell.
            QByteArray record = QByteArray::fromHex("1000A0000500F87CEF03");
            record[5] = char(bytes.Byte5);
            record[6] = char(bytes.Byte6);
            QVERIFY(IsRecordStart(record, 1));
        }
    }
}

// first and last count from 1 and are both inclusive: 3 to 7 gives five bytes, 9 to 9 gives one. A
// range that is empty, ends past the last byte or begins before byte 1 gives an empty QString, not
// a partial text.
void TestItemRecord::toItemText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("last");
    QTest::addColumn<QString>("text");

    QTest::newRow("whole record") << RuneRecord(0, 0) << qsizetype(1) << qsizetype(10)
                                  << QStringLiteral("1000A0000500F87CEF03");
    QTest::newRow("inner range") << RuneRecord(0, 0) << qsizetype(3) << qsizetype(7)
                                 << QStringLiteral("A0000500F8");
    QTest::newRow("one byte") << RuneRecord(0, 0) << qsizetype(9) << qsizetype(9) << QStringLiteral("EF");
    // Each byte becomes two upper-case digits with its leading zero kept, whatever case the input
    // hex used.
    QTest::newRow("upper case") << QByteArray::fromHex("abcdef") << qsizetype(1) << qsizetype(3)
                                << QStringLiteral("ABCDEF");
    QTest::newRow("leading zeros") << QByteArray::fromHex("000a0f") << qsizetype(1) << qsizetype(3)
                                   << QStringLiteral("000A0F");
    QTest::newRow("empty range") << RuneRecord(0, 0) << qsizetype(5) << qsizetype(4) << QString();
    QTest::newRow("last past the end") << RuneRecord(0, 0) << qsizetype(5) << qsizetype(11) << QString();
    QTest::newRow("first before the start") << RuneRecord(0, 0) << qsizetype(0) << qsizetype(3) << QString();
}

void TestItemRecord::toItemText() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, last);
    QFETCH(QString, text);
    QCOMPARE(ToItemText(bytes, first, last), text);
}

void TestItemRecord::toItemText_everyByteValue() {
    // The expected text comes from a separate digit table, high nibble first, so all 256 values
    // are checked against a second derivation.
    static const char digits[] = "0123456789ABCDEF";
    for (int value = 0; value < 256; ++value) {
        const QByteArray one(1, char(value));
        const QString expected = QString(QLatin1Char(digits[value / 16])) + QLatin1Char(digits[value % 16]);
        QCOMPARE(ToItemText(one, 1, 1), expected);
    }
}

// The origin form keeps up to the first ten characters (bytes +0 to +4) and writes 00 for byte +5.
// It keeps character 13, the high digit of +6, if there is one, writes 8 for the low digit, then
// copies the rest. In 1000A000058CF97CEF03, 8C becomes 00 and F9 becomes F8.
void TestItemRecord::toOriginForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("origin");

    QTest::newRow("item at (3, 6)") << QStringLiteral("1000A000058CF97CEF03")
                                    << QStringLiteral("1000A0000500F87CEF03");
    QTest::newRow("already in origin form")
        << QStringLiteral("1000A0000500F87CEF03") << QStringLiteral("1000A0000500F87CEF03");
    QTest::newRow("item at (9, 9)") << QStringLiteral("1000A0000564FA7CEF03")
                                    << QStringLiteral("1000A0000500F87CEF03");
    QTest::newRow("high nibble of +6 kept") << QStringLiteral("1000A00005E4390102")
                                            << QStringLiteral("1000A000050038"
                                                              "0102");
    QTest::newRow("exactly 14 characters")
        << QStringLiteral("1000A000058CF9") << QStringLiteral("1000A0000500F8");
    // Short texts are padded, not refused. Thirteen characters keep the F at position 13. Twelve
    // or fewer keep only their first ten characters before 008, so an empty text becomes 008.
    QTest::newRow("13 characters") << QStringLiteral("1000A000058CF") << QStringLiteral("1000A0000500F8");
    QTest::newRow("12 characters") << QStringLiteral("1000A0000500") << QStringLiteral("1000A00005008");
    QTest::newRow("11 characters") << QStringLiteral("1000A000058") << QStringLiteral("1000A00005008");
    QTest::newRow("10 characters") << QStringLiteral("1000A00005") << QStringLiteral("1000A00005008");
    QTest::newRow("3 characters") << QStringLiteral("ABC") << QStringLiteral("ABC008");
    QTest::newRow("empty") << QString() << QStringLiteral("008");
    // The written 0s and 8 have no case and the other digits are copied as they are, so lower-case
    // input stays lower case.
    QTest::newRow("lower case kept") << QStringLiteral("1000a000058cf97cef03")
                                     << QStringLiteral("1000a0000500f87cef03");
}

void TestItemRecord::toOriginForm() {
    QFETCH(QString, text);
    QFETCH(QString, origin);
    QCOMPARE(ToOriginForm(text), origin);
}

// Only ASCII 0-9, A-F and a-f map to 0 to 15. The characters just outside each range, and digits
// from other Unicode blocks, give -1, including several that QChar::isDigit accepts.
void TestItemRecord::hexDigitValue_data() {
    QTest::addColumn<QChar>("c");
    QTest::addColumn<int>("value");

    QTest::newRow("0") << QChar(u'0') << 0;
    QTest::newRow("9") << QChar(u'9') << 9;
    QTest::newRow("A") << QChar(u'A') << 10;
    QTest::newRow("F") << QChar(u'F') << 15;
    QTest::newRow("a") << QChar(u'a') << 10;
    QTest::newRow("f") << QChar(u'f') << 15;
    QTest::newRow("G") << QChar(u'G') << -1;
    QTest::newRow("g") << QChar(u'g') << -1;
    QTest::newRow("/ before 0") << QChar(u'/') << -1;
    QTest::newRow(": after 9") << QChar(u':') << -1;
    QTest::newRow("@ before A") << QChar(u'@') << -1;
    QTest::newRow("` before a") << QChar(u'`') << -1;
    QTest::newRow("space") << QChar(u' ') << -1;
    QTest::newRow("full-width 1") << QChar(u'\uFF11') << -1;
    QTest::newRow("full-width A") << QChar(u'\uFF21') << -1;
    QTest::newRow("Arabic-Indic 1") << QChar(u'\u0661') << -1;
    QTest::newRow("superscript 2") << QChar(u'\u00B2') << -1;
}

void TestItemRecord::hexDigitValue() {
    QFETCH(QChar, c);
    QFETCH(int, value);
    QCOMPARE(HexDigitValue(c), value);
}

// QTEST_APPLESS_MAIN builds no QApplication; the functions under test work only on bytes and
// strings.
QTEST_APPLESS_MAIN(TestItemRecord)
#include "test_itemrecord.moc"
