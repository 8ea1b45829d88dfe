// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// varnok-cli as scripts run it: the program itself, without a terminal, its
// exact output (plain and JSON), its exit status and the files afterwards.

#include "core/shareline.h"
#include "core/versionstore.h"
#include "core/wholefile.h"
#include "tests/support/stashfixtures.h"
#include "tests/support/testpass.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace varnok::test;

namespace {

// Status stays -1 when the program timed out or crashed, and then Out and Err are null.
struct Ran {
    int Status = -1;
    QString Out;
    QString Err;
};

// Built once, at static initialisation, from the records' uppercase hex. Expand puts them in place
// of $R00 and $R21.
const QString Rune00 = RuneItemText(0, 0);
const QString Rune21 = RuneItemText(2, 1);

// The database's line for the rune, as the window writes records.
QByteArray RuneDatabase() {
    // Record 0 is the rune, whose text is Rune00, and record 1 is a sword. Rows refer to them as
    // db:0 and as index 1.
    return DatabaseBytes(QStringLiteral("符文|1X1|一块符文|%1\r\n长剑|2X4|剑|AABBCC\r\n").arg(Rune00));
}

} // namespace

// Drives the built varnok-cli program through QProcess. Each case gets fresh folders from init(),
// writes its files, runs the program and compares its exit status, its output and the bytes on
// disk afterwards.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    // Listed cases are skipped in the quick pass before any folder is made. make_unique replaces
    // the previous case's folders, which deletes them.
    void init();

    void list_data();
    void list();
    void import_data();
    void import();
    void removeClearRepair_data();
    void removeClearRepair();
    void database_data();
    void database();
    void wrongUse_data();
    void wrongUse();
    void jsonShapes_data();
    void jsonShapes();

    void stashHistory();
    void writeThinsTheHistory();
    void databaseHistory();
    void historyRefusals_data();
    void historyRefusals();
    void noOtherFileWritten();
    void noWindowLibraries();
    void terminalAnswers_data();
    void terminalAnswers();
    void helpAndVersion();

private:
    Ran Cli(const QStringList &arguments) const;
    QString Expand(QString text) const;
    // Relative to m_dir, so the bare names "shared.vlk" and "database.txt" in arguments reach the
    // same files, because Cli sets that folder as the working directory.
    QString Stash() const { return m_dir->filePath(QStringLiteral("shared.vlk")); }
    QString Database() const { return m_dir->filePath(QStringLiteral("database.txt")); }

    // The folder holding the stash and database files, and the program's working directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Given to the program as XDG_DATA_HOME and HOME, so that its history of states lands here and
    // not in the user's own folders.
    std::unique_ptr<QTemporaryDir> m_data;
};

void TestCli::init() {
    VARNOK_SLOW_CASES("import", "wrongUse", "database", "removeClearRepair", "jsonShapes", "stashHistory",
                      "terminalAnswers", "databaseHistory", "historyRefusals");
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_data->isValid());
}

// The program as a script starts it: no terminal on standard input, and its
// own data folder, so that versions land in the test's folder.
Ran TestCli::Cli(const QStringList &arguments) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data->path());
    environment.insert(QStringLiteral("HOME"), m_data->path());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir->path());
    // The null device on standard input means no terminal, so commands that would ask a question
    // refuse with NeedsAnswer unless given --yes.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(VARNOK_CLI), arguments);
    // A timeout returns a Ran with Status -1, which fails any comparison of the status.
    if (!process.waitForFinished(60000))
        return {};
    // Nothing written reads as the empty text, never as a null one.
    return Ran{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
               QStringLiteral("") + QString::fromUtf8(process.readAllStandardOutput()),
               QStringLiteral("") + QString::fromUtf8(process.readAllStandardError())};
}

// $DIR is the test's folder; $R00 and $R21 the runes' item texts.
QString TestCli::Expand(QString text) const {
    // A null expected text becomes empty, because Cli never returns null strings and QCOMPARE
    // tells the two apart.
    if (text.isNull())
        text = QStringLiteral("");
    return text.replace(QStringLiteral("$DIR"), m_dir->path())
        .replace(QStringLiteral("$R00"), Rune00)
        .replace(QStringLiteral("$R21"), Rune21);
}

