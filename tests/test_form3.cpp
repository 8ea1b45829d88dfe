// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/form3.h"

#include "tests/support/formtestsupport.h"

#include "core/itemrecord.h"
#include "core/stashreader.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

using namespace varnok;
using namespace varnok::test;

namespace {

// Writes the bytes as stash.vlk in the temporary folder and returns that file's path. Every caller
// uses the same name, so a second call in one folder replaces the first file.
QString PutStash(const TempAppDir &dir, const QByteArray &bytes) {
    dir.Write(QStringLiteral("stash.vlk"), bytes);
    return dir.File(QStringLiteral("stash.vlk"));
}

const QString StashItem = QStringLiteral("1000A000058CF97CEF03"); // the item at X 3, Y 6
const QString OriginItem = QStringLiteral("1000A0000500F87CEF03");
// OriginItem is the text handed to the dialog. OriginRecord holds the same digits as raw bytes, so
// tests can build stash files from records directly.
const QByteArray OriginRecord = QByteArray::fromHex("1000A0000500F87CEF03");

// The match is exact and case-sensitive, so "1x4" would not find "1X4". A text that isn't listed
// gives -1.
int IndexOf(const QComboBox *combo, const QString &text) {
    return combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

// A pick by the program, which fires the same handler as the user's pick.
void Pick(QComboBox *combo, const QString &text) {
    // An index of -1, from a text that isn't listed, leaves the combo with no current entry.
    // Setting the index that is already current emits no change, which is why
    // pickOfSameEntryResetsTypedCount emits activated itself.
    combo->setCurrentIndex(IndexOf(combo, text));
}

// Replaces TXT_num's text the way a user types over a selection.
void TypeCount(QLineEdit *box, const QString &text) {
    box->setFocus();
    // Selecting everything first makes the typed keys replace the whole text. The box's rule then
    // sees each partial text a user would produce, for example "2" and then "26" when "26" is
    // typed.
    box->selectAll();
    QTest::keyClicks(box, text);
}

// Texts come out in the scan's record order, so a comparison checks their order as well as their
// content.
QStringList ItemTexts(const ScanResult &scan) {
    QStringList texts;
    for (const StashRecord &record : scan.Records)
        texts << record.ItemText;
    return texts;
}

// Cells come out in the scan's record order, which is the order in which copies were appended.
QList<Cell> Cells(const ScanResult &scan) {
    QList<Cell> cells;
    for (const StashRecord &record : scan.Records)
        cells << Cell{record.X, record.Y};
    return cells;
}

// The unprivileged half of TestForm3::writeFailureIsShown: commits one copy into
// the stash file at path, which this user may not replace, and prints what it saw.
int CommitAsChild(const QString &path) {
    // This check runs first. A child that kept root rights could write the read-only file, so it
    // returns 1 and the parent's exit-code check fails instead of passing for the wrong reason.
    if (StillRootAfterDrop()) {
        std::fputs("the child meant to run unprivileged still runs as root\n", stderr);
        return 1;
    }
    // Records every message the dialog would show, so no box waits for input in the child.
    RecordingUserDialogs messages;
    Form3 dialog(path, OriginItem, "1X1");
    dialog.show();
    // Asks for one copy of a 1X1 item at (0, 0), well within MaxCount, so only the write itself
    // can fail.
    dialog.TXT_num->setText(QStringLiteral("1"));
    QTest::mouseClick(dialog.Cmd_insert, Qt::LeftButton);
    // value(0) gives a default Shown when nothing was said. The output line below then still has
    // all its fields, and the parent fails on their content rather than on the split.
    const RecordingUserDialogs::Shown message = messages.Messages.value(0);
    // Output is the message count, visibility, import flag and count text separated by spaces,
    // then the title and the message after tabs. The parent expects "1 1 0 1" for the first field.
    // The three-argument arg fills %4 to %6 in one pass, so a % inside the message is not
    // substituted again.
    const QByteArray out = QStringLiteral("%1 %2 %3 %4\t%5\t%6\n")
                               .arg(messages.Messages.size())
                               .arg(dialog.isVisible())
                               .arg(dialog.Imported())
                               .arg(dialog.TXT_num->text(), message.Title, message.Text)
                               .toUtf8();
    // The bytes are written raw; the parent decodes them as UTF-8 and splits on the tabs.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

} // namespace

// QtTest runs the private slots in declared order. Each slot ending in _data supplies the rows for
// the slot of the same name without that suffix.
class TestForm3 : public QObject {
    Q_OBJECT

private slots:

    void opensWithTheGivenItem_data();
    void opensWithTheGivenItem();
    void emptyItemTextIsRefused();

    void capacityAfterPicks_data();
    void capacityAfterPicks();

    void countRule_data();
    void countRule();
    void pickResetsTypedCount();
    void pickOfSameEntryResetsTypedCount();
    void severalItemsCountRule_data();
    void severalItemsCountRule();

    void commitAppendsAndCloses_data();
    void commitAppendsAndCloses();
    void hostileCountNeverLowersTheFileCount_data();
    void hostileCountNeverLowersTheFileCount();
    void missingFileKeepsDialogOpen();
    void refusalKeepsFileAndInputs_data();
    void refusalKeepsFileAndInputs();
    void writeFailureIsShown();

    void modalRunEndsWithImport();
};

void TestForm3::opensWithTheGivenItem_data() {
    // Columns are the item text and size code given to the constructor, the size the combo must
    // show, the count proposed from (0, 0), the number of size entries, and whether SizeNote
    // explains the choice.
    QTest::addColumn<QString>("itemText");
    QTest::addColumn<QString>("sizeCode");
    QTest::addColumn<QString>("shownSize");
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("noted");
    // The proposed counts fit whole footprints on a 10 by 10 grid: 1X1 gives 10·10 = 100, 2X3
    // gives 5·3 = 15, 1X4 gives 10·2 = 20, 2X1 gives 5·10 = 50, and 3X3 gives 3·3 = 9.
    QTest::newRow("1X1") << OriginItem << "1X1"
                         << "1X1" << 100 << 7 << false;
    // Shown as given, also when not in origin form.
    QTest::newRow("2X3, not in origin form") << StashItem << "2X3"
                                             << "2X3" << 15 << 7 << false;
    // A size code of a hand-edited database that is none of the seven: the
    // width its first character, the height its last, as the design reads it,
    // and a word on which code was taken.
    QTest::newRow("lower-case x") << OriginItem << "1x4"
                                  << "1X4" << 20 << 7 << true;
    // A code that parses but is not listed adds an eighth entry to the size combo. "1x4", by
    // contrast, lands on a listed entry and leaves seven.
    QTest::newRow("wide and flat") << OriginItem << "2X1"
                                   << "2X1" << 50 << 8 << true;
    QTest::newRow("larger than any listed") << OriginItem << "3X3"
                                            << "3X3" << 9 << 8 << true;
    // Nothing the rule can read: the smallest, said so.
    QTest::newRow("empty") << OriginItem << ""
                           << "1X1" << 100 << 7 << true;
    // Both unreadable codes fall back to 1X1 with only the seven listed entries, and a note is
    // still given.
    QTest::newRow("no digits") << OriginItem << "AB"
                               << "1X1" << 100 << 7 << true;
}

void TestForm3::opensWithTheGivenItem() {
    QFETCH(QString, itemText);
    QFETCH(QString, sizeCode);
    QFETCH(QString, shownSize);
    QFETCH(int, maxCount);
    QFETCH(int, entries);
    QFETCH(bool, noted);
    // With an empty path no file is involved; only what the dialog shows after construction is
    // checked.
    Form3 dialog(QString(), itemText, sizeCode);
    QVERIFY(dialog.Loaded);
    QCOMPARE(dialog.Combo_X->currentText(), QStringLiteral("0"));
    QCOMPARE(dialog.Combo_Y->currentText(), QStringLiteral("0"));
    QCOMPARE(dialog.Combo_size->currentText(), shownSize);
    QCOMPARE(dialog.Combo_size->count(), entries);
    QCOMPARE(dialog.TXT_data->toPlainText(), itemText);
    QCOMPARE(dialog.TXT_num->text(), QString::number(maxCount));
    QCOMPARE(dialog.MaxCount, maxCount);
    QVERIFY(!dialog.Imported());
    // When a note is given, it must name both the size shown and the code as given, for example
    // "1X4" and "1x4".
    QCOMPARE(dialog.SizeNote().has_value(), noted);
    if (noted)
        QVERIFY2(dialog.SizeNote()->contains(shownSize) && dialog.SizeNote()->contains(sizeCode),
                 qPrintable(*dialog.SizeNote()));
}

void TestForm3::emptyItemTextIsRefused() {
    RecordingUserDialogs messages;
    TempAppDir dir;
    const QString path = PutStash(dir, EmptyStash());
    Form3 dialog(path, QString(), "1X1");
    dialog.show();
    // The count is still the full 100 for 1X1 from (0, 0). The refusal must therefore come from
    // the empty text, not from a zero count.
    QCOMPARE(dialog.TXT_num->text(), QStringLiteral("100"));
    // Copies of nothing would raise the count without records: refused, file kept.
    QTest::mouseClick(dialog.Cmd_insert, Qt::LeftButton);
    QCOMPARE(messages.Messages.size(), 1);
    QCOMPARE(messages.Messages[0].Title, QStringLiteral("Zelk"));
    // The file is compared byte for byte, so its header count must be untouched as well.
    QCOMPARE(ReadAll(path), EmptyStash());
    QVERIFY(dialog.isVisible());
}

void TestForm3::capacityAfterPicks_data() {
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("colCount");
    QTest::addColumn<int>("rowCount");
    // 2X2 from X 9 gives (10 − 9) / 2, rounded down to 0 columns, so MaxCount is 0 even though 5
    // rows fit. From X 5 it gives 5 / 2 = 2 columns and 5 rows, so 10. 2X3 from (3, 4) gives 7 / 2
    // = 3 columns and 6 / 3 = 2 rows, so 6.
    QTest::newRow("X 9 with 2X2") << "9"
                                  << "0"
                                  << "2X2" << 0 << 5;
    QTest::newRow("X 5, Y 0 with 2X2") << "5"
                                       << "0"
                                       << "2X2" << 2 << 5;
    QTest::newRow("X 3, Y 4 with 2X3") << "3"
                                       << "4"
                                       << "2X3" << 3 << 2;
}

void TestForm3::capacityAfterPicks() {
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, size);
    QFETCH(int, colCount);
    QFETCH(int, rowCount);
    Form3 dialog(QString(), OriginItem, "1X1");
    // Each pick recomputes the capacity and writes the new MaxCount into TXT_num, as the last
    // comparison checks after all three picks.
    Pick(dialog.Combo_size, size);
    Pick(dialog.Combo_X, x);
    Pick(dialog.Combo_Y, y);
    QCOMPARE(dialog.StartX, x.toInt());
    QCOMPARE(dialog.StartY, y.toInt());
    QCOMPARE(dialog.ColCount, colCount);
    QCOMPARE(dialog.RowCount, rowCount);
    QCOMPARE(dialog.MaxCount, colCount * rowCount);
    QCOMPARE(dialog.TXT_num->text(), QString::number(colCount * rowCount));
}

// With "2X2" from (0, 0), MaxCount is 25. The rule runs on text the user types
// and on text set by the program alike; its cases are the core's count table,
// these rows show that both roads reach it.
void TestForm3::countRule_data() {
    // typed is true when the text is typed key by key into the shown box, and false when it is set
    // by the program.
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("typed: above MaxCount") << true << "26"
                                           << "25";
    QTest::newRow("typed: whole number below") << true << "3"
                                               << "3";
    QTest::newRow("typed: letters") << true << "ab"
                                    << "25";
    // A trailing point is kept as typed. Letters, an emptied box, a value above 25 and the
    // 30-digit number are all replaced with 25.
    QTest::newRow("typed: a number and its point") << true << "3."
                                                   << "3.";

    QTest::newRow("set: emptied") << false << ""
                                  << "25";
    QTest::newRow("set: whole number below") << false << "7"
                                             << "7";
    QTest::newRow("set: beyond 64 bits") << false << "123456789012345678901234567890"
                                         << "25";
}

void TestForm3::countRule() {
    QFETCH(bool, typed);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // 2X2 from (0, 0) gives 5 columns and 5 rows, so the MaxCount every row falls back to is 25.
    Form3 dialog(QString(), OriginItem, "2X2");
    if (typed) {
        dialog.show();
        TypeCount(dialog.TXT_num, text);
    } else {
        dialog.TXT_num->setText(text);
    }
    QCOMPARE(dialog.TXT_num->text(), shown);
}

void TestForm3::pickResetsTypedCount() {
    Form3 dialog(QString(), OriginItem, "1X1");
    dialog.show();
    // For each combo in turn, a typed "3" is followed by one Down key. That pick must replace the
    // typed count with the new MaxCount, which is larger than 3.
    for (QComboBox *combo : {dialog.Combo_X, dialog.Combo_Y, dialog.Combo_size}) {
        TypeCount(dialog.TXT_num, QStringLiteral("3"));
        QCOMPARE(dialog.TXT_num->text(), QStringLiteral("3"));
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down); // the user picks the next entry
        QCOMPARE(dialog.TXT_num->text(), QString::number(dialog.MaxCount));
        QVERIFY(dialog.MaxCount > 3);
    }
    // After the three picks, X and Y are 1 and the size is the entry after 1X1, with height 2.
    // That gives (10 − 1) / 1 = 9 columns and (10 − 1) / 2 = 4 rows, so 36.
    QCOMPARE(dialog.StartX, 1);
    QCOMPARE(dialog.StartY, 1);
    QCOMPARE(dialog.ItemH, 2);
    QCOMPARE(dialog.MaxCount, 9 * 4);
}

