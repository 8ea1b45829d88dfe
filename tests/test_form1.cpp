// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window driven as a user drives it: buttons clicked, the file dialog
// and the messages answered through the recording seam, the lists, the grid,
// the clipboard and the files checked afterwards.

#include "core/fileat.h"
#include "core/itemrecord.h"
#include "document/databasedocument.h"
#include "document/databasemodel.h"
#include "grid/stashgrid.h"
#include "tests/support/formtestsupport.h"
#include "tests/support/testpass.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/form3.h"
#include "ui/itemlists.h"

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
#include <QPoint>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cerrno>
#include <cstdio>
#include <memory>

using namespace varnok;
using namespace varnok::test;

namespace {

// The record a start writes into a database.txt that does not exist, as the "missing: seeded" row
// of startLoadsTheDatabase expects. It has four fields split by '|': name, size code, description
// and item text. Most tests compare file bytes against DatabaseBytes built from it, because init
// starts every window without a database.txt.
const QString SeedText = QStringLiteral("伊斯|1X1|6号符文|1000A0000500F87CEF03");
// The seed record split into the four columns that LV_database shows, so it can be compared
// directly with Rows(Form->LV_database).
const QStringList SeedRow = {QStringLiteral("伊斯"), QStringLiteral("1X1"), QStringLiteral("6号符文"),
                             QStringLiteral("1000A0000500F87CEF03")};

// Gives -1 when no row is selected, which is why the start and open tests expect -1 for an empty
// list and 0 otherwise.
int SelectedIndex(const QTreeView *list) {
    return Form1::SelectedRow(list);
}

// grab() renders the picture box again into a pixmap, so the image shows what a paint draws now.
// It is not read from the screen; openShowsTheItems reads the screen with grabWindow for that.
QImage Picture(const Form1 &form) {
    return form.Pic_stash->grab().toImage();
}

// The corner of the contents rectangle, inside the picture's frame. CellHasInk counts grid cells
// from this point, so every cross check passes it together with the picture image.
QPoint DrawingOrigin(const Form1 &form) {
    return form.Pic_stash->contentsRect().topLeft();
}

// Counts the paint events that a widget receives.
class PaintCounter : public QObject {
public:
    // Only installs itself as a filter on the widget; it does not own the widget or change its
    // events.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    // Read by QTRY_VERIFY while events run, so a paint that arrives after the call that asked for
    // it is still counted.
    int Count = 0;

protected:
    // Counts and then passes the event on, since the base class returns false. The paint still
    // reaches the widget and draws as usual.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++Count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// A Qt Test class: each private slot without _data is a case, its _data slot gives the rows it
// runs once each, and init and cleanup run around every row.
class TestForm1 : public QObject {
    Q_OBJECT

private:
    // Every test starts with a main window shown in a program directory of its
    // own, database.txt seeded, the program's messages and file dialog answered.
    std::unique_ptr<TempAppDir> Dir;
    // Gets the program's messages, questions and file dialog calls instead of real boxes. Tests
    // read Messages, Questions, FileDialogCount and LastDirectory, and set AnswerRetry or
    // AnswerExitWrite to choose the answers.
    std::unique_ptr<RecordingUserDialogs> Dialogs;
    // The window under test. It is reset before Dialogs and Dir in cleanup and StartWith, so it
    // goes while its recorder and folder still exist.
    std::unique_ptr<Form1> Form;

    // Starts the window again on a database.txt of the test's own; a null
    // array starts it without one.
    bool StartWith(const QByteArray &database) {
        // The running window goes first, so the next start reads the bytes written here and not a
        // file that window still works with.
        Form.reset();
        // A null array and an empty one differ: QByteArray() is null and removes the file, while
        // QByteArray("") writes a file of zero bytes. startLoadsTheDatabase uses both. A failed
        // removal or write returns false, so the caller's QVERIFY stops the case before any window
        // starts.
        if (database.isNull() ? !QFile::remove(Dir->File("database.txt"))
                              : !Dir->Write("database.txt", database))
            return false;
        // StartMainWindow gives null when the window cannot start, and that becomes the false the
        // callers verify.
        Form = StartMainWindow(*Dir);
        return Form != nullptr;
    }

    // Opens a stash file with the given bytes, written into the program directory.
    QString OpenStash(const QByteArray &bytes, const QString &name = QStringLiteral("stash.vlk")) {
        // Answers the open command's file dialog with the written file and clicks it. The path is
        // returned so the test can compare it with TXT_fn and with message texts.
        Dir->Write(name, bytes);
        OpenThroughFileDialog(*Form, *Dialogs, Dir->File(name));
        return Dir->File(name);
    }

private slots:
    // Set once for the whole run. windowIsFixedWithCaptionTabsAndFonts expects "Varnok" as the
    // window title, and realDialogsArePlain expects it as the title of a message box that has none
    // of its own.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Varnok")); }

    void init() {
        VARNOK_SLOW_CASES("startShowsTheDatabaseAsItIsAtLoad", "commandsWithoutASelectedRowDoNothing",
                          "twoWindowsKeepBothRecords", "unwrittenRecordsAreRescued",
                          "importRunsTheDialogAndReloads", "openOfAnUnreadableFileSaysWhy",
                          "clearThatCannotWriteSaysWhy");
        // Every case gets a new program directory, so database.txt, stash files and kept versions
        // from one case never reach another.
        Dir = std::make_unique<TempAppDir>();
        // A new recorder per case, so counts start at zero; for example openShowsTheItems can
        // expect FileDialogCount to be 1 after one open.
        Dialogs = std::make_unique<RecordingUserDialogs>();
        // The folder has no database.txt here, so the start seeds it with SeedText, as
        // recordTheFileCannotHoldIsRefused shows when it expects DatabaseBytes(SeedText + "\r\n")
        // after exit.
        Form = StartMainWindow(*Dir);
        // If the window does not start, the QVERIFY fails in init and the case body does not run.
        QVERIFY(Form);
    }

    // The window is torn down before the recorder it reports to and before the folder whose files
    // it may still write.
    void cleanup() {
        Form.reset();
        Dialogs.reset();
        Dir.reset();
    }

    // ---- The window as designed --------------------------------------------

    void controlsStandWhereDesigned_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("caption");
        // Rectangles are the window's own pixel coordinates, because the case checks that each
        // control's parent is the window before it compares geometry(). The picture has no
        // caption, so the empty QString is never compared.
        QTest::newRow("Pic_stash") << "Pic_stash" << QRect(0, 0, 369, 369) << QString();
        QTest::newRow("Cmd_open") << "Cmd_open" << QRect(392, 8, 89, 49) << "打开共享仓库";
        QTest::newRow("Cmd_copy") << "Cmd_copy" << QRect(392, 72, 89, 49) << "将选择项数据复制到剪贴板";
        QTest::newRow("Cmd_del") << "Cmd_del" << QRect(392, 136, 89, 49) << "删除列表项";
        QTest::newRow("Cmd_clear") << "Cmd_clear" << QRect(392, 200, 89, 41) << "清空共享仓库";
        QTest::newRow("Cmd_insert") << "Cmd_insert" << QRect(392, 256, 89, 41) << "导入到共享仓库";
        QTest::newRow("Cmd_exit") << "Cmd_exit" << QRect(392, 328, 89, 41) << "退出";
        // TXT_fn and SSTab1 are no push buttons, so only their place is checked and their empty
        // caption is never used.
        QTest::newRow("TXT_fn") << "TXT_fn" << QRect(496, 8, 281, 33) << QString();
        QTest::newRow("SSTab1") << "SSTab1" << QRect(496, 48, 281, 329) << QString();
        // One row of tabs 520 twips high, the control's width shared out evenly.
        QTest::newRow("SSTab1 tab 0") << "SSTab1/0" << QRect(496, 48, 140, 35) << "共享仓库";
        // The tab control is 281 wide and the two tabs share it as 140 and 141, so tab 1 starts at
        // 496 + 140 = 636. At 15 twips to a pixel, 520 twips rounds to the 35 shown.
        QTest::newRow("SSTab1 tab 1") << "SSTab1/1" << QRect(636, 48, 141, 35) << "物品数据库";
    }