void TestCli::list_data() {
    QTest::addColumn<QByteArray>("stash");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");

    // Plain output is "outcome:", "count:", then one tab-separated line per record: index, x, y,
    // size code, text, name.
    const QStringList plain{QStringLiteral("list"), QStringLiteral("shared.vlk"), QStringLiteral("--db"),
                            QStringLiteral("database.txt")};
    const QStringList json = plain + QStringList{QStringLiteral("--json")};
    QTest::newRow("empty") << EmptyStash() << plain << 0 << "outcome: Ok\ncount: 0\n";
    // Both runes take the name from database record 0, although their texts differ from $R00 in
    // bytes +5 and +6.
    QTest::newRow("named and unnamed") << TwoRuneStash() << plain << 0
                                       << "outcome: Ok\ncount: 2\n0\t2\t1\t1X1\t$R21\t符文\n"
                                          "1\t10\t11\t1X1\t" +
                                              RuneItemText(10, 11) + "\t符文\n";
    QTest::newRow("json")
        << OneRuneStash() << json << 0
        << "{\"count\":1,\"file\":\"$DIR/shared.vlk\",\"items\":[{\"index\":0,\"name\":\"符文\","
           "\"size\":\"1X1\",\"text\":\"$R00\",\"x\":0,\"y\":0}],\"outcome\":\"Ok\"}\n";
    // One extra byte after the rune makes a text that no database record holds, so the item has
    // neither "name" nor "size" key, while x and y still read 0 and 0.
    QTest::newRow("unknown item has no name")
        << StashFile(1, Hex("1000A0000500F87CEF0399")) << json << 0
        << "{\"count\":1,\"file\":\"$DIR/"
           "shared.vlk\",\"items\":[{\"index\":0,\"text\":\"1000A0000500F87CEF0399\","
           "\"x\":0,\"y\":0}],\"outcome\":\"Ok\"}\n";
    // A name is escaped as JSON escapes it, byte for byte what a JSON library writes.
    QTest::newRow("name that needs escaping")
        << StashFile(1, Hex("1000A0000500F87CEF0388")) << json << 0
        << "{\"count\":1,\"file\":\"$DIR/shared.vlk\",\"items\":[{\"index\":0,\"name\":\"引\\\"号\\\\\\t\","
           "\"size\":\"1X2\",\"text\":\"1000A0000500F87CEF0388\",\"x\":0,\"y\":0}],\"outcome\":\"Ok\"}\n";
    // The reader's outcome, and every record it found all the same.
    QTest::newRow("count mismatch") << StashFile(3, RuneRecord(0, 0)) << plain << 0
                                    << "outcome: CountMismatch\ncount: 3\n0\t0\t0\t1X1\t$R00\t符文\n";
    // Bad magic also exits 0 and lists no items, while a missing file below exits 1 with an error
    // object.
    QTest::newRow("bad magic")
        << QByteArray("XY\x01\x00", 4) << json << 0
        << "{\"count\":0,\"file\":\"$DIR/shared.vlk\",\"items\":[],\"outcome\":\"BadMagic\"}\n";
    // A null stash means that no file is written at all, and the error JSON goes to standard
    // output.
    QTest::newRow("missing") << QByteArray() << json << 1
                             << "{\"error\":{\"code\":\"Missing\",\"file\":\"$DIR/shared.vlk\",\"message\":"
                                "\"文件“$DIR/shared.vlk”不存在\"}}\n";
}

void TestCli::list() {
    QFETCH(QByteArray, stash);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QVERIFY(WriteBytes(Database(), RuneDatabase() + "引\"号\\\t|1X2|x|1000A0000500F87CEF0388\r\n"));
    // A null stash is not written, so the file stays missing for the "missing" row.
    if (!stash.isNull())
        QVERIFY(WriteBytes(Stash(), stash));
    const Ran ran = Cli(arguments);
    QCOMPARE(ran.Out, Expand(out));
    QCOMPARE(ran.Status, status);
    // Standard error is empty exactly when the exit status is 0.
    QCOMPARE(ran.Err.isEmpty(), status == 0);
    // Listing never changes the stash file.
    if (!stash.isNull())
        QCOMPARE(ReadAll(Stash()), stash);
}