void TestForm3::pickOfSameEntryResetsTypedCount() {
    Form3 dialog(QString(), OriginItem, "1X1");
    dialog.show();
    TypeCount(dialog.TXT_num, QStringLiteral("3"));
    // The user opens the list and picks the entry that is already shown.
    emit dialog.Combo_size->activated(dialog.Combo_size->currentIndex());
    QCOMPARE(dialog.TXT_num->text(), QStringLiteral("100"));
}

void TestForm3::commitAppendsAndCloses_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("typedData"); // null: the data as given
    // Cells and texts are expected in record order, with the stash's existing record first.
    // fileSize counts a 4-byte header plus 10 bytes per record of 20 digits.
    QTest::addColumn<QList<Cell>>("cells");
    QTest::addColumn<QStringList>("itemTexts");
    QTest::addColumn<int>("fileSize");
    // 2X2 copies from X 5 fill along X first: (5,0) and (7,0), then the next band at Y 2, then Y
    // 4. Six of the ten places are used, after the existing record at (0, 0). The file is 4 + 7·10
    // = 74 bytes.
    QTest::newRow("six copies of 2X2 from X 5")
        << OneRuneStash() << "2X2"
        << "5"
        << "0"
        << "6" << QString() << QList<Cell>{{0, 0}, {5, 0}, {7, 0}, {5, 2}, {7, 2}, {5, 4}, {7, 4}}
        << QStringList{OriginItem,
                       "1000A0000514F87CEF03",
                       "1000A000051CF87CEF03",
                       "1000A0000594F87CEF03",
                       "1000A000059CF87CEF03",
                       "1000A0000514F97CEF03",
                       "1000A000051CF97CEF03"}
        << 4 + 7 * 10;
    // The commit takes the text the box holds when the button is pressed.
    QTest::newRow("edited data") << EmptyStash() << "1X1"
                                 << "3"
                                 << "6"
                                 << "1" << QStringLiteral("0000a0000500f87cef0311") << QList<Cell>{{3, 6}}
                                 << QStringList{"0000A000058CF97CEF0311"} << 4 + 11;
    // MaxCount 0 from X 9 with 2X2: nothing is written, the import still counts as done.
    QTest::newRow("zero copies") << OneRuneStash() << "2X2"
                                 << "9"
                                 << "0"
                                 << "0" << QString() << QList<Cell>{{0, 0}} << QStringList{OriginItem}
                                 << 4 + 10;
}

