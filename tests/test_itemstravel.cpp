// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Items leaving one window as text and entering another: share lines copied
// and pasted, several rows at once, database files exported and merged.

#include "core/shareline.h"
#include "document/databasedocument.h"
#include "document/stashdocument.h"
#include "tests/support/formtestsupport.h"
#include "ui/form1.h"
#include "ui/itemlists.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace varnok;
using namespace varnok::test;

namespace {

const QByteArray Bom("\xEF\xBB\xBF");
const QString Seed = QStringLiteral("伊斯|1X1|6号符文|1000A0000500F87CEF03");

// The window active and the list with the keyboard, so that its keys reach it.
bool Focus(Form1 &form, QTreeView *list) {
    QApplication::setActiveWindow(&form);
    if (!QTest::qWaitForWindowActive(&form))
        return false;
    list->setFocus();
    return true;
}

void SelectRows(QTreeView *list, const QList<int> &rows) {
    list->clearSelection();
    for (const int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// A window started on a database of the given lines (CR LF each).
struct Window {
    TempAppDir Dir;
    std::unique_ptr<Form1> Form;
    explicit Window(const QStringList &lines) {
        Dir.Write(QStringLiteral("database.txt"),
                  Bom + (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
        Form = StartMainWindow(Dir);
    }
    QByteArray Database() const { return Dir.Read(QStringLiteral("database.txt")); }
};

} // namespace

class TestItemsTravel : public QObject {
    Q_OBJECT

private slots:
    void init() { m_dialogs = std::make_unique<RecordingUserDialogs>(); }
    void cleanup() { m_dialogs.reset(); }

    void shareLinesFromOneWindowPasteIntoAnother();
    void pasteReportsDuplicatesAndRefusals();
    void severalStashItemsRemovedInOneWrite();
    void severalRowsCopiedAndDeleted();
    void exportWritesTheDatabaseFormat();
    void mergeShowsWhatItAdds();
    void droppedTextIsAPaste();

private:
    std::unique_ptr<RecordingUserDialogs> m_dialogs;
};

// Ctrl+Shift+C on one window's database, Ctrl+V on another's: the records
// arrive unchanged, in one write that one undo takes back.
void TestItemsTravel::shareLinesFromOneWindowPasteIntoAnother() {
    const QString odd = QStringLiteral(" 乔丹 之石 |2X3|带:冒号 与 %|1000A000058CF97CEF03");
    Window from({Seed, odd, QStringLiteral("other|1X1||1000A0000500F87CEF03")});
    QVERIFY(from.Form);
    from.Form->SSTab1->setCurrentIndex(1);
    SelectRows(from.Form->LV_database, {0, 1});
    QVERIFY(Focus(*from.Form, from.Form->LV_database));
    QTest::keySequence(from.Form->LV_database, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    const QString shared = QGuiApplication::clipboard()->text();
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
    QTest::keySequence(to.Form->LV_database, QKeySequence(Qt::CTRL | Qt::Key_V));
    QCOMPARE(to.Database(), before + (Seed + "\r\n" + odd + "\r\n").toUtf8());
    QCOMPARE(Said(m_dialogs->Messages).last(),
             QStringLiteral("|已添加 2 条记录，跳过 0 条重复的记录，拒绝 0 条。"));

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
    const QString pasted =
        FormatShareLine({QStringLiteral("伊斯"), QStringLiteral("1X1"), QStringLiteral("6号符文"),
                         QStringLiteral("1000A0000500F87CEF03")}) +
        " " + bad + " " +
        FormatShareLine(
            {QStringLiteral("新"), QStringLiteral("1X2"), QString(), QStringLiteral("0000300000000A11")});
    window.Form->PasteText(pasted);
    QCOMPARE(window.Database(), Bom + (Seed + QStringLiteral("\r\n新|1X2||0000300000000A11\r\n")).toUtf8());
    QCOMPARE(Said(m_dialogs->Messages).last(),
             QStringLiteral("|已添加 1 条记录，跳过 1 条重复的记录，拒绝 1 条。\n"
                            "第 2 条分享文本的校验和不对：文本在传递中被改动了。"));
}

// Two of three stash items go in one write: one version, one undo step.
void TestItemsTravel::severalStashItemsRemovedInOneWrite() {
    Window window({Seed});
    QVERIFY(window.Form);
    const QByteArray stash = StashFile(3, RuneRecord(0, 0) + RuneRecord(1, 2) + RuneRecord(9, 9));
    const QString path = window.Dir.File(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, stash));
    OpenThroughFileDialog(*window.Form, *m_dialogs, path);
    const auto versionsBefore = window.Form->Stash()->Versions().size();
    SelectRows(window.Form->LV_stash, {0, 2});
    m_dialogs->AnswerYes = true;
    window.Form->RemoveFromStash();
    QCOMPARE(Said(m_dialogs->YesNoQuestions),
             QStringList{QStringLiteral("Zelk|从共享仓库文件中删除选中的 2 件物品？")});
    QCOMPARE(ReadAll(path), StashFile(1, RuneRecord(1, 2)));
    QCOMPARE(RowCount(window.Form->LV_stash), 1);
    QCOMPARE(window.Form->Stash()->Versions().size(), versionsBefore + 1);
    window.Form->UndoLastWrite();
    QCOMPARE(ReadAll(path), stash);
}

// Ctrl+C copies every selected item's text, one per line; Delete removes
// every selected database row in one write.
void TestItemsTravel::severalRowsCopiedAndDeleted() {
    Window window({Seed, QStringLiteral("b|1X1||00"), QStringLiteral("c|1X1||11")});
    QVERIFY(window.Form);
    window.Form->SSTab1->setCurrentIndex(1);
    SelectRows(window.Form->LV_database, {2, 0});
    QVERIFY(Focus(*window.Form, window.Form->LV_database));
    QTest::keySequence(window.Form->LV_database, QKeySequence(Qt::CTRL | Qt::Key_C));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1000A0000500F87CEF03\n11"));
    QCOMPARE(Said(m_dialogs->Messages), QStringList{QStringLiteral("kleZ|已复制")});
    QTest::keySequence(window.Form->LV_database, QKeySequence(Qt::Key_Delete));
    QCOMPARE(window.Database(), Bom + QByteArray("b|1X1||00\r\n"));
    m_dialogs->AnswerYesDefault = true;
    window.Form->UndoLastWrite();
    QCOMPARE(window.Database(), Bom + (Seed + "\r\nb|1X1||00\r\nc|1X1||11\r\n").toUtf8());
}

void TestItemsTravel::exportWritesTheDatabaseFormat() {
    Window window({Seed, QStringLiteral("b|1X1||00"), QStringLiteral("c|2X2|d|11")});
    QVERIFY(window.Form);
    window.Form->SSTab1->setCurrentIndex(1);
    SelectRows(window.Form->LV_database, {0, 2});
    const QString out = window.Dir.File(QStringLiteral("export.txt"));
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
    QVERIFY(WriteBytes(friendFile,
                       Bom + (QStringLiteral("b|1X1||00\r\nnew|1X1||22\r\nno record\r\n伊斯|1X1|6号符文|"
                                             "1000A0000500F87CEF03\r\nnew|1X1||22\r\nnew2|1X4||33"))
                                 .toUtf8()));
    m_dialogs->NextFileNames << friendFile;
    m_dialogs->AnswerYesDefault = true;
    const QByteArray before = window.Database();
    window.Form->MergeDatabase();
    QCOMPARE(m_dialogs->YesDefaultQuestions.size(), 1);
    QVERIFY2(m_dialogs->YesDefaultQuestions[0].Text.contains(
                 QStringLiteral("中有 2 条新记录，3 条与已有记录完全相同（跳过），1 行不是记录。")),
             qPrintable(m_dialogs->YesDefaultQuestions[0].Text));
    QCOMPARE(window.Database(), before + QByteArray("new|1X1||22\r\nnew2|1X4||33\r\n"));
    window.Form->UndoLastWrite();
    QCOMPARE(window.Database(), before);
}

void TestItemsTravel::droppedTextIsAPaste() {
    Window window({Seed});
    QVERIFY(window.Form);
    window.Form->SSTab1->setCurrentIndex(1);
    auto *data = new QMimeData;
    data->setText(QStringLiteral("[quote]") +
                  FormatShareLine({QStringLiteral("拖"), QStringLiteral("1X1"), QString(),
                                   QStringLiteral("0000300000000A11")}) +
                  QStringLiteral("[/quote]"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.Form.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.Form.get(), &drop);
    QTRY_COMPARE(window.Database(),
                 Bom + (Seed + QStringLiteral("\r\n拖|1X1||0000300000000A11\r\n")).toUtf8());
    delete data;
}

QTEST_MAIN(TestItemsTravel)
#include "test_itemstravel.moc"