void TestCli::import_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QByteArray>("after");

    const QStringList stash{QStringLiteral("import"), QStringLiteral("shared.vlk")};
    const QStringList db{QStringLiteral("--db"), QStringLiteral("database.txt")};
    // Copies go along the row from the start cell: from (3, 2), two copies land at (3, 2) and (4,
    // 2), in that order.
    QTest::newRow("two from a cell") << EmptyStash()
                                     << stash + QStringList{Rune00, "--size",   "1x1", "--from",
                                                            "3,2",  "--copies", "2"}
                                     << 0 << "3\t2\n4\t2\n"
                                     << StashFile(2, {RuneRecord(3, 2), RuneRecord(4, 2)});
    // New records follow the existing ones, and the header count goes from 1 to 2.
    QTest::newRow("appended after what is there")
        << OneRuneStash() << stash + QStringList{Rune00, "--from", "0,1", "--copies", "1", "--json"} << 0
        << "{\"cells\":[{\"x\":0,\"y\":1}],\"file\":\"$DIR/shared.vlk\",\"imported\":1}\n"
        << StashFile(2, {RuneRecord(0, 0), RuneRecord(0, 1)});
    // A database record brings its size code: 1X1 fills the last row.
    QTest::newRow("database record, as many as fit")
        << EmptyStash() << stash + QStringList{"db:0", "--from", "7,9"} + db << 0 << "7\t9\n8\t9\n9\t9\n"
        << StashFile(3, {RuneRecord(7, 9), RuneRecord(8, 9), RuneRecord(9, 9)});
    // Three 2X4 items from (8, 0) do not all fit, and the whole import is refused: the file stays
    // empty.
    QTest::newRow("more than fit") << EmptyStash() << stash + QStringList{Rune00, "--size",   "2X4", "--from",
                                                                          "8,0",  "--copies", "3"}
                                   << 1 << "" << EmptyStash();
    // A share line pasted from a chat, words around it: its size code is the default.
    const QString shared =
        varnok::FormatShareLine({QStringLiteral("符文"), QStringLiteral("1X1"), QString(), Rune00});
    QTest::newRow("share line") << EmptyStash()
                                << stash + QStringList{"给你 \"" + shared + "\" 收好", "--from", "9,9"} << 0
                                << "9\t9\n"
                                << StashFile(1, {RuneRecord(9, 9)});
    // The last character turns to '1' if it was '0' and to '0' otherwise, so it always differs. A
    // line ending in "7" ends in "0".
    QString broken = shared;
    broken[broken.size() - 1] = broken.endsWith(u'0') ? u'1' : u'0';
    // Failing rows give only a prefix of the output, which import() checks with startsWith.
    QTest::newRow("share line, checksum wrong") << EmptyStash() << stash + QStringList{broken, "--json"} << 1
                                                << "{\"error\":{\"code\":\"BadItem\"" << EmptyStash();
    // The database holds only records 0 and 1.
    QTest::newRow("no such record") << EmptyStash() << stash + QStringList{"db:2"} + db << 1 << ""
                                    << EmptyStash();
    // Three hex digits cannot make whole bytes.
    QTest::newRow("odd length") << EmptyStash() << stash + QStringList{"ABC", "--copies", "1"} << 1 << ""
                                << EmptyStash();
    QTest::newRow("not hex") << EmptyStash() << stash + QStringList{"ZZ", "--copies", "1", "--json"} << 1
                             << "{\"error\":{\"code\":\"NotHex\"" << EmptyStash();
    // Exit 2 is wrong use, as in wrongUse, for the size, the cell and the count alike, while exit
    // 1 marks input that the program refused.
    QTest::newRow("size not offered")
        << EmptyStash() << stash + QStringList{Rune00, "--size", "3x3"} << 2 << "" << EmptyStash();
    QTest::newRow("cell outside") << EmptyStash() << stash + QStringList{Rune00, "--from", "10,0"} << 2 << ""
                                  << EmptyStash();
    QTest::newRow("count not a number")
        << EmptyStash() << stash + QStringList{Rune00, "--copies", "-1"} << 2 << "" << EmptyStash();
    // After the run the stash must still be missing: ReadAll gives null for it.
    QTest::newRow("missing stash") << QByteArray() << stash + QStringList{Rune00} << 1 << "" << QByteArray();
}

void TestCli::import() {
    QFETCH(QByteArray, before);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QByteArray, after);
    QVERIFY(WriteBytes(Database(), RuneDatabase()));
    if (!before.isNull())
        QVERIFY(WriteBytes(Stash(), before));
    const Ran ran = Cli(arguments);
    QCOMPARE(ran.Status, status);
    // A success must match exactly, while a failure only needs to begin with the expected prefix,
    // since error objects carry more keys.
    QVERIFY2(ran.Out.startsWith(Expand(out)) && (status != 0 || ran.Out == Expand(out)), qPrintable(ran.Out));
    QCOMPARE(ReadAll(Stash()), after);
    // Import only reads the database.
    QCOMPARE(ReadAll(Database()), RuneDatabase());
}

void TestCli::removeClearRepair_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QByteArray>("after");

    // Three runes along row 0, at x 0, 1 and 2.
    const QByteArray three = StashFile(3, {RuneRecord(0, 0), RuneRecord(1, 0), RuneRecord(2, 0)});
    // Plain output per removed record: index, x, y, text.
    QTest::newRow("remove one") << three << QStringList{"remove", "shared.vlk", "1", "--yes"} << 0
                                << "1\t1\t0\t" + RuneItemText(1, 0) + "\n"
                                << StashFile(2, {RuneRecord(0, 0), RuneRecord(2, 0)});
    // Removed records come out from the highest index down, whatever order the arguments gave them
    // in, and record 1 stays.
    QTest::newRow("remove two, any order")
        << three << QStringList{"remove", "shared.vlk", "0", "2", "--yes", "--json"} << 0
        << "{\"file\":\"$DIR/shared.vlk\",\"removed\":[{\"index\":2,\"text\":\"" + RuneItemText(2, 0) +
               "\",\"x\":2,\"y\":0},{\"index\":0,\"text\":\"$R00\",\"x\":0,\"y\":0}]}\n"
        << StashFile(1, RuneRecord(1, 0));
    // Without a terminal the question cannot be answered: nothing is written.
    QTest::newRow("remove unasked") << three << QStringList{"remove", "shared.vlk", "1", "--json"} << 1
                                    << "{\"error\":{\"code\":\"NeedsAnswer\"" << three;
    // Index 3 is one past the last of the three records.
    QTest::newRow("remove no such row")
        << three << QStringList{"remove", "shared.vlk", "3", "--yes"} << 1 << "" << three;
    // A header count of 4 over one record: remove refuses with exit 1, where list would report the
    // mismatch with exit 0.
    QTest::newRow("remove from a file that does not read")
        << StashFile(4, RuneRecord(0, 0)) << QStringList{"remove", "shared.vlk", "0", "--yes"} << 1 << ""
        << StashFile(4, RuneRecord(0, 0));
    // Clear asks no question and needs no --yes: the result is the bare header with count 0.
    QTest::newRow("clear") << three << QStringList{"clear", "shared.vlk"} << 0 << "cleared: $DIR/shared.vlk\n"
                           << EmptyStash();
    // Bytes without the stash header are left as they are.
    QTest::newRow("clear what is no stash")
        << QByteArray("hello") << QStringList{"clear", "shared.vlk", "--json"} << 1
        << "{\"error\":{\"code\":\"NotStashToClear\"" << QByteArray("hello");
    // The count is set to the number of records found: 5 becomes 1, and the record is kept.
    QTest::newRow("repair") << StashFile(5, RuneRecord(0, 0))
                            << QStringList{"repair-count", "shared.vlk", "--yes"} << 0 << "count: 5 -> 1\n"
                            << StashFile(1, RuneRecord(0, 0));
    QTest::newRow("repair unasked") << StashFile(5, RuneRecord(0, 0))
                                    << QStringList{"repair-count", "shared.vlk", "--json"} << 1
                                    << "{\"error\":{\"code\":\"NeedsAnswer\""
                                    << StashFile(5, RuneRecord(0, 0));
    // Exit 1 when the count already matches the records, and the file is not rewritten.
    QTest::newRow("repair nothing to repair")
        << OneRuneStash() << QStringList{"repair-count", "shared.vlk", "--yes", "--json"} << 1
        << "{\"error\":{\"code\":\"CountAlreadyRight\"" << OneRuneStash();
}