void TestForm3::commitAppendsAndCloses() {
    QFETCH(QByteArray, file);
    QFETCH(QString, size);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, count);
    QFETCH(QString, typedData);
    QFETCH(QList<Cell>, cells);
    QFETCH(QStringList, itemTexts);
    QFETCH(int, fileSize);
    RecordingUserDialogs messages;
    TempAppDir dir;
    const QString path = PutStash(dir, file);
    // The dialog always opens as 1X1 here; the row's size is picked afterwards.
    Form3 dialog(path, OriginItem, "1X1");
    dialog.show();
    Pick(dialog.Combo_size, size);
    Pick(dialog.Combo_X, x);
    Pick(dialog.Combo_Y, y);
    // The count is typed after the picks, since each pick resets TXT_num to MaxCount. The next
    // line checks that the typed count fits and stands.
    TypeCount(dialog.TXT_num, count);
    QCOMPARE(dialog.TXT_num->text(), count);
    // Only the edited-data row types over the data. Its 22 lower-case digits are written as one
    // 11-byte record (4 + 11 bytes in all), read back in upper case at the picked cell (3, 6). The
    // zero-copies row writes nothing, keeping 14 bytes and one declared record, yet still closes
    // with Accepted.
    if (!typedData.isNull()) {
        dialog.TXT_data->setFocus();
        dialog.TXT_data->selectAll();
        QTest::keyClicks(dialog.TXT_data, typedData);
    }
    QTest::mouseClick(dialog.Cmd_insert, Qt::LeftButton);

    // A successful commit says nothing at all.
    QCOMPARE(Said(messages.Messages), QStringList());
    QVERIFY(dialog.Imported());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QByteArray bytes = ReadAll(path);
    QCOMPARE(bytes.size(), fileSize);
    const ScanResult scan = ScanStash(bytes);
    QCOMPARE(scan.Outcome, ScanOutcome::Ok);
    QCOMPARE(scan.DeclaredCount, cells.size());
    QCOMPARE(Cells(scan), cells);
    QCOMPARE(ItemTexts(scan), itemTexts);
}

