// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/itemdatabase.h"

#include "core/databaseindex.h"

#include "tests/filesizelimit.h"
#include "tests/support/stashfixtures.h"
#include "tests/support/unprivileged.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>

using namespace varnok;
using namespace varnok::test;

// Checks the item database's text format and its file handling: records of four "|"-separated
// fields with CR LF line ends, how text is parsed and serialized, which fields and records can be
// written, and how the file is read, seeded, written and saved. Most checks pair a _data slot,
// which builds named rows, with a test slot of the same name that takes each row through QFETCH.
// Each test works in its own QTemporaryDir, and fixture helpers write and read raw bytes, list a
// folder's entries, run the core as an unprivileged child process and cap the file size. Failure
// cases check that the reason names the path and that the folder holds only the expected entries
// afterwards.
Q_DECLARE_METATYPE(varnok::DatabaseRecord)

namespace varnok {

// Shows a record in failure messages with its line breaks visible.
char *toString(const DatabaseRecord &r) {
    // Fields are joined in file order (name, size code, description, item text), so a failing row
    // reads like the line it came from.
    QByteArray shown = QStringList{r.Name, r.SizeCode, r.Description, r.ItemText}.join(u'|').toUtf8();
    // CR and LF are escaped so that records differing only in line breaks look different in the
    // failure message. For example, a name "a\nb" shows as "[a\nb|1X1|desc|...]" on one line.
    // QTest frees the string that qstrdup allocates.
    return qstrdup(shown.replace('\r', "\\r").replace('\n', "\\n").prepend('[').append(']').constData());
}

} // namespace varnok

namespace {

using Records = QList<DatabaseRecord>;

// The three-byte UTF-8 byte-order mark, which the file comments call "the mark".
const QByteArray Bom("\xEF\xBB\xBF");

DatabaseRecord Record(const QString &name, const QString &size, const QString &description,
                      const QString &text) {
    // Aggregate order here fixes the field order that every row below relies on.
    return DatabaseRecord{name, size, description, text};
}

// The record that the seed file holds. seed_createsSeedFile checks that the seeded file loads as
// exactly this one record, and the "seed, no line end" parse row checks that SeedRecordText parses
// to it.
DatabaseRecord Seed() {
    return Record(QStringLiteral("伊斯"), QStringLiteral("1X1"), QStringLiteral("6号符文"),
                  QStringLiteral("1000A0000500F87CEF03"));
}

// Varies only the name, so loops can build many distinct records that are all valid.
DatabaseRecord Plain(const QString &name) {
    return Record(name, QStringLiteral("1X1"), QStringLiteral("desc"),
                  QStringLiteral("1000A0000500F87CEF03"));
}

// The records that a file holds, read the way the program loads it.
Records Load(const QString &path, bool *ok, QString *reason = nullptr) {
    // ParseDatabase runs whatever ReadDatabaseFile reported. Callers must check *ok before
    // trusting an empty list, because a failed read can also yield no records.
    QString text;
    *ok = ReadDatabaseFile(path, &text, reason);
    return ParseDatabase(text);
}

// A record with a field that the format cannot hold, in the given field.
DatabaseRecord WithField(int field, const QString &value) {
    DatabaseRecord r = Plain(QStringLiteral("name"));
    // Index 0 to 3 selects name, size code, description and item text, the same order as the names
    // array in recordFits_data. A field outside 0..3 indexes past the array.
    QString *fields[] = {&r.Name, &r.SizeCode, &r.Description, &r.ItemText};
    *fields[field] = value;
    return r;
}

// Records that the format can hold although they look like line or field ends.
Records Awkward() {
    // Seed sits at both ends so that any loss of order or of a boundary record shows. The rows
    // between cover empty fields, leading and trailing blanks, a lone CR or LF at either edge of a
    // field, an interior mark character, a surrogate pair, a NUL character and a 5000-character
    // field. SerializeDatabase followed by ParseDatabase must return them unchanged.
    return {Seed(),
            Record(QString(), QString(), QString(), QString()),
            Record(QStringLiteral("  spaced  "), QStringLiteral(" 1X2"), QStringLiteral("\t"),
                   QStringLiteral("00 ")),
            Record(QStringLiteral("line\nfeed"), QStringLiteral("cr\r"), QStringLiteral("\rcr"),
                   QStringLiteral("x\r")),
            Record(QStringLiteral("\nafter a CR"), QStringLiteral("\n\r"),
                   QStringLiteral("multi\nline\ntext"), QStringLiteral("ends in CR\r")),
            Record(QStringLiteral("\uFEFFmark inside"), QStringLiteral("2X4"),
                   QStringLiteral("emoji \U0001F600"), QStringLiteral("nul")),
            Record(QString(QChar(0)), QStringLiteral("\u00E9"), QStringLiteral("x").repeated(5000),
                   QStringLiteral("AB")),
            Seed()};
}

} // namespace

// QTest runs the private slots in declaration order. A slot named X_data supplies the rows that
// slot X is run once for.
class TestItemDatabase : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseSkippedLines_data();
    void parseSkippedLines();
    void serialize_data();
    void serialize();
    void serializeThenParse();
    void fieldFits_data();
    void fieldFits();
    void recordFits_data();
    void recordFits();

    void read_data();
    void read();
    void read_invalidUtf8_data();
    void read_invalidUtf8();
    void read_nothingToRead_data();
    void read_nothingToRead();
    void read_unreadableFile();
    void readIndexed_data();
    void readIndexed();
    void readIndexed_stillAsRead_data();
    void readIndexed_stillAsRead();
    void readLegacyEncoding_data();
    void readLegacyEncoding();

    void seed_createsSeedFile();
    void seed_neverTouchesExisting_data();
    void seed_neverTouchesExisting();
    void seed_leavesFolderAndDanglingLink_data();
    void seed_leavesFolderAndDanglingLink();
    void seed_folderMissing();
    void seed_asUnprivilegedUser_data();
    void seed_asUnprivilegedUser();

    void write_beginsWithOneMark_data();
    void write_beginsWithOneMark();
    void save_readsBackTheSame_data();
    void save_readsBackTheSame();
    void save_emptyListIsNotSeededAgain();
    void save_refusesWhatWouldNotReadBack_data();
    void save_refusesWhatWouldNotReadBack();

    void write_failsAsUnprivilegedUser_data();
    void write_failsAsUnprivilegedUser();
    void write_failsOnFullDisk();
};