void TestCli::removeClearRepair() {
    QFETCH(QByteArray, before);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QByteArray, after);
    // Every row starts from a written stash, unlike list and import.
    QVERIFY(WriteBytes(Stash(), before));
    const Ran ran = Cli(arguments);
    QCOMPARE(ran.Status, status);
    QVERIFY2(ran.Out.startsWith(Expand(out)) && (status != 0 || ran.Out == Expand(out)), qPrintable(ran.Out));
    QCOMPARE(ran.Err.isEmpty(), status == 0);
    QCOMPARE(ReadAll(Stash()), after);
}

void TestCli::database_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("exported");

    // Rows that do not write expect the database unchanged. A null "exported" means that out.txt
    // must not exist.
    const QByteArray start = RuneDatabase();
    QTest::newRow("list") << QStringList{"db", "list"} << 0
                          << "0\t符文\t1X1\t一块符文\t$R00\n1\t长剑\t2X4\t剑\tAABBCC\n"
                          << start << QString();
    QTest::newRow("list json")
        << QStringList{"db", "list", "--json"} << 0
        << "{\"file\":\"$DIR/database.txt\",\"records\":[{\"description\":\"一块符文\","
           "\"index\":0,\"name\":\"符文\",\"size\":\"1X1\",\"text\":\"$R00\"},"
           "{\"description\":\"剑\",\"index\":1,\"name\":\"长剑\",\"size\":\"2X4\","
           "\"text\":\"AABBCC\"}]}\n"
        << start << QString();
    // "aabb" finds the record whose text AABBCC holds it in another case.
    QTest::newRow("find by text, case ignored")
        << QStringList{"db", "find", "aabb"} << 0 << "1\t长剑\t2X4\t剑\tAABBCC\n"
        << start << QString();
    // Finding nothing is still exit 0, with empty output.
    QTest::newRow("find nothing") << QStringList{"db", "find", "斧"} << 0 << "" << start << QString();
    // The new record gets the next index, 2, and is appended with CRLF after the byte-order mark
    // and the earlier records.
    QTest::newRow("add")
        << QStringList{"db", "add", "斧|2X3|斧头|0102"} << 0 << "2\t斧\t2X3\t斧头\t0102\n"
        << DatabaseBytes(QStringLiteral("符文|1X1|一块符文|%1\r\n长剑|2X4|剑|AABBCC\r\n斧|2X3|斧头|0102\r\n")
                             .arg(Rune00))
        << QString();
    // A share line brings all four fields, its description included.
    QTest::newRow("add a share line")
        << QStringList{"db", "add",
                       varnok::FormatShareLine(
                           {QStringLiteral("斧"), QStringLiteral("2X3"), QStringLiteral("斧头"), Rune00})}
        << 0 << "2\t斧\t2X3\t斧头\t$R00\n"
        << DatabaseBytes(
               QStringLiteral("符文|1X1|一块符文|%1\r\n长剑|2X4|剑|AABBCC\r\n斧|2X3|斧头|%1\r\n").arg(Rune00))
        << QString();
    QTest::newRow("add, not four fields") << QStringList{"db", "add", "斧|2X3|0102", "--json"} << 1
                                          << "{\"error\":{\"code\":\"BadRecord\"" << start << QString();
    // Deleting 0 leaves the sword as the only record.
    QTest::newRow("delete")
        << QStringList{"db", "delete", "0", "--json"} << 0
        << "{\"deleted\":{\"description\":\"一块符文\",\"index\":0,\"name\":\"符文\",\"size\":"
           "\"1X1\",\"text\":\"$R00\"},\"file\":\"$DIR/database.txt\"}\n"
        << DatabaseBytes(QStringLiteral("长剑|2X4|剑|AABBCC\r\n")) << QString();
    QTest::newRow("delete no such record")
        << QStringList{"db", "delete", "2"} << 1 << "" << start << QString();
    // The exported file gets the byte-order mark too: database() wraps the expected text with
    // DatabaseBytes.
    QTest::newRow("export") << QStringList{"db", "export", "1", "--to", "out.txt"} << 0
                            << "exported: 1 -> $DIR/out.txt\n"
                            << start << "长剑|2X4|剑|AABBCC\r\n";
    // Refused even with --yes, and the database keeps its bytes.
    QTest::newRow("export over itself")
        << QStringList{"db", "export", "1", "--to", "database.txt", "--yes"} << 1 << "" << start << QString();
    // other.txt holds a new shield and a copy of the sword: one is added at the end and one is
    // skipped.
    QTest::newRow("merge")
        << QStringList{"db", "merge", "other.txt", "--json"} << 0
        << "{\"added\":1,\"file\":\"$DIR/database.txt\",\"from\":\"$DIR/other.txt\","
           "\"skipped\":1}\n"
        << DatabaseBytes(QStringLiteral("符文|1X1|一块符文|%1\r\n长剑|2X4|剑|AABBCC\r\n盾|2X2|盾牌|0A0B\r\n")
                             .arg(Rune00))
        << QString();
}