void TestForm3::hostileCountNeverLowersTheFileCount_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << "-1";
    QTest::newRow("large negative") << "-32768";
    QTest::newRow("fraction") << "3.5";
    QTest::newRow("exponent") << "1e3";
    QTest::newRow("spaces") << " 7 ";
    QTest::newRow("full-width digit") << "９";
}

// The text never reaches the writer: the count rule shows MaxCount instead, and
// exactly that many copies are added.
void TestForm3::hostileCountNeverLowersTheFileCount() {
    QFETCH(QString, text);
    TempAppDir dir;
    // The file holds five records and a declared count of five, as the final 10 after adding five
    // copies shows.
    const QString path = PutStash(dir, QByteArray("JM\x05\x00", 4) + OriginRecord.repeated(5));
    Form3 dialog(path, OriginItem, "2X4");
    dialog.show();
    // 2X4 from Y 5 gives 10 / 2 = 5 columns and (10 − 5) / 4 = 1 row, so MaxCount is 5.
    Pick(dialog.Combo_Y, "5"); // one band of 5 copies
    // The text is set by the program rather than typed; the count rule must still replace it with
    // 5.
    dialog.TXT_num->setText(text);
    QCOMPARE(dialog.TXT_num->text(), QStringLiteral("5"));
    QTest::mouseClick(dialog.Cmd_insert, Qt::LeftButton);
    const ScanResult scan = ScanStash(ReadAll(path));
    QCOMPARE(scan.Outcome, ScanOutcome::Ok);
    // 5 + 5 = 10. A negative or misread count reaching the writer would have left the declared
    // count elsewhere.
    QCOMPARE(scan.DeclaredCount, 10);
}

