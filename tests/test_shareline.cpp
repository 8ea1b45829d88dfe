// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/shareline.h"

#include "core/pasteditems.h"
#include "core/stashedit.h"

#include <QTest>

using namespace varnok;

// Registers DatabaseRecord with Qt's meta-type system, which QTest::addColumn and QFETCH need
// before they can carry records as test data.
Q_DECLARE_METATYPE(varnok::DatabaseRecord)

namespace {

// The item text in most sample records; the round-trip rows expect it to parse with no refusal, so
// the stash accepts it as an item.
const QString Rune = QStringLiteral("1000A0000500F87CEF03");

// The fields go in declaration order, Name first, and appear in the share line in that order
// between the "VARNOK1:" prefix and the checksum.
DatabaseRecord Seed() {
    return {QStringLiteral("伊斯"), QStringLiteral("1X1"), QStringLiteral("6号符文"), Rune};
}

// The longest item text the stash takes, a record start followed by filler.
QString LongestItem() {
    // Appends "A5" pairs until one more pair would pass MaxItemTextLength, so the text stays even
    // in length. If the limit minus the 20 starting characters is odd, it stops one character
    // short: a limit of 25 would give 24.
    QString text = Rune;
    while (text.size() + 2 <= MaxItemTextLength)
        text += QStringLiteral("A5");
    return text;
}

// Shorthand so the rows below stay short.
QString Line(const DatabaseRecord &record) {
    return FormatShareLine(record);
}

} // namespace

// Each slot with a _data partner runs once per row that the partner adds.
class TestShareLine : public QObject {
    Q_OBJECT

private slots:
    void formatShareLine_isOneStableLine();
    void roundTrip_data();
    void roundTrip();
    void everyChangedCharacterIsCaught();
    void chatTexts_data();
    void chatTexts();
    void refusals_data();
    void refusals();
    void pastedItems_data();
    void pastedItems();
    void recordsNotIn();
};

// A later Varnok must read what this one writes: these lines are fixed here byte for byte.
void TestShareLine::formatShareLine_isOneStableLine() {
    // Empty fields leave two colons side by side. Space, percent, colon and double quote are
    // percent-encoded, so a colon inside a field can never be read as a separator.
    QCOMPARE(Line(Seed()), QStringLiteral("VARNOK1:伊斯:1X1:6号符文:1000A0000500F87CEF03:46816DC2"));
    // Checksums computed apart from this program (zlib's crc32 over the UTF-8 bytes).
    QCOMPARE(Line({QStringLiteral("a b"), QString(), QStringLiteral("50%:\"x\""), Rune}),
             QStringLiteral("VARNOK1:a%20b::50%25%3A%22x%22:1000A0000500F87CEF03:AE0107BE"));
}

// The rows cover escapes, look-alike prefixes, odd whitespace, characters outside the basic plane
// and the longest item text. Each must come back unchanged.
void TestShareLine::roundTrip_data() {
    QTest::addColumn<DatabaseRecord>("record");
    QTest::newRow("seed") << Seed();
    QTest::newRow("chinese name, empty description")
        << DatabaseRecord{QStringLiteral("乔丹之石"), QStringLiteral("1X1"), QString(), Rune};
    QTest::newRow("spaces in fields") << DatabaseRecord{QStringLiteral("  Shako of  the  wise "),
                                                        QStringLiteral("2X2"), QStringLiteral(" a b "), Rune};
    QTest::newRow("all empty but the item") << DatabaseRecord{QString(), QString(), QString(), Rune};
    QTest::newRow("longest item text")
        << DatabaseRecord{QStringLiteral("长"), QStringLiteral("2X4"), QStringLiteral("最长"), LongestItem()};
    QTest::newRow("escapes and their look-alikes")
        << DatabaseRecord{QStringLiteral("100% : %41 \"q\" 'q' `q` <b> “q” 「q」"), QStringLiteral("1X3"),
                          QStringLiteral("VARNOK1:x:y:z:w:00000000 VARNOK"), Rune};
    QTest::newRow("invisible and odd whitespace")
        << DatabaseRecord{QStringLiteral("a\u200Bb\u00A0c\u3000d\tе\uFEFF"), QStringLiteral("1X2"),
                          QStringLiteral("lone\rcr and lone\nlf"), Rune};
    QTest::newRow("characters beyond the basic plane") << DatabaseRecord{
        QStringLiteral("𠀀𝄞😀"), QStringLiteral("1X1"), QStringLiteral("\U000E0001tag"), Rune};
    QTest::newRow("lower-case item text kept as held")
        << DatabaseRecord{QStringLiteral("x"), QStringLiteral("1X1"), QString(), Rune.toLower()};
}