void TestCli::database() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QByteArray, after);
    QFETCH(QString, exported);
    QVERIFY(WriteBytes(Database(), RuneDatabase()));
    // Serves as the merge source and must never change.
    const QByteArray other = DatabaseBytes(QStringLiteral("盾|2X2|盾牌|0A0B\r\n长剑|2X4|剑|AABBCC\r\n"));
    QVERIFY(WriteBytes(m_dir->filePath(QStringLiteral("other.txt")), other));
    // Every row runs against the same database file.
    const Ran ran = Cli(arguments + QStringList{"--db", "database.txt"});
    QCOMPARE(ran.Status, status);
    QVERIFY2(ran.Out.startsWith(Expand(out)) && (status != 0 || ran.Out == Expand(out)), qPrintable(ran.Out));
    QCOMPARE(ReadAll(Database()), after);
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("other.txt"))), other);
    const QByteArray written = ReadAll(m_dir->filePath(QStringLiteral("out.txt")));
    // ReadAll gives null for a missing out.txt, which matches the null that rows without an export
    // expect.
    QCOMPARE(written, exported.isNull() ? QByteArray() : DatabaseBytes(exported));
}

void TestCli::wrongUse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");

    QTest::newRow("nothing") << QStringList{} << "缺少命令";
    QTest::newRow("unknown command") << QStringList{"lsit", "shared.vlk"} << "未知命令：lsit";
    QTest::newRow("unknown option") << QStringList{"list", "shared.vlk", "--jsn"} << "未知选项：--jsn";
    // A single-dash option is unknown too, whatever letter it has.
    QTest::newRow("short option") << QStringList{"list", "-j", "shared.vlk"} << "未知选项：-j";
    QTest::newRow("missing operand") << QStringList{"import", "shared.vlk"} << "命令 import 缺少参数";
    QTest::newRow("too many operands")
        << QStringList{"clear", "a.vlk", "b.vlk", "--yes"} << "命令 clear 的参数过多";
    QTest::newRow("option of another command")
        << QStringList{"clear", "shared.vlk", "--copies", "2"} << "命令 clear 不接受选项 --copies";
    // --yes is refused by commands that only read.
    QTest::newRow("yes on a reading command")
        << QStringList{"list", "shared.vlk", "--yes"} << "命令 list 不写入文件，不接受选项 --yes";
    QTest::newRow("missing value") << QStringList{"db", "list", "--db"} << "选项 --db 缺少值";
    QTest::newRow("db alone") << QStringList{"db"} << "缺少命令：db";
    // db export cannot run without a target file.
    QTest::newRow("export without --to")
        << QStringList{"db", "export", "0"} << "命令 db export 缺少选项 --to";
}

// Wrong use is status 2, with and without --json, and touches nothing.
void TestCli::wrongUse() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    QVERIFY(WriteBytes(Stash(), OneRuneStash()));
    for (const bool json : {false, true}) {
        // --json goes last, after the parts that are wrong.
        const Ran ran = Cli(arguments + (json ? QStringList{"--json"} : QStringList{}));
        QCOMPARE(ran.Status, 2);
        // The message goes to standard error with the program name first, in both modes.
        QVERIFY2(ran.Err.startsWith(QStringLiteral("varnok-cli: ") + problem), qPrintable(ran.Err));
        if (json) {
            // In JSON mode, standard output also carries an error object whose code is "Usage".
            const QJsonObject error = QJsonDocument::fromJson(ran.Out.toUtf8()).object()["error"].toObject();
            QCOMPARE(error["code"].toString(), QStringLiteral("Usage"));
        } else {
            QCOMPARE(ran.Out, QString());
        }
    }
    // No row may change the stash.
    QCOMPARE(ReadAll(Stash()), OneRuneStash());
}