void TestForm3::missingFileKeepsDialogOpen() {
    RecordingUserDialogs messages;
    TempAppDir dir;
    // The path is never written, so the file does not exist when the button is pressed.
    const QString path = dir.File("gone.vlk");
    Form3 dialog(path, OriginItem, "1X1");
    dialog.show();
    QTest::mouseClick(dialog.Cmd_insert, Qt::LeftButton);

    QCOMPARE(messages.Messages.size(), 1);
    QCOMPARE(messages.Messages[0].Text, QStringLiteral("文件不存在"));
    // This message carries an empty title, unlike the other refusals here, which are titled
    // "Zelk".
    QCOMPARE(messages.Messages[0].Title, QString());
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.Imported());
    // The failed commit must not create the file.
    QVERIFY(!QFile::exists(path));
}

void TestForm3::refusalKeepsFileAndInputs_data() {
    // cause is a text the single message must contain; empty means no message at all. namesFile
    // also requires the file's path in the message.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("namesFile");
    QTest::addColumn<QString>("typedCount"); // null: the count the dialog proposes
    // An odd number of digits is refused without a word; the dialog stays open.
    QTest::newRow("odd length: no message") << OneRuneStash() << "1000A0000500F87CEF0"
                                            << "0" << QString() << false << "4";
    // The rows up to "too long" fail on the data text. The file is left intact whatever its header
    // says.
    QTest::newRow("not hex") << EmptyStash() << "1000A0000500F87CEFZZ"
                             << "0"
                             << "十六进制" << false << QString();
    QTest::newRow("line break in data") << EmptyStash() << "1000A0000500F87CEF\n3"
                                        << "0"
                                        << "十六进制" << false << QString();
    QTest::newRow("empty data") << EmptyStash() << ""
                                << "0"
                                << "为空" << false << QString();
    // 32768 digits, and the message must quote 32767.
    QTest::newRow("too long") << EmptyStash() << QString(32768, QLatin1Char('0')) << "0"
                              << "32767" << false << QString();
    QTest::newRow("byte +6 passes 255") << EmptyStash() << "1000A0000500FF7CEF03"
                                        << "4"
                                        << "255" << false << QString();
    // From here on the rows fail on the stash file itself, so the message must also name its path.
    QTest::newRow("not a stash file") << QByteArray("XY\0\0", 4) << OriginItem << "0"
                                      << "JM" << true << QString();
    QTest::newRow("too short") << QByteArray("JM") << OriginItem << "0"
                               << "JM" << true << QString();
    QTest::newRow("stored count too large") << QByteArray("JM\x00\x80", 4) << OriginItem << "0"
                                            << "32768" << true << QString();
    // The message must quote 32752. The 100 copies proposed for 1X1 from Y 0 are what would take
    // the count past 32767.
    QTest::newRow("count would pass 32767") << QByteArray("JM\xF0\x7F", 4) << OriginItem << "0"
                                            << "32752" << true << QString();
    QTest::newRow("stray bytes after an empty header") << QByteArray("JM\0\0\xFF\xFF", 6) << OriginItem << "0"
                                                       << "清空" << true << QString();
}