void TestShareLine::roundTrip() {
    QFETCH(DatabaseRecord, record);
    const QString line = Line(record);
    // A share line may hold no space, newline or bar. The bar is the field separator of the
    // database lines parsed in pastedItems.
    QVERIFY2(!line.contains(u' ') && !line.contains(u'\n') && !line.contains(u'|'), qPrintable(line));
    const ShareParse parse = ParseShareLines(line);
    QCOMPARE(parse.Refused.size(), 0);
    // The parsed record must equal the original exactly. This includes lower-case item text and
    // the leading, trailing and doubled spaces in the fields.
    QCOMPARE(parse.Records, QList<DatabaseRecord>{record});
}

// Every character of a sample line, changed to each of a few others, is either
// not a share line any more (the prefix) or refused; nothing changed is ever taken.
void TestShareLine::everyChangedCharacterIsCaught() {
    // The space and the percent in the name make the line contain escapes, so changes inside an
    // escape are tried too.
    const DatabaseRecord record{QStringLiteral("伊斯 a%"), QStringLiteral("2X3"), QStringLiteral("说明"),
                                Rune};
    const QString line = Line(record);
    // The replacements are hex digits, a separator, an escape sign, a bar, a space, a CJK
    // character and a quote. Any of them could be mistaken for a valid character somewhere in the
    // line.
    const QString replacements = QStringLiteral("0A9Fa:%| 斯\"");
    for (qsizetype i = 0; i < line.size(); ++i) {
        for (const QChar r : replacements) {
            if (r == line[i])
                continue;
            QString changed = line;
            changed[i] = r;
            const ShareParse parse = ParseShareLines(changed);
            const QByteArray where = QStringLiteral("char %1 -> %2: %3").arg(i).arg(r).arg(changed).toUtf8();
            QVERIFY2(parse.Records.isEmpty(), where.constData());
            // The first 8 characters are "VARNOK1:". A change there hides the prefix, so the text
            // is simply not a share line and nothing needs refusing. Whitespace is skipped as chat
            // wrapping, so a whitespace replacement acts like a dropped character and is only
            // required to yield no record.
            if (i >= 8 && !QChar(r).isSpace())
                QVERIFY2(!parse.Refused.isEmpty(), where.constData());
        }
        // Dropping any single character must also never yield a record.
        QString dropped = line;
        dropped.remove(i, 1);
        QVERIFY2(ParseShareLines(dropped).Records.isEmpty(),
                 qPrintable(QStringLiteral("without char %1").arg(i)));
    }
}