namespace {

// The documented shape: each key with its JSON type; "?" marks a key that may be absent.
using Shape = QList<QPair<QString, QJsonValue::Type>>;

// A name "name?" allows the key "name" to be absent, but when present it must be a string. The
// second loop fails on any key that the shape does not list.
void CheckShape(const QJsonObject &object, const Shape &shape) {
    QStringList keys;
    for (const auto &[name, type] : shape) {
        const bool optional = name.endsWith(u'?');
        const QString key = optional ? name.chopped(1) : name;
        keys.append(key);
        if (optional && !object.contains(key))
            continue;
        QVERIFY2(object.contains(key), qPrintable(key));
        QVERIFY2(object[key].type() == type, qPrintable(key));
    }
    for (const QString &key : object.keys())
        QVERIFY2(keys.contains(key), qPrintable(QStringLiteral("undocumented key ") + key));
}

} // namespace

// arrayKey names the value whose elements are checked against "inner". The error row points at an
// object, not an array, which jsonShapes wraps into a one-element array.
void TestCli::jsonShapes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("arrayKey");
    QTest::addColumn<Shape>("outer");
    QTest::addColumn<Shape>("inner");

    using T = QJsonValue::Type;
    // Numbers are of type Double because QJsonValue keeps every JSON number as one.
    QTest::newRow("list") << QStringList{"list", "shared.vlk", "--db", "database.txt"} << "items"
                          << Shape{{"file", T::String},
                                   {"outcome", T::String},
                                   {"count", T::Double},
                                   {"items", T::Array}}
                          << Shape{{"index", T::Double}, {"x", T::Double},     {"y", T::Double},
                                   {"text", T::String},  {"name?", T::String}, {"size?", T::String}};
    QTest::newRow("history") << QStringList{"history", "shared.vlk"} << "states"
                             << Shape{{"file", T::String}, {"states", T::Array}}
                             << Shape{{"id", T::String},
                                      {"time", T::String},
                                      {"size", T::Double},
                                      {"items", T::Double}};
    QTest::newRow("db list") << QStringList{"db", "list", "--db", "database.txt"} << "records"
                             << Shape{{"file", T::String}, {"records", T::Array}}
                             << Shape{{"index", T::Double},
                                      {"name", T::String},
                                      {"size", T::String},
                                      {"description", T::String},
                                      {"text", T::String}};
    // none.vlk is never written, so the command fails with an error object.
    QTest::newRow("error") << QStringList{"list", "none.vlk"} << "error" << Shape{{"error", T::Object}}
                           << Shape{{"code", T::String}, {"message", T::String}, {"file", T::String}};
}

void TestCli::jsonShapes() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, arrayKey);
    QFETCH(Shape, outer);
    QFETCH(Shape, inner);
    QVERIFY(WriteBytes(Database(), RuneDatabase()));
    // The trailing byte leaves this record without name or size, as in list's unknown-item row,
    // while the imported rune has both, so the optional keys are checked in both forms.
    QVERIFY(WriteBytes(Stash(), StashFile(1, QByteArray(RuneRecord(0, 0)) + Hex("00"))));
    // One write, so that there is a state in the history.
    QCOMPARE(Cli({"import", "shared.vlk", Rune00, "--from", "5,5", "--copies", "1"}).Status, 0);
    const Ran ran = Cli(arguments + QStringList{"--json"});
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ran.Out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The whole JSON answer is one line ending in a newline.
    QVERIFY(ran.Out.endsWith(u'\n') && ran.Out.count(u'\n') == 1);
    CheckShape(document.object(), outer);
    const QJsonValue nested = document.object()[arrayKey];
    // A non-array value, such as the error object, is wrapped so that the same loop checks it.
    const QJsonArray elements = nested.isArray() ? nested.toArray() : QJsonArray{nested};
    QVERIFY(!elements.isEmpty());
    for (const QJsonValue &element : elements)
        CheckShape(element.toObject(), inner);
}