// Rows pin down how text is split into lines and fields. Lines that do not hold exactly four
// fields are dropped. Empty lines are dropped. Field contents are never trimmed.
void TestItemDatabase::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Records>("records");

    const auto abcd =
        Record(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"));
    const auto efgh =
        Record(QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h"));
    // A null QString and a lone CR LF both yield no records, not one empty record.
    QTest::newRow("empty text") << QString() << Records{};
    QTest::newRow("only CR LF") << QStringLiteral("\r\n") << Records{};
    QTest::newRow("seed, no line end") << SeedRecordText() << Records{Seed()};
    QTest::newRow("two lines") << QStringLiteral("a|b|c|d\r\ne|f|g|h\r\n") << Records{abcd, efgh};
    QTest::newRow("last line without CR LF") << QStringLiteral("a|b|c|d\r\ne|f|g|h") << Records{abcd, efgh};
    QTest::newRow("empty lines skipped")
        << QStringLiteral("\r\na|b|c|d\r\n\r\n\r\ne|f|g|h\r\n\r\n") << Records{abcd, efgh};
    // A wrong field count drops only that line. The line is neither padded nor cut down to four
    // fields.
    QTest::newRow("three fields skipped") << QStringLiteral("x|y|z\r\na|b|c|d\r\n") << Records{abcd};
    QTest::newRow("five fields skipped") << QStringLiteral("a|b|c|d|e\r\ne|f|g|h") << Records{efgh};
    // The trailing separator makes a fifth, empty field: "a|b|c|d|" splits into a, b, c, d and "",
    // so the line is dropped.
    QTest::newRow("separator at the end: five fields") << QStringLiteral("a|b|c|d|\r\n") << Records{};
    QTest::newRow("order kept around skipped lines")
        << QStringLiteral("1|a|b|c\r\nbad\r\n2|a|b|c\r\nx|y\r\n3|a|b|c")
        << Records{
               Record(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")),
               Record(QStringLiteral("2"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")),
               Record(QStringLiteral("3"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"))};
    // Three separators give four empty fields, which is a valid record.
    QTest::newRow("three bars: four empty fields")
        << QStringLiteral("|||") << Records{Record({}, {}, {}, {})};
    // No deduplication: both identical lines come back.
    QTest::newRow("duplicates kept") << QStringLiteral("a|b|c|d\r\na|b|c|d") << Records{abcd, abcd};
    QTest::newRow("spaces kept") << QStringLiteral(" a | b |  |d \r\n")
                                 << Records{Record(QStringLiteral(" a "), QStringLiteral(" b "),
                                                   QStringLiteral("  "), QStringLiteral("d "))};
    // No CR LF appears here. Splitting at the LF gives "a" (one field) and "b|c|d|e", which is one
    // record. Keeping the LF gives "a\nb|c|d|e", also one record. Since the split finds no more
    // records, the LF stays inside the name.
    QTest::newRow("bare LF stays in the field") << QStringLiteral("a\nb|c|d|e")
                                                << Records{Record(QStringLiteral("a\nb"), QStringLiteral("c"),
                                                                  QStringLiteral("d"), QStringLiteral("e"))};
    // Editors that end lines in LF: without any CR LF, LF ends lines when that finds more records.
    QTest::newRow("LF ends lines without CR LF")
        << QStringLiteral("a|b|c|d\ne|f|g|h")
        << Records{Record(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")),
                   efgh};
    // An LF-only empty line is skipped, and a final LF adds nothing.
    QTest::newRow("LF ends lines, last line ended")
        << QStringLiteral("a|b|c|d\n\ne|f|g|h\n")
        << Records{Record(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")),
                   efgh};
    // A bare LF after a record's item text (hexadecimal digits) ends the record, also beside CR LF.
    QTest::newRow("bare LF after the item text ends a line beside CR LF")
        << QStringLiteral("a|b|c|d\ne|f|g|h\r\n")
        << Records{Record(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")),
                   efgh};
    // Splitting here would give "a|b" and "c|d|e", neither of them a record, against one record
    // kept whole. So the LF stays in the size code.
    QTest::newRow("bare LF inside four fields") << QStringLiteral("a|b\nc|d|e")
                                                << Records{Record(QStringLiteral("a"), QStringLiteral("b\nc"),
                                                                  QStringLiteral("d"), QStringLiteral("e"))};
    // A CR that no LF follows is ordinary text, even at the very end of the text.
    QTest::newRow("bare CR stays in the field")
        << QStringLiteral("a\r|b|c|d\r")
        << Records{Record(QStringLiteral("a\r"), QStringLiteral("b"), QStringLiteral("c"),
                          QStringLiteral("d\r"))};
    // The LF split leaves the CR at the start of the next line, where it becomes part of the
    // second name.
    QTest::newRow("LF then CR, without CR LF")
        << QStringLiteral("a|b|c|d\n\re|f|g|h")
        << Records{
               Record(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")),
               Record(QStringLiteral("\re"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h"))};
    // Only the CR directly before the LF belongs to the line end, so the first CR stays in the
    // item text.
    QTest::newRow("CR CR LF") << QStringLiteral("a|b|c|d\r\r\ne|f|g|h")
                              << Records{Record(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                QStringLiteral("d\r")),
                                         efgh};
    // The parser keeps a mark character in the text. Dropping a leading mark happens only when
    // reading the file, as read_data shows.
    QTest::newRow("mark character kept in the name")
        << QStringLiteral("\uFEFFa|b|c|d")
        << Records{Record(QStringLiteral("\uFEFFa"), QStringLiteral("b"), QStringLiteral("c"),
                          QStringLiteral("d"))};
}

void TestItemDatabase::parse() {
    QFETCH(QString, text);
    QFETCH(Records, records);
    // The whole list is compared, so order, duplicates and dropped lines are all checked at once.
    // A mismatch is printed through the toString overload above.
    QCOMPARE(ParseDatabase(text), records);
}

// Lines that hold text but are no records are counted, with the first one's
// number, so that the window can say that they will not be written back.
void TestItemDatabase::parseSkippedLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("first");

    // first is a 1-based line number that counts empty lines as lines, and it is 0 when nothing is
    // skipped.
    QTest::newRow("empty") << QString() << 0 << 0 << 0;
    QTest::newRow("empty piece after the last CR LF") << QStringLiteral("a|b|c|d\r\n") << 1 << 0 << 0;
    QTest::newRow("empty lines are no text") << QStringLiteral("\r\n\r\na|b|c|d") << 1 << 0 << 0;
    QTest::newRow("three and five fields")
        << QStringLiteral("a|b|c|d\r\n\r\nbad|line\r\nx|y|z|w|v\r\n") << 1 << 2 << 3;
    QTest::newRow("one note") << QStringLiteral("just a note") << 0 << 1 << 1;
    QTest::newRow("LF lines") << QStringLiteral("a|b|c|d\nbad\ne|f|g|h\n") << 2 << 1 << 2;
}

void TestItemDatabase::parseSkippedLines() {
    QFETCH(QString, text);
    QFETCH(int, records);
    QFETCH(int, skipped);
    QFETCH(int, first);
    const DatabaseParse parse = ParseDatabaseText(text);
    QCOMPARE(parse.Records.size(), records);
    QCOMPARE(parse.SkippedLines, skipped);
    QCOMPARE(parse.FirstSkippedLine, first);
    // The plain parse must give the same records as the detailed one.
    QCOMPARE(ParseDatabase(text), parse.Records);
}

// Serializing ends every record in CR LF, the last one too, and writes fields as they are, with no
// escaping. That is why FieldFitsDatabase must refuse what would break the format.
void TestItemDatabase::serialize_data() {
    QTest::addColumn<Records>("records");
    QTest::addColumn<QString>("text");

    // No records give empty text, not a lone line end.
    QTest::newRow("no records") << Records{} << QString();
    QTest::newRow("empty record") << Records{Record({}, {}, {}, {})} << QStringLiteral("|||\r\n");
    QTest::newRow("seed") << Records{Seed()} << SeedRecordText() + QStringLiteral("\r\n");
    QTest::newRow("two, in order") << Records{Plain(QStringLiteral("b")), Plain(QStringLiteral("a"))}
                                   << QStringLiteral("b|1X1|desc|1000A0000500F87CEF03\r\n"
                                                     "a|1X1|desc|1000A0000500F87CEF03\r\n");
    QTest::newRow("fields as they are") << Records{Record(QStringLiteral(" x "), QStringLiteral("1x1"),
                                                          QStringLiteral("a\nb"), QStringLiteral("ab"))}
                                        << QStringLiteral(" x |1x1|a\nb|ab\r\n");
}

void TestItemDatabase::serialize() {
    QFETCH(Records, records);
    QFETCH(QString, text);
    QCOMPARE(SerializeDatabase(records), text);
}

void TestItemDatabase::serializeThenParse() {
    const Records records = Awkward();
    // Round trip of the Awkward records: whatever the format can hold must come back unchanged.
    QCOMPARE(ParseDatabase(SerializeDatabase(records)), records);
}

// Each field against the file's rule: only "|", CR LF and what is no Unicode
// text are refused; a lone CR or LF stays inside the field.
void TestItemDatabase::fieldFits_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("problem");

    const QString crLf = QStringLiteral("不能含有回车换行符（CR LF）");
    const QString bar = QStringLiteral("不能含有“|”");
    const QString invalid = QStringLiteral("含有无效的字符");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("seed name") << QStringLiteral("伊斯") << QString();
    QTest::newRow("spaces and a tab") << QStringLiteral(" a\tb ") << QString();
    QTest::newRow("bare LF") << QStringLiteral("a\nb") << QString();
    QTest::newRow("bare CR") << QStringLiteral("a\rb") << QString();
    QTest::newRow("LF CR") << QStringLiteral("a\n\rb") << QString();
    QTest::newRow("CR at the end") << QStringLiteral("a\r") << QString();
    QTest::newRow("LF at the start") << QStringLiteral("\na") << QString();
    QTest::newRow("CR, other text, LF") << QStringLiteral("\rx\n") << QString();
    QTest::newRow("surrogate pair") << QStringLiteral("\U0001F600") << QString();
    QTest::newRow("bar") << QStringLiteral("a|b") << bar;
    QTest::newRow("only a bar") << QStringLiteral("|") << bar;
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << crLf;
    QTest::newRow("only CR LF") << QStringLiteral("\r\n") << crLf;
    QTest::newRow("CR CR LF") << QStringLiteral("\r\r\n") << crLf;
    // When a field breaks both rules, the bar's message is the one reported.
    QTest::newRow("bar and CR LF: the bar is named") << QStringLiteral("a|\r\nb") << bar;
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) << invalid;
    QTest::newRow("lone low surrogate") << QStringLiteral("a") + QChar(0xDE00) << invalid;
    // The lone surrogate is reported even though the CR before it is allowed.
    QTest::newRow("lone surrogate after a CR") << QStringLiteral("\r") + QChar(0xDE00) << invalid;
}

void TestItemDatabase::fieldFits() {
    QFETCH(QString, field);
    QFETCH(QString, problem);
    QString found;
    // A field fits exactly when no problem is expected, and then found must stay empty.
    QCOMPARE(FieldFitsDatabase(field, &found), problem.isEmpty());
    QCOMPARE(found, problem);
}

void TestItemDatabase::recordFits_data() {
    QTest::addColumn<DatabaseRecord>("record");
    QTest::addColumn<bool>("fits");

    QTest::newRow("seed") << Seed() << true;
    // Written out, these fields are separated by "|", so the CR ending one field and the LF
    // starting the next never form CR LF.
    QTest::newRow("CR ending one field, LF starting the next")
        << Record(QStringLiteral("a\r"), QStringLiteral("\nb\r"), QStringLiteral("\nc\r"),
                  QStringLiteral("\nd"))
        << true;
    const char *names[] = {"name", "size code", "description", "item text"};
    // For each of the four fields, one row with a bar and one with CR LF, giving eight failing
    // rows that show every field is checked.
    for (int field = 0; field < 4; ++field) {
        QTest::addRow("bar in the %s", names[field]) << WithField(field, QStringLiteral("x|y")) << false;
        QTest::addRow("CR LF in the %s", names[field]) << WithField(field, QStringLiteral("x\r\ny")) << false;
    }
}

void TestItemDatabase::recordFits() {
    QFETCH(DatabaseRecord, record);
    QFETCH(bool, fits);
    QString problem;
    QCOMPARE(RecordFitsDatabase(record, &problem), fits);
    // A problem text is filled in exactly when the record does not fit.
    QCOMPARE(problem.isEmpty(), fits);
}

// ReadDatabaseFile decodes UTF-8 and drops at most one mark, and only at the start of the file.
// Everything else, including line ends and NUL, comes through as it is.
void TestItemDatabase::read_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QByteArray seed = SeedRecordText().toUtf8();
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("only the mark") << Bom << QString();
    QTest::newRow("mark and seed") << Bom + seed << SeedRecordText();
    QTest::newRow("seed without the mark") << seed << SeedRecordText();
    // Only the first of two leading marks is removed, so the second becomes part of the text.
    QTest::newRow("second mark stays") << Bom + Bom + "a|b|c|d" << QStringLiteral("\uFEFFa|b|c|d");
    QTest::newRow("mark inside stays") << QByteArray("a") + Bom + "|b|c|d" << QStringLiteral("a\uFEFF|b|c|d");
    QTest::newRow("line ends untouched") << Bom + "a|b|c|d\r\ne\n|f\r|g|h\r\n"
                                         << QStringLiteral("a|b|c|d\r\ne\n|f\r|g|h\r\n");
    // A four-byte UTF-8 sequence becomes one character outside the Basic Multilingual Plane, held
    // as a surrogate pair in the QString.
    QTest::newRow("four-byte character") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600");
    QTest::newRow("NUL byte") << QByteArray("a\0b", 3)
                              << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
}

void TestItemDatabase::read() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    QVERIFY(WriteBytes(path, bytes));

    QString read;
    QString reason;
    QVERIFY2(ReadDatabaseFile(path, &read, &reason), qPrintable(reason));
    QCOMPARE(read, text);
}

// A damaged file is refused rather than loaded as fewer records, which the
// save at exit would then make permanent.
void TestItemDatabase::read_invalidUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("FF") << QByteArray("\xFF");
    QTest::newRow("truncated at the end") << QByteArray("a|b|c|\xE4\xBC");
    QTest::newRow("truncated after the mark") << Bom + QByteArray("\xE4");
    QTest::newRow("truncated mark") << QByteArray("\xEF\xBB");
    QTest::newRow("lone continuation byte") << QByteArray("a|b|c|d\x80");
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF|b|c|d");
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80|b|c|d");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80|b|c|d");
    QTest::newRow("Latin-1 text") << QByteArray("caf\xE9|1X1|d|00\r\n");
    QTest::newRow("UTF-16 with its mark") << QByteArray("\xFF\xFE"
                                                        "a\0|\0b\0|\0c\0|\0d\0",
                                                        16);
}

void TestItemDatabase::read_invalidUtf8() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    // A valid record line comes first, so the damage lies after good text. The whole read must
    // still fail rather than return the part before it.
    QVERIFY(WriteBytes(path, Seed().Name.toUtf8() + "|a|b|c\r\n" + bytes));

    QString text;
    QString reason;
    QVERIFY(!ReadDatabaseFile(path, &text, &reason));
    // The reason must name the file so the user can find it.
    QVERIFY2(reason.contains(path), qPrintable(reason));
}

void TestItemDatabase::read_nothingToRead_data() {
    QTest::addColumn<QString>("name");

    QTest::newRow("no file") << QStringLiteral("database.txt");
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("folder missing") << QStringLiteral("nowhere/database.txt");
}

void TestItemDatabase::read_nothingToRead() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    // The folder is made in every row. Only the "a folder" row points the read at it, so that
    // reading a directory fails like a missing file.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString path = dir.filePath(name);

    QString text;
    QString reason;
    QVERIFY(!ReadDatabaseFile(path, &text, &reason));
    QVERIFY2(reason.contains(path), qPrintable(reason));
}

void TestItemDatabase::read_unreadableFile() {
    // The read runs in a child process as an unprivileged user, because a privileged user could
    // read a file of mode 0200 anyway.
    VARNOK_SKIP_UNLESS_UNPRIVILEGED_CHILD();
    QTemporaryDir dir;
    UnprivilegedFolder folder(dir.path(), true);
    QVERIFY(folder.ok());
    const QString readable = folder.file(QStringLiteral("readable.txt"));
    const QString unreadable = folder.file(QStringLiteral("database.txt"));
    QVERIFY(WriteBytes(readable, Bom + SeedRecordText().toUtf8()));
    QVERIFY(WriteBytes(unreadable, Bom + SeedRecordText().toUtf8()));
    QVERIFY(GiveToUnprivileged(readable, 0644));
    QVERIFY(GiveToUnprivileged(unreadable, 0200));

    // Control run on a readable copy: a Result of 1 shows that the child reads successfully, so
    // the 0 below comes from the file's mode alone.
    const ChildOutcome control = RunCoreChild({QStringLiteral("readdb"), readable});
    QVERIFY2(control.Ran, qPrintable(control.Failure));
    QCOMPARE(control.Result, 1);
    const ChildOutcome outcome = RunCoreChild({QStringLiteral("readdb"), unreadable});
    QVERIFY2(outcome.Ran, qPrintable(outcome.Failure));
    QCOMPARE(outcome.Result, 0);
    QVERIFY2(outcome.Reason.contains(unreadable), qPrintable(outcome.Reason));
}

void TestItemDatabase::seed_createsSeedFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));

    QString reason;
    QVERIFY2(SeedDatabaseFile(path, &reason), qPrintable(reason));
    const QByteArray bytes = ReadAll(path);
    // 45 bytes: the three mark bytes plus the 42 UTF-8 bytes of the seed text, with no line end
    // after it. The two-character name takes 6 bytes, "|1X1|6" takes 6, the three CJK characters
    // take 9, the "|" takes 1 and the item text takes 20.
    QCOMPARE(bytes.size(), 45);
    QCOMPARE(bytes, Bom + QByteArray("\xE4\xBC\x8A\xE6\x96\xAF|1X1|6\xE5\x8F\xB7\xE7\xAC\xA6\xE6\x96\x87|"
                                     "1000A0000500F87CEF03"));
    bool ok = false;
    QCOMPARE(Load(path, &ok), Records{Seed()});
    QVERIFY(ok);
    // Seeding leaves no other file, temporary or otherwise, in the folder.
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("database.txt")});
}