void TestShareLine::chatTexts_data() {
    // A second record with its own item text and checksum, used to check that two lines in one
    // text are told apart.
    const DatabaseRecord two{QStringLiteral("符文 7"), QStringLiteral("1X1"), QStringLiteral("好东西"),
                             QStringLiteral("1000A000058CF97CEF03")};
    const QString a = Line(Seed());
    const QString b = Line(two);
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QList<DatabaseRecord>>("records");
    QTest::addColumn<int>("refused");
    QTest::newRow("alone") << a << QList{Seed()} << 0;
    QTest::newRow("among words") << QStringLiteral("给你：") + a + QStringLiteral(" 拿去吧") << QList{Seed()}
                                 << 0;
    QTest::newRow("no space before or after")
        << QStringLiteral("看") + a + QStringLiteral("谢谢") << QList{Seed()} << 0;
    QTest::newRow("double quotes") << "\"" + a + "\"" << QList{Seed()} << 0;
    QTest::newRow("chinese quotes") << QStringLiteral("“") + a + QStringLiteral("”") << QList{Seed()} << 0;
    QTest::newRow("forum markup") << "<code>" + a + "</code>" << QList{Seed()} << 0;
    QTest::newRow("two on one line") << a + " and " + b << QList{Seed(), two} << 0;
    QTest::newRow("two without a space") << a + b << QList{Seed(), two} << 0;
    QTest::newRow("one per line, CR LF") << a + "\r\n" + b + "\r\n" << QList{Seed(), two} << 0;
    // Breaks at positions 20 and 35, one with CR LF and indentation, must be joined back into one
    // line.
    QTest::newRow("wrapped by the chat")
        << a.left(20) + "\n" + a.mid(20, 15) + "\r\n  " + a.mid(35) << QList{Seed()} << 0;
    // a.left(9) is the prefix plus the first character of the name. A space, a zero-width space
    // and a no-break space put inside the line are skipped.
    QTest::newRow("spaces and zero-width spaces put in")
        << a.left(9) + QStringLiteral(" \u200B") + a.mid(9, 3) + QStringLiteral("\u00A0") + a.mid(12)
        << QList{Seed()} << 0;
    // The checksum is rejoined across the break, and the " ok" after it is not taken into the
    // line.
    QTest::newRow("line break inside the checksum")
        << a.left(a.size() - 3) + "\n" + a.right(3) + " ok" << QList{Seed()} << 0;
    // Only "VARNOK1:" starts a share line here. "ITEM1:", a bare "VARNOK" and "VARNOKX:1" are
    // neither taken nor refused.
    QTest::newRow("other prefixes between")
        << "ITEM1:abc:def " + a + " VARNOK said: hi, VARNOKX:1 " + b << QList{Seed(), two} << 0;
    // A truncated line in the middle is refused once, and the good lines on both sides are still
    // taken.
    QTest::newRow("a broken one between two good ones")
        << a + " " + a.left(30) + " " + b << QList{Seed(), two} << 1;
    // The closing quote ends the cut line, so the line is refused and the next one still parses.
    QTest::newRow("cut short before a quote") << "\"" + a.left(a.size() - 4) + "\" " + b << QList{two} << 1;
    QTest::newRow("no share line") << QStringLiteral("今天下午一起打吗？VARNOK is nice")
                                   << QList<DatabaseRecord>{} << 0;
    QTest::newRow("empty") << QString() << QList<DatabaseRecord>{} << 0;
}

void TestShareLine::chatTexts() {
    QFETCH(QString, chat);
    QFETCH(QList<DatabaseRecord>, records);
    QFETCH(int, refused);
    const ShareParse parse = ParseShareLines(chat);
    QCOMPARE(parse.Records, records);
    QCOMPARE(parse.Refused.size(), refused);
}

void TestShareLine::refusals_data() {
    QTest::addColumn<QString>("chat");
    QTest::addColumn<int>("number");
    QTest::addColumn<ShareProblem>("problem");
    const QString good = Line(Seed());
    QString wrongSum = good;
    // Sets the last checksum character to '1' if it was '0' and to '0' otherwise, so it always
    // differs. The Seed line ends in '2', which becomes '0'. The bad line is the second share line
    // in the chat, hence number 2.
    wrongSum[wrongSum.size() - 1] = wrongSum.endsWith(u'0') ? u'1' : u'0';
    QTest::newRow("checksum") << good + " " + wrongSum << 2 << ShareProblem::ChecksumWrong;
    // Four hex characters fail the item check.
    QTest::newRow("not an item") << Line({QStringLiteral("x"), QStringLiteral("1X1"), QString(),
                                          QStringLiteral("FFFF")})
                                 << 1 << ShareProblem::NotAnItem;
    // The extra "0" makes the item text odd in length.
    QTest::newRow("item of odd length")
        << Line({QStringLiteral("x"), QStringLiteral("1X1"), QString(), Rune + QStringLiteral("0")}) << 1
        << ShareProblem::NotAnItem;
    QTest::newRow("item text fails the start test")
        << Line({QStringLiteral("x"), QStringLiteral("1X1"), QString(),
                 QStringLiteral("2000A0000500F87CEF03")})
        << 1 << ShareProblem::NotAnItem;
    // A bar or a CR LF pair cannot be stored in a database line, so the record is refused even
    // though the share line itself is well formed. Lone CR and lone LF do round-trip in roundTrip.
    QTest::newRow("field holds a bar")
        << Line({QStringLiteral("a|b"), QStringLiteral("1X1"), QString(), Rune}) << 1
        << ShareProblem::FieldNotStorable;
    QTest::newRow("field holds CR LF")
        << Line({QStringLiteral("a"), QStringLiteral("1X1"), QStringLiteral("x\r\ny"), Rune}) << 1
        << ShareProblem::FieldNotStorable;
    // "VARNOK2:" is recognised as a share line and counts in the numbering, but it is refused as
    // an unknown version.
    QTest::newRow("unknown version") << good + QStringLiteral(" VARNOK2:whatever") << 2
                                     << ShareProblem::UnknownVersion;
    // Losing one checksum character makes the line incomplete, not a wrong checksum.
    QTest::newRow("cut off at the end") << good.left(good.size() - 1) << 1 << ShareProblem::Incomplete;
    QTest::newRow("fields missing") << QStringLiteral("VARNOK1:a:b 谢谢") << 1 << ShareProblem::Incomplete;
}