void TestForm3::refusalKeepsFileAndInputs() {
    QFETCH(QByteArray, file);
    QFETCH(QString, data);
    QFETCH(QString, y);
    QFETCH(QString, cause);
    QFETCH(bool, namesFile);
    QFETCH(QString, typedCount);
    RecordingUserDialogs messages;
    TempAppDir dir;
    const QString path = PutStash(dir, file);
    Form3 dialog(path, OriginItem, "1X1");
    dialog.show();
    // Y is picked before the data and count are set, because a pick resets the count.
    Pick(dialog.Combo_Y, y);
    dialog.TXT_data->setPlainText(data);
    if (!typedCount.isNull())
        TypeCount(dialog.TXT_num, typedCount);
    // This is the count as shown just before the click, which the refusal must leave in place.
    const QString count = dialog.TXT_num->text();
    QTest::mouseClick(dialog.Cmd_insert, Qt::LeftButton);

    if (cause.isEmpty()) {
        QCOMPARE(Said(messages.Messages), QStringList());
    } else {
        QCOMPARE(messages.Messages.size(), 1);
        QCOMPARE(messages.Messages[0].Title, QStringLiteral("Zelk"));
        const QString &text = messages.Messages[0].Text;
        QVERIFY2(text.contains(cause), qPrintable(text));
        if (namesFile)
            QVERIFY2(text.contains(path), qPrintable(text));
    }
    // The file must be unchanged byte for byte, and the data and count must stay as entered so the
    // user can correct them.
    QCOMPARE(ReadAll(path), file);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.Imported());
    QCOMPARE(dialog.TXT_data->toPlainText(), data);
    QCOMPARE(dialog.TXT_num->text(), count);
}