void TestItemDatabase::seed_neverTouchesExisting_data() {
    QTest::addColumn<QByteArray>("bytes");

    // Any existing file counts as a database, even an empty or undecodable one. SeedDatabaseFile
    // reports success and changes no byte.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("only the mark") << Bom;
    QTest::newRow("other records") << Bom + "a|b|c|d\r\n";
    QTest::newRow("not UTF-8") << QByteArray("\xFF\xFE");
}

void TestItemDatabase::seed_neverTouchesExisting() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    QVERIFY(WriteBytes(path, bytes));

    QVERIFY(SeedDatabaseFile(path));
    QCOMPARE(ReadAll(path), bytes);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("database.txt")});
}

// Neither a folder nor a link whose target is missing is replaced by the seed
// file, nor is the seed written through the link.
void TestItemDatabase::seed_leavesFolderAndDanglingLink_data() {
    QTest::addColumn<bool>("folder");

    QTest::newRow("folder at the path") << true;
    QTest::newRow("dangling link at the path") << false;
}

void TestItemDatabase::seed_leavesFolderAndDanglingLink() {
    QFETCH(bool, folder);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    const QString target = dir.filePath(QStringLiteral("gone.txt"));
    if (folder)
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("database.txt")));
    else
        QVERIFY(QFile::link(target, path));

    // Only the effect on the disk is checked here, not the return value.
    SeedDatabaseFile(path);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("database.txt")});
    if (folder) {
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(Entries(path).isEmpty());
    } else {
        QVERIFY(QFileInfo(path).isSymLink());
        // The link's target is still missing, so nothing was written through the link.
        QVERIFY(!QFileInfo::exists(target));
    }
}