// Each write keeps the content it replaces: the history lists it, diff shows
// what changed since, and restore, undo and redo go back and forth.
void TestCli::stashHistory() {
    QVERIFY(WriteBytes(Stash(), OneRuneStash()));
    // No write has happened yet, so the history prints nothing.
    QCOMPARE(Cli({"history", "shared.vlk"}).Out, QString());
    QCOMPARE(Cli({"import", "shared.vlk", Rune00, "--from", "2,1", "--copies", "1"}).Status, 0);
    const QByteArray two = StashFile(2, {RuneRecord(0, 0), RuneRecord(2, 1)});
    QCOMPARE(ReadAll(Stash()), two);

    const QJsonArray states = QJsonDocument::fromJson(Cli({"history", "shared.vlk", "--json"}).Out.toUtf8())
                                  .object()["states"]
                                  .toArray();
    QCOMPARE(states.size(), 1);
    const QString id = states[0]["id"].toString();
    // The kept state is the 14-byte one-rune file that the import replaced.
    QCOMPARE(states[0]["size"].toInteger(), OneRuneStash().size());
    QCOMPARE(states[0]["items"].toInteger(), 1);
    // Plain history lines are id, time, size in bytes and item count.
    QCOMPARE(Cli({"history", "shared.vlk"}).Out,
             QStringLiteral("%1\t%2\t14\t1\n").arg(id, states[0]["time"].toString()));

    // "+" marks the record that the current file has and the state lacks: x 2, y 1 and its text.
    QCOMPARE(Cli({"diff", "shared.vlk", id}).Out, Expand("+\t2\t1\t$R21\n"));

    // Without --yes and without a terminal, the restore is refused: the question text shows in
    // standard error and the file stays.
    const Ran unasked = Cli({"restore", "shared.vlk", id});
    QCOMPARE(unasked.Status, 1);
    QVERIFY2(unasked.Err.contains(QStringLiteral("恢复到")), qPrintable(unasked.Err));
    QCOMPARE(ReadAll(Stash()), two);

    const Ran restored = Cli({"restore", "shared.vlk", id, "--yes", "--json"});
    QCOMPARE(restored.Status, 0);
    QCOMPARE(restored.Out, Expand("{\"file\":\"$DIR/shared.vlk\",\"restored\":\"%1\"}\n").arg(id));
    QCOMPARE(ReadAll(Stash()), OneRuneStash());
    // After the restore, the file equals the state, so diff prints nothing.
    QCOMPARE(Cli({"diff", "shared.vlk", id}).Out, QString());

    // The restore kept the two-rune content; undo brings it back.
    QCOMPARE(Cli({"undo", "shared.vlk", "--yes"}).Status, 0);
    QCOMPARE(ReadAll(Stash()), two);
}

// A command writes once and ends: it holds no history of its own, so its
// write thins the states to the newest 50 like any other write.
void TestCli::writeThinsTheHistory() {
    // Opens the same versions folder that the program finds under XDG_DATA_HOME, so the test can
    // fill it and count it directly.
    varnok::VersionStore store(m_data->filePath(QStringLiteral("Varnok/versions")));
    QString reason;
    QVERIFY(WriteBytes(Database(), RuneDatabase()));
    QVERIFY(WriteBytes(Stash(), OneRuneStash()));
    // Odd writes put the empty header plus i zero bytes, which is a different length each time,
    // and even writes put the one-rune file, so each write replaces different content. With 50
    // writes the last one, an even one, leaves the one-rune file, and the store is full.
    for (int i = 1; i <= varnok::VersionStore::MaxVersions; ++i)
        QVERIFY2(varnok::ReplaceWholeFile(Stash(),
                                          i % 2 == 1 ? EmptyStash() + QByteArray(i, '\0') : OneRuneStash(),
                                          &reason, &store),
                 qPrintable(reason));
    QCOMPARE(store.Versions(Stash()).size(), varnok::VersionStore::MaxVersions);
    const Ran ran =
        Cli({QStringLiteral("import"), QStringLiteral("shared.vlk"), Rune00, QStringLiteral("--from"),
             QStringLiteral("0,1"), QStringLiteral("--copies"), QStringLiteral("1")});
    QVERIFY2(ran.Status == 0, qPrintable(ran.Err));
    QCOMPARE(ReadAll(Stash()), StashFile(2, {RuneRecord(0, 0), RuneRecord(0, 1)}));
    // The count stays at the maximum after the import's own write, and the first state listed
    // holds the one-rune content that the import replaced.
    QCOMPARE(store.Versions(Stash()).size(), varnok::VersionStore::MaxVersions);
    QCOMPARE(ReadAll(store.Versions(Stash()).first().Path), OneRuneStash());
}

void TestCli::databaseHistory() {
    QVERIFY(WriteBytes(Database(), RuneDatabase()));
    // Deleting record 1 keeps the two-record database as a state.
    QCOMPARE(Cli({"db", "delete", "1", "--db", "database.txt"}).Status, 0);
    const QJsonArray states = QJsonDocument::fromJson(Cli({"history", "database.txt", "--json"}).Out.toUtf8())
                                  .object()["states"]
                                  .toArray();
    QCOMPARE(states.size(), 1);
    // Database states count records, where stash states count items.
    QCOMPARE(states[0]["records"].toInteger(), 2);
    const QString id = states[0]["id"].toString();
    QCOMPARE(
        Cli({"diff", "database.txt", id, "--json"}).Out,
        Expand("{\"added\":[],\"file\":\"$DIR/database.txt\",\"removed\":[{\"description\":\"剑\",\"name\":"
               "\"长剑\",\"size\":\"2X4\",\"text\":\"AABBCC\"}],\"state\":\"%1\"}\n")
            .arg(id));
    // Undo asks first: without a terminal and without --yes it refuses with exit 1.
    QCOMPARE(Cli({"undo", "database.txt"}).Status, 1);
    QCOMPARE(Cli({"undo", "database.txt", "--yes"}).Status, 0);
    QCOMPARE(ReadAll(Database()), RuneDatabase());
}