    void controlsStandWhereDesigned() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);
        // Tab rows are named "SSTab1/<n>" and are measured on the tab bar, because a tab is not a
        // widget findChild could find.
        if (name.startsWith(u"SSTab1/")) {
            const QTabBar *tabs = Form->SSTab1->tabBar();
            // Reads one digit, so only tab indexes 0 to 9 can be named this way.
            const int tab = name.back().digitValue();
            const QRect inBar = tabs->tabRect(tab);
            // tabRect is in the tab bar's coordinates; its corner is mapped into the window to
            // compare it with the window coordinates in the data.
            QCOMPARE(QRect(tabs->mapTo(Form.get(), inBar.topLeft()), inBar.size()), place);
            QCOMPARE(tabs->tabText(tab), caption);
            return;
        }
        // findChild searches the whole widget tree by object name, so the parent check below is
        // what confirms the control sits directly on the window.
        auto *control = Form->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->parentWidget(), Form.get());
        QCOMPARE(control->geometry(), place);
        if (auto *button = qobject_cast<QPushButton *>(control)) {
            QCOMPARE(button->text(), caption);
            // Both default flags must be off, so Enter does not fall to any of these buttons as a
            // default button.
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
        // The stash list shows X, Y and item data at 9.75 points; the database list shows four
        // columns at 9 points. Places are relative to SSTab1, not to the page.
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
        auto *list = Form->findChild<QTreeView *>(name);
        QVERIFY(list);
        // Each list must be a child of its own page widget, so switching tabs shows and hides it
        // with the page.
        QCOMPARE(list->parentWidget(), Form->SSTab1->widget(page));
        Form->SSTab1->setCurrentIndex(page);
        // QTRY_COMPARE keeps processing events until the newly shown page is laid out, because the
        // place is read only after the tab switch.
        QTRY_COMPARE(QRect(list->mapTo(Form->SSTab1, QPoint(0, 0)), list->size()), placeInTabControl);
        QVERIFY(list->isVisible());
        // The model's column count must equal the number of captions, so the loop below also
        // covers every column width.
        QCOMPARE(list->model()->columnCount(), captions.size());
        for (int c = 0; c < captions.size(); ++c) {
            QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
            QCOMPARE(list->columnWidth(c), widths[c]);
        }
        // No root decoration: the rows are a flat list with no expand markers, which the pixel
        // widths above assume.
        QVERIFY(!list->rootIsDecorated());
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        // Only the first family in the list is checked, so fallback families after it are free.
        QCOMPARE(list->font().families().value(0), QStringLiteral("宋体"));
        QCOMPARE(list->font().pointSizeF(), pointSize);
    }

    void windowIsFixedWithCaptionTabsAndFonts() {
        QCOMPARE(Form->windowTitle(), QStringLiteral("Varnok"));
        // Size, minimum and maximum are all 788 by 381, which means the user cannot resize the
        // window.
        QCOMPARE(Form->size(), QSize(788, 381));
        QCOMPARE(Form->minimumSize(), QSize(788, 381));
        QCOMPARE(Form->maximumSize(), QSize(788, 381));
        const Qt::WindowFlags flags = Form->windowFlags();
        // A close button but no minimize or maximize button, matching the fixed size above.
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(Form->SSTab1->count(), 2);
        QCOMPARE(Form->SSTab1->tabText(0), QStringLiteral("共享仓库"));
        QCOMPARE(Form->SSTab1->tabText(1), QStringLiteral("物品数据库"));
        QCOMPARE(Form->SSTab1->font().pointSizeF(), 9.0);
        QCOMPARE(Form->Pic_stash->font().families().value(0), QStringLiteral("宋体"));
        QCOMPARE(Form->Pic_stash->font().pointSizeF(), 14.25);
        QVERIFY(Form->TXT_fn->isReadOnly());
    }

    // The window starts with the focus on the first control of the tab order.
    void keyboardFocusStartsOnTheFileBox() {
        // Focus is only given to a window once it is active, so the check waits for that first.
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        QCOMPARE(QApplication::focusWidget(), Form->TXT_fn);
        // One Tab from the file box reaches the open button, the second control in the tab order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form->Cmd_open);
    }

    void keyboardFocusFollowsTheTabOrder_data() {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("order");
        // Before any open, Cmd_insert and Cmd_clear are disabled (startLoadsTheDatabase checks
        // this), and Tab skips disabled controls, so they are missing from this row.
        QTest::newRow("start, stash page")
            << false << 0 << QStringList{"TXT_fn",   "Cmd_open", "Pic_stash", "SSTab1",
                                         "LV_stash", "Cmd_copy", "Cmd_del",   "Cmd_exit"};
        // After an open both commands are enabled and come after Cmd_del, with Cmd_insert first.
        QTest::newRow("after an open, stash page")
            << true << 0 << QStringList{"TXT_fn",   "Cmd_open", "Pic_stash",  "SSTab1",    "LV_stash",
                                        "Cmd_copy", "Cmd_del",  "Cmd_insert", "Cmd_clear", "Cmd_exit"};
        // On the database page the hidden LV_stash drops out, and LV_database comes after Cmd_copy
        // rather than before it: the tab order puts it there.
        QTest::newRow("after an open, database page")
            << true << 1 << QStringList{"TXT_fn",      "Cmd_open", "Pic_stash",  "SSTab1",    "Cmd_copy",
                                        "LV_database", "Cmd_del",  "Cmd_insert", "Cmd_clear", "Cmd_exit"};
    }

    void keyboardFocusFollowsTheTabOrder() {
        QFETCH(bool, opened);
        QFETCH(int, page);
        QFETCH(QStringList, order);
        if (opened)
            OpenStash(OneRuneStash());
        Form->SSTab1->setCurrentIndex(page);
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        // Starts from the file box whatever control was focused after the open or the tab switch.
        Form->TXT_fn->setFocus();
        // The control that holds the focus: the tab control lends it to its tab bar.
        const auto focusedControl = [&] {
            QWidget *w = QApplication::focusWidget();
            // A QTabWidget's focus proxy is its tab bar, so focus on the bar is reported under the
            // tab control's name to match the order list.
            return w == Form->SSTab1->focusProxy() ? Form->SSTab1->objectName() : w->objectName();
        };
        QStringList forward;
        // Records the focused control and then presses Tab, once for each entry. After
        // order.size() presses the focus should have wrapped back to TXT_fn, which the next checks
        // confirm.
        for (int i = 0; i < order.size(); ++i) {
            forward << focusedControl();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(forward, order);
        QCOMPARE(focusedControl(), QStringLiteral("TXT_fn"));
        // Shift+Tab from the first control must wrap to the last one, so the order is a closed
        // loop both ways.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedControl(), QStringLiteral("Cmd_exit"));
    }

    // ---- Start-up ----------------------------------------------------------

    void startLoadsTheDatabase_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("fileAfterStart");
        QTest::addColumn<QList<QStringList>>("rows");
        // A missing database.txt is created holding the seed record, and that record is the only
        // row.
        QTest::newRow("missing: seeded")
            << false << QByteArray() << DatabaseBytes(SeedText) << QList<QStringList>{SeedRow};
        // A file of zero bytes counts as present: it stays empty and gets no seed, and the list
        // has no rows.
        QTest::newRow("empty: not seeded")
            << true << QByteArray("") << QByteArray("") << QList<QStringList>{};
        // A file holding only the UTF-8 byte order mark is kept byte for byte and yields no rows.
        QTest::newRow("only the mark")
            << true << QByteArray("\xEF\xBB\xBF") << QByteArray("\xEF\xBB\xBF") << QList<QStringList>{};
        // A file without the mark is read all the same and is not rewritten with one.
        const QByteArray noMark = SeedText.toUtf8() + "\r\n";
        QTest::newRow("without the mark") << true << noMark << noMark << QList<QStringList>{SeedRow};
    }

    void startLoadsTheDatabase() {
        QFETCH(bool, present);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, fileAfterStart);
        QFETCH(QList<QStringList>, rows);
        // present false passes a null array, so StartWith removes the file and the start sees no
        // database.txt.
        QVERIFY(StartWith(present ? file : QByteArray()));

        // The start writes only the seed for a missing file; in every other row the bytes must be
        // unchanged.
        QCOMPARE(Dir->Read("database.txt"), fileAfterStart);
        QCOMPARE(Rows(Form->LV_database), rows);
        // The first database row is selected when there is one, and nothing is selected when the
        // list is empty.
        QCOMPARE(SelectedIndex(Form->LV_database), rows.isEmpty() ? -1 : 0);
        QCOMPARE(Form->SSTab1->currentIndex(), 0);
        QCOMPARE(RowCount(Form->LV_stash), 0);
        QVERIFY(Form->TXT_fn->text().isEmpty());
        // Clear and import stay disabled until a stash file has been opened, while the commands
        // below are enabled from the start.
        QVERIFY(!Form->Cmd_clear->isEnabled());
        QVERIFY(!Form->Cmd_insert->isEnabled());
        for (QWidget *w : QList<QWidget *>{Form->Cmd_open, Form->Cmd_copy, Form->Cmd_del, Form->Cmd_exit,
                                           Form->SSTab1, Form->LV_stash, Form->LV_database})
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        // Inserted is the flag the import command raises; it must start down.
        QVERIFY(!Form->Inserted);
        QCOMPARE(Said(Dialogs->Messages), QStringList());
    }

    // Lines that are no records are named at start and kept: a save appends
    // its line after them, the exit changes nothing more, and a file the
    // player keeps beside it under a name of their own is never touched.
    void startNamesLinesThatAreNoRecords() {
        const QByteArray file =
            DatabaseBytes(QStringLiteral("甲|1X2|说明 |0011\r\n\r\n坏|行\r\nx|y|z|w|v\r\n乙||| 00 \r\n|||"));
        // A file beside database.txt under another name; the exit must leave its bytes alone.
        QVERIFY(Dir->Write("database.txt.bak", "older"));
        QVERIFY(StartWith(file));
        QCOMPARE(
            Rows(Form->LV_database),
            (QList<QStringList>{{"甲", "1X2", "说明 ", "0011"}, {"乙", "", "", " 00 "}, {"", "", "", ""}}));
        QCOMPARE(Dialogs->Messages.size(), 1);
        QCOMPARE(Dialogs->Messages[0].Title, QStringLiteral("Zelk"));
        const QString text = Dialogs->Messages[0].Text;
        QVERIFY2(text.contains(Dir->File("database.txt")) && text.contains(" 2 行") &&
                     text.contains("第 3 行"),
                 qPrintable(text));
        // Naming the lines does not rewrite the file; they stay in it.
        QCOMPARE(Dir->Read("database.txt"), file);

        // AddRecord writes to database.txt at once; ok() reports whether the write went through.
        QVERIFY(Form->Database()->AddRecord({"丁", "1X1", "", "0A"}).ok());
        // The old last line had no line end, so the save adds "\r\n" to end it and then appends
        // the new record with its own "\r\n".
        const QByteArray saved = file + "\r\n" + QStringLiteral("丁|1X1||0A\r\n").toUtf8();
        QCOMPARE(Dir->Read("database.txt"), saved);
        // The exit finds nothing left to write, so database.txt.bak stays "older" and database.txt
        // keeps the saved bytes.
        Form->Cmd_exit->click();
        QCOMPARE(Dir->Read("database.txt.bak"), QByteArray("older"));
        // The save kept exactly one version, and it holds the file as it was before the record was
        // appended.
        const QList<KeptVersion> versions =
            VersionStore(Dir->VersionRoot()).Versions(Dir->File("database.txt"));
        QCOMPARE(versions.size(), 1);
        QCOMPARE(ReadAll(versions.first().Path), file);
        QCOMPARE(Dir->Read("database.txt"), saved);
    }

    // The window reads database.txt while it builds its controls; the load
    // shows the file as it is then, also when it changed in between.
    void startShowsTheDatabaseAsItIsAtLoad() {
        // This case builds its own windows, one per folder, so the window from init is dropped
        // first.
        Form.reset();
        // Two records before the change. The single record after it is padded with spaces in its
        // description until both files have the same byte count.
        const QByteArray before = DatabaseBytes(QStringLiteral("甲|1X1|说明|0011\r\n乙|2X2|说明|0022\r\n"));
        // The same size as before: only the times and the inode tell the change.
        const QString padding(int(before.size() - DatabaseBytes(QStringLiteral("丙|1X3||0033\r\n")).size()),
                              u' ');
        const QByteArray after = DatabaseBytes(QStringLiteral("丙|1X3|%1|0033\r\n").arg(padding));
        const QList<QStringList> rowsBefore{{"甲", "1X1", "说明", "0011"}, {"乙", "2X2", "说明", "0022"}};
        const QList<QStringList> rowsAfter{{"丙", "1X3", padding, "0033"}};
        const QStringList changes{"none", "in place", "rename", "removed"};
        // The folders are shared_ptrs held in a list, so all four live until the end of the case
        // while each window uses its own.
        QList<std::shared_ptr<TempAppDir>> dirs;
        for (int i = 0; i < changes.size(); ++i) {
            dirs.append(std::make_shared<TempAppDir>());
            QVERIFY(dirs.last()->Write("database.txt", before));
        }
        // Only a file that has not changed for a while is taken as read early.
        QTest::qWait(2300);
        for (int i = 0; i < changes.size(); ++i) {
            const QString change = changes[i];
            const TempAppDir &dir = *dirs[i];
            Form1 form(dir.Path());
            // Kept versions go under the folder's own root, away from other folders.
            form.SetVersionRoot(dir.VersionRoot());
            // A short pause, so the change below comes after the window has read the file while
            // building its controls.
            QTest::qWait(20);
            if (change == u"in place") {
                QCOMPARE(after.size(), before.size());
                // Overwritten in place with the same number of bytes.
                QVERIFY(dir.Write("database.txt", after));
            } else if (change == u"rename") {
                QVERIFY(dir.Write("new.txt", after));
                // A new file renamed over database.txt, so the path now leads to a different
                // inode.
                QVERIFY(::rename(QFile::encodeName(dir.File("new.txt")).constData(),
                                 QFile::encodeName(dir.File("database.txt")).constData()) == 0);
            } else if (change == u"removed") {
                QVERIFY(QFile::remove(dir.File("database.txt")));
            }
            // Form_Load succeeds in all four cases; the message names the change if it does not.
            QVERIFY2(form.Form_Load(), qPrintable(change));
            // Unchanged gives the old rows, in place and rename give the new ones, and a removed
            // file is seeded anew, so the list always reflects the file at load rather than at
            // construction.
            const QList<QStringList> expected = change == u"none"      ? rowsBefore
                                                : change == u"removed" ? QList<QStringList>{SeedRow}
                                                                       : rowsAfter;
            QCOMPARE(Rows(form.LV_database), expected);
        }
    }

    void startStopsWhenTheDatabaseCannotBeUsed_data() {
        QTest::addColumn<QString>("fault");
        // The file's place is taken by a folder, so database.txt cannot be read or written.
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("cannot be created") << "nodir";
    }

    // The user's records must never be replaced by an empty list: the start
    // says why and stops, and nothing is written at the end either.
    void startStopsWhenTheDatabaseCannotBeUsed() {
        QFETCH(QString, fault);
        // For "nodir" the program directory becomes a path inside Dir that does not exist, so
        // database.txt cannot be created there.
        QString appDir = Dir->Path();
        const QByteArray invalid = DatabaseBytes(QStringLiteral("甲|1X1|")) + "\xFF\xFE|00\r\n";
        if (fault == u"bytes")
            QVERIFY(Dir->Write("database.txt", invalid));
        else if (fault == u"folder")
            QVERIFY(QFile::remove(Dir->File("database.txt")) && QDir(Dir->Path()).mkdir("database.txt"));
        else
            appDir = Dir->File("gone");
        const QString dbPath = QDir(appDir).filePath("database.txt");

        // Built directly rather than through StartMainWindow, so the case can check that Form_Load
        // returns false.
        Form1 form(appDir);
        QVERIFY(!form.Form_Load());
        // One message naming the database path, with an empty title, and the start stops.
        QCOMPARE(Dialogs->Messages.size(), 1);
        QVERIFY2(Dialogs->Messages[0].Text.contains(dbPath), qPrintable(Dialogs->Messages[0].Text));
        QCOMPARE(Dialogs->Messages[0].Title, QString());

        // Closing the window after the failed start must write nothing: the folder stays a folder
        // and the missing directory is not created.
        form.close();
        if (fault == u"bytes")
            QCOMPARE(Dir->Read("database.txt"), invalid);
        else if (fault == u"folder")
            QVERIFY(QFileInfo(dbPath).isDir());
        else
            QVERIFY(!QFileInfo::exists(appDir));
        // No question is asked at close, since nothing waits to be written.
        QCOMPARE(Dialogs->Questions.size(), 0);
    }

    void programDirectoryGetsOneTrailingSeparator_data() {
        QTest::addColumn<bool>("withSeparator");
        QTest::newRow("without") << false;
        QTest::newRow("with") << true;
    }

    void programDirectoryGetsOneTrailingSeparator() {
        QFETCH(bool, withSeparator);
        // The same directory is given either with or without a trailing '/'.
        Form1 form(withSeparator ? Dir->Path() + u'/' : Dir->Path());
        QVERIFY(form.Form_Load());
        // The start seeds database.txt in both cases, so the path with a separator reaches the
        // same file.
        QCOMPARE(Dir->Read("database.txt"), DatabaseBytes(SeedText));
        form.Cmd_open->click();
        // The file dialog gets the directory with exactly one trailing '/'; for example "/tmp/x/"
        // is not turned into "/tmp/x//".
        QCOMPARE(Dialogs->LastDirectory, Dir->Path() + u'/');
    }

    // ---- Opening a stash file ----------------------------------------------

    void openShowsTheItems() {
        // Shown on the database page first, to see the open switch to the stash page.
        Form->SSTab1->setCurrentIndex(1);
        const QString path = OpenStash(OneRuneStash());

        // One dialog, starting in the program directory and offering only *.vlk files.
        QCOMPARE(Dialogs->FileDialogCount, 1);
        QCOMPARE(Dialogs->LastDirectory, Dir->Path() + u'/');
        QCOMPARE(Dialogs->LastFilter, QStringLiteral("*.vlk"));
        QCOMPARE(Said(Dialogs->Messages), QStringList{"Zelk|共有1件物品"});
        // One row for the single rune: X 0, Y 0 and the item text as read from the file.
        QCOMPARE(Rows(Form->LV_stash), (QList<QStringList>{{"0", "0", "1000A0000500F87CEF03"}}));
        QCOMPARE(SelectedIndex(Form->LV_stash), 0);
        QCOMPARE(Form->TXT_fn->text(), path);
        QCOMPARE(Form->SSTab1->currentIndex(), 0);
        QVERIFY(Form->Cmd_clear->isEnabled());
        QVERIFY(Form->Cmd_insert->isEnabled());
        // Opening only reads: the stash file keeps its bytes.
        QCOMPARE(Dir->Read("stash.vlk"), OneRuneStash());

        const QImage picture = Picture(*Form);
        // The rune's cell (0, 0) has a cross and cell (1, 1) stays blank.
        QVERIFY(CellHasInk(picture, DrawingOrigin(*Form), 0, 0));
        QVERIFY(!CellHasInk(picture, DrawingOrigin(*Form), 1, 1));
        // A repaint keeps the crosses of the last load. The picture is asked to
        // repaint, and the window's own pixels are read once the paint event
        // has run, so a paint that leaves the crosses out shows here.
        PaintCounter paints(Form->Pic_stash);
        // Asks the picture to repaint and then waits until the paint event has actually run before
        // reading the screen.
        Form->Pic_stash_Paint();
        QTRY_VERIFY(paints.Count > 0);
        // grabWindow reads the window's pixels as they are on screen, unlike Picture(), which
        // renders the widget anew.
        const QImage shown = Form->screen()->grabWindow(Form->winId()).toImage();
        // The screen image covers the whole window, so the cell origin is mapped from the picture
        // box into window coordinates.
        const QPoint origin = Form->Pic_stash->mapTo(Form.get(), DrawingOrigin(*Form));
        QVERIFY(CellHasInk(shown, origin, 0, 0));
        QVERIFY(!CellHasInk(shown, origin, 1, 1));
    }

    void openSucceeds_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("message");
        // A stash with no items still opens: no rows, nothing selected, and the message counts 0
        // items.
        QTest::newRow("empty item list") << EmptyStash() << QList<QStringList>{} << "共有0件物品";
        // Both runes are listed, one of them at cell (10, 11) past the grid; the picture checks
        // only cell (2, 1).
        QTest::newRow("a cell beyond the grid")
            << TwoRuneStash() << StashRows({{2, 1}, {10, 11}}) << "共有2件物品";
    }

    void openSucceeds() {
        QFETCH(QByteArray, file);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, message);
        OpenStash(file);
        QCOMPARE(Said(Dialogs->Messages), QStringList{"Zelk|" + message});
        QCOMPARE(Rows(Form->LV_stash), rows);
        QCOMPARE(SelectedIndex(Form->LV_stash), rows.isEmpty() ? -1 : 0);
        QVERIFY(Form->Cmd_clear->isEnabled());
        QVERIFY(Form->Cmd_insert->isEnabled());
        // Cell (2, 1) has a cross only when the file had items.
        QCOMPARE(CellHasInk(Picture(*Form), DrawingOrigin(*Form), 2, 1), !rows.isEmpty());
    }

    void openRejectsAMalformedFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("oldCrossStays");
        QTest::addColumn<QPoint>("newCross");
        // Wrong magic bytes: nothing of the file is drawn, and the cross of the earlier good load
        // stays.
        QTest::newRow("no JM magic") << QByteArray("XM\x01\x00", 4) + RuneRecord(3, 3) << true
                                     << QPoint(-1, -1);
        // A single byte is too short for the magic and is treated like wrong magic.
        QTest::newRow("too short for the magic") << QByteArray("J") << true << QPoint(-1, -1);
        // The header counts two records but only one follows: the list stays empty, yet the grid
        // loses the old cross and shows one at (3, 3).
        QTest::newRow("count above records") << StashFile(2, {RuneRecord(3, 3)}) << false << QPoint(3, 3);
        // A stray byte before the first record: the grid is cleared and nothing new is drawn.
        QTest::newRow("first record misplaced")
            << StashFile(1, {QByteArray("\xFF", 1) + RuneRecord(3, 3)}) << false << QPoint(-1, -1);
    }

    // After a good load a rejected file keeps the page and the enabled commands,
    // and its path stays in TXT_fn for the clear and import commands.
    void openRejectsAMalformedFile() {
        QFETCH(QByteArray, file);
        QFETCH(bool, oldCrossStays);
        QFETCH(QPoint, newCross);
        // A good load first, so the enabled commands and the old cross exist to be kept or
        // replaced.
        OpenStash(OneRuneStash(), "good.vlk");
        // Switched to the database page to see that a rejected file leaves the page where it is.
        Form->SSTab1->setCurrentIndex(1);
        Dialogs->Messages.clear();

        const QString bad = OpenStash(file, "bad.vlk");
        QCOMPARE(Said(Dialogs->Messages), QStringList{"Zelk|格式错误"});
        // After a rejected file the stash list is empty, whatever the grid shows.
        QCOMPARE(RowCount(Form->LV_stash), 0);
        QCOMPARE(Form->TXT_fn->text(), bad);
        QCOMPARE(Form->SSTab1->currentIndex(), 1);
        QVERIFY(Form->Cmd_clear->isEnabled());
        QVERIFY(Form->Cmd_insert->isEnabled());
        const QImage picture = Picture(*Form);
        QCOMPARE(CellHasInk(picture, DrawingOrigin(*Form), 0, 0), oldCrossStays);
        if (newCross.x() >= 0)
            QVERIFY(CellHasInk(picture, DrawingOrigin(*Form), newCross.x(), newCross.y()));
        // A rejected file is only read; its bytes stay as they were.
        QCOMPARE(Dir->Read("bad.vlk"), file);
    }

    void aFailedFirstOpenKeepsClearAndImportDisabled() {
        // The header counts three records but one follows, so the very first open is rejected.
        OpenStash(StashFile(3, {RuneRecord(0, 0)}));
        QCOMPARE(Said(Dialogs->Messages), QStringList{"Zelk|格式错误"});
        // Without an earlier good load, clear and import stay disabled after the rejected one.
        QVERIFY(!Form->Cmd_clear->isEnabled());
        QVERIFY(!Form->Cmd_insert->isEnabled());
    }

    void openThatDoesNotHappenChangesNothing_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("said");
        // An empty answer stands for a cancelled dialog: nothing is said and nothing changes.
        QTest::newRow("cancelled") << QString() << QStringList();
        QTest::newRow("no such file") << "nothing.vlk" << QStringList{"Zelk|文件不存在"};
        // A folder chosen as the file gets the same "no such file" message as a missing path.
        QTest::newRow("a folder") << "folder.vlk" << QStringList{"Zelk|文件不存在"};
    }

    void openThatDoesNotHappenChangesNothing() {
        QFETCH(QString, answer);
        QFETCH(QStringList, said);
        const QString path = OpenStash(TwoRuneStash());
        Form->SSTab1->setCurrentIndex(1);
        // Row 1 is selected on a hidden page, so the case can see that the selection and the page
        // survive.
        SelectRow(Form->LV_stash, 1);
        Dialogs->Messages.clear();
        QVERIFY(QDir(Dir->Path()).mkdir("folder.vlk"));

        // An empty QString answers the dialog as cancelled; otherwise the chosen path is inside
        // the folder.
        OpenThroughFileDialog(*Form, *Dialogs, answer.isEmpty() ? QString() : Dir->File(answer));
        // Two dialogs: the first open and this one.
        QCOMPARE(Dialogs->FileDialogCount, 2);
        QCOMPARE(Said(Dialogs->Messages), said);
        QCOMPARE(Rows(Form->LV_stash), StashRows({{2, 1}, {10, 11}}));
        QCOMPARE(SelectedIndex(Form->LV_stash), 1);
        QCOMPARE(Form->TXT_fn->text(), path);
        QCOMPARE(Form->SSTab1->currentIndex(), 1);
        QVERIFY(CellHasInk(Picture(*Form), DrawingOrigin(*Form), 2, 1));
    }

    // Root reads every file, so the child that opens an unreadable one runs as "nobody".
    void openOfAnUnreadableFileSaysWhy() {
        // As root, the case runs again in a child without privileges; the parent stops here.
        if (MustDropPrivileges()) {
            RerunCurrentTestUnprivileged();
            return;
        }
        const QString good = OpenStash(OneRuneStash(), "good.vlk");
        Dialogs->Messages.clear();
        QVERIFY(Dir->Write("locked.vlk", TwoRuneStash()));
        // No permission bits at all, so the unprivileged child cannot read the file.
        QVERIFY(QFile::setPermissions(Dir->File("locked.vlk"), QFileDevice::Permissions()));

        OpenThroughFileDialog(*Form, *Dialogs, Dir->File("locked.vlk"));
        // One Zelk message naming the unreadable file.
        QCOMPARE(Dialogs->Messages.size(), 1);
        QCOMPARE(Dialogs->Messages[0].Title, QStringLiteral("Zelk"));
        QVERIFY2(Dialogs->Messages[0].Text.contains(Dir->File("locked.vlk")),
                 qPrintable(Dialogs->Messages[0].Text));
        // Unlike a malformed file, a file that cannot be read does not take TXT_fn: the good path,
        // its row and its cross stay.
        QCOMPARE(Form->TXT_fn->text(), good);
        QCOMPARE(Rows(Form->LV_stash), (QList<QStringList>{{"0", "0", "1000A0000500F87CEF03"}}));
        QVERIFY(CellHasInk(Picture(*Form), DrawingOrigin(*Form), 0, 0));
    }

    // ---- Clearing ----------------------------------------------------------

    void clearEmptiesTheFileAndReloads() {
        OpenStash(TwoRuneStash());
        Form->SSTab1->setCurrentIndex(1);
        Dialogs->Messages.clear();

        // Clear writes an empty stash over the file and reloads it without a file dialog,
        // returning to the stash page.
        Form->Cmd_clear->click();
        QCOMPARE(Dir->Read("stash.vlk"), EmptyStash());
        QCOMPARE(Dialogs->FileDialogCount, 1);
        QCOMPARE(Said(Dialogs->Messages), QStringList{"Zelk|共有0件物品"});
        QCOMPARE(RowCount(Form->LV_stash), 0);
        QCOMPARE(Form->SSTab1->currentIndex(), 0);
        QCOMPARE(Form->TXT_fn->text(), Dir->File("stash.vlk"));
        // The reload drew no cross, so the earlier cross at (2, 1) is gone.
        QVERIFY(!CellHasInk(Picture(*Form), DrawingOrigin(*Form), 2, 1));
    }

    void clearWithoutAPathDoesNothing() {
        // Called directly because the button is disabled before any open; with no path in TXT_fn
        // it says and asks nothing.
        Form->Cmd_clear_Click();
        QCOMPARE(Said(Dialogs->Messages), QStringList());
        QCOMPARE(Dialogs->FileDialogCount, 0);
    }

    void clearOfAVanishedFileSaysSo() {
        OpenStash(TwoRuneStash());
        Dialogs->Messages.clear();
        // The file goes away after it was opened, so clear has nothing left to empty.
        QVERIFY(QFile::remove(Dir->File("stash.vlk")));

        Form->Cmd_clear->click();
        // This message has an empty title, unlike the open's Zelk messages; the list, the cross
        // and the missing file all stay as they were.
        QCOMPARE(Said(Dialogs->Messages), QStringList{"|文件不存在"});
        QCOMPARE(Rows(Form->LV_stash), StashRows({{2, 1}, {10, 11}}));
        QVERIFY(!QFileInfo::exists(Dir->File("stash.vlk")));
        QVERIFY(CellHasInk(Picture(*Form), DrawingOrigin(*Form), 2, 1));
    }

    // A file that "nobody" may not write keeps the writer from replacing it.
    void clearThatCannotWriteSaysWhy() {
        if (MustDropPrivileges()) {
            RerunCurrentTestUnprivileged();
            return;
        }
        // The stash sits in a subfolder of its own, and OpenStash writes it under the path
        // "stash/two.vlk".
        QVERIFY(QDir(Dir->Path()).mkdir("stash"));
        const QString path = OpenStash(TwoRuneStash(), "stash/two.vlk");
        Dialogs->Messages.clear();
        // Owner read only, so the unprivileged child cannot write the file.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));

        Form->Cmd_clear->click();
        // Write permission is restored right after the click, before any check can fail and end
        // the case with the file still read-only.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(Dialogs->Messages.size(), 1);
        QCOMPARE(Dialogs->Messages[0].Title, QStringLiteral("Zelk"));
        // One Zelk message naming the path; the file keeps its bytes and the list keeps both rows.
        QVERIFY2(Dialogs->Messages[0].Text.contains(path), qPrintable(Dialogs->Messages[0].Text));
        QCOMPARE(Dir->Read("stash/two.vlk"), TwoRuneStash());
        QCOMPARE(Rows(Form->LV_stash), StashRows({{2, 1}, {10, 11}}));
    }

    // After a failed open the clear command names the rejected file; one that is
    // no stash is refused, not wiped.
    void clearRefusesAFileThatIsNoStash() {
        OpenStash(TwoRuneStash());
        // A plain text file is rejected at open, yet its path takes TXT_fn and clear stays enabled
        // from the good load before.
        const QString path = OpenStash("notes, not a stash\n", "notes.vlk");
        QCOMPARE(Form->TXT_fn->text(), path);
        QVERIFY(Form->Cmd_clear->isEnabled());
        Dialogs->Messages.clear();

        // Clear must refuse this file with a Zelk message naming it, leaving the text untouched.
        Form->Cmd_clear->click();
        QCOMPARE(Dialogs->Messages.size(), 1);
        QCOMPARE(Dialogs->Messages[0].Title, QStringLiteral("Zelk"));
        QVERIFY2(Dialogs->Messages[0].Text.contains(path), qPrintable(Dialogs->Messages[0].Text));
        QCOMPARE(Dir->Read("notes.vlk"), QByteArray("notes, not a stash\n"));
    }

    // ---- Import and reload -------------------------------------------------

    void importRunsTheDialogAndReloads_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("count"); // empty: the dialog is closed instead
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("openedSize");
        QTest::addColumn<QList<QPoint>>("cellsAfter");
        QTest::addColumn<QString>("message");
        // A stash item goes in in origin form and at the smallest footprint.
        QTest::newRow("two copies of a stash item") << 0 << "2" << RuneItemText(0, 0) << "1X1"
                                                    << QList<QPoint>{{2, 1}, {4, 0}, {5, 0}} << "共有3件物品";
        // A database record as stored, with its own size code; not being in
        // origin form, its row bits add to those of the target cell.
        QTest::newRow("one copy of a database record")
            << 1 << "1" << RuneItemText(3, 6) << "2X3" << QList<QPoint>{{2, 1}, {4, 4}} << "共有2件物品";
        // Zero copies still count as a completed import: the file is reloaded and the message
        // counts the one rune.
        QTest::newRow("zero copies still reload")
            << 0 << "0" << RuneItemText(0, 0) << "1X1" << QList<QPoint>{{2, 1}} << "共有1件物品";
        // An empty count leaves the dialog to be closed unfinished, so there is no reload, no
        // message and no page change.
        QTest::newRow("closed: no reload")
            << 1 << "" << RuneItemText(3, 6) << "2X3" << QList<QPoint>{{2, 1}} << "";
    }

    // The import command hands the selected row to the dialog, and a completed
    // import reloads the file.
    void importRunsTheDialogAndReloads() {
        QFETCH(int, page);
        QFETCH(QString, count);
        QFETCH(QString, opened);
        QFETCH(QString, openedSize);
        QFETCH(QList<QPoint>, cellsAfter);
        QFETCH(QString, message);
        // The database holds one 2X3 record with the item text that the database-page rows expect
        // to be opened.
        QVERIFY(StartWith(DatabaseBytes("甲|2X3|说明|" + RuneItemText(3, 6) + "\r\n")));
        // A stash with one rune at (2, 1), the cell every row expects to keep.
        OpenStash(StashFile(1, {RuneRecord(2, 1)}));
        Form->SSTab1->setCurrentIndex(page);
        Dialogs->Messages.clear();

        QString openedData;
        QString openedWithSize;
        // Runs while the import dialog is modal. It records what the dialog opened with, and
        // unless the count is empty it picks X index 4, types the count and clicks insert.
        ModalDialogCloser closer([&](QDialog *dialog) {
            auto *import = qobject_cast<Form3 *>(dialog);
            if (!import)
                return;
            openedData = import->TXT_data->toPlainText();
            openedWithSize = import->Combo_size->currentText();
            if (count.isEmpty())
                return;
            import->Combo_X->setCurrentIndex(4);
            import->TXT_num->setText(count);
            QTest::mouseClick(import->Cmd_insert, Qt::LeftButton);
        });
        Form->Cmd_insert->click();
        // Exactly one modal dialog, the import dialog.
        QCOMPARE(closer.SeenClasses, QStringList{"varnok::Form3"});
        QCOMPARE(openedData, opened);
        QCOMPARE(openedWithSize, openedSize);
        // Inserted is down again once the command returns, completed or not.
        QVERIFY(!Form->Inserted);
        QCOMPARE(Said(Dialogs->Messages), message.isEmpty() ? QStringList() : QStringList{"Zelk|" + message});
        QList<QPoint> cells;
        // The X and Y columns of each stash row are turned into cell points, in list order.
        for (const QStringList &row : Rows(Form->LV_stash))
            cells << QPoint(row[0].toInt(), row[1].toInt());
        QCOMPARE(cells, cellsAfter);
        // The page switches to the stash only when a reload happened, which is also when a message
        // was given.
        QCOMPARE(Form->SSTab1->currentIndex(), message.isEmpty() ? page : 0);
        // The flag is down again: a later open asks for a file.
        Form->Cmd_open->click();
        QCOMPARE(Dialogs->FileDialogCount, 2);
    }

    void reloadOfAFileThatCannotBeReadSaysWhy_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("vanished") << false;
        QTest::newRow("replaced by a folder") << true;
    }

    // Parametrised on whether the vanished file is replaced by a folder before the reload.
    void reloadOfAFileThatCannotBeReadSaysWhy() {
        QFETCH(bool, folder);
        const QString path = OpenStash(TwoRuneStash());
        Dialogs->Messages.clear();

        // The import is done, then the file goes before the reload reads it.
        ModalDialogCloser closer([&](QDialog *dialog) {
            auto *import = qobject_cast<Form3 *>(dialog);
            import->TXT_num->setText(QStringLiteral("1"));
            QTest::mouseClick(import->Cmd_insert, Qt::LeftButton);
            // The file is removed right after the dialog's insert, before the window reloads it;
            // with folder true a folder takes its name.
            QFile::remove(path);
            if (folder)
                QDir(Dir->Path()).mkdir("stash.vlk");
        });
        Form->Cmd_insert->click();
        QCOMPARE(closer.SeenClasses.size(), 1);
        // One Zelk message naming the path that could not be read back.
        QCOMPARE(Dialogs->Messages.size(), 1);
        QCOMPARE(Dialogs->Messages[0].Title, QStringLiteral("Zelk"));
        QVERIFY2(Dialogs->Messages[0].Text.contains(path), qPrintable(Dialogs->Messages[0].Text));
        QCOMPARE(Form->TXT_fn->text(), path);
        // A failed reload keeps the rows, the cross and TXT_fn of the last good load, leaves clear
        // enabled, and lowers Inserted too.
        QCOMPARE(Rows(Form->LV_stash), StashRows({{2, 1}, {10, 11}}));
        QVERIFY(CellHasInk(Picture(*Form), DrawingOrigin(*Form), 2, 1));
        QVERIFY(!Form->Inserted);
        QVERIFY(Form->Cmd_clear->isEnabled());
    }

    // ---- Commands on the lists ---------------------------------------------

    void deleteRemovesTheSelectedRowOnly_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("stash page") << 0;
        QTest::newRow("database page") << 1;
    }

    void deleteRemovesTheSelectedRowOnly() {
        QFETCH(int, page);
        // Two database records, so deleting row 1 leaves the seed record.
        const QByteArray db = DatabaseBytes(SeedText + "\r\n甲|2X2|说明|0011\r\n");
        QVERIFY(StartWith(db));
        OpenStash(TwoRuneStash());
        Dialogs->Messages.clear();
        Form->SSTab1->setCurrentIndex(page);
        QTreeView *list = page == 0 ? Form->LV_stash : Form->LV_database;
        QTreeView *other = page == 0 ? Form->LV_database : Form->LV_stash;
        // The list on the other page is kept to check that the delete does not touch it.
        const QList<QStringList> otherRows = Rows(other);
        const QStringList firstRow = Rows(list).first();
        // Row 1 is selected, so firstRow is the row that must survive.
        SelectRow(list, 1);

        Form->Cmd_del->click();
        QCOMPARE(Rows(list), QList<QStringList>{firstRow});
        // No row is selected afterwards: a second delete removes nothing.
        QCOMPARE(Form1::SelectedRow(list), -1);
        Form->Cmd_del->click();
        QCOMPARE(Rows(list), QList<QStringList>{firstRow});
        QCOMPARE(Rows(other), otherRows);
        QCOMPARE(Said(Dialogs->Messages), QStringList());
        QCOMPARE(Dir->Read("stash.vlk"), TwoRuneStash());
        // A deleted database row leaves its file at once; the stash file never changes.
        QCOMPARE(Dir->Read("database.txt"), page == 0 ? db : DatabaseBytes(SeedText + "\r\n"));
        // The grid keeps the cross of a deleted stash row until the next load.
        QVERIFY(CellHasInk(Picture(*Form), DrawingOrigin(*Form), 2, 1));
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
        QVERIFY(StartWith(DatabaseBytes("甲|2X2|说明|0011\r\n")));
        OpenStash(TwoRuneStash());
        Dialogs->Messages.clear();
        Form->SSTab1->setCurrentIndex(page);
        // A known text is put on the clipboard first, so a copy that writes nothing shows up as a
        // mismatch.
        QApplication::clipboard()->setText(QStringLiteral("before"));

        // The stash page copies the item text as listed, not converted to origin form; the
        // database page copies the stored data "0011".
        Form->Cmd_copy->click();
        QCOMPARE(QApplication::clipboard()->text(), expected);
        // The copy's message has its own title, kleZ, not Zelk.
        QCOMPARE(Said(Dialogs->Messages), QStringList{"kleZ|已复制"});
    }

    // A stash record above 1 MiB shows only its start in the details dialog,
    // yet the copy button, a copy in the dialog and a save each take the whole
    // item text, exactly (the save in origin form).
    void largeStashRecordIsCopiedAndSavedWhole() {
        const QStringList stored{"伊斯", "2X3", "6号符文", RuneItemText(3, 6)};
        QVERIFY(StartWith(DatabaseBytes(stored.join(u'|') + "\r\n")));
        // 600000 bytes of filler after the rune record; written as hex at two characters a byte,
        // that is over 1.2 million characters, more than 1 MiB (1048576).
        const QByteArray record = RuneRecord(3, 6) + Filler(600000);
        // The item text is the record's bytes as upper-case hex, which is what the copy must
        // return in full.
        const QString whole = QString::fromLatin1(record.toHex().toUpper());
        QVERIFY(whole.size() > 1024 * 1024);
        OpenStash(StashFile(1, {record}));
        Form->SSTab1->setCurrentIndex(0);
        // The page must be shown before the copy, since the copy acts on the current page's list.
        QTRY_VERIFY(Form->LV_stash->isVisible());
        QApplication::clipboard()->setText(QStringLiteral("before"));
        Form->Cmd_copy->click();
        QCOMPARE(QApplication::clipboard()->text(), whole);

        bool startOnly = false;
        QString copied;
        ModalDialogCloser closer([&](QDialog *dialog) {
            auto *details = qobject_cast<Form2 *>(dialog);
            if (!details)
                return;
            // The dialog's text box reports that it shows only the start of the text.
            startOnly = details->TXT_data->ShowsStartOnly();
            details->TXT_data->selectAll();
            // Copying from that box must still give the whole text, not only the part it shows.
            details->TXT_data->copy();
            copied = QApplication::clipboard()->text();
            details->TXT_name->setText(QStringLiteral("saved"));
            // Size index 5 is what the saved record carries as "2X3".
            details->Combo_size->setCurrentIndex(5);
            QTest::mouseClick(details->Cmd_add, Qt::LeftButton);
        });
        const QRect row = RowRect(Form->LV_stash, 0);
        QTest::mouseClick(Form->LV_stash->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(Form->LV_stash->viewport(), Qt::LeftButton, {}, row.center());

        QCOMPARE(closer.SeenClasses, QStringList{"varnok::Form2"});
        QVERIFY(startOnly);
        QCOMPARE(copied, whole);
        // The details save gives the name "saved", the size 2X3, an empty description and the
        // whole item text in origin form.
        const QStringList saved{"saved", "2X3", "", ToOriginForm(whole)};
        QCOMPARE(Dir->Read("database.txt"),
                 DatabaseBytes(stored.join(u'|') + "\r\n" + saved.join(u'|') + "\r\n"));
    }

    void doubleClickRunsTheDetails_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("saved");
        // A stash item is saved in origin form; a database record as it is.
        QTest::newRow("stash row saved") << 0 << true << QStringList{"saved", "2X3", "", RuneItemText(0, 0)};
        QTest::newRow("database row saved")
            << 1 << true << QStringList{"saved", "2X3", "6号符文", RuneItemText(3, 6)};
        // Closing the dialog saves nothing, and the file keeps its bytes.
        QTest::newRow("closed") << 1 << false << QStringList();
    }

    // The whole road: a double-click opens the dialog centred over the window
    // with the row's item, a save appends the record as the last row without
    // moving the selection, and it reaches database.txt at once.
    void doubleClickRunsTheDetails() {
        QFETCH(int, page);
        QFETCH(bool, save);
        QFETCH(QStringList, saved);
        const QStringList stored{"伊斯", "2X3", "6号符文", RuneItemText(3, 6)};
        const QByteArray db = DatabaseBytes(stored.join(u'|') + "\r\n");
        QVERIFY(StartWith(db));
        // One rune at (3, 6), the same item text as the database record, so both pages open the
        // same text.
        OpenStash(StashFile(1, {RuneRecord(3, 6)}));
        Dialogs->Messages.clear();
        Form->SSTab1->setCurrentIndex(page);
        QTreeView *list = page == 0 ? Form->LV_stash : Form->LV_database;
        QTRY_VERIFY(list->isVisible());

        QString opened;
        QPoint offCentre;
        ModalDialogCloser closer([&](QDialog *dialog) {
            auto *details = qobject_cast<Form2 *>(dialog);
            if (!details)
                return;
            opened = details->TXT_data->toPlainText();
            // The offset between the centres of the dialog frame and the window frame.
            offCentre = details->frameGeometry().center() - Form->frameGeometry().center();
            if (!save)
                return;
            details->TXT_name->setText(QStringLiteral("saved"));
            details->Combo_size->setCurrentIndex(5);
            QTest::mouseClick(details->Cmd_add, Qt::LeftButton);
        });
        const QRect row = RowRect(list, 0);
        // A double-click as the system delivers it: a click, then the second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());

        QCOMPARE(closer.SeenClasses, QStringList{"varnok::Form2"});
        QCOMPARE(opened, RuneItemText(3, 6)); // shown as listed
        // At most 2 pixels off in total, allowing for rounding when centring.
        QVERIFY2(offCentre.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("off by %1, %2").arg(offCentre.x()).arg(offCentre.y())));
        const QList<QStringList> rows = save ? QList<QStringList>{stored, saved} : QList<QStringList>{stored};
        QCOMPARE(Rows(Form->LV_database), rows);
        // The save appends its row at the end and leaves the database selection on row 0.
        QCOMPARE(SelectedIndex(Form->LV_database), 0);
        QCOMPARE(Said(Dialogs->Messages), QStringList());
        QCOMPARE(Dir->Read("database.txt"),
                 save ? DatabaseBytes((stored.join(u'|') + "\r\n" + saved.join(u'|') + "\r\n")) : db);
        // The exit keeps what the save wrote: the file's last line is still the saved record, or
        // the stored one when nothing was saved.
        Form->Cmd_exit->click();
        const QString lastLine = (save ? saved : stored).join(u'|') + "\r\n";
        QVERIFY(QString::fromUtf8(Dir->Read("database.txt")).endsWith(lastLine));
    }

    // Delete, copy, import and details on a list without rows, or with rows
    // but none selected: nothing happens, nothing is shown.
    void commandsWithoutASelectedRowDoNothing_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("withRows");
        QTest::addColumn<QString>("command");
        // Four commands, two pages, and a list with or without rows: 16 rows.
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
        // With rows, the database is seeded and a stash opened; without, the database file is
        // empty and no stash is opened.
        QVERIFY(StartWith(withRows ? DatabaseBytes(SeedText) : QByteArray("")));
        if (withRows)
            OpenStash(TwoRuneStash());
        else // The import command needs a file that was opened; it must still do nothing.
            Form->Cmd_insert->setEnabled(true);
        Dialogs->Messages.clear();
        Form->SSTab1->setCurrentIndex(page);
        QTreeView *list = page == 0 ? Form->LV_stash : Form->LV_database;
        // No row is selected even when the list has rows.
        list->clearSelection();
        QCOMPARE(RowCount(list) > 0, withRows);
        const QList<QStringList> stashRows = Rows(Form->LV_stash);
        const QList<QStringList> dbRows = Rows(Form->LV_database);
        QApplication::clipboard()->setText(QStringLiteral("before"));

        // No callback: it only records which modal dialogs appear, and none may.
        ModalDialogCloser closer;
        if (command == u"delete")
            Form->Cmd_del->click();
        else if (command == u"copy")
            Form->Cmd_copy->click();
        else if (command == u"import")
            Form->Cmd_insert->click();
        else if (page == 0)
            Form->LV_stash_DblClick();
        else
            Form->LV_database_DblClick();

        QCOMPARE(closer.SeenClasses, QStringList());
        QCOMPARE(Said(Dialogs->Messages), QStringList());
        QCOMPARE(Rows(Form->LV_stash), stashRows);
        QCOMPARE(Rows(Form->LV_database), dbRows);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        // The only file dialog is the one OpenStash used, and only when rows were set up.
        QCOMPARE(Dialogs->FileDialogCount, withRows ? 1 : 0);
    }

    // ---- The real message boxes and file dialog ----------------------------

    void realDialogsArePlain_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shows");
        // The copy message keeps its own kleZ title.
        QTest::newRow("message with a title") << "copy"
                                              << "kleZ" << QStringList{"已复制"};
        // The clear fails because the file was removed; its message has no title, so the box shows
        // the application name.
        QTest::newRow("message without a title of its own") << "clear"
                                                            << "Varnok" << QStringList{"文件不存在"};
        // The open command's file dialog offers exactly one filter.
        QTest::newRow("open-file dialog, one filter") << "open" << QString() << QStringList{"*.vlk"};
    }

    // The program's own seam is taken out: the boxes and the dialog that a user
    // sees are looked at while they are open, then closed.
    void realDialogsArePlain() {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(QStringList, shows);
        OpenStash(OneRuneStash());
        // With the file removed, the clear command has a message to show.
        QVERIFY(QFile::remove(Dir->File("stash.vlk")));
        // With the recording seam removed, the program shows its real boxes and dialog.
        UserDialogs::Install(nullptr);
        QStringList seen;
        QString seenTitle;
        int icon = -1;
        int buttons = -1;
        QStringList filters;
        // Every 10 ms, inside the modal loop that the click below blocks on, the timer looks at
        // the open modal widget and closes it once read.
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                seen << box->text();
                seenTitle = box->windowTitle();
                icon = box->icon();
                buttons = int(box->standardButtons());
                // Ok closes the box so the click can return; its text, title, icon and buttons are
                // read first.
                box->button(QMessageBox::Ok)->click();
            } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                // The filter combo box is looked up by object name, which finds it only in Qt's
                // own file dialog widget.
                for (const QComboBox *types :
                     files->findChildren<QComboBox *>(QStringLiteral("fileTypeCombo")))
                    for (int i = 0; i < types->count(); ++i)
                        seen << types->itemText(i);
                filters = files->nameFilters();
                // Rejecting the dialog counts as cancel, so the open does nothing further.
                files->reject();
            }
        });
        poll.start(10);
        if (command == u"copy")
            Form->Cmd_copy->click();
        else if (command == u"clear")
            Form->Cmd_clear->click();
        else
            Form->Cmd_open->click();
        poll.stop();
        QCOMPARE(seen, shows);
        if (command == u"open") {
            // The dialog's name filters must match what its combo box shows.
            QCOMPARE(filters, shows);
            return;
        }
        QCOMPARE(seenTitle, title);
        // The boxes have no icon and only an Ok button.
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
        // Three records, the last without a line end.
        QVERIFY(StartWith(DatabaseBytes("甲|2X2|说明|0011\r\n乙|1X1|删|22\r\n丙|1X4| |33")));
        Form->SSTab1->setCurrentIndex(1);
        // Deleting the middle record 乙 takes it out of the file.
        SelectRow(Form->LV_database, 1);
        Form->Cmd_del->click();
        // A record whose write failed: the exit writes it.
        QVERIFY(AddUnwrittenRecord(*Form, {"伊斯", "1X1", "6号符文", "1000A0000500F87CEF03"}));

        if (byButton)
            Form->Cmd_exit->click();
        else
            QVERIFY(Form->close());
        // The window is hidden after either way of closing.
        QVERIFY(!Form->isVisible());
        // The file holds the two left records, each ending "\r\n", then the unwritten record,
        // which the exit added.
        QCOMPARE(Dir->Read("database.txt"),
                 DatabaseBytes("甲|2X2|说明|0011\r\n丙|1X4| |33\r\n" + SeedText + "\r\n"));
        QCOMPARE(Dialogs->Questions.size(), 0);

        // Closing again after the end does not write a second time.
        QVERIFY(Dir->Write("database.txt", "changed elsewhere"));
        Form->close();
        QCOMPARE(Dir->Read("database.txt"), QByteArray("changed elsewhere"));

        // The next start reads back the same rows.
        QVERIFY(Dir->Write("database.txt",
                           DatabaseBytes("甲|2X2|说明|0011\r\n丙|1X4| |33\r\n" + SeedText + "\r\n")));
        // A new start on the written file shows those three rows.
        auto again = StartMainWindow(*Dir);
        QVERIFY(again);
        QCOMPARE(Rows(again->LV_database),
                 (QList<QStringList>{{"甲", "2X2", "说明", "0011"}, {"丙", "1X4", " ", "33"}, SeedRow}));
    }

    void startAndCloseChangeNothing_data() {
        QTest::addColumn<QByteArray>("file");
        const QByteArray seed = SeedText.toUtf8();
        // Each row is a file that the start and exit must leave byte for byte, and for which no
        // version may be kept.
        QTest::newRow("the mark alone") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("no mark, CR LF") << seed + "\r\n甲|1X1||01\r\n";
        QTest::newRow("CR LF and one bare LF") << DatabaseBytes(SeedText + "\r\n甲|1X1||01\n乙|1X1||02\r\n");
        QTest::newRow("LF only") << seed + "\n甲|1X1||01\n";
        QTest::newRow("empty lines, lines that are no records, no last line end")
            << DatabaseBytes("\r\n笔记\r\n\r\n" + SeedText + "\r\nx|y\r\n甲|1X1||01");
        // The 0xE9 byte is no valid UTF-8 sequence in this position.
        QTest::newRow("a stray byte") << QByteArray("\xEF\xBB\xBF") + seed + "\r\ncaf\xE9|1X1||02\r\n";
        QTest::newRow("GB18030") << QByteArray("\xBC\xD7|1X1|\xCB\xB5\xC3\xF7|01\r\n");
        const QString utf16 = QStringLiteral("甲|1X1|说明|01\r\n");
        // The mark FF FE followed by the QString's UTF-16 code units copied as raw bytes.
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") +
                                          QByteArray(reinterpret_cast<const char *>(utf16.utf16()),
                                                     utf16.size() * 2);
    }

    // Starting and closing Varnok never changes database.txt, whatever it holds.
    void startAndCloseChangeNothing() {
        QFETCH(QByteArray, file);
        QVERIFY(StartWith(file));
        Form->Cmd_exit->click();
        QVERIFY(!Form->isVisible());
        QCOMPARE(Dir->Read("database.txt"), file);
        // No version was kept, because nothing was written.
        QVERIFY(VersionStore(Dir->VersionRoot()).Versions(Dir->File("database.txt")).isEmpty());
        QCOMPARE(Dialogs->Questions.size(), 0);
    }

    // A database.txt the user may not write (beside a program in a read-only
    // folder, say): the start says so, a delete is refused with the same
    // reason, and nothing writes the file, at exit neither.
    void readOnlyDatabaseIsToldAndNeverWritten() {
        const QByteArray db = DatabaseBytes(SeedText + "\r\n甲|2X2|说明|0011\r\n");
        QVERIFY(Dir->Write("database.txt", db));
        // Built directly, so the read-only reason can be set before Form_Load runs.
        Form.reset();
        Form = std::make_unique<Form1>(Dir->Path());
        Form->SetVersionRoot(Dir->VersionRoot());
        Form->SetDatabaseReadOnly(QStringLiteral("只读的理由"));
        QVERIFY(Form->Form_Load());
        // The start gives one Zelk message with the reason.
        QCOMPARE(Said(Dialogs->Messages), QStringList{QStringLiteral("Zelk|只读的理由")});
        Form->SSTab1->setCurrentIndex(1);
        SelectRow(Form->LV_database, 1);
        // The delete is refused with the same reason as a second message, and the list keeps both
        // rows and its selection.
        Form->Cmd_del->click();
        QCOMPARE(Dialogs->Messages.size(), 2);
        QCOMPARE(Dialogs->Messages[1].Text, QStringLiteral("只读的理由"));
        QCOMPARE(RowCount(Form->LV_database), 2);
        QCOMPARE(Form1::SelectedRow(Form->LV_database), 1);
        Form->Cmd_exit->click();
        // Neither the exit nor the refused delete wrote the file, and no version was kept.
        QCOMPARE(Dir->Read("database.txt"), db);
        QVERIFY(VersionStore(Dir->VersionRoot()).Versions(Dir->File("database.txt")).isEmpty());
    }

    void exitWithoutVersionAsks_data() {
        QTest::addColumn<int>("answer"); // UserDialogs::ExitWrite
        QTest::addColumn<bool>("written");
        QTest::newRow("write without a version") << int(UserDialogs::ExitWrite::WithoutVersion) << true;
        QTest::newRow("give up the change") << int(UserDialogs::ExitWrite::Discard) << false;
    }

    // No version can be kept (the versions' folder cannot be made): the exit
    // names the folder and offers to retry, to write without a version, or to
    // give up.
    void exitWithoutVersionAsks() {
        QFETCH(int, answer);
        QFETCH(bool, written);
        // A plain file named "blocked", so the versions folder under it cannot be created.
        QVERIFY(Dir->Write("blocked", "a file where the versions' folder would be"));
        Form->SetVersionRoot(Dir->File("blocked/versions"));
        // A change the file has not got yet: the list alone holds it.
        QVERIFY(AddUnwrittenRecord(*Form, {"甲", "2X2", "说明", "0011"}));
        // The recorder's answer to the exit's question, taken from the data row.
        Dialogs->AnswerExitWrite = [&](const QString &) {
            return UserDialogs::ExitWrite(answer);
        };
        Form->Cmd_exit->click();
        QVERIFY(!Form->isVisible());
        // One exit question, naming the path "blocked".
        QCOMPARE(Dialogs->ExitWriteQuestions.size(), 1);
        QVERIFY2(Dialogs->ExitWriteQuestions[0].Text.contains(Dir->File("blocked")),
                 qPrintable(Dialogs->ExitWriteQuestions[0].Text));
        // Writing without a version appends the record after the seed; discarding leaves the seed
        // alone.
        QCOMPARE(Dir->Read("database.txt"),
                 written ? DatabaseBytes(SeedText + "\r\n甲|2X2|说明|0011\r\n") : DatabaseBytes(SeedText));
    }

    void twoWindowsKeepBothRecords_data() {
        QTest::addColumn<bool>("firstClosesFirst");
        QTest::newRow("first window closed first") << true;
        QTest::newRow("second window closed first") << false;
    }

    // Two windows on one database.txt (a second Varnok started from the file
    // manager): each saves a record through its details dialog; whichever
    // closes last, both records are in the file, and the first window's list
    // shows the other's record once its watcher has seen it.
    void twoWindowsKeepBothRecords() {
        QFETCH(bool, firstClosesFirst);
        // A second window on the same folder and database.txt.
        auto second = StartMainWindow(*Dir);
        QVERIFY(second);
        // Saves a record named name from the database's first row through the details dialog; the
        // closer lives only for this call.
        const auto saveFrom = [](Form1 &form, const QString &name) {
            ModalDialogCloser closer([name](QDialog *dialog) {
                if (auto *details = qobject_cast<Form2 *>(dialog)) {
                    details->TXT_name->setText(name);
                    QTest::mouseClick(details->Cmd_add, Qt::LeftButton);
                }
            });
            form.SSTab1->setCurrentIndex(1);
            SelectRow(form.LV_database, 0);
            form.LV_database_DblClick();
        };
        saveFrom(*Form, QStringLiteral("甲"));
        saveFrom(*second, QStringLiteral("乙"));
        // mid(2) drops the two characters of the seed's name 伊斯, so each saved line is the seed
        // record renamed to 甲 or 乙.
        const QByteArray both =
            DatabaseBytes(SeedText + "\r\n甲" + SeedText.mid(2) + "\r\n乙" + SeedText.mid(2) + "\r\n");
        QCOMPARE(Dir->Read("database.txt"), both);
        // The first window learns of the other's record through its watcher, which takes events to
        // run, so QTRY_COMPARE waits for three rows.
        QTRY_COMPARE(RowCount(Form->LV_database), 3);

        // last is the window that closes second; the other one exits first.
        Form1 &last = firstClosesFirst ? *second : *Form;
        (firstClosesFirst ? *Form : *second).Cmd_exit->click();
        last.Cmd_exit->click();
        // After both exits the file still holds the seed and both saved records, and nothing was
        // said.
        QCOMPARE(Dir->Read("database.txt"), both);
        QCOMPARE(Said(Dialogs->Messages), QStringList());
    }

    void exitThatCannotWriteAsksToRetry_data() {
        QTest::addColumn<bool>("retry");
        QTest::newRow("retried after the fault is gone") << true;
        QTest::newRow("quit without saving") << false;
    }

    // database.txt replaced by a folder cannot be written, also by root: the
    // record that has not reached it is written when the retry can.
    void exitThatCannotWriteAsksToRetry() {
        QFETCH(bool, retry);
        // A record the file has not got yet, which the exit must write.
        QVERIFY(AddUnwrittenRecord(*Form, {"甲", "2X2", "说明", "0011"}));
        QVERIFY(QFile::remove(Dir->File("database.txt")));
        // A folder in the file's place cannot be written, whatever the privileges.
        QVERIFY(QDir(Dir->Path()).mkdir("database.txt"));
        // Questions.size() counts the question being asked. With retry the first answer retries
        // while the folder is still there and fails, and the second removes the folder and then
        // succeeds, which gives 2 questions. Without retry it gives 1.
        Dialogs->AnswerRetry = [&](const QString &) {
            if (retry && Dialogs->Questions.size() == 2)
                QDir(Dir->File("database.txt")).removeRecursively();
            return retry;
        };

        Form->Cmd_exit->click();
        QVERIFY(!Form->isVisible());
        QCOMPARE(Dialogs->Questions.size(), retry ? 2 : 1);
        // The question has an empty title and names database.txt.
        QCOMPARE(Dialogs->Questions[0].Title, QString());
        QVERIFY2(Dialogs->Questions[0].Text.contains(Dir->File("database.txt")),
                 qPrintable(Dialogs->Questions[0].Text));
        if (retry)
            QCOMPARE(Dir->Read("database.txt"), DatabaseBytes("甲|2X2|说明|0011\r\n"));
        else
            QVERIFY(QFileInfo(Dir->File("database.txt")).isDir());
    }

    void recordTheFileCannotHoldIsRefused_data() {
        QTest::addColumn<QStringList>("record");
        // '|' separates the fields, so it cannot be inside one.
        QTest::newRow("| in the name") << QStringList{"a|b", "1X1", "", "00"};
        // CR LF ends a line, so it cannot be inside a field.
        QTest::newRow("CR LF in the description") << QStringList{"a", "1X1", "x\r\ny", "00"};
        QTest::newRow("| in the data") << QStringList{"a", "1X1", "", "0|0"};
    }

    // Such a record would read back differently: it is refused when it is
    // added, with the file named, and the list and the file stay as they were.
    void recordTheFileCannotHoldIsRefused() {
        QFETCH(QStringList, record);
        const QList<QStringList> rows = Rows(Form->LV_database);
        // The refusal comes as an Outcome whose Reason names database.txt.
        const Outcome added = Form->Database()->AddRecord({record[0], record[1], record[2], record[3]});
        QVERIFY(!added.ok());
        QVERIFY2(added.Reason.contains(Dir->File("database.txt")), qPrintable(added.Reason));
        QCOMPARE(Rows(Form->LV_database), rows);
        // The exit asks nothing and writes nothing new: the file is the seed alone.
        Form->Cmd_exit->click();
        QVERIFY(!Form->isVisible());
        QCOMPARE(Dialogs->Questions.size(), 0);
        QCOMPARE(Dir->Read("database.txt"), DatabaseBytes(SeedText + "\r\n"));
    }
    void unwrittenRecordsAreRescued_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("Discard at the exit") << "discard";
        QTest::newRow("the last retry fails too") << "retry";
        // EndBySignal is called from inside the exit's question, as a signal handler would be.
        QTest::newRow("an end signal while the exit asks") << "signal";
        // The session-end save runs instead of the exit command.
        QTest::newRow("the session ends") << "session";
    }

    // A record the player added that cannot reach database.txt (here every
    // write of it fails) is not lost at the end, however the program ends:
    // it goes to a private rescue file in the data folder, and the next
    // start offers to add it, in one write.
    void unwrittenRecordsAreRescued() {
        QFETCH(QString, end);
        const QString database = Dir->File("database.txt");
        // Counts the replace steps on database.txt, so the case can check that the next start
        // writes once.
        int writes = 0;
        bool failing = true;
        // Only the replace of database.txt is affected. While failing is true that step returns
        // EIO, so every write of the file fails; returning 0 lets it go on.
        SetFileStepHook([&](FileStep step, const QString &file) {
            if (step != FileStep::BeforeReplace || file != database)
                return 0;
            ++writes;
            return failing ? EIO : 0;
        });
        // The saved record is the seed renamed to 甲, with its "\r\n".
        const QString record = "甲" + SeedText.mid(2) + "\r\n";
        ModalDialogCloser closer([](QDialog *dialog) {
            if (auto *details = qobject_cast<Form2 *>(dialog)) {
                details->TXT_name->setText(QStringLiteral("甲"));
                QTest::mouseClick(details->Cmd_add, Qt::LeftButton);
            }
        });
        Form->SSTab1->setCurrentIndex(1);
        SelectRow(Form->LV_database, 0);
        Form->LV_database_DblClick();
        // The list keeps the added record although its write failed.
        QCOMPARE(RowCount(Form->LV_database), 2);
        // Messages so far belong to the session; only the ones after this count are checked for
        // the end.
        const QStringList toldDuringSession = Said(Dialogs->Messages);

        Dialogs->AnswerRetry = [&](const QString &) {
            if (end == u"signal") {
                // As the signal's handler runs inside the open question; the
                // question then ends as Discard.
                Form->EndBySignal();
                return false;
            }
            // "retry" retries once and the second attempt fails too. "discard" answers false at
            // once.
            return end == u"retry" && Dialogs->Questions.size() == 1;
        };
        if (end == u"session")
            Form->SaveForSessionEnd();
        else
            Form->Cmd_exit->click();
        // Destroying the window finishes every way of ending before the folder is examined.
        Form.reset();

        // Exactly one rescue file in the data folder, matching database-rescue-*.txt.
        const QStringList rescued = QDir(Dir->Path()).entryList({"database-rescue-*.txt"}, QDir::Files);
        QCOMPARE(rescued.size(), 1);
        const QString rescue = Dir->File(rescued.first());
        // Neither group nor others may read it.
        QCOMPARE(QFileInfo(rescue).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFileDevice::Permissions());
        // It holds only the record line, with no mark, and database.txt is still the seed.
        QCOMPARE(Dir->Read(rescued.first()), record.toUtf8());
        QCOMPARE(Dir->Read("database.txt"), DatabaseBytes(SeedText));
        const QStringList told = Said(Dialogs->Messages).mid(toldDuringSession.size());
        // After Discard or the failed retry, one message names the rescue file; after a signal or
        // a session end nothing is checked.
        if (end == u"discard" || end == u"retry") {
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().contains(rescue), qPrintable(told.first()));
        }

        // The next start offers it; added in one write, the file is gone.
        failing = false;
        writes = 0;
        Form = StartMainWindow(*Dir);
        QVERIFY(Form);
        // The hook is cleared once the start has run, so later writes are left alone.
        SetFileStepHook({});
        // One question with Yes as its default, naming the rescue file; the record is then added.
        QCOMPARE(Dialogs->YesDefaultQuestions.size(), 1);
        QVERIFY2(Dialogs->YesDefaultQuestions[0].Text.contains(rescue),
                 qPrintable(Dialogs->YesDefaultQuestions[0].Text));
        // The rescued record went in with one replace of database.txt.
        QCOMPARE(writes, 1);
        QCOMPARE(Dir->Read("database.txt"), DatabaseBytes(SeedText + "\r\n" + record));
        // Once added, the rescue file is removed and the list shows two rows.
        QVERIFY(!QFileInfo::exists(rescue));
        QCOMPARE(RowCount(Form->LV_database), 2);
    }
};

// QTEST_MAIN creates the application and runs every case; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"