void TestItemDatabase::seed_folderMissing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nowhere/database.txt"));
    QString reason;
    // Seeding fails when the parent folder is missing, names the path, and creates no folder.
    QVERIFY(!SeedDatabaseFile(path, &reason));
    QVERIFY2(reason.contains(path), qPrintable(reason));
    QVERIFY(Entries(dir.path()).isEmpty());
}

void TestItemDatabase::seed_asUnprivilegedUser_data() {
    QTest::addColumn<bool>("folderWritable");

    QTest::newRow("folder writable") << true;
    QTest::newRow("folder not writable") << false;
}

void TestItemDatabase::seed_asUnprivilegedUser() {
    QFETCH(bool, folderWritable);
    // The skip comes after QFETCH, so each row is skipped on its own.
    VARNOK_SKIP_UNLESS_UNPRIVILEGED_CHILD();
    QTemporaryDir dir;
    UnprivilegedFolder folder(dir.path(), folderWritable);
    QVERIFY(folder.ok());
    const QString path = folder.file(QStringLiteral("database.txt"));

    const ChildOutcome outcome = RunCoreChild({QStringLiteral("seeddb"), path});
    QVERIFY2(outcome.Ran, qPrintable(outcome.Failure));
    // In a writable folder the child seeds the file and reports 1; the file holds the mark and the
    // seed text.
    if (folderWritable) {
        QCOMPARE(outcome.Result, 1);
        QCOMPARE(ReadAll(path), Bom + SeedRecordText().toUtf8());
        return;
    }
    // In a read-only folder seeding fails with a reason naming the path and leaves the folder
    // empty.
    QCOMPARE(outcome.Result, 0);
    QVERIFY2(outcome.Reason.contains(path), qPrintable(outcome.Reason));
    QVERIFY(Entries(folder.path()).isEmpty());
}