void TestCli::historyRefusals_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("code");

    // A well-formed id that is not in the history.
    QTest::newRow("restore unknown state")
        << QStringList{"restore", "shared.vlk", "20200101-000000-000-00", "--yes"} << "NoSuchState";
    QTest::newRow("diff unknown state") << QStringList{"diff", "shared.vlk", "x"} << "NoSuchState";
    QTest::newRow("undo without history") << QStringList{"undo", "shared.vlk", "--yes"} << "NoHistory";
    // Redo needs an earlier undo: a file with no undo answers NoHistory.
    QTest::newRow("redo without undo") << QStringList{"redo", "database.txt", "--yes"} << "NoHistory";
    // none.vlk was never written.
    QTest::newRow("undo of a missing file") << QStringList{"undo", "none.vlk", "--yes"} << "Missing";
}

void TestCli::historyRefusals() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, code);
    QVERIFY(WriteBytes(Stash(), OneRuneStash()));
    QVERIFY(WriteBytes(Database(), RuneDatabase()));
    const Ran ran = Cli(arguments + QStringList{"--json"});
    QCOMPARE(ran.Status, 1);
    QCOMPARE(QJsonDocument::fromJson(ran.Out.toUtf8()).object()["error"].toObject()["code"].toString(), code);
    // A refusal writes neither file.
    QCOMPARE(ReadAll(Stash()), OneRuneStash());
    QCOMPARE(ReadAll(Database()), RuneDatabase());
}

// A write leaves the folder as it found it, but for the file it names.
void TestCli::noOtherFileWritten() {
    QVERIFY(WriteBytes(Stash(), OneRuneStash()));
    QVERIFY(WriteBytes(Database(), RuneDatabase()));
    QVERIFY(WriteBytes(m_dir->filePath(QStringLiteral("other.vlk")), OneRuneStash()));
    const QStringList before = Entries(m_dir->path());
    QCOMPARE(Cli({"import", "shared.vlk", "db:0", "--db", "database.txt", "--copies", "1", "--from", "1,0"})
                 .Status,
             0);
    QCOMPARE(Cli({"db", "add", "a|1X1|b|00", "--db", "database.txt"}).Status, 0);
    QCOMPARE(Entries(m_dir->path()), before);
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("other.vlk"))), OneRuneStash());
}

void TestCli::terminalAnswers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("yes") << QByteArray("y\n") << 0 << EmptyStash();
    // "是" counts as yes too.
    QTest::newRow("是") << QByteArray("是\n") << 0 << EmptyStash();
    QTest::newRow("no") << QByteArray("n\n") << 1 << OneRuneStash();
    // An empty answer counts as no.
    QTest::newRow("just Enter") << QByteArray("\n") << 1 << OneRuneStash();
}

// On a terminal the question is asked and the answer read: only yes writes.
void TestCli::terminalAnswers() {
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QByteArray, after);
    // A chroot without /dev/pts has no terminal to give.
    if (const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY); terminal < 0)
        QSKIP("no pseudo-terminal can be had here (is /dev/pts mounted?)");
    else
        ::close(terminal);
    QVERIFY(WriteBytes(Stash(), OneRuneStash()));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data->path());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir->path());
    // script(1) gives the program a terminal of its own.
    process.start(QStringLiteral("script"),
                  {QStringLiteral("-qec"), QStringLiteral(VARNOK_CLI " remove shared.vlk 0"),
                   QStringLiteral("/dev/null")});
    QVERIFY(process.waitForStarted());
    // What goes to script's standard input reaches the program as typed on its terminal.
    process.write(answer);
    QVERIFY(process.waitForFinished(60000));
    // The question shows in script's standard output, which echoes the terminal.
    const QString shown = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(shown.contains(QStringLiteral("从共享仓库文件中删除格子 X 0, Y 0 的这件物品？")),
             qPrintable(shown));
    // This is the program's own status, through -e: 0 after yes and 1 after no.
    QCOMPARE(process.exitCode(), status);
    QCOMPARE(ReadAll(Stash()), after);
}

// It runs over ssh and in a container: no toolkit library for windows is linked.
void TestCli::noWindowLibraries() {
    // ldd prints the shared libraries that the program loads.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(VARNOK_CLI)});
    QVERIFY(ldd.waitForFinished(60000));
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    QVERIFY2(libraries.contains(QStringLiteral("libQt6Core")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6Gui")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6Widgets")), qPrintable(libraries));
}

void TestCli::helpAndVersion() {
    const Ran version = Cli({"--version"});
    QCOMPARE(version.Status, 0);
    // VARNOK_VERSION comes from the build, and the output is that one line only.
    QCOMPARE(version.Out, QStringLiteral("varnok-cli " VARNOK_VERSION "\n"));
    const Ran help = Cli({"--help"});
    QCOMPARE(help.Status, 0);
    // Each usage line must appear in the help after "varnok-cli ".
    for (const char *command : {"list STASH", "import STASH ITEM", "remove STASH INDEX...", "clear STASH",
                                "repair-count STASH", "history FILE", "restore FILE STATE", "undo FILE",
                                "redo FILE", "diff FILE STATE", "db list", "db find TEXT", "db add RECORD",
                                "db delete INDEX", "db export INDEX... --to FILE", "db merge FILE"})
        QVERIFY2(help.Out.contains(QStringLiteral("varnok-cli ") + QString::fromUtf8(command)), command);
}

// Runs with a QCoreApplication: these cases need no window system.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