// A file that the user may not replace: the dialog runs as an unprivileged user
// in a child process, since root may write anywhere.
void TestForm3::writeFailureIsShown() {
    VARNOK_SKIP_UNLESS_UNPRIVILEGED_CHILD();
    QTemporaryDir tmp;
    UnprivilegedFolder folder(tmp.path(), true);
    QVERIFY(folder.ok());
    const QString path = folder.file(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, OneRuneStash()));
    // The file is made read-only and the folder 0555, so the child can neither write the file nor
    // put a new one in its place.
    QVERIFY(GiveToUnprivileged(path, 0444));
    QVERIFY(GiveToUnprivileged(folder.path(), 0555));

    // A copy of this program that the unprivileged user can reach is started with
    // --commit-as-child, so its main runs CommitAsChild with the path.
    const QString program = ReachableCopy(QCoreApplication::applicationFilePath());
    QVERIFY(!program.isEmpty());
    const UnprivilegedRun child = RunUnprivileged(program, {QStringLiteral("--commit-as-child"), path});
    // The folder is made writable again right after the child ends, before any check can return,
    // so the temporary folder can be removed.
    QVERIFY(GiveToUnprivileged(folder.path(), 0755));
    // An exit code of 0 also rules out the still-root case, which returns 1.
    QVERIFY2(child.Finished && child.ExitCode == 0, qPrintable(child.Failure + QString::fromUtf8(child.Err)));
    const QString out = QString::fromUtf8(child.Out);

    // The trailing newline is dropped before splitting on tabs, leaving the status field, the
    // title and the message.
    const QStringList parts = out.chopped(out.endsWith(u'\n') ? 1 : 0).split(u'\t');
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts[0], QStringLiteral("1 1 0 1")); // one message, still open, nothing imported, count kept
    QCOMPARE(parts[1], QStringLiteral("Zelk"));
    QVERIFY2(parts[2].contains(QStringLiteral("无法写入")) && parts[2].contains(path), qPrintable(parts[2]));
    // The failed write must have left the original bytes in place.
    QCOMPARE(ReadAll(path), OneRuneStash());
}