void TestItemDatabase::write_beginsWithOneMark_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << Bom;
    QTest::newRow("seed") << SeedRecordText() << Bom + SeedRecordText().toUtf8();
    QTest::newRow("line ends as given") << QStringLiteral("a|b|c|d\r\ne\n") << Bom + "a|b|c|d\r\ne\n";
    // A text that begins with a mark character gets a second mark before it. The read drops only
    // the first, so the text reads back unchanged.
    QTest::newRow("text beginning with the mark") << QStringLiteral("\uFEFFa|b|c|d") << Bom + Bom + "a|b|c|d";
}

// Whatever the text, the file holds the mark once and then the text, and reads
// back as that text.
void TestItemDatabase::write_beginsWithOneMark() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    // Old content is there first, so the write must replace the file, not append to it.
    QVERIFY(WriteBytes(path, Bom + "old content\r\n"));

    QString reason;
    QVERIFY2(WriteDatabaseFile(path, text, &reason), qPrintable(reason));
    QCOMPARE(ReadAll(path), bytes);
    QString read;
    QVERIFY(ReadDatabaseFile(path, &read));
    QCOMPARE(read, text);
}

void TestItemDatabase::save_readsBackTheSame_data() {
    QTest::addColumn<Records>("records");

    QTest::newRow("seed") << Records{Seed()};
    QTest::newRow("empty record") << Records{Record({}, {}, {}, {})};
    QTest::newRow("awkward fields") << Awkward();
    QTest::newRow("first name begins with the mark")
        << Records{Record(QStringLiteral("\uFEFF"), QStringLiteral("1X1"), QString(), QStringLiteral("00")),
                   Plain(QStringLiteral("next"))};
    Records many;
    for (int i = 0; i < 2000; ++i)
        many.append(Plain(QString::number(i)));
    QTest::newRow("2000 records") << many;
}

