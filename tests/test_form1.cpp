// The main window driven as a user drives it: buttons clicked, the file dialog
// and the messages answered through the recording seam, the lists, the grid,
// the clipboard and the files checked afterwards.

#include "grid/stashgrid.h"
#include "tests/support/formtestsupport.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/form3.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace varnok;
using namespace varnok::test;

namespace {

const QString SeedText = QStringLiteral("伊斯|1X1|6号符文|1000A0000500F87CEF03");
const QStringList SeedRow = {QStringLiteral("伊斯"), QStringLiteral("1X1"), QStringLiteral("6号符文"),
                             QStringLiteral("1000A0000500F87CEF03")};

int SelectedIndex(const QTreeWidget *list) {
    QTreeWidgetItem *row = Form1::SelectedRow(list);
    return row ? list->indexOfTopLevelItem(row) : -1;
}

QImage Picture(const Form1 &form) {
    return form.Pic_stash->grab().toImage();
}

QPoint DrawingOrigin(const Form1 &form) {
    return form.Pic_stash->contentsRect().topLeft();
}

} // namespace

class TestForm1 : public QObject {
    Q_OBJECT

private:
    // Opens a stash file with the given bytes, written into the program directory.
    static QString OpenStash(Form1 &form, RecordingUserDialogs &dialogs, const TempAppDir &dir,
                             const QByteArray &bytes, const QString &name = QStringLiteral("stash.vlk")) {
        dir.Write(name, bytes);
        OpenThroughFileDialog(form, dialogs, dir.File(name));
        return dir.File(name);
    }

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Varnok")); }

    // ---- The window as designed --------------------------------------------