void TestShareLine::refusals() {
    QFETCH(QString, chat);
    QFETCH(int, number);
    QFETCH(ShareProblem, problem);
    const ShareParse parse = ParseShareLines(chat);
    // Each row holds exactly one refusal. Its Reason must name the line by number in the form "第 N
    // 条". Every share line before it is taken, hence number - 1 records.
    QCOMPARE(parse.Refused.size(), 1);
    QCOMPARE(parse.Refused[0].Number, number);
    QCOMPARE(parse.Refused[0].Problem, problem);
    QVERIFY2(parse.Refused[0].Reason.contains(QStringLiteral("第 %1 条").arg(number)),
             qPrintable(parse.Refused[0].Reason));
    QCOMPARE(parse.Records.size(), number - 1);
}

void TestShareLine::pastedItems_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<DatabaseRecord>>("records");
    QTest::addColumn<QStringList>("refused");
    // A line holding only item text becomes a record with just this size field and the item.
    const DatabaseRecord bare{QString(), QStringLiteral("1X1"), QString(), Rune};
    // Once any share line is present, the other lines are ignored without refusal, even the
    // database line whose item "x" is not an item.
    QTest::newRow("share lines win over the words around them")
        << QStringLiteral("name|1X1|d|x\n") + Line(Seed()) << QList{Seed()} << QStringList{};
    // Database fields are split on the bar and keep their spaces. In the third line the item field
    // has a leading space, so it is refused as not an item. Bare item texts are trimmed instead.
    QTest::newRow("database lines, fields as they stand")
        << QStringLiteral("伊斯|1X1|6号符文|%1\r\n a | 2X2 | |%1\r\n | | | %1").arg(Rune)
        << QList{Seed(),
                 DatabaseRecord{QStringLiteral(" a "), QStringLiteral(" 2X2 "), QStringLiteral(" "), Rune}}
        << QStringList{QStringLiteral("第 3 行的物品数据不是一件物品。")};
    // Item texts separated by tabs, spaces or blank lines each give one bare record.
    QTest::newRow("bare item texts") << Rune + "\n\n  " + Rune + "\t" + Rune + "  \n"
                                     << QList{bare, bare, bare} << QStringList{};
    // A line of words is refused by its line number, and the item text after it is still taken.
    QTest::newRow("a line of words") << QStringLiteral("hello\n%1").arg(Rune) << QList{bare}
                                     << QStringList{
                                            QStringLiteral("第 1 行不是物品数据，也不是物品数据库的一行。")};
    QTest::newRow("database line with a non-item")
        << QStringLiteral("a|1X1|b|zz") << QList<DatabaseRecord>{}
        << QStringList{QStringLiteral("第 1 行的物品数据不是一件物品。")};
}

void TestShareLine::pastedItems() {
    QFETCH(QString, text);
    QFETCH(QList<DatabaseRecord>, records);
    QFETCH(QStringList, refused);
    // Unlike ParseShareLines, refusals come back as ready-made message strings.
    const PastedItems items = ParsePastedItems(text);
    QCOMPARE(items.Records, records);
    QCOMPARE(items.Refused, refused);
}

void TestShareLine::recordsNotIn() {
    const DatabaseRecord other{QStringLiteral("b"), QStringLiteral("1X1"), QString(), Rune};
    DatabaseRecord nameOnlyDiffers = Seed();
    nameOnlyDiffers.Name += u' ';
    // Seed is already present, and the second copy of other repeats the first, so there are 2
    // duplicates. A trailing space in the name alone makes nameOnlyDiffers new. Added keeps the
    // order in which records were first seen.
    const NewRecords fresh = RecordsNotIn({Seed()}, {Seed(), other, nameOnlyDiffers, other});
    QCOMPARE(fresh.Added, (QList<DatabaseRecord>{other, nameOnlyDiffers}));
    QCOMPARE(fresh.Duplicates, 2);
}

// Supplies main() without creating a GUI application. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestShareLine)
#include "test_shareline.moc"