// Three load-save cycles: the records and the file's bytes stay the same, every
// line ends in CR LF and the file begins with one byte-order mark.
void TestItemDatabase::save_readsBackTheSame() {
    QFETCH(Records, records);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    QString reason;
    QVERIFY2(SaveDatabaseFile(path, records, &reason), qPrintable(reason));
    const QByteArray first = ReadAll(path);
    // A save is the mark followed by SerializeDatabase's output for the records.
    QCOMPARE(first, Bom + SerializeDatabase(records).toUtf8());
    QVERIFY(first.endsWith("\r\n"));
    // Counting CR LF gives the record count, because no saved field may hold CR LF. A field ending
    // in CR next to its line end, "x\r" then "\r\n", still counts once, since "\r\r\n" holds one
    // CR LF.
    QCOMPARE(first.count("\r\n"), records.size());

    // Repeated load-save cycles must neither drift nor grow the file.
    for (int cycle = 0; cycle < 3; ++cycle) {
        bool ok = false;
        const Records loaded = Load(path, &ok, &reason);
        QVERIFY2(ok, qPrintable(reason));
        QCOMPARE(loaded, records);
        QVERIFY2(SaveDatabaseFile(path, loaded, &reason), qPrintable(reason));
        QCOMPARE(ReadAll(path), first);
    }
    // Repeated saves leave no temporary files behind.
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("database.txt")});
}

// Leaving with an empty list writes a file without records; the next start
// neither seeds it again nor finds a record in it.
void TestItemDatabase::save_emptyListIsNotSeededAgain() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    QVERIFY(WriteBytes(path, QByteArray()));
    // An existing empty file is not seeded and loads as no records.
    QVERIFY(SeedDatabaseFile(path));
    bool ok = false;
    QCOMPARE(Load(path, &ok), Records{});
    QVERIFY(ok);

    QVERIFY(SaveDatabaseFile(path, {}));
    // Saving an empty list still writes the mark.
    QCOMPARE(ReadAll(path), Bom);
    // A file holding only the mark is not seeded again either.
    QVERIFY(SeedDatabaseFile(path));
    QCOMPARE(ReadAll(path), Bom);
    QCOMPARE(Load(path, &ok), Records{});
    QVERIFY(ok);
}

void TestItemDatabase::save_refusesWhatWouldNotReadBack_data() {
    QTest::addColumn<Records>("records");
    QTest::addColumn<bool>("fileExists");

    // Every bad record is tried both against an existing file and against no file. The bad field
    // sits first, in the middle or last, so the whole list must be checked before anything is
    // written.
    for (const bool exists : {true, false}) {
        const char *file = exists ? "existing file" : "no file";
        QTest::addRow("%s: bar in a name", file)
            << Records{Seed(), WithField(0, QStringLiteral("a|b")), Seed()} << exists;
        QTest::addRow("%s: CR LF in a description", file)
            << Records{Seed(), Seed(), WithField(2, QStringLiteral("line\r\nline"))} << exists;
        QTest::addRow("%s: bar in the first item text", file)
            << Records{WithField(3, QStringLiteral("00|00"))} << exists;
        QTest::addRow("%s: lone surrogate in a size code", file)
            << Records{Seed(), WithField(1, QString(QChar(0xDC00)))} << exists;
    }
}

void TestItemDatabase::save_refusesWhatWouldNotReadBack() {
    QFETCH(Records, records);
    QFETCH(bool, fileExists);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    const QByteArray before = Bom + SeedRecordText().toUtf8() + "\r\n";
    if (fileExists)
        QVERIFY(WriteBytes(path, before));

    QString reason;
    // The save is refused before writing: an existing file keeps its bytes, and no file is created
    // when none existed.
    QVERIFY(!SaveDatabaseFile(path, records, &reason));
    QVERIFY2(reason.contains(path), qPrintable(reason));
    if (fileExists)
        QCOMPARE(ReadAll(path), before);
    else
        QVERIFY(!QFileInfo::exists(path));
    // No temporary file is left in either case.
    QCOMPARE(Entries(dir.path()).size(), fileExists ? 1 : 0);
}

void TestItemDatabase::write_failsAsUnprivilegedUser_data() {
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("written");

    // The replacement's own cases are with ReplaceWholeFile; these show the save passes them on.
    QTest::newRow("folder not writable: written in place") << false << 0644 << true;
    // A read-only file in a writable folder is not replaced: the save fails, the file is untouched
    // and the reason names the path.
    QTest::newRow("file read-only") << true << 0444 << false;
}

void TestItemDatabase::write_failsAsUnprivilegedUser() {
    QFETCH(bool, folderWritable);
    QFETCH(int, mode);
    QFETCH(bool, written);
    VARNOK_SKIP_UNLESS_UNPRIVILEGED_CHILD();
    QTemporaryDir dir;
    UnprivilegedFolder folder(dir.path(), true);
    QVERIFY(folder.ok());
    const QString path = folder.file(QStringLiteral("database.txt"));
    const QByteArray before = Bom + SeedRecordText().toUtf8();
    QVERIFY(WriteBytes(path, before));
    // The file is given to the unprivileged user first, while the folder can still be written;
    // only then does the folder get its mode for the row.
    QVERIFY(GiveToUnprivileged(path, mode_t(mode)));
    QVERIFY(GiveToUnprivileged(folder.path(), folderWritable ? 0755 : 0555));

    // The child writes the third argument as the text. WriteDatabaseFile puts the mark before it,
    // as the check on the file's bytes below expects.
    const ChildOutcome outcome =
        RunCoreChild({QStringLiteral("writedb"), path, QStringLiteral("a|b|c|d\r\n")});
    QVERIFY2(outcome.Ran, qPrintable(outcome.Failure));
    QCOMPARE(outcome.Result, written ? 1 : 0);
    QCOMPARE(Entries(folder.path()), QStringList{QStringLiteral("database.txt")});
    QCOMPARE(ReadAll(path), written ? Bom + "a|b|c|d\r\n" : before);
    if (!written)
        QVERIFY2(outcome.Reason.contains(path), qPrintable(outcome.Reason));
}