void TestForm3::modalRunEndsWithImport() {
    TempAppDir dir;
    const QString path = PutStash(dir, EmptyStash());
    Form3 dialog(path, OriginItem, "1X1");
    bool sawModal = false;
    // A zero-delay timer fires only once exec has entered its event loop. The dialog is then the
    // active modal widget, and the click ends exec with Accepted.
    QTimer::singleShot(0, &dialog, [&] {
        sawModal = QApplication::activeModalWidget() == &dialog;
        dialog.TXT_num->setText("2");
        QTest::mouseClick(dialog.Cmd_insert, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(sawModal);
    QVERIFY(dialog.Imported());
    // Two 1X1 copies into an empty stash from (0, 0) land at (0,0) and then (1,0), along X first.
    QCOMPARE(Cells(ScanStash(ReadAll(path))), QList<Cell>({{0, 0}, {1, 0}}));
}

void TestForm3::severalItemsCountRule_data() {
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // 1X1 from (0, 0) gives 100 places shared by three items, so 33 each after rounding down; a
    // typed 50 becomes 33.
    QTest::newRow("a third of the grid each") << QPoint(0, 0) << "1X1"
                                              << "50"
                                              << "33";
    QTest::newRow("emptied") << QPoint(0, 0) << "1X1"
                             << ""
                             << "33";
    QTest::newRow("a count that fits stays") << QPoint(0, 0) << "1X1"
                                             << "7"
                                             << "7";
    // 2X2 from (5, 0) gives 2·5 = 10 places, and 10 / 3 rounds down to 3 each, so a typed 4
    // becomes 3.
    QTest::newRow("2X2 from (5,0): ten cells") << QPoint(5, 0) << "2X2"
                                               << "4"
                                               << "3";
    // 1X1 at (9, 9) gives one place, and 1 / 3 rounds to 0. The count is still shown as 1, the
    // lowest it goes.
    QTest::newRow("none fit: one of each, to be refused") << QPoint(9, 9) << "1X1"
                                                          << "5"
                                                          << "1";
}

// Given several items, the dialog lists their texts to read, starts at the
// footprint that holds each of them and at one copy of each, and keeps the
// count at what lets all of them fit (one at least).
void TestForm3::severalItemsCountRule() {
    QFETCH(QPoint, start);
    QFETCH(QString, size);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // The three records have sizes 1X1, 1X2 and 2X2; the third's text is two digits longer than
    // OriginItem.
    const QList<DatabaseRecord> items{
        {"a", "1X1", "", OriginItem}, {"b", "1X2", "", StashItem}, {"c", "2X2", "", OriginItem + "00"}};
    Form3 dialog(QString(), items);
    // The texts are shown one per line, in list order, and cannot be edited here.
    QCOMPARE(dialog.TXT_data->ExactText(), OriginItem + u'\n' + StashItem + u'\n' + OriginItem + "00");
    QVERIFY(dialog.TXT_data->isReadOnly());
    // The dialog starts at 2X2, the footprint that holds each of the three sizes, with one copy of
    // each and no size note.
    QCOMPARE(dialog.Combo_size->currentText(), QStringLiteral("2X2"));
    QCOMPARE(dialog.TXT_num->text(), QStringLiteral("1"));
    QVERIFY(!dialog.SizeNote());
    Pick(dialog.Combo_X, QString::number(start.x()));
    Pick(dialog.Combo_Y, QString::number(start.y()));
    Pick(dialog.Combo_size, size);
    // After the three picks the count is still 1, not the per-item share that typing is limited
    // to.
    QCOMPARE(dialog.TXT_num->text(), QStringLiteral("1"));
    dialog.TXT_num->setText(typed);
    QCOMPARE(dialog.TXT_num->text(), shown);
}

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode runs only when exactly the flag and a path follow the program name. Any other
    // arguments go to the test runner.
    if (args.size() == 3 && args[1] == QStringLiteral("--commit-as-child"))
        return CommitAsChild(args[2]);
    TestForm3 test;
    // Lets QtTest find test data relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_form3.moc"