    void controlsStandWhereDesigned_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Pic_stash") << "Pic_stash" << QRect(0, 0, 369, 369) << QString();
        QTest::newRow("Cmd_open") << "Cmd_open" << QRect(392, 8, 89, 49) << "打开共享仓库";
        QTest::newRow("Cmd_copy") << "Cmd_copy" << QRect(392, 72, 89, 49) << "将选择项数据复制到剪贴板";
        QTest::newRow("Cmd_del") << "Cmd_del" << QRect(392, 136, 89, 49) << "删除列表项";
        QTest::newRow("Cmd_clear") << "Cmd_clear" << QRect(392, 200, 89, 41) << "清空共享仓库";
        QTest::newRow("Cmd_insert") << "Cmd_insert" << QRect(392, 256, 89, 41) << "导入到共享仓库";
        QTest::newRow("Cmd_exit") << "Cmd_exit" << QRect(392, 328, 89, 41) << "退出";
        QTest::newRow("TXT_fn") << "TXT_fn" << QRect(496, 8, 281, 33) << QString();
        QTest::newRow("SSTab1") << "SSTab1" << QRect(496, 48, 281, 329) << QString();
        // One row of tabs 520 twips high, the control's width shared out evenly.
        QTest::newRow("SSTab1 tab 0") << "SSTab1/0" << QRect(496, 48, 140, 35) << "共享仓库";
        QTest::newRow("SSTab1 tab 1") << "SSTab1/1" << QRect(636, 48, 141, 35) << "物品数据库";
    }

    void controlsStandWhereDesigned() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        if (name.startsWith(u"SSTab1/")) {
            const QTabBar *tabs = form->SSTab1->tabBar();
            const int tab = name.back().digitValue();
            const QRect inBar = tabs->tabRect(tab);
            QCOMPARE(QRect(tabs->mapTo(form.get(), inBar.topLeft()), inBar.size()), place);
            QCOMPARE(tabs->tabText(tab), caption);
            return;
        }
        auto *control = form->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->parentWidget(), form.get());
        QCOMPARE(control->geometry(), place);
        if (auto *button = qobject_cast<QPushButton *>(control)) {
            QCOMPARE(button->text(), caption);
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
    }

    void listsStandOnTheirPages_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("page");
        QTest::addColumn<QRect>("placeInTabControl");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<qreal>("pointSize");
        QTest::newRow("LV_stash") << "LV_stash" << 0 << QRect(8, 40, 265, 281)
                                  << QStringList{"X", "Y", "物品数据"} << QList<int>{27, 27, 200} << 9.75;
        QTest::newRow("LV_database") << "LV_database" << 1 << QRect(8, 32, 265, 289)
                                     << QStringList{"名称", "占位", "说明", "数据"}
                                     << QList<int>{96, 40, 96, 96} << 9.0;
    }

    void listsStandOnTheirPages() {
        QFETCH(QString, name);
        QFETCH(int, page);
        QFETCH(QRect, placeInTabControl);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, widths);
        QFETCH(qreal, pointSize);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        auto *list = form->findChild<QTreeWidget *>(name);
        QVERIFY(list);
        QCOMPARE(list->parentWidget(), form->SSTab1->widget(page));
        form->SSTab1->setCurrentIndex(page);
        QTRY_COMPARE(QRect(list->mapTo(form->SSTab1, QPoint(0, 0)), list->size()), placeInTabControl);
        QVERIFY(list->isVisible());
        QCOMPARE(list->columnCount(), captions.size());
        for (int c = 0; c < captions.size(); ++c) {
            QCOMPARE(list->headerItem()->text(c), captions[c]);
            QCOMPARE(list->columnWidth(c), widths[c]);
        }
        QVERIFY(!list->rootIsDecorated());
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->font().families().value(0), QStringLiteral("宋体"));
        QCOMPARE(list->font().pointSizeF(), pointSize);
    }

    void windowIsFixedWithCaptionTabsAndFonts() {
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Varnok"));
        QCOMPARE(form->size(), QSize(788, 381));
        QCOMPARE(form->minimumSize(), QSize(788, 381));
        QCOMPARE(form->maximumSize(), QSize(788, 381));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(form->SSTab1->count(), 2);
        QCOMPARE(form->SSTab1->tabText(0), QStringLiteral("共享仓库"));
        QCOMPARE(form->SSTab1->tabText(1), QStringLiteral("物品数据库"));
        QCOMPARE(form->SSTab1->font().pointSizeF(), 9.0);
        QCOMPARE(form->Pic_stash->font().families().value(0), QStringLiteral("宋体"));
        QCOMPARE(form->Pic_stash->font().pointSizeF(), 14.25);
        QVERIFY(form->TXT_fn->isReadOnly());
    }

    void keyboardFocusFollowsTheTabOrder_data() {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("start, stash page")
            << false << 0 << QStringList{"TXT_fn",   "Cmd_open", "Pic_stash", "SSTab1",
                                         "LV_stash", "Cmd_copy", "Cmd_del",   "Cmd_exit"};
        QTest::newRow("after an open, stash page")
            << true << 0 << QStringList{"TXT_fn",   "Cmd_open", "Pic_stash",  "SSTab1",    "LV_stash",
                                        "Cmd_copy", "Cmd_del",  "Cmd_insert", "Cmd_clear", "Cmd_exit"};
        QTest::newRow("after an open, database page")
            << true << 1 << QStringList{"TXT_fn",      "Cmd_open", "Pic_stash",  "SSTab1",    "Cmd_copy",
                                        "LV_database", "Cmd_del",  "Cmd_insert", "Cmd_clear", "Cmd_exit"};
    }

    void keyboardFocusFollowsTheTabOrder() {
        QFETCH(bool, opened);
        QFETCH(int, page);
        QFETCH(QStringList, order);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        if (opened)
            OpenStash(*form, dialogs, dir, OneRuneStash());
        form->SSTab1->setCurrentIndex(page);
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->TXT_fn->setFocus();
        // The control that holds the focus: the tab control lends it to its tab bar.
        const auto focusedControl = [&] {
            QWidget *w = QApplication::focusWidget();
            return w == form->SSTab1->focusProxy() ? form->SSTab1->objectName() : w->objectName();
        };
        QStringList forward;
        for (int i = 0; i < order.size(); ++i) {
            forward << focusedControl();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(forward, order);
        QCOMPARE(focusedControl(), QStringLiteral("TXT_fn"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedControl(), QStringLiteral("Cmd_exit"));
    }

    // ---- Start-up ----------------------------------------------------------

    void startLoadsTheDatabase_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("fileAfterStart");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("missing: seeded")
            << false << QByteArray() << DatabaseBytes(SeedText) << QList<QStringList>{SeedRow};
        QTest::newRow("empty: not seeded")
            << true << QByteArray("") << QByteArray("") << QList<QStringList>{};
        QTest::newRow("only the mark")
            << true << QByteArray("\xEF\xBB\xBF") << QByteArray("\xEF\xBB\xBF") << QList<QStringList>{};
        const QByteArray noMark = SeedText.toUtf8() + "\r\n";
        QTest::newRow("without the mark") << true << noMark << noMark << QList<QStringList>{SeedRow};
    }

    void startLoadsTheDatabase() {
        QFETCH(bool, present);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, fileAfterStart);
        QFETCH(QList<QStringList>, rows);
        TempAppDir dir;
        if (present)
            QVERIFY(dir.Write("database.txt", file));
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);

        QCOMPARE(dir.Read("database.txt"), fileAfterStart);
        QCOMPARE(Rows(form->LV_database), rows);
        QCOMPARE(SelectedIndex(form->LV_database), rows.isEmpty() ? -1 : 0);
        QCOMPARE(form->SSTab1->currentIndex(), 0);
        QCOMPARE(form->LV_stash->topLevelItemCount(), 0);
        QVERIFY(form->TXT_fn->text().isEmpty());
        QVERIFY(!form->Cmd_clear->isEnabled());
        QVERIFY(!form->Cmd_insert->isEnabled());
        for (QWidget *w : QList<QWidget *>{form->Cmd_open, form->Cmd_copy, form->Cmd_del, form->Cmd_exit,
                                           form->SSTab1, form->LV_stash, form->LV_database})
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(!form->Inserted);
        QCOMPARE(Said(dialogs.Messages), QStringList());
    }

    // Lines that are no records are named at start; the exit keeps the file as
    // read beside it, replacing an older copy, before it writes the records.
    void startNamesLinesThatAreNoRecords() {
        TempAppDir dir;
        const QByteArray file =
            DatabaseBytes(QStringLiteral("甲|1X2|说明 |0011\r\n\r\n坏|行\r\nx|y|z|w|v\r\n乙||| 00 \r\n|||"));
        QVERIFY(dir.Write("database.txt", file));
        QVERIFY(dir.Write("database.txt.bak", "older"));
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        QCOMPARE(
            Rows(form->LV_database),
            (QList<QStringList>{{"甲", "1X2", "说明 ", "0011"}, {"乙", "", "", " 00 "}, {"", "", "", ""}}));
        QCOMPARE(dialogs.Messages.size(), 1);
        QCOMPARE(dialogs.Messages[0].Title, QStringLiteral("Zelk"));
        const QString text = dialogs.Messages[0].Text;
        QVERIFY2(text.contains(dir.File("database.txt")) && text.contains(" 2 行") &&
                     text.contains("第 3 行"),
                 qPrintable(text));
        QCOMPARE(dir.Read("database.txt"), file);

        form->Cmd_exit->click();
        QCOMPARE(dir.Read("database.txt.bak"), file);
        QCOMPARE(dir.Read("database.txt"),
                 DatabaseBytes(QStringLiteral("甲|1X2|说明 |0011\r\n乙||| 00 \r\n|||\r\n")));
    }

    void startStopsWhenTheDatabaseCannotBeUsed_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("not UTF-8") << "bytes";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("cannot be created") << "nodir";
    }

    // The user's records must never be replaced by an empty list: the start
    // says why and stops, and nothing is written at the end either.
    void startStopsWhenTheDatabaseCannotBeUsed() {
        QFETCH(QString, fault);
        TempAppDir dir;
        QString appDir = dir.Path();
        const QByteArray invalid = DatabaseBytes(QStringLiteral("甲|1X1|")) + "\xFF\xFE|00\r\n";
        if (fault == u"bytes")
            QVERIFY(dir.Write("database.txt", invalid));
        else if (fault == u"folder")
            QVERIFY(QDir(dir.Path()).mkdir("database.txt"));
        else
            appDir = dir.File("gone");
        const QString dbPath = QDir(appDir).filePath("database.txt");

        RecordingUserDialogs dialogs;
        Form1 form(appDir);
        QVERIFY(!form.Form_Load());
        QCOMPARE(dialogs.Messages.size(), 1);
        QVERIFY2(dialogs.Messages[0].Text.contains(dbPath), qPrintable(dialogs.Messages[0].Text));
        QCOMPARE(dialogs.Messages[0].Title, QString());

        form.close();
        if (fault == u"bytes")
            QCOMPARE(dir.Read("database.txt"), invalid);
        else if (fault == u"folder")
            QVERIFY(QFileInfo(dbPath).isDir());
        else
            QVERIFY(!QFileInfo::exists(appDir));
        QCOMPARE(dialogs.Questions.size(), 0);
    }

    void programDirectoryGetsOneTrailingSeparator_data() {
        QTest::addColumn<bool>("withSeparator");
        QTest::newRow("without") << false;
        QTest::newRow("with") << true;
    }

    void programDirectoryGetsOneTrailingSeparator() {
        QFETCH(bool, withSeparator);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        Form1 form(withSeparator ? dir.Path() + u'/' : dir.Path());
        QVERIFY(form.Form_Load());
        QCOMPARE(dir.Read("database.txt"), DatabaseBytes(SeedText));
        form.Cmd_open->click();
        QCOMPARE(dialogs.LastDirectory, dir.Path() + u'/');
    }

    // ---- Opening a stash file ----------------------------------------------

    void openShowsTheItems() {
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        form->SSTab1->setCurrentIndex(1);
        const QString path = OpenStash(*form, dialogs, dir, OneRuneStash());

        QCOMPARE(dialogs.FileDialogCount, 1);
        QCOMPARE(dialogs.LastDirectory, dir.Path() + u'/');
        QCOMPARE(dialogs.LastFilter, QStringLiteral("*.vlk"));
        QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|共有1件物品"});
        QCOMPARE(Rows(form->LV_stash), (QList<QStringList>{{"0", "0", "1000A0000500F87CEF03"}}));
        QCOMPARE(SelectedIndex(form->LV_stash), 0);
        QCOMPARE(form->TXT_fn->text(), path);
        QCOMPARE(form->SSTab1->currentIndex(), 0);
        QVERIFY(form->Cmd_clear->isEnabled());
        QVERIFY(form->Cmd_insert->isEnabled());
        QCOMPARE(dir.Read("stash.vlk"), OneRuneStash());

        const QImage picture = Picture(*form);
        QVERIFY(CellHasInk(picture, DrawingOrigin(*form), 0, 0));
        QVERIFY(!CellHasInk(picture, DrawingOrigin(*form), 1, 1));
        // A repaint keeps the crosses of the last load.
        form->Pic_stash->repaint();
        QVERIFY(CellHasInk(Picture(*form), DrawingOrigin(*form), 0, 0));
    }

    void openSucceeds_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty item list") << EmptyStash() << QList<QStringList>{} << "共有0件物品";
        QTest::newRow("a cell beyond the grid")
            << TwoRuneStash() << StashRows({{2, 1}, {10, 11}}) << "共有2件物品";
    }

    void openSucceeds() {
        QFETCH(QByteArray, file);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, message);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        OpenStash(*form, dialogs, dir, file);
        QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|" + message});
        QCOMPARE(Rows(form->LV_stash), rows);
        QCOMPARE(SelectedIndex(form->LV_stash), rows.isEmpty() ? -1 : 0);
        QVERIFY(form->Cmd_clear->isEnabled());
        QVERIFY(form->Cmd_insert->isEnabled());
        QCOMPARE(CellHasInk(Picture(*form), DrawingOrigin(*form), 2, 1), !rows.isEmpty());
    }

    void openRejectsAMalformedFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("oldCrossStays");
        QTest::addColumn<QPoint>("newCross");
        QTest::newRow("no JM magic") << QByteArray("XM\x01\x00", 4) + RuneRecord(3, 3) << true
                                     << QPoint(-1, -1);
        QTest::newRow("too short for the magic") << QByteArray("J") << true << QPoint(-1, -1);
        QTest::newRow("count above records") << StashFile(2, {RuneRecord(3, 3)}) << false << QPoint(3, 3);
        QTest::newRow("first record misplaced")
            << StashFile(1, {QByteArray("\xFF", 1) + RuneRecord(3, 3)}) << false << QPoint(-1, -1);
    }

    // After a good load a rejected file keeps the page and the enabled commands,
    // and its path stays in TXT_fn for the clear and import commands.
    void openRejectsAMalformedFile() {
        QFETCH(QByteArray, file);
        QFETCH(bool, oldCrossStays);
        QFETCH(QPoint, newCross);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        OpenStash(*form, dialogs, dir, OneRuneStash(), "good.vlk");
        form->SSTab1->setCurrentIndex(1);
        dialogs.Messages.clear();

        const QString bad = OpenStash(*form, dialogs, dir, file, "bad.vlk");
        QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|格式错误"});
        QCOMPARE(form->LV_stash->topLevelItemCount(), 0);
        QCOMPARE(form->TXT_fn->text(), bad);
        QCOMPARE(form->SSTab1->currentIndex(), 1);
        QVERIFY(form->Cmd_clear->isEnabled());
        QVERIFY(form->Cmd_insert->isEnabled());
        const QImage picture = Picture(*form);
        QCOMPARE(CellHasInk(picture, DrawingOrigin(*form), 0, 0), oldCrossStays);
        if (newCross.x() >= 0)
            QVERIFY(CellHasInk(picture, DrawingOrigin(*form), newCross.x(), newCross.y()));
        QCOMPARE(dir.Read("bad.vlk"), file);
    }

    void aFailedFirstOpenKeepsClearAndImportDisabled() {
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        OpenStash(*form, dialogs, dir, StashFile(3, {RuneRecord(0, 0)}));
        QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|格式错误"});
        QVERIFY(!form->Cmd_clear->isEnabled());
        QVERIFY(!form->Cmd_insert->isEnabled());
    }

    void openThatDoesNotHappenChangesNothing_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("cancelled") << QString() << QStringList();
        QTest::newRow("no such file") << "nothing.vlk" << QStringList{"Zelk|文件不存在"};
        QTest::newRow("a folder") << "folder.vlk" << QStringList{"Zelk|文件不存在"};
    }

    void openThatDoesNotHappenChangesNothing() {
        QFETCH(QString, answer);
        QFETCH(QStringList, said);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        const QString path = OpenStash(*form, dialogs, dir, TwoRuneStash());
        form->SSTab1->setCurrentIndex(1);
        form->LV_stash->setCurrentItem(form->LV_stash->topLevelItem(1));
        dialogs.Messages.clear();
        QVERIFY(QDir(dir.Path()).mkdir("folder.vlk"));

        OpenThroughFileDialog(*form, dialogs, answer.isEmpty() ? QString() : dir.File(answer));
        QCOMPARE(dialogs.FileDialogCount, 2);
        QCOMPARE(Said(dialogs.Messages), said);
        QCOMPARE(Rows(form->LV_stash), StashRows({{2, 1}, {10, 11}}));
        QCOMPARE(SelectedIndex(form->LV_stash), 1);
        QCOMPARE(form->TXT_fn->text(), path);
        QCOMPARE(form->SSTab1->currentIndex(), 1);
        QVERIFY(CellHasInk(Picture(*form), DrawingOrigin(*form), 2, 1));
    }

    // Root reads every file, so the child that opens an unreadable one runs as "nobody".
    void openOfAnUnreadableFileSaysWhy() {
        if (IsRoot()) {
            RunUnprivileged("openOfAnUnreadableFileSaysWhy");
            return;
        }
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        const QString good = OpenStash(*form, dialogs, dir, OneRuneStash(), "good.vlk");
        dialogs.Messages.clear();
        QVERIFY(dir.Write("locked.vlk", TwoRuneStash()));
        QVERIFY(QFile::setPermissions(dir.File("locked.vlk"), QFileDevice::Permissions()));

        OpenThroughFileDialog(*form, dialogs, dir.File("locked.vlk"));
        QCOMPARE(dialogs.Messages.size(), 1);
        QCOMPARE(dialogs.Messages[0].Title, QStringLiteral("Zelk"));
        QVERIFY2(dialogs.Messages[0].Text.contains(dir.File("locked.vlk")),
                 qPrintable(dialogs.Messages[0].Text));
        QCOMPARE(form->TXT_fn->text(), good);
        QCOMPARE(Rows(form->LV_stash), (QList<QStringList>{{"0", "0", "1000A0000500F87CEF03"}}));
        QVERIFY(CellHasInk(Picture(*form), DrawingOrigin(*form), 0, 0));
    }

    // ---- Clearing ----------------------------------------------------------

    void clearEmptiesTheFileAndReloads() {
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        OpenStash(*form, dialogs, dir, TwoRuneStash());
        form->SSTab1->setCurrentIndex(1);
        dialogs.Messages.clear();

        form->Cmd_clear->click();
        QCOMPARE(dir.Read("stash.vlk"), EmptyStash());
        QCOMPARE(dialogs.FileDialogCount, 1);
        QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|共有0件物品"});
        QCOMPARE(form->LV_stash->topLevelItemCount(), 0);
        QCOMPARE(form->SSTab1->currentIndex(), 0);
        QCOMPARE(form->TXT_fn->text(), dir.File("stash.vlk"));
        QVERIFY(!CellHasInk(Picture(*form), DrawingOrigin(*form), 2, 1));
    }

    void clearWithoutAPathDoesNothing() {
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        form->Cmd_clear_Click();
        QCOMPARE(Said(dialogs.Messages), QStringList());
        QCOMPARE(dialogs.FileDialogCount, 0);
    }

    void clearOfAVanishedFileSaysSo() {
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        OpenStash(*form, dialogs, dir, TwoRuneStash());
        dialogs.Messages.clear();
        QVERIFY(QFile::remove(dir.File("stash.vlk")));

        form->Cmd_clear->click();
        QCOMPARE(Said(dialogs.Messages), QStringList{"|文件不存在"});
        QCOMPARE(Rows(form->LV_stash), StashRows({{2, 1}, {10, 11}}));
        QVERIFY(!QFileInfo::exists(dir.File("stash.vlk")));
        QVERIFY(CellHasInk(Picture(*form), DrawingOrigin(*form), 2, 1));
    }

    // A file that "nobody" may not write keeps the writer from replacing it.
    void clearThatCannotWriteSaysWhy() {
        if (IsRoot()) {
            RunUnprivileged("clearThatCannotWriteSaysWhy");
            return;
        }
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        QVERIFY(QDir(dir.Path()).mkdir("stash"));
        const QString path = OpenStash(*form, dialogs, dir, TwoRuneStash(), "stash/two.vlk");
        dialogs.Messages.clear();
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));

        form->Cmd_clear->click();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(dialogs.Messages.size(), 1);
        QCOMPARE(dialogs.Messages[0].Title, QStringLiteral("Zelk"));
        QVERIFY2(dialogs.Messages[0].Text.contains(path), qPrintable(dialogs.Messages[0].Text));
        QCOMPARE(dir.Read("stash/two.vlk"), TwoRuneStash());
        QCOMPARE(Rows(form->LV_stash), StashRows({{2, 1}, {10, 11}}));
    }

    // After a failed open the clear command names the rejected file; one that is
    // no stash is refused, not wiped.
    void clearRefusesAFileThatIsNoStash() {
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        OpenStash(*form, dialogs, dir, TwoRuneStash());
        const QString path = OpenStash(*form, dialogs, dir, "notes, not a stash\n", "notes.vlk");
        QCOMPARE(form->TXT_fn->text(), path);
        QVERIFY(form->Cmd_clear->isEnabled());
        dialogs.Messages.clear();

        form->Cmd_clear->click();
        QCOMPARE(dialogs.Messages.size(), 1);
        QCOMPARE(dialogs.Messages[0].Title, QStringLiteral("Zelk"));
        QVERIFY2(dialogs.Messages[0].Text.contains(path), qPrintable(dialogs.Messages[0].Text));
        QCOMPARE(dir.Read("notes.vlk"), QByteArray("notes, not a stash\n"));
    }

    // ---- Import and reload -------------------------------------------------

    void importReloadsWhenTheDialogImported_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("imported");
        QTest::newRow("stash page, imported") << 0 << true;
        QTest::newRow("database page, imported") << 1 << true;
        QTest::newRow("closed without import") << 0 << false;
    }

    void importReloadsWhenTheDialogImported() {
        QFETCH(int, page);
        QFETCH(bool, imported);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        OpenStash(*form, dialogs, dir, OneRuneStash());
        form->SSTab1->setCurrentIndex(page);
        dialogs.Messages.clear();

        // Stands in for the import dialog's own work: the file grows and the dialog says so.
        ModalDialogCloser closer([&](QDialog *) {
            if (imported) {
                dir.Write("stash.vlk", TwoRuneStash());
                form->Inserted = true;
            }
        });
        form->Cmd_insert->click();
        QCOMPARE(closer.SeenClasses, QStringList{"varnok::Form3"});
        QVERIFY(!form->Inserted);
        QCOMPARE(dialogs.FileDialogCount, 1);
        if (imported) {
            QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|共有2件物品"});
            QCOMPARE(Rows(form->LV_stash), StashRows({{2, 1}, {10, 11}}));
            QCOMPARE(form->SSTab1->currentIndex(), 0);
        } else {
            QCOMPARE(Said(dialogs.Messages), QStringList());
            QCOMPARE(Rows(form->LV_stash), (QList<QStringList>{{"0", "0", "1000A0000500F87CEF03"}}));
            QCOMPARE(form->SSTab1->currentIndex(), page);
        }
        // The flag is down again: a later open asks for a file.
        form->Cmd_open->click();
        QCOMPARE(dialogs.FileDialogCount, 2);
    }

    void reloadOfAFileThatCannotBeReadSaysWhy_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("vanished") << false;
        QTest::newRow("replaced by a folder") << true;
    }

    void reloadOfAFileThatCannotBeReadSaysWhy() {
        QFETCH(bool, folder);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        const QString path = OpenStash(*form, dialogs, dir, TwoRuneStash());
        dialogs.Messages.clear();

        ModalDialogCloser closer([&](QDialog *) {
            QFile::remove(path);
            if (folder)
                QDir(dir.Path()).mkdir("stash.vlk");
            form->Inserted = true;
        });
        form->Cmd_insert->click();
        QCOMPARE(closer.SeenClasses.size(), 1);
        QCOMPARE(dialogs.Messages.size(), 1);
        QCOMPARE(dialogs.Messages[0].Title, QStringLiteral("Zelk"));
        QVERIFY2(dialogs.Messages[0].Text.contains(path), qPrintable(dialogs.Messages[0].Text));
        QCOMPARE(form->TXT_fn->text(), path);
        QCOMPARE(Rows(form->LV_stash), StashRows({{2, 1}, {10, 11}}));
        QVERIFY(CellHasInk(Picture(*form), DrawingOrigin(*form), 2, 1));
        QVERIFY(!form->Inserted);
        QVERIFY(form->Cmd_clear->isEnabled());
    }

    // ---- Commands on the lists ---------------------------------------------

    void deleteRemovesTheSelectedRowOnly_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("stash page") << 0;
        QTest::newRow("database page") << 1;
    }

    void deleteRemovesTheSelectedRowOnly() {
        QFETCH(int, page);
        TempAppDir dir;
        const QByteArray db = DatabaseBytes(SeedText + "\r\n甲|2X2|说明|0011\r\n");
        QVERIFY(dir.Write("database.txt", db));
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        OpenStash(*form, dialogs, dir, TwoRuneStash());
        dialogs.Messages.clear();
        form->SSTab1->setCurrentIndex(page);
        QTreeWidget *list = page == 0 ? form->LV_stash : form->LV_database;
        QTreeWidget *other = page == 0 ? form->LV_database : form->LV_stash;
        const QList<QStringList> otherRows = Rows(other);
        const QStringList firstRow = Rows(list).first();
        list->setCurrentItem(list->topLevelItem(1));

        form->Cmd_del->click();
        QCOMPARE(Rows(list), QList<QStringList>{firstRow});
        // No row is selected afterwards: a second delete removes nothing.
        QCOMPARE(Form1::SelectedRow(list), nullptr);
        form->Cmd_del->click();
        QCOMPARE(Rows(list), QList<QStringList>{firstRow});
        QCOMPARE(Rows(other), otherRows);
        QCOMPARE(Said(dialogs.Messages), QStringList());
        QCOMPARE(dir.Read("stash.vlk"), TwoRuneStash());
        QCOMPARE(dir.Read("database.txt"), db);
        // The grid keeps the cross of a deleted stash row until the next load.
        QVERIFY(CellHasInk(Picture(*form), DrawingOrigin(*form), 2, 1));
    }

    void copyPutsTheItemTextOnTheClipboard_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stash page, not in origin form") << 0 << RuneItemText(2, 1);
        QTest::newRow("database page") << 1 << "0011";
    }

    void copyPutsTheItemTextOnTheClipboard() {
        QFETCH(int, page);
        QFETCH(QString, expected);
        TempAppDir dir;
        QVERIFY(dir.Write("database.txt", DatabaseBytes("甲|2X2|说明|0011\r\n")));
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        OpenStash(*form, dialogs, dir, TwoRuneStash());
        dialogs.Messages.clear();
        form->SSTab1->setCurrentIndex(page);
        QApplication::clipboard()->setText(QStringLiteral("before"));

        form->Cmd_copy->click();
        QCOMPARE(QApplication::clipboard()->text(), expected);
        QCOMPARE(Said(dialogs.Messages), QStringList{"kleZ|已复制"});
    }

    void doubleClickOpensTheDetails_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("stash row") << 0;
        QTest::newRow("database row") << 1;
    }

    void doubleClickOpensTheDetails() {
        QFETCH(int, page);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        OpenStash(*form, dialogs, dir, TwoRuneStash());
        form->SSTab1->setCurrentIndex(page);
        QTreeWidget *list = page == 0 ? form->LV_stash : form->LV_database;
        QTRY_VERIFY(list->isVisible());
        const QList<QStringList> before = Rows(list);

        ModalDialogCloser closer;
        const QRect row = list->visualItemRect(list->topLevelItem(0));
        // A double-click as the system delivers it: a click, then the second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(closer.SeenClasses, QStringList{"varnok::Form2"});
        QCOMPARE(Rows(list), before);
    }

    // Delete, copy, import and details on a list without rows, or with rows
    // but none selected: nothing happens, nothing is shown.
    void commandsWithoutASelectedRowDoNothing_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("withRows");
        QTest::addColumn<QString>("command");
        for (const char *command : {"delete", "copy", "import", "details"}) {
            for (int page : {0, 1}) {
                for (bool withRows : {false, true}) {
                    QTest::addRow("%s, page %d, %s", command, page, withRows ? "none selected" : "no rows")
                        << page << withRows << QString::fromLatin1(command);
                }
            }
        }
    }

    void commandsWithoutASelectedRowDoNothing() {
        QFETCH(int, page);
        QFETCH(bool, withRows);
        QFETCH(QString, command);
        TempAppDir dir;
        QVERIFY(dir.Write("database.txt", withRows ? DatabaseBytes(SeedText) : QByteArray()));
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        if (withRows)
            OpenStash(*form, dialogs, dir, TwoRuneStash());
        else // The import command needs a file that was opened; it must still do nothing.
            form->Cmd_insert->setEnabled(true);
        dialogs.Messages.clear();
        form->SSTab1->setCurrentIndex(page);
        QTreeWidget *list = page == 0 ? form->LV_stash : form->LV_database;
        list->clearSelection();
        QCOMPARE(list->topLevelItemCount() > 0, withRows);
        const QList<QStringList> stashRows = Rows(form->LV_stash);
        const QList<QStringList> dbRows = Rows(form->LV_database);
        QApplication::clipboard()->setText(QStringLiteral("before"));

        ModalDialogCloser closer;
        if (command == u"delete")
            form->Cmd_del->click();
        else if (command == u"copy")
            form->Cmd_copy->click();
        else if (command == u"import")
            form->Cmd_insert->click();
        else if (page == 0)
            form->LV_stash_DblClick();
        else
            form->LV_database_DblClick();
        QTest::qWait(20);

        QCOMPARE(closer.SeenClasses, QStringList());
        QCOMPARE(Said(dialogs.Messages), QStringList());
        QCOMPARE(Rows(form->LV_stash), stashRows);
        QCOMPARE(Rows(form->LV_database), dbRows);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(dialogs.FileDialogCount, withRows ? 1 : 0);
    }

    // ---- The real message boxes and file dialog ----------------------------

    void realDialogsArePlain_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shows");
        QTest::newRow("message with a title") << "copy"
                                              << "kleZ" << QStringList{"已复制"};
        QTest::newRow("message without a title of its own") << "clear"
                                                            << "Varnok" << QStringList{"文件不存在"};
        QTest::newRow("open-file dialog, one filter") << "open" << QString() << QStringList{"*.vlk"};
    }

    // The program's own seam is taken out: the boxes and the dialog that a user
    // sees are looked at while they are open, then closed.
    void realDialogsArePlain() {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(QStringList, shows);
        TempAppDir dir;
        std::unique_ptr<Form1> form;
        {
            RecordingUserDialogs dialogs;
            form = StartMainWindow(dir);
            QVERIFY(form);
            OpenStash(*form, dialogs, dir, OneRuneStash());
        }
        QVERIFY(QFile::remove(dir.File("stash.vlk")));
        QStringList seen;
        QString seenTitle;
        int icon = -1;
        int buttons = -1;
        QStringList filters;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                seen << box->text();
                seenTitle = box->windowTitle();
                icon = box->icon();
                buttons = int(box->standardButtons());
                box->button(QMessageBox::Ok)->click();
            } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                for (const QComboBox *types :
                     files->findChildren<QComboBox *>(QStringLiteral("fileTypeCombo")))
                    for (int i = 0; i < types->count(); ++i)
                        seen << types->itemText(i);
                filters = files->nameFilters();
                files->reject();
            }
        });
        poll.start(10);
        if (command == u"copy")
            form->Cmd_copy->click();
        else if (command == u"clear")
            form->Cmd_clear->click();
        else
            form->Cmd_open->click();
        poll.stop();
        QCOMPARE(seen, shows);
        if (command == u"open") {
            QCOMPARE(filters, shows);
            return;
        }
        QCOMPARE(seenTitle, title);
        QCOMPARE(icon, int(QMessageBox::NoIcon));
        QCOMPARE(buttons, int(QMessageBox::Ok));
    }

    // ---- Exit --------------------------------------------------------------

    void exitWritesTheDatabaseOnce_data() {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("exit button") << true;
        QTest::newRow("window close") << false;
    }

    void exitWritesTheDatabaseOnce() {
        QFETCH(bool, byButton);
        TempAppDir dir;
        QVERIFY(dir.Write("database.txt", DatabaseBytes("甲|2X2|说明|0011\r\n乙|1X1|删|22\r\n丙|1X4| |33")));
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        form->SSTab1->setCurrentIndex(1);
        form->LV_database->setCurrentItem(form->LV_database->topLevelItem(1));
        form->Cmd_del->click();
        // As the details dialog adds a record.
        new QTreeWidgetItem(form->LV_database, {"伊斯", "1X1", "6号符文", "1000A0000500F87CEF03"});

        if (byButton)
            form->Cmd_exit->click();
        else
            QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QCOMPARE(dir.Read("database.txt"),
                 DatabaseBytes("甲|2X2|说明|0011\r\n丙|1X4| |33\r\n" + SeedText + "\r\n"));
        QCOMPARE(dialogs.Questions.size(), 0);

        // Closing again after the end does not write a second time.
        QVERIFY(dir.Write("database.txt", "changed elsewhere"));
        form->close();
        QCOMPARE(dir.Read("database.txt"), QByteArray("changed elsewhere"));

        // The next start reads back the same rows.
        QVERIFY(dir.Write("database.txt",
                          DatabaseBytes("甲|2X2|说明|0011\r\n丙|1X4| |33\r\n" + SeedText + "\r\n")));
        auto again = StartMainWindow(dir);
        QVERIFY(again);
        QCOMPARE(Rows(again->LV_database),
                 (QList<QStringList>{{"甲", "2X2", "说明", "0011"}, {"丙", "1X4", " ", "33"}, SeedRow}));
    }

    void exitWithAnEmptyListWritesTheMarkOnly() {
        TempAppDir dir;
        QVERIFY(dir.Write("database.txt", ""));
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        form->Cmd_exit->click();
        QCOMPARE(dir.Read("database.txt"), QByteArray("\xEF\xBB\xBF"));
    }

    // The rows keep their texts themselves: a text set on a loaded row is what
    // the list shows and what the exit saves.
    void exitWritesATextSetOnALoadedRow() {
        TempAppDir dir;
        QVERIFY(dir.Write("database.txt", DatabaseBytes("甲|2X2|说明|0011\r\n")));
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        form->LV_database->topLevelItem(0)->setText(2, QStringLiteral("新说明"));
        QCOMPARE(form->LV_database->model()->index(0, 2).data().toString(), QStringLiteral("新说明"));
        form->Cmd_exit->click();
        QCOMPARE(dir.Read("database.txt"), DatabaseBytes("甲|2X2|新说明|0011\r\n"));
    }

    void exitThatCannotWriteAsksToRetry_data() {
        QTest::addColumn<bool>("retry");
        QTest::newRow("retried after the fault is gone") << true;
        QTest::newRow("quit without saving") << false;
    }

    // database.txt replaced by a folder cannot be written, also by root.
    void exitThatCannotWriteAsksToRetry() {
        QFETCH(bool, retry);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        QVERIFY(QFile::remove(dir.File("database.txt")));
        QVERIFY(QDir(dir.Path()).mkdir("database.txt"));
        dialogs.AnswerRetry = [&](const QString &) {
            if (retry && dialogs.Questions.size() == 2)
                QDir(dir.File("database.txt")).removeRecursively();
            return retry;
        };

        form->Cmd_exit->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(dialogs.Questions.size(), retry ? 2 : 1);
        QCOMPARE(dialogs.Questions[0].Title, QString());
        QVERIFY2(dialogs.Questions[0].Text.contains(dir.File("database.txt")),
                 qPrintable(dialogs.Questions[0].Text));
        if (retry)
            QCOMPARE(dir.Read("database.txt"), DatabaseBytes(SeedText + "\r\n"));
        else
            QVERIFY(QFileInfo(dir.File("database.txt")).isDir());
    }

    void exitRefusesARecordTheFileCannotHold_data() {
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<bool>("retry");
        QTest::newRow("| in the name, back to the window") << QStringList{"a|b", "1X1", "", "00"} << true;
        QTest::newRow("CR LF in the description, back") << QStringList{"a", "1X1", "x\r\ny", "00"} << true;
        QTest::newRow("| in the data, quit without saving") << QStringList{"a", "1X1", "", "0|0"} << false;
    }

    // Such a record would read back differently; the user may go back and
    // remove it, or give up this run's changes.
    void exitRefusesARecordTheFileCannotHold() {
        QFETCH(QStringList, record);
        QFETCH(bool, retry);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        new QTreeWidgetItem(form->LV_database, record);
        dialogs.AnswerRetry = [&](const QString &) {
            return retry;
        };

        form->Cmd_exit->click();
        QCOMPARE(dialogs.Questions.size(), 1);
        QVERIFY2(dialogs.Questions[0].Text.contains(dir.File("database.txt")),
                 qPrintable(dialogs.Questions[0].Text));
        QCOMPARE(dir.Read("database.txt"), DatabaseBytes(SeedText));
        QCOMPARE(form->isVisible(), retry);
        if (!retry)
            return;
        QCOMPARE(form->SSTab1->currentIndex(), 1);
        QCOMPARE(SelectedIndex(form->LV_database), 1);
        form->Cmd_del->click();
        form->Cmd_exit->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(dialogs.Questions.size(), 1);
        QCOMPARE(dir.Read("database.txt"), DatabaseBytes(SeedText + "\r\n"));
    }

private:
    // Runs testFunction in a child as "nobody"; skips when that cannot be done here.
    void RunUnprivileged(const char *testFunction) {
        int exitCode = -1;
        QString output;
        QString why;
        if (!RunTestAsNobody(QString::fromLatin1(testFunction), &exitCode, &output, &why))
            QSKIP(qPrintable(why));
        QVERIFY2(exitCode == 0 && output.contains(QStringLiteral(", 0 failed")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : TestForm1::") + QLatin1String(testFunction)),
                 qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("SKIP")), qPrintable(output));
    }
};

QTEST_MAIN(TestForm1)
#include "test_form1.moc"