void TestItemDatabase::write_failsOnFullDisk() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    const QByteArray before = Bom + SeedRecordText().toUtf8();
    QVERIFY(WriteBytes(path, before));
    Records records;
    for (int i = 0; i < 100; ++i)
        records.append(Plain(QString::number(i)));

    bool saved = true;
    QString reason;
    {
        // Caps the size of any file this process writes at 1000 bytes while the limit is in scope.
        // Each plain record serializes to about 33 bytes ("0|1X1|desc|1000A0000500F87CEF03\r\n"),
        // so 100 of them exceed the cap. The scope ends before the checks, so reading the file
        // afterwards runs without the cap.
        FileSizeLimit limit{rlim_t(1000)};
        QVERIFY(limit.active());
        saved = SaveDatabaseFile(path, records, &reason);
    }
    QVERIFY(!saved);
    QVERIFY2(reason.contains(path), qPrintable(reason));
    // The failed save leaves the previous file exactly as it was, and no temporary file beside it.
    QCOMPARE(ReadAll(path), before);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("database.txt")});
}

// The read that may run while the window is built gives the file's bytes,
// where its text begins and its records, or the same failure as a plain read.
void TestItemDatabase::readIndexed_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("markLength");
    QTest::addColumn<QStringList>("firstRecord");
    QTest::addColumn<int>("records");

    QTest::newRow("with the mark") << Bom + "伊斯|1X1|6号符文|00\r\nb|c|d|e\r\n"
                                   << true << 3 << QStringList({"伊斯", "1X1", "6号符文", "00"}) << 2;
    QTest::newRow("without the mark")
        << QByteArray("a|b|c|d") << true << 0 << QStringList({"a", "b", "c", "d"}) << 1;
    // Undecodable bytes make the indexed read fail with a reason naming the path, just as the
    // plain read does.
    QTest::newRow("not UTF-8") << Bom + "a|b|c|\xFF" << false << 0 << QStringList() << 0;
}

void TestItemDatabase::readIndexed() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(int, markLength);
    QFETCH(QStringList, firstRecord);
    QFETCH(int, records);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    QVERIFY(WriteBytes(path, bytes));

    const IndexedDatabase database = ReadIndexedDatabase(path);
    QCOMPARE(database.Result.ok(), ok);
    if (!ok) {
        QVERIFY2(database.Result.Reason.contains(path), qPrintable(database.Result.Reason));
        return;
    }
    QCOMPARE(database.Bytes, bytes);
    QCOMPARE(database.MarkLength, markLength);
    QCOMPARE(database.Index.Records.size(), records);
    // The record spans are offsets into the text after the mark, so the bytes are sliced by
    // MarkLength before RecordAt reads a span.
    const DatabaseRecord first =
        RecordAt(QByteArrayView(database.Bytes).sliced(markLength), database.Index.Records.first());
    QCOMPARE(QStringList({first.Name, first.SizeCode, first.Description, first.ItemText}), firstRecord);
}

// A read made earlier stands for the file only while the file is the same
// one, unchanged, and had settled before the read: a file system stamps
// changes in ticks, so a change just after a write may not show in its times.
// The read begins a given time after the file's last change, by the clock.
void TestItemDatabase::readIndexed_stillAsRead_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("readAfterSeconds");
    QTest::addColumn<bool>("still");

    QTest::newRow("unchanged, settled") << "none" << 60 << true;
    QTest::newRow("unchanged, read a second after the write") << "none" << 1 << false;
    QTest::newRow("rewritten in place, same size") << "in place" << 60 << false;
    QTest::newRow("replaced by a rename, same size") << "rename" << 60 << false;
    QTest::newRow("grown") << "append" << 60 << false;
    QTest::newRow("removed") << "remove" << 60 << false;
    QTest::newRow("missing when read") << "missing" << 60 << false;
}

void TestItemDatabase::readIndexed_stillAsRead() {
    QFETCH(QString, change);
    QFETCH(int, readAfterSeconds);
    QFETCH(bool, still);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    // When the file is missing, the read is timed from now.
    qint64 lastChangeNs = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    if (change != QStringLiteral("missing")) {
        QVERIFY(WriteBytes(path, "a|b|c|d\r\n"));
        // Written an hour ago, as far as its modification time tells; its
        // change time still tells of the moment the time was set.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The modification time goes back an hour, while the change time is set now. Because the
        // maximum of the two is taken, the read time is measured from the change time, so a
        // 1-second offset still falls within the unsettled window.
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();
        const std::optional<FileState> state = StateOf(path);
        QVERIFY(state);
        lastChangeNs = qMax(state->ModifiedNs, state->ChangedNs);
    }
    const IndexedDatabase database =
        ReadIndexedDatabaseBeganAt(path, lastChangeNs + readAfterSeconds * 1'000'000'000LL);

    // Each change happens after the read. The new content, "e|f|g|h\r\n", has the same 9 bytes as
    // the old, so only the file's identity or times can tell the in-place and rename cases apart.
    if (change == QStringLiteral("in place")) {
        QVERIFY(WriteBytes(path, "e|f|g|h\r\n"));
    } else if (change == QStringLiteral("rename")) {
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        QVERIFY(WriteBytes(other, "e|f|g|h\r\n"));
        // rename puts a different file at the path in one step.
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
    } else if (change == QStringLiteral("append")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("e|f|g|h\r\n") > 0);
    } else if (change == QStringLiteral("remove")) {
        QVERIFY(QFile::remove(path));
    }
    // The "missing" row had no file when read, so there is nothing for the read to stand for.
    QCOMPARE(StillAsRead(database, path), still);
}

