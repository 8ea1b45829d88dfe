// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Versions kept of the files the window writes: undo with Ctrl+Z, the history
// window on Ctrl+H, and the database list restored from a version.
#include "core/versionstore.h"
#include "core/wholefile.h"
#include "document/stashdocument.h"
#include "tests/support/formtestsupport.h"
#include "ui/form1.h"
#include "ui/form3.h"
#include "ui/historywindow.h"
#include "ui/itemlists.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace varnok;
using namespace varnok::test;

namespace {

const QString StashName = QStringLiteral("stash.vlk");

void PressUndo(Form1 &form) {
    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
}

// Answers the history window when it shows: checks nothing itself, hands its
// rows and folder text to the test, and restores row (or closes it when -1).
struct HistoryAnswer {
    bool Shown = false;
    QList<QStringList> Rows;
    QString Folder;
    QString Comparison; // what the window says a restore of the chosen row would change
    bool AllCompared = false;
};

void AnswerHistory(Form1 &form, HistoryAnswer &answer, int row) {
    QTimer::singleShot(0, &form, [&answer, row] {
        auto *window = qobject_cast<HistoryWindow *>(QApplication::activeModalWidget());
        if (!window) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        answer.Shown = true;
        // The versions are read on the window's own thread: the counts come in as they are.
        answer.AllCompared = QTest::qWaitFor([window] { return window->AllCompared(); }, 10000);
        answer.Rows = Rows(window->LV_versions);
        answer.Folder = window->Label_folder->text();
        if (row < 0) {
            QTest::mouseClick(window->Cmd_close, Qt::LeftButton);
            return;
        }
        window->LV_versions->setCurrentItem(window->LV_versions->topLevelItem(row));
        answer.Comparison = window->TXT_compare->toPlainText();
        QTest::mouseClick(window->Cmd_restore, Qt::LeftButton);
    });
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void undoAndRedoWalkTheHistory();
    void undoNamesTheTimeTheStateWasMade();
    void undoAskedAgainWhenTheFileChangedMeanwhile();
    void undoAnsweredNo();
    void realQuestionTakesEnterAsYes();
    void undoTellsOfChangeElsewhere();
    void undoOverReplacedFileAsksAgain();
    void undoWithoutVersion_data();
    void undoWithoutVersion();
    void importAndRemovalKeepVersions();
    void historyWindowRestoresChosenVersion();
    void databaseVersionRestoresList();
    void stashMenuOffersUndoAndHistory();
    void countRepairNeverSplitsAnItem();
    void historyWindowComparesOffItsThread();

private:
    std::unique_ptr<TempAppDir> Dir;
    std::unique_ptr<RecordingUserDialogs> Dialogs;
    std::unique_ptr<Form1> Form;
    QString Path;

    // The window's store, looked at from outside.
    VersionStore Store() const { return VersionStore(Dir->VersionRoot()); }
    void Open(const QByteArray &bytes);
};

void TestHistory::init() {
    Dir = std::make_unique<TempAppDir>();
    QVERIFY(Dir->IsValid());
    Dialogs = std::make_unique<RecordingUserDialogs>();
    Form = StartMainWindow(*Dir);
    QVERIFY(Form);
    Path = Dir->File(StashName);
}

void TestHistory::cleanup() {
    Form.reset();
    Dialogs.reset();
    Dir.reset();
}

void TestHistory::Open(const QByteArray &bytes) {
    QVERIFY(Dir->Write(StashName, bytes));
    OpenThroughFileDialog(*Form, *Dialogs, Path);
    QCOMPARE(Form->TXT_fn->text(), Path);
    Dialogs->Messages.clear();
}

// Four states of the stash, then Ctrl+Z three times and the redo keys twice:
// each step asks first naming the state it brings back, gives back that
// state's exact bytes and reloads as an open does; a new write ends the redo chain.
// The state an undo brings back was made when the game (or Varnok) last
// wrote that content, not when a later write replaced it.
void TestHistory::undoNamesTheTimeTheStateWasMade() {
    const QDateTime made(QDate(2020, 1, 2), QTime(3, 4, 5));
    Open(TwoRuneStash());
    {
        QFile file(Path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(made, QFileDevice::FileModificationTime));
    }
    Form->Cmd_clear->click();
    QCOMPARE(Dir->Read(StashName), EmptyStash());
    PressUndo(*Form);
    QVERIFY(!Dialogs->YesDefaultQuestions.isEmpty());
    const QString text = Dialogs->YesDefaultQuestions.last().Text;
    QVERIFY2(text.contains(QStringLiteral("回到 2020-01-02 03:04:05 时的状态")), qPrintable(text));
    QCOMPARE(Dir->Read(StashName), TwoRuneStash());
}

void TestHistory::undoAndRedoWalkTheHistory() {
    Open(TwoRuneStash());
    Form->Cmd_clear->click();
    QString reason;
    const auto append = [&](int x) {
        QCOMPARE(Form->Stash()->AppendCopies(RuneItemText(0, 0), 1, 1, 1, x, 0, &reason), WriteResult::Done);
    };
    append(0);
    append(1);
    const QList<QByteArray> states{TwoRuneStash(), EmptyStash(), StashFile(1, {RuneRecord(0, 0)}),
                                   StashFile(2, {RuneRecord(0, 0), RuneRecord(1, 0)})};
    QCOMPARE(Dir->Read(StashName), states[3]);

    const auto step = [&](bool back, int state, int count, const QString &change) {
        Dialogs->Messages.clear();
        const qsizetype asked = Dialogs->YesDefaultQuestions.size();
        if (back)
            PressUndo(*Form);
        else
            QTest::keyClick(Form.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Dialogs->YesDefaultQuestions.size(), asked + 1);
        const QString text = Dialogs->YesDefaultQuestions.last().Text;
        QVERIFY2(text.contains(Path) && text.contains(QStringLiteral("（%1 件物品）").arg(count)),
                 qPrintable(text));
        // The step's own word, and what it takes back or does again.
        QVERIFY2(text.startsWith(back ? QStringLiteral("撤销") : QStringLiteral("重做")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("的“%1”").arg(change)), qPrintable(text));
        QCOMPARE(Dir->Read(StashName), states[state]);
        QCOMPARE(Said(Dialogs->Messages), QStringList{QStringLiteral("Zelk|共有%1件物品").arg(count)});
    };
    step(true, 2, 1, QStringLiteral("导入 1 件物品"));
    step(true, 1, 0, QStringLiteral("导入 1 件物品"));
    step(true, 0, 2, QStringLiteral("清空"));
    QCOMPARE(Rows(Form->LV_stash), StashRows({{2, 1}, {10, 11}}));
    step(false, 1, 0, QStringLiteral("清空"));
    step(false, 2, 1, QStringLiteral("导入 1 件物品"));
    // Every state is still in the history.
    QList<QByteArray> kept;
    for (const KeptVersion &version : Store().Versions(Path))
        kept << ReadAll(version.Path);
    for (const QByteArray &state : {states[0], states[1], states[3]})
        QVERIFY(kept.contains(state));

    // Shift+Ctrl+Z goes forward too, up to the state before the first undo.
    Dialogs->Messages.clear();
    QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Dir->Read(StashName), states[3]);
    Dialogs->Messages.clear();
    QTest::keyClick(Form.get(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Dialogs->Messages.size(), 1);
    QVERIFY2(Dialogs->Messages[0].Text.contains(QStringLiteral("没有可以重做")),
             qPrintable(Dialogs->Messages[0].Text));
    QCOMPARE(Dir->Read(StashName), states[3]);

    // A new write after an undo ends the redo chain.
    PressUndo(*Form);
    QCOMPARE(Dir->Read(StashName), states[2]);
    Form->Cmd_clear->click();
    Dialogs->Messages.clear();
    QTest::keyClick(Form.get(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Dir->Read(StashName), EmptyStash());
    QVERIFY(Dialogs->Messages.value(0).Text.contains(QStringLiteral("没有可以重做")));
}

// The game saved the stash while the question was open: the answer was given
// to another file than the one the question named, so it is asked again,
// saying so; the newer save is kept as a version by the restore.
void TestHistory::undoAskedAgainWhenTheFileChangedMeanwhile() {
    Open(OneRuneStash());
    Form->Cmd_clear->click();
    const QByteArray game = TwoRuneStash();
    Dialogs->WhileAskedYesDefault = [&](const QString &) {
        if (Dialogs->YesDefaultQuestions.size() == 1)
            QVERIFY(Dir->Write(StashName, game));
    };
    // The keys are the window's, also while the path box has the focus.
    Form->TXT_fn->setFocus();
    QTest::keyClick(Form->TXT_fn, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Dialogs->YesDefaultQuestions.size(), 2);
    QVERIFY2(Dialogs->YesDefaultQuestions[1].Text.contains(QStringLiteral("在回答这个问题期间")),
             qPrintable(Dialogs->YesDefaultQuestions[1].Text));
    QCOMPARE(Dir->Read(StashName), OneRuneStash());
    QCOMPARE(ReadAll(Store().Versions(Path).first().Path), game);
}

void TestHistory::undoAnsweredNo() {
    Open(OneRuneStash());
    Form->Cmd_clear->click();
    Dialogs->Messages.clear();
    Dialogs->AnswerYesDefault = false;
    PressUndo(*Form);
    QCOMPARE(Dialogs->YesDefaultQuestions.size(), 1);
    QCOMPARE(Dir->Read(StashName), EmptyStash());
    QVERIFY(Dialogs->Messages.isEmpty());
    QCOMPARE(Store().Versions(Path).size(), 1);
}

// With the real message boxes: Enter on the question restores, since Yes is
// its default button.
void TestHistory::realQuestionTakesEnterAsYes() {
    Open(OneRuneStash());
    Form->Cmd_clear->click();
    Dialogs.reset(); // the real dialogs from here on
    QStringList boxes;
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&boxes] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        const bool yesDefault =
            box->button(QMessageBox::Yes) && box->defaultButton() == box->button(QMessageBox::Yes);
        boxes << box->windowTitle() + (yesDefault ? QStringLiteral("|Yes default") : QStringLiteral("|"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    answer.start(20);
    PressUndo(*Form);
    answer.stop();
    QCOMPARE(boxes.size(), 2); // the question, then the count message of the reload
    QCOMPARE(boxes, (QStringList{QStringLiteral("Zelk|Yes default"), QStringLiteral("Zelk|")}));
    QCOMPARE(Dir->Read(StashName), OneRuneStash());
}

// Another program (the game) wrote the file after Varnok: the question says so.
void TestHistory::undoTellsOfChangeElsewhere() {
    Open(OneRuneStash());
    Form->Cmd_clear->click();
    QVERIFY(Dir->Write(StashName, TwoRuneStash()));
    Dialogs->AnswerYesDefault = false;
    PressUndo(*Form);
    QCOMPARE(Dialogs->YesDefaultQuestions.size(), 1);
    QVERIFY2(Dialogs->YesDefaultQuestions[0].Text.contains(QStringLiteral("其他程序")),
             qPrintable(Dialogs->YesDefaultQuestions[0].Text));
}

// Another program renamed a new file over the stash before Varnok read it
// again: the undo writes nothing over a file Varnok has not read; it reads the
// file, asks again, and only then restores (keeping what it replaces).
void TestHistory::undoOverReplacedFileAsksAgain() {
    Open(OneRuneStash());
    Form->Cmd_clear->click();
    QVERIFY(Dir->Write(QStringLiteral("new.vlk"), TwoRuneStash()));
    QCOMPARE(::rename(QFile::encodeName(Dir->File(QStringLiteral("new.vlk"))).constData(),
                      QFile::encodeName(Path).constData()),
             0);
    Dialogs->Messages.clear();
    PressUndo(*Form);
    QCOMPARE(Dialogs->YesDefaultQuestions.size(), 2);
    QCOMPARE(Dir->Read(StashName), OneRuneStash());
    QCOMPARE(ReadAll(Store().Versions(Path).first().Path), TwoRuneStash());
    QCOMPARE(Form->LV_stash->model()->rowCount(), 1);
}

void TestHistory::undoWithoutVersion_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("said");

    QTest::newRow("no stash open") << false << QStringLiteral("没有打开的共享仓库");
    QTest::newRow("nothing kept of the open stash") << true << QStringLiteral("没有更早的版本可以撤销");
}

void TestHistory::undoWithoutVersion() {
    QFETCH(bool, open);
    QFETCH(QString, said);
    if (open)
        Open(OneRuneStash());
    PressUndo(*Form);
    QVERIFY(Dialogs->YesDefaultQuestions.isEmpty());
    QCOMPARE(Dialogs->Messages.size(), 1);
    QCOMPARE(Dialogs->Messages[0].Title, QStringLiteral("Zelk"));
    QVERIFY2(Dialogs->Messages[0].Text.contains(said), qPrintable(Dialogs->Messages[0].Text));
    if (open)
        QCOMPARE(Dir->Read(StashName), OneRuneStash());
}

// The import dialog and the removal write through the window's store as well.
void TestHistory::importAndRemovalKeepVersions() {
    Open(OneRuneStash());
    QTimer::singleShot(0, Form.get(), [] {
        auto *dialog = qobject_cast<Form3 *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        dialog->Combo_X->setCurrentIndex(5);
        dialog->TXT_num->setText(QStringLiteral("1"));
        QTest::mouseClick(dialog->Cmd_insert, Qt::LeftButton);
    });
    Form->Cmd_insert->click();
    const QByteArray imported = Dir->Read(StashName);
    QCOMPARE(imported.size(), OneRuneStash().size() + 10);
    QCOMPARE(Store().Versions(Path).size(), 1);
    QCOMPARE(ReadAll(Store().Versions(Path)[0].Path), OneRuneStash());

    Dialogs->AnswerYes = true;
    SelectRow(Form->LV_stash, 1);
    Form->RemoveFromStash();
    QCOMPARE(Dir->Read(StashName), OneRuneStash());
    QCOMPARE(Store().Versions(Path).size(), 2);
    QCOMPARE(ReadAll(Store().Versions(Path)[0].Path), imported);
}

void TestHistory::historyWindowRestoresChosenVersion() {
    QVERIFY(Dir->Write(StashName, OneRuneStash()));
    VersionStore store = Store();
    QVERIFY(ReplaceWholeFile(Path, TwoRuneStash(), nullptr, &store));
    QVERIFY(ReplaceWholeFile(Path, "not a stash", nullptr, &store));
    QVERIFY(ReplaceWholeFile(Path, EmptyStash(), nullptr, &store));
    Open(EmptyStash());

    HistoryAnswer answer;
    AnswerHistory(*Form, answer, 2);
    QTest::keyClick(Form.get(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(answer.Shown && answer.AllCompared);
    QCOMPARE(answer.Rows.size(), 3);
    QCOMPARE(answer.Rows[0][1], QStringLiteral("11 字节"));
    QCOMPARE(answer.Rows[0][2], QStringLiteral("格式错误"));
    QCOMPARE(answer.Rows[1][2], QStringLiteral("2 件物品"));
    QCOMPARE(answer.Rows[2][2], QStringLiteral("1 件物品"));
    QVERIFY2(answer.Comparison.contains(QStringLiteral("会带回 1 件物品，去掉 0 件物品")) &&
                 answer.Comparison.contains(QStringLiteral("格子 X 0, Y 0：") + RuneItemText(0, 0)),
             qPrintable(answer.Comparison));
    QVERIFY2(answer.Folder.contains(store.FolderFor(Path)), qPrintable(answer.Folder));
    QCOMPARE(Dialogs->YesDefaultQuestions.size(), 1);
    QVERIFY(Dialogs->YesDefaultQuestions[0].Text.contains(QStringLiteral("1 件物品")));
    QCOMPARE(Dir->Read(StashName), OneRuneStash());
    QCOMPARE(Said(Dialogs->Messages), QStringList{QStringLiteral("Zelk|共有1件物品")});
    QCOMPARE(store.Versions(Path).size(), 4);
    QCOMPARE(ReadAll(store.Versions(Path)[0].Path), EmptyStash());
}

// The database list takes the version's records, and the file gets them at
// once, keeping what it held then as a version.
void TestHistory::databaseVersionRestoresList() {
    Form.reset();
    const QString dbPath = Dir->File(QStringLiteral("database.txt"));
    const QByteArray older = DatabaseBytes(QStringLiteral("旧|1X1|甲|00\r\n旧二|2X2|乙|11\r\n"));
    const QByteArray newer = DatabaseBytes(QStringLiteral("新|1X2|丙|22\r\n"));
    QVERIFY(Dir->Write(QStringLiteral("database.txt"), older));
    VersionStore store = Store();
    QVERIFY(ReplaceWholeFile(dbPath, newer, nullptr, &store));
    Form = StartMainWindow(*Dir);
    QVERIFY(Form);
    Form->SSTab1->setCurrentIndex(1);

    HistoryAnswer answer;
    AnswerHistory(*Form, answer, 0);
    QTest::keyClick(Form.get(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(answer.Shown && answer.AllCompared);
    QCOMPARE(answer.Rows.size(), 1);
    QCOMPARE(answer.Rows[0][2], QStringLiteral("2 条记录"));
    QVERIFY2(answer.Comparison.contains(QStringLiteral("会带回 2 条记录，去掉 1 条记录")) &&
                 answer.Comparison.contains(QStringLiteral("旧二|2X2|乙|11")) &&
                 answer.Comparison.contains(QStringLiteral("新|1X2|丙|22")),
             qPrintable(answer.Comparison));
    QCOMPARE(Dialogs->YesDefaultQuestions.size(), 1);
    QCOMPARE(Rows(Form->LV_database),
             (QList<QStringList>{{"旧", "1X1", "甲", "00"}, {"旧二", "2X2", "乙", "11"}}));
    QCOMPARE(Dir->Read(QStringLiteral("database.txt")), older);
    QCOMPARE(ReadAll(store.Versions(dbPath).value(0).Path), newer);

    Form->Cmd_exit->click();
    QCOMPARE(Dir->Read(QStringLiteral("database.txt")), older);
}

// Others add their own entries to the same menu; these act on the file and
// need no selected row.
void TestHistory::stashMenuOffersUndoAndHistory() {
    QMenu menu;
    Form->FillListMenu(menu, Form->LV_stash);
    QStringList enabled;
    for (const QAction *entry : menu.actions())
        if (entry->isEnabled())
            enabled << entry->text();
    QVERIFY2(enabled.contains(QStringLiteral("撤销")) && enabled.contains(QStringLiteral("重做")) &&
                 enabled.contains(QStringLiteral("历史版本")),
             qPrintable(enabled.join(u',')));
    for (QAction *entry : menu.actions())
        if (entry->text() == QStringLiteral("撤销"))
            entry->trigger();
    QCOMPARE(Dialogs->Messages.size(), 1);
    QVERIFY(Dialogs->Messages[0].Text.contains(QStringLiteral("没有打开的共享仓库")));
}

// Two items, the second holding a start pattern in its bytes: the reader
// finds three records. The repair question says why and lists them, and the
// default answer writes nothing; after a repair, removing the first half of
// the split item warns before it asks.
void TestHistory::countRepairNeverSplitsAnItem() {
    const QByteArray second =
        RuneRecord(1, 0) + QByteArray::fromHex("1122") + RuneRecord(5, 5) + QByteArray::fromHex("3344");
    const QByteArray file = StashFile(2, RuneRecord(0, 0) + second);
    Open(file);
    QCOMPARE(Form->LV_stash->model()->rowCount(), 0);

    Form->RepairStashCount();
    QCOMPARE(Dialogs->YesNoQuestions.size(), 1);
    const QString question = Dialogs->YesNoQuestions[0].Text;
    for (const QString &said :
         {QStringLiteral("实际找到 3 件"), QStringLiteral("开始标记"), QStringLiteral("多出的 1 件"),
          QStringLiteral("1. 格子 X 0, Y 0：10 00 A0"), QStringLiteral("2. 格子 X 1, Y 0：10 00 A0"),
          QStringLiteral("3. 格子 X 5, Y 5：10 00 A0 00 05 54 F9 7C…（多出）")})
        QVERIFY2(question.contains(said), qPrintable(question + QStringLiteral("\n-- lacks: ") + said));
    QCOMPARE(Dir->Read(StashName), file);

    Dialogs->AnswerYes = true;
    Form->RepairStashCount();
    QCOMPARE(Dir->Read(StashName).mid(2, 2), QByteArray("\x03\x00", 2));
    QCOMPARE(Form->LV_stash->model()->rowCount(), 3);

    Dialogs->AnswerYes = false;
    Dialogs->YesNoQuestions.clear();
    for (const int row : {0, 1, 2}) {
        SelectRow(Form->LV_stash, row);
        Form->RemoveFromStash();
    }
    QCOMPARE(Dialogs->YesNoQuestions.size(), 3);
    QVERIFY(!Dialogs->YesNoQuestions[0].Text.contains(QStringLiteral("一半")));
    QVERIFY(Dialogs->YesNoQuestions[1].Text.startsWith(QStringLiteral("注意：")));
    QVERIFY(Dialogs->YesNoQuestions[2].Text.contains(QStringLiteral("一半")));
    QCOMPARE(Dir->Read(StashName).size(), file.size());
}

// Reading and comparing a version can take long (a large database): the
// window's thread goes on with its events meanwhile, and each row's count and
// comparison arrive when ready.
void TestHistory::historyWindowComparesOffItsThread() {
    const QList<VersionRow> rows(
        5, VersionRow{QStringLiteral("2026-12-13 04:00:00"), QStringLiteral("1 字节"), QString()});
    const auto slowCompare = [](int row) {
        QThread::msleep(300);
        VersionDifference difference;
        difference.Readable = true;
        difference.Count = row;
        difference.Back = QStringList{QStringLiteral("格子 X %1, Y 0：00").arg(row)};
        return difference;
    };
    HistoryWindow window(Path, Dir->VersionRoot(), rows, nullptr, slowCompare, QStringLiteral("件物品"));
    window.show();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] {
        longest = qMax(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(10);
    QVERIFY(QTest::qWaitFor([&] { return window.AllCompared(); }, 10000));
    QVERIFY2(longest < 250, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
    window.LV_versions->setCurrentItem(window.LV_versions->topLevelItem(3));
    QCOMPARE(window.LV_versions->topLevelItem(3)->text(2), QStringLiteral("3 件物品"));
    QVERIFY2(window.TXT_compare->toPlainText().contains(QStringLiteral("会带回 1 件物品，去掉 0 件物品")) &&
                 window.TXT_compare->toPlainText().contains(QStringLiteral("格子 X 3, Y 0：00")),
             qPrintable(window.TXT_compare->toPlainText()));
}

QTEST_MAIN(TestHistory)
#include "test_history.moc"
