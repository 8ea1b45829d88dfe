// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Items leaving one window as text and entering another: share lines copied
// and pasted, several rows at once, database files exported and merged.

#include "core/shareline.h"
#include "core/wholefile.h"
#include "document/databasedocument.h"
#include "document/stashdocument.h"
#include "tests/support/formtestsupport.h"
#include "ui/form1.h"
#include "ui/form3.h"
#include "ui/itemlists.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace varnok;
using namespace varnok::test;

using Records = QList<QByteArray>;

namespace {

// The UTF-8 byte order mark. Every database file these tests write or expect starts with it.
const QByteArray Bom("\xEF\xBB\xBF");
// A database line: name, size code, description and item text, split by |. Its item text is
// RuneText, which is how the stash copy below finds the rune's name and description.
const QString Seed = QStringLiteral("伊斯|1X1|6号符文|1000A0000500F87CEF03");

// The window active and the list with the keyboard, so that its keys reach it.
bool Focus(Form1 &form, QTreeView *list) {
    // On timeout the caller gets false and can fail at once instead of sending keys to an inactive
    // window.
    QApplication::setActiveWindow(&form);
    if (!QTest::qWaitForWindowActive(&form))
        return false;
    list->setFocus();
    return true;
}

void SelectRows(QTreeView *list, const QList<int> &rows) {
    // The selection is cleared first so only the given rows are selected. The order of the rows
    // given does not set the copy order, as severalRowsCopiedAndDeleted shows.
    list->clearSelection();
    for (const int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Three items the stash tests move about: the rune, a ring of ten bytes and
// an amulet of eleven, each in origin form. The split item holds a record
// start in its second half: it passes as an item, but its copies would not
// read back as one record each.
const QString RuneText = QStringLiteral("1000A0000500F87CEF03");
const QString RingText = QStringLiteral("00003000000008112233");
const QString AmuletText = QStringLiteral("1000A0000500F87CEF0455");
const QString SplitText = QStringLiteral("1000A0000500F80000000000000008");

// An item text at a cell as the writer places it: byte +5 replaced, the row's
// quarter added to byte +6.
QByteArray Placed(const QString &itemText, int x, int y) {
    // For (3, 6), byte +5 = 4 × 3 + 2 × 64 = 140 = 0x8C, and byte +6 = 0xF8 + 1 = 0xF9, the same
    // bytes EncodeCell gives. The item text must already be in origin form, since +6 is added to
    // and not reset.
    QByteArray record = QByteArray::fromHex(itemText.toLatin1());
    record[5] = char(4 * x + (y % 4) * 64);
    record[6] = char(quint8(record[6]) + y / 4);
    return record;
}

QString ShareLine(const QString &name, const QString &size, const QString &desc, const QString &itemText) {
    return FormatShareLine({name, size, desc, itemText});
}

// A window started on a database of the given lines (CR LF each).
struct Window {
    // Dir is declared before Form so that it is destroyed after it: members are destroyed in
    // reverse order, so the form goes before the directory object it was started on.
    TempAppDir Dir;
    std::unique_ptr<Form1> Form;
    // Lines are joined by CR LF, with one more after the last and the BOM in front; the expected
    // databases in the tests repeat this layout. Each test checks Form before use.
    explicit Window(const QStringList &lines) {
        Dir.Write(QStringLiteral("database.txt"),
                  Bom + (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
        Form = StartMainWindow(Dir);
    }
    QByteArray Database() const { return Dir.Read(QStringLiteral("database.txt")); }
    // Writes the stash file and opens it; its path.
    QString OpenStash(RecordingUserDialogs &dialogs, const QByteArray &bytes) {
        // An empty return tells the caller the write failed and no file dialog was driven.
        const QString path = Dir.File(QStringLiteral("stash.vlk"));
        if (!WriteBytes(path, bytes))
            return QString();
        OpenThroughFileDialog(*Form, dialogs, path);
        return path;
    }
};

// Ctrl+V on the stash list, the import dialog answered by the handler.
QStringList PasteIntoStash(Form1 &form, const QString &text, const std::function<void(Form3 *)> &answer) {
    // The clipboard is filled before the key because Ctrl+V reads it; tab 0 holds the stash list.
    QGuiApplication::clipboard()->setText(text);
    form.SSTab1->setCurrentIndex(0);
    if (!Focus(form, form.LV_stash))
        return {QStringLiteral("the window took no focus")};
    // The closer is set up before the key is sent, so it is in place when the dialog opens. The
    // answer runs only for a Form3.
    ModalDialogCloser closer([&](QDialog *dialog) {
        if (auto *import = qobject_cast<Form3 *>(dialog))
            answer(import);
    });
    QTest::keySequence(form.LV_stash, QKeySequence(Qt::CTRL | Qt::Key_V));
    // Callers compare this list with the single class name varnok::Form3 to show that one import
    // dialog and nothing else appeared. The focus-failure text above can never match it.
    return closer.SeenClasses;
}

// Ctrl+Z on the stash list, the question answered Yes.
void UndoOnStash(Form1 &form) {
    // If focus fails no key is sent, and the caller's next check of the file fails.
    if (Focus(form, form.LV_stash))
        QTest::keySequence(form.LV_stash, QKeySequence(Qt::CTRL | Qt::Key_Z));
}

} // namespace

class TestItemsTravel : public QObject {
    Q_OBJECT

private slots:
    // A fresh recorder for each test, so recorded messages and questions and queued answers never
    // carry over from one test to the next.
    void init() { m_dialogs = std::make_unique<RecordingUserDialogs>(); }
    void cleanup() { m_dialogs.reset(); }

    void shareLinesFromOneWindowPasteIntoAnother();
    void pasteReportsDuplicatesAndRefusals();
    void severalStashItemsRemovedInOneWrite();
    void severalRowsCopiedAndDeleted();
    void exportWritesTheDatabaseFormat();
    void mergeShowsWhatItAdds();
    void droppedTextIsAPaste();
    void stashItemsTravelToAnotherStash();
    void pasteSeveralIntoStash_data();
    void pasteSeveralIntoStash();

private:
    std::unique_ptr<RecordingUserDialogs> m_dialogs;
};

// Ctrl+Shift+C on one window's database, Ctrl+V on another's: the records
// arrive unchanged, in one write that one undo takes back.
void TestItemsTravel::shareLinesFromOneWindowPasteIntoAnother() {
    // The line has a leading space, a colon, a % and inner spaces, and its item sits at (3, 6)
    // rather than in origin form. All of it must arrive byte for byte.
    const QString odd = QStringLiteral(" 乔丹 之石 |2X3|带:冒号 与 %|1000A000058CF97CEF03");
    Window from({Seed, odd, QStringLiteral("other|1X1||1000A0000500F87CEF03")});
    QVERIFY(from.Form);
    from.Form->SSTab1->setCurrentIndex(1);
    // Only rows 0 and 1 are shared, so the third line must stay behind.
    SelectRows(from.Form->LV_database, {0, 1});
    QVERIFY(Focus(*from.Form, from.Form->LV_database));
    QTest::keySequence(from.Form->LV_database, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    const QString shared = QGuiApplication::clipboard()->text();
    // One line break for two lines: nothing follows the last share line.
    QCOMPARE(shared.count(u'\n'), 1);
    QVERIFY2(shared.startsWith(QStringLiteral("VARNOK1:")), qPrintable(shared));

    Window to({QStringLiteral("mine|1X1||1000A0000500F87CEF03")});
    QVERIFY(to.Form);
    const QByteArray before = to.Database();
    to.Form->SSTab1->setCurrentIndex(1);
    QVERIFY(Focus(*to.Form, to.Form->LV_database));
    // Wrapped by a chat on the way.
    QGuiApplication::clipboard()->setText(QStringLiteral("看看这个：\n") + shared.left(25) +
                                          QStringLiteral("\n") + shared.mid(25));
    // The first share line is broken at character 25 and preceded by a line of chat. The paste
    // must find share lines inside other text and join one that is split over two lines.
    QTest::keySequence(to.Form->LV_database, QKeySequence(Qt::CTRL | Qt::Key_V));
    // Both lines are appended after the existing one, exactly as sent and with CR LF each.
    QCOMPARE(to.Database(), before + (Seed + "\r\n" + odd + "\r\n").toUtf8());
    // The message counts 2 added, 0 duplicates skipped and 0 refused.
    QCOMPARE(Said(m_dialogs->Messages).last(),
             QStringLiteral("|已添加 2 条记录，跳过 0 条重复的记录，拒绝 0 条。"));

    // Set before the undo so that a yes-default question gets yes. The file then returns to its
    // exact earlier bytes.
    m_dialogs->AnswerYesDefault = true;
    to.Form->UndoLastWrite();
    QCOMPARE(to.Database(), before);
}

void TestItemsTravel::pasteReportsDuplicatesAndRefusals() {
    Window window({Seed});
    QVERIFY(window.Form);
    window.Form->SSTab1->setCurrentIndex(1);
    QString bad = FormatShareLine(
        {QStringLiteral("x"), QStringLiteral("1X1"), QString(), QStringLiteral("1000A0000500F87CEF03")});
    bad[8] = u'y'; // the name: the checksum no longer fits
    // Three share lines on one line, split only by spaces. The first matches Seed in every field
    // and counts as a duplicate, the altered one is refused, and only 新 is added.
    const QString pasted =
        FormatShareLine({QStringLiteral("伊斯"), QStringLiteral("1X1"), QStringLiteral("6号符文"),
                         QStringLiteral("1000A0000500F87CEF03")}) +
        " " + bad + " " +
        FormatShareLine(
            {QStringLiteral("新"), QStringLiteral("1X2"), QString(), QStringLiteral("0000300000000A11")});
    window.Form->PasteText(pasted);
    // The duplicate is not written twice, and the new line follows Seed with CR LF.
    QCOMPARE(window.Database(), Bom + (Seed + QStringLiteral("\r\n新|1X2||0000300000000A11\r\n")).toUtf8());
    // Refusals are numbered by their place among all share texts found, the duplicate included, so
    // the altered text is the 2nd; the message gives the checksum as the reason.
    QCOMPARE(Said(m_dialogs->Messages).last(),
             QStringLiteral("|已添加 1 条记录，跳过 1 条重复的记录，拒绝 1 条。\n"
                            "第 2 条分享文本的校验和不对：文本在传递中被改动了。"));
}

// Two of three stash items go in one write: one version, one undo step.
void TestItemsTravel::severalStashItemsRemovedInOneWrite() {
    Window window({Seed});
    QVERIFY(window.Form);
    // Three runes at (0, 0), (1, 2) and (9, 9). Rows 0 and 2 go, so only the (1, 2) rune may be
    // left, and StashFile's first argument drops from 3 to 1.
    const QByteArray stash = StashFile(3, RuneRecord(0, 0) + RuneRecord(1, 2) + RuneRecord(9, 9));
    const QString path = window.Dir.File(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, stash));
    OpenThroughFileDialog(*window.Form, *m_dialogs, path);
    // Removing two items must add exactly one version, not one per item.
    const auto versionsBefore = window.Form->Stash()->Versions().size();
    SelectRows(window.Form->LV_stash, {0, 2});
    // RemoveFromStash asks before it writes; the recorded question names the 2 selected items.
    m_dialogs->AnswerYes = true;
    window.Form->RemoveFromStash();
    QCOMPARE(Said(m_dialogs->YesNoQuestions),
             QStringList{QStringLiteral("Zelk|从共享仓库文件中删除选中的 2 件物品？")});
    QCOMPARE(ReadAll(path), StashFile(1, RuneRecord(1, 2)));
    QCOMPARE(RowCount(window.Form->LV_stash), 1);
    QCOMPARE(window.Form->Stash()->Versions().size(), versionsBefore + 1);
    window.Form->UndoLastWrite();
    // The undo restores the file byte for byte, with all three records in their order.
    QCOMPARE(ReadAll(path), stash);
}

// Ctrl+C copies every selected item's text, one per line; Delete removes
// every selected database row in one write.
void TestItemsTravel::severalRowsCopiedAndDeleted() {
    Window window({Seed, QStringLiteral("b|1X1||00"), QStringLiteral("c|1X1||11")});
    QVERIFY(window.Form);
    window.Form->SSTab1->setCurrentIndex(1);
    // Selected as {2, 0}, yet row 0's item comes first on the clipboard. The copy follows list
    // order, holds only each line's item text and ends with no line break.
    SelectRows(window.Form->LV_database, {2, 0});
    QVERIFY(Focus(*window.Form, window.Form->LV_database));
    QTest::keySequence(window.Form->LV_database, QKeySequence(Qt::CTRL | Qt::Key_C));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1000A0000500F87CEF03\n11"));
    QCOMPARE(Said(m_dialogs->Messages), QStringList{QStringLiteral("kleZ|已复制")});
    // Delete removes both selected rows, leaving only b.
    QTest::keySequence(window.Form->LV_database, QKeySequence(Qt::Key_Delete));
    QCOMPARE(window.Database(), Bom + QByteArray("b|1X1||00\r\n"));
    m_dialogs->AnswerYesDefault = true;
    window.Form->UndoLastWrite();
    // The undo puts both removed lines back in their places around b.
    QCOMPARE(window.Database(), Bom + (Seed + "\r\nb|1X1||00\r\nc|1X1||11\r\n").toUtf8());
}

void TestItemsTravel::exportWritesTheDatabaseFormat() {
    Window window({Seed, QStringLiteral("b|1X1||00"), QStringLiteral("c|2X2|d|11")});
    QVERIFY(window.Form);
    window.Form->SSTab1->setCurrentIndex(1);
    // Rows 0 and 2 are exported: the file gets the BOM and each selected line unchanged with CR
    // LF, while row b is left out.
    SelectRows(window.Form->LV_database, {0, 2});
    const QString out = window.Dir.File(QStringLiteral("export.txt"));
    // NextFileNames answers the save dialog with the export path.
    m_dialogs->NextFileNames << out;
    window.Form->ExportSelectedRecords();
    QCOMPARE(ReadAll(out), Bom + (Seed + QStringLiteral("\r\nc|2X2|d|11\r\n")).toUtf8());
}

// The preview counts new records, exact duplicates and lines that are no
// records; the new ones are added in one write.
void TestItemsTravel::mergeShowsWhatItAdds() {
    Window window({Seed, QStringLiteral("b|1X1||00")});
    QVERIFY(window.Form);
    window.Form->SSTab1->setCurrentIndex(1);
    const QString friendFile = window.Dir.File(QStringLiteral("friend.txt"));
    // Six lines: b and the Seed line already exist, new appears twice, no record is not a record,
    // and new2 has no CR LF. The second new counts as a duplicate, giving 3 duplicates, 2 new and
    // 1 non-record.
    QVERIFY(WriteBytes(friendFile,
                       Bom + (QStringLiteral("b|1X1||00\r\nnew|1X1||22\r\nno record\r\n伊斯|1X1|6号符文|"
                                             "1000A0000500F87CEF03\r\nnew|1X1||22\r\nnew2|1X4||33"))
                                 .toUtf8()));
    m_dialogs->NextFileNames << friendFile;
    // The preview is a yes-default question; answering yes lets the merge write.
    m_dialogs->AnswerYesDefault = true;
    const QByteArray before = window.Database();
    window.Form->MergeDatabase();
    QCOMPARE(m_dialogs->YesDefaultQuestions.size(), 1);
    QVERIFY2(m_dialogs->YesDefaultQuestions[0].Text.contains(
                 QStringLiteral("中有 2 条新记录，3 条与已有记录完全相同（跳过），1 行不是记录。")),
             qPrintable(m_dialogs->YesDefaultQuestions[0].Text));
    // Only the two new lines are appended, each once and each with CR LF, including new2, which
    // had none in the source file.
    QCOMPARE(window.Database(), before + QByteArray("new|1X1||22\r\nnew2|1X4||33\r\n"));
    window.Form->UndoLastWrite();
    QCOMPARE(window.Database(), before);
}

void TestItemsTravel::droppedTextIsAPaste() {
    Window window({Seed});
    QVERIFY(window.Form);
    window.Form->SSTab1->setCurrentIndex(1);
    // Heap-allocated because both events only point at it; the test deletes it after the drop.
    auto *data = new QMimeData;
    // The share line sits inside quote tags, so the drop must find it within other text, just as a
    // paste does.
    data->setText(QStringLiteral("[quote]") +
                  FormatShareLine({QStringLiteral("拖"), QStringLiteral("1X1"), QString(),
                                   QStringLiteral("0000300000000A11")}) +
                  QStringLiteral("[/quote]"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.Form.get(), &enter);
    // The enter must be accepted; a real drag would end without a drop otherwise.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.Form.get(), &drop);
    // QTRY_COMPARE retries for a while, since the drop may finish its write after sendEvent
    // returns.
    QTRY_COMPARE(window.Database(),
                 Bom + (Seed + QStringLiteral("\r\n拖|1X1||0000300000000A11\r\n")).toUtf8());
    delete data;
}

// Ctrl+Shift+C on one window's stash copies its items with the database's
// name, size code and description; Ctrl+V on another's stash opens the import
// dialog for all three, which appends them at successive cells in one write
// that one Ctrl+Z takes back.
void TestItemsTravel::stashItemsTravelToAnotherStash() {
    // The source database lists the rune and the ring, the ring with size 2X2, but not the amulet.
    Window from({Seed, QStringLiteral("戒|2X2|小戒指|") + RingText});
    QVERIFY(from.Form);
    // The items sit at (3, 6), (1, 1) and (4, 4), so the copy must turn each back into origin form
    // to find its database line.
    QVERIFY(!from.OpenStash(*m_dialogs, StashFile(3, {Placed(RuneText, 3, 6), Placed(RingText, 1, 1),
                                                      Placed(AmuletText, 4, 4)}))
                 .isEmpty());
    SelectRows(from.Form->LV_stash, {0, 1, 2});
    QVERIFY(Focus(*from.Form, from.Form->LV_stash));
    QTest::keySequence(from.Form->LV_stash, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    const QString shared = QGuiApplication::clipboard()->text();
    // The amulet's text begins with the rune's whole text, yet it gets an empty name, size 1X1 and
    // no description. Lookup matches the whole item text, not a prefix.
    QCOMPARE(
        shared.split(u'\n'),
        QStringList(
            {ShareLine(QStringLiteral("伊斯"), QStringLiteral("1X1"), QStringLiteral("6号符文"), RuneText),
             ShareLine(QStringLiteral("戒"), QStringLiteral("2X2"), QStringLiteral("小戒指"), RingText),
             ShareLine(QString(), QStringLiteral("1X1"), QString(), AmuletText)}));

    Window to({Seed});
    QVERIFY(to.Form);
    // The target stash already holds one rune at (5, 5); the import must add after it and leave it
    // unchanged.
    const QByteArray before = StashFile(1, RuneRecord(5, 5));
    const QString path = to.OpenStash(*m_dialogs, before);
    QVERIFY(!path.isEmpty());
    const auto versionsBefore = to.Form->Stash()->Versions().size();
    // Cleared so the messages checked below come only from the paste.
    m_dialogs->Messages.clear();
    QString shownData, shownSize, shownCount;
    const QStringList seen = PasteIntoStash(*to.Form, shared, [&](Form3 *import) {
        shownData = import->TXT_data->toPlainText();
        shownSize = import->Combo_size->currentText();
        shownCount = import->TXT_num->text();
        QTest::mouseClick(import->Cmd_insert, Qt::LeftButton);
    });
    QCOMPARE(seen, QStringList{"varnok::Form3"});
    // The dialog lists every item's text, one per line, in the order copied.
    QCOMPARE(shownData, RuneText + u'\n' + RingText + u'\n' + AmuletText);
    QCOMPARE(shownSize, QStringLiteral("2X2")); // the footprint that holds the ring
    // Count 1: each item is imported once unless the user changes it.
    QCOMPARE(shownCount, QStringLiteral("1"));
    // With a 2X2 footprint the cells step two columns from (0, 0), so the items land at x 0, 2 and
    // 4 on row 0.
    QCOMPARE(ReadAll(path), StashFile(4, {RuneRecord(5, 5), Placed(RuneText, 0, 0), Placed(RingText, 2, 0),
                                          Placed(AmuletText, 4, 0)}));
    QCOMPARE(to.Form->Stash()->Versions().size(), versionsBefore + 1);
    QCOMPARE(RowCount(to.Form->LV_stash), 4);
    // First the total after the write (1 + 3 = 4), then the import count.
    QCOMPARE(Said(m_dialogs->Messages), QStringList({QStringLiteral("Zelk|共有4件物品"),
                                                     QStringLiteral("Zelk|已导入 3 件物品，拒绝 0 条。")}));

    // One Ctrl+Z takes back the whole import: the file and the list are back to the single rune.
    UndoOnStash(*to.Form);
    QCOMPARE(ReadAll(path), before);
    QCOMPARE(RowCount(to.Form->LV_stash), 1);
}

void TestItemsTravel::pasteSeveralIntoStash_data() {
    QTest::addColumn<QStringList>("pasted");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QString>("count"); // empty: as the dialog proposes
    QTest::addColumn<Records>("appended");
    QTest::addColumn<QStringList>("said"); // {file} stands for the stash file, quoted

    // All three lines claim size 1X1, so the footprint stays 1X1 unless a row adds a larger line.
    const QString rune = ShareLine(QStringLiteral("伊斯"), QStringLiteral("1X1"), QString(), RuneText);
    const QString ring = ShareLine(QStringLiteral("戒"), QStringLiteral("1X1"), QString(), RingText);
    const QString amulet = ShareLine(QStringLiteral("链"), QStringLiteral("1X1"), QString(), AmuletText);
    QString changed = ring;
    changed[8] = u'x'; // in the name: the checksum no longer fits

    // The items take successive cells along row 0 from the chosen start, in the order pasted, for
    // 1 + 3 = 4 items in all.
    QTest::newRow("one of each at successive cells")
        << QStringList{rune, ring, amulet} << QPoint(0, 0) << QString()
        << Records{Placed(RuneText, 0, 0), Placed(RingText, 1, 0), Placed(AmuletText, 2, 0)}
        << QStringList{"Zelk|共有4件物品", "Zelk|已导入 3 件物品，拒绝 0 条。"};
    // From (8, 1) only columns 8 and 9 are used: after (9, 1) the next copy goes to (8, 2), back
    // at the start column. Both copies of one item come before the next item.
    QTest::newRow("two of each, round the band's end")
        << QStringList{rune, ring} << QPoint(8, 1) << QStringLiteral("2")
        << Records{Placed(RuneText, 8, 1), Placed(RuneText, 9, 1), Placed(RingText, 8, 2),
                   Placed(RingText, 9, 2)}
        << QStringList{"Zelk|共有5件物品", "Zelk|已导入 4 件物品，拒绝 0 条。"};
    // The footprint is the widest by the tallest, 2 by 3. From (7, 0) the next column is 9, which
    // has no room for width 2, so the ring goes to row 0 + 3 = 3 at start column 7.
    QTest::newRow("the tallest and widest footprint")
        << QStringList{rune, ShareLine(QStringLiteral("甲"), QStringLiteral("2X3"), QString(), RingText)}
        << QPoint(7, 0) << QString() << Records{Placed(RuneText, 7, 0), Placed(RingText, 7, 3)}
        << QStringList{"Zelk|共有3件物品", "Zelk|已导入 2 件物品，拒绝 0 条。"};
    // The refused line leaves no gap: the amulet takes the cell right after the rune.
    QTest::newRow("a changed line among good ones")
        << QStringList{rune, changed, amulet} << QPoint(0, 0) << QString()
        << Records{Placed(RuneText, 0, 0), Placed(AmuletText, 1, 0)}
        << QStringList{"Zelk|共有3件物品", "Zelk|已导入 2 件物品，拒绝 1 条。\n"
                                           "第 2 条分享文本的校验和不对：文本在传递中被改动了。"};
    // Bytes 9 to 15 of SplitText pass the start test again. The item is refused by its data line
    // and name, and {file} receives the stash path.
    QTest::newRow("an item whose copies would not read back")
        << QStringList{rune, ShareLine(QStringLiteral("裂"), QStringLiteral("1X1"), QString(), SplitText),
                       amulet}
        << QPoint(0, 0) << QString() << Records{Placed(RuneText, 0, 0), Placed(AmuletText, 1, 0)}
        << QStringList{
               "Zelk|共有3件物品",
               "Zelk|已导入 2 件物品，拒绝 1 条。\n导入数据第 2 行的物品“裂”没有导入：导入数据不能作为 1 "
               "件物品读回：文件{file}的物品数将与其中的物品不符。"};
    // From (9, 9) only one 1X1 cell is left, against 3 items × 1 = 3. Nothing is written, no
    // version is added and the message says why.
    QTest::newRow("more than fit")
        << QStringList{rune, ring, amulet} << QPoint(9, 9) << QString() << Records{}
        << QStringList{
               "Zelk|没有导入任何物品：从格子 X 9, Y 9 起只能放下 1 件占位 1X1 的物品，3 件物品各导入 1 "
               "件，共 3 件，放不下。"};
    // From (0, 8), rows 8 and 9 hold 20 cells, and 20 / 3 leaves 6 for each item. The requested 9
    // is lowered to 6, so 18 items are placed: 19 with the old rune.
    QTest::newRow("a count above the share of each is lowered")
        << QStringList{rune, ring, amulet} << QPoint(0, 8) << QStringLiteral("9")
        << Records{Placed(RuneText, 0, 8),   Placed(RuneText, 1, 8),   Placed(RuneText, 2, 8),
                   Placed(RuneText, 3, 8),   Placed(RuneText, 4, 8),   Placed(RuneText, 5, 8),
                   Placed(RingText, 6, 8),   Placed(RingText, 7, 8),   Placed(RingText, 8, 8),
                   Placed(RingText, 9, 8),   Placed(RingText, 0, 9),   Placed(RingText, 1, 9),
                   Placed(AmuletText, 2, 9), Placed(AmuletText, 3, 9), Placed(AmuletText, 4, 9),
                   Placed(AmuletText, 5, 9), Placed(AmuletText, 6, 9), Placed(AmuletText, 7, 9)}
        << QStringList{"Zelk|共有19件物品", "Zelk|已导入 18 件物品，拒绝 0 条。"};
}

// The pasted items go in one write (one version, one Ctrl+Z) or not at all,
// and the message says what went in and what did not, by number.
void TestItemsTravel::pasteSeveralIntoStash() {
    QFETCH(QStringList, pasted);
    QFETCH(QPoint, start);
    QFETCH(QString, count);
    QFETCH(Records, appended);
    QFETCH(QStringList, said);
    Window window({Seed});
    QVERIFY(window.Form);
    const QByteArray before = StashFile(1, RuneRecord(5, 5));
    const QString path = window.OpenStash(*m_dialogs, before);
    QVERIFY(!path.isEmpty());
    const auto versionsBefore = window.Form->Stash()->Versions().size();
    m_dialogs->Messages.clear();

    // The lines follow a chat line and are joined by other text, so the paste has to pick them
    // out.
    const QStringList seen =
        PasteIntoStash(*window.Form, QStringLiteral("来自聊天：\n") + pasted.join(QStringLiteral(" 和 ")),
                       [&](Form3 *import) {
                           import->Combo_X->setCurrentIndex(start.x());
                           import->Combo_Y->setCurrentIndex(start.y());
                           // When the row gives no count, the dialog keeps the count it proposes.
                           if (!count.isEmpty())
                               import->TXT_num->setText(count);
                           QTest::mouseClick(import->Cmd_insert, Qt::LeftButton);
                       });
    QCOMPARE(seen, QStringList{"varnok::Form3"});
    said.replaceInStrings(QStringLiteral("{file}"), QuotedPath(path));
    QCOMPARE(Said(m_dialogs->Messages), said);
    // The expected file is the old rune followed by the appended records; with nothing appended it
    // equals before.
    QCOMPARE(ReadAll(path), StashFile(1 + int(appended.size()), Records{RuneRecord(5, 5)} + appended));
    // One version if anything was written, none when the whole import is refused.
    QCOMPARE(window.Form->Stash()->Versions().size(), versionsBefore + (appended.isEmpty() ? 0 : 1));
    // No write happened, so there is nothing to undo.
    if (appended.isEmpty())
        return;
    UndoOnStash(*window.Form);
    QCOMPARE(ReadAll(path), before);
}

// QTEST_MAIN creates a QApplication, which the windows, the clipboard and the key and drop events
// above need.
QTEST_MAIN(TestItemsTravel)
#include "test_itemstravel.moc"