// A database.txt that is not UTF-8 is read as GB18030, the legacy Chinese
// encoding, when it decodes as such without error, by the readers that take
// it; the plain readers refuse it as before. The GB18030 bytes are written out
// by hand: 伊 D2C1, 斯 CBB9, 号 BAC5, 符 B7FB, 文 CEC4, é A8A6, U+1F600 9439FC36.
void TestItemDatabase::readLegacyEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("takesGb18030");
    QTest::addColumn<WriteResult>("result");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<int>("markLength");
    QTest::addColumn<Records>("records");

    const QByteArray gbSeed = QByteArray::fromHex("D2C1CBB9") + "|1X1|6" +
                              QByteArray::fromHex("BAC5B7FBCEC4") + "|1000A0000500F87CEF03\r\n";
    const QByteArray gbSmile = QByteArray::fromHex("9439FC36") + "|2X2|caf" + QByteArray::fromHex("A8A6") +
                               "\n" + QByteArray::fromHex("CEC4") + "|00";
    const DatabaseRecord smile = Record(QStringLiteral("\U0001F600"), QStringLiteral("2X2"),
                                        QStringLiteral("café\n文"), QStringLiteral("00"));
    const QByteArray gbMark = QByteArray::fromHex("84319533");
    const QByteArray utf8Seed = Bom + SeedRecordText().toUtf8() + "\r\n";

    // A UTF-8 file reads the same way whether or not the reader also takes GB18030.
    QTest::newRow("UTF-8") << utf8Seed << true << WriteResult::Done << TextEncoding::Utf8 << 3
                           << Records{Seed()};
    QTest::newRow("UTF-8, plain reader")
        << utf8Seed << false << WriteResult::Done << TextEncoding::Utf8 << 3 << Records{Seed()};
    QTest::newRow("GB18030") << gbSeed + gbSmile << true << WriteResult::Done << TextEncoding::Gb18030 << 0
                             << Records{Seed(), smile};
    QTest::newRow("GB18030 with its mark")
        << gbMark + gbSeed << true << WriteResult::Done << TextEncoding::Gb18030 << 4 << Records{Seed()};
    // The plain reader refuses GB18030 bytes with NotUtf8 instead of guessing.
    QTest::newRow("GB18030, plain reader")
        << gbSeed << false << WriteResult::NotUtf8 << TextEncoding::Utf8 << 0 << Records{};
    // Not GB18030 either: read as UTF-8, the bytes that are no UTF-8 marked.
    const DatabaseRecord gbAsUtf8 = Record(
        QString::fromUtf8(QByteArray::fromHex("D2C1CBB9")), QStringLiteral("1X1"),
        QString::fromUtf8("6" + QByteArray::fromHex("BAC5B7FBCEC4")), QStringLiteral("1000A0000500F87CEF03"));
    // Bytes that decode as neither encoding are read as UTF-8 with replacement characters. The
    // last line, "\xFF" alone, has one field and is dropped.
    QTest::newRow("FF: neither") << gbSeed + "\xFF" << true << WriteResult::Done << TextEncoding::Utf8 << 0
                                 << Records{gbAsUtf8};
    QTest::newRow("80: neither") << QByteArray("a|b|c|\x80\r\n") << true << WriteResult::Done
                                 << TextEncoding::Utf8 << 0 << Records{Record("a", "b", "c", "\uFFFD")};
    // A GB18030 character cut off at the end fails the GB18030 decode, so the whole file falls
    // back to UTF-8.
    QTest::newRow("GB18030 cut off in a character")
        << gbSeed + QByteArray::fromHex("D2") << true << WriteResult::Done << TextEncoding::Utf8 << 0
        << Records{gbAsUtf8};
    QTest::newRow("four-byte GB18030 cut off")
        << gbSeed + QByteArray::fromHex("9439FC") << true << WriteResult::Done << TextEncoding::Utf8 << 0
        << Records{gbAsUtf8};
    // One Latin-1 byte in UTF-8 text does not make the whole file another encoding.
    const QByteArray stray = SeedRecordText().toUtf8() + "\r\ncaf\xE9|1X1||00\r\n";
    QTest::newRow("UTF-8 with one stray byte") << stray << true << WriteResult::Done << TextEncoding::Utf8
                                               << 0 << Records{Seed(), Record("caf\uFFFD", "1X1", "", "00")};
    QStringEncoder le(QStringEncoder::Utf16LE);
    QStringEncoder be(QStringEncoder::Utf16BE);
    const QString seedLine = SeedRecordText() + "\r\n";
    // Text in UTF-16 with its mark is recognized by the mark, and MarkLength is 2.
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + QByteArray(le.encode(seedLine)) << true
                               << WriteResult::Done << TextEncoding::Utf16Le << 2 << Records{Seed()};
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + QByteArray(be.encode(seedLine)) << true
                               << WriteResult::Done << TextEncoding::Utf16Be << 2 << Records{Seed()};
}

void TestItemDatabase::readLegacyEncoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, takesGb18030);
    QFETCH(WriteResult, result);
    QFETCH(TextEncoding, encoding);
    QFETCH(int, markLength);
    QFETCH(Records, records);
    // The skip applies to the GB18030 rows and to the "FF: neither" row when this Qt has no
    // GB18030 decoder.
    if ((encoding == TextEncoding::Gb18030 || QTest::currentDataTag() == QByteArrayView("FF: neither")) &&
        !QStringDecoder("GB18030").isValid())
        QSKIP("this Qt decodes no GB18030 (built without ICU)");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.txt"));
    QVERIFY(WriteBytes(path, bytes));

    const IndexedDatabase indexed =
        takesGb18030 ? ReadIndexedDatabaseUtf8OrGb18030(path) : ReadIndexedDatabase(path);
    const DatabaseFile whole =
        ReadDatabase(path, takesGb18030 ? DatabaseEncodings::Utf8OrGb18030 : DatabaseEncodings::Utf8Only);
    QCOMPARE(indexed.Result.Result, result);
    QCOMPARE(whole.Result.Result, result);
    if (result != WriteResult::Done) {
        QVERIFY2(indexed.Result.Reason.contains(path), qPrintable(indexed.Result.Reason));
        // Both readers report the same failure text.
        QCOMPARE(whole.Result.Reason, indexed.Result.Reason);
        return;
    }
    QCOMPARE(indexed.Encoding, encoding);
    QCOMPARE(whole.Encoding, encoding);
    // Bytes are the file's raw bytes, not converted, for every encoding.
    QCOMPARE(indexed.Bytes, bytes);
    QCOMPARE(whole.Bytes, bytes);
    QCOMPARE(indexed.MarkLength, markLength);
    Records fromIndex;
    for (const LineSpan &span : indexed.Index.Records)
        fromIndex.append(RecordAt(indexed.Utf8Text(), span));
    QCOMPARE(fromIndex, records);
    QCOMPARE(ParseDatabase(whole.Text), records);
}

// Runs the tests without a GUI application. The moc include is needed because a Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestItemDatabase)
#include "test_itemdatabase.moc"
