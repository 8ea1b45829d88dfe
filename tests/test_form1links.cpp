// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's grid and stash list as one view (the items' names, the
// grid's keys), its keys and context menus, the repair of a count, the open
// dialog's folder and the reload when the stash changes on disk.
#include "core/itemrecord.h"
#include "document/databasedocument.h"
#include "document/filewatcher.h"
#include "document/stashdocument.h"
#include "grid/stashgrid.h"
#include "tests/support/formtestsupport.h"
#include "ui/form1.h"
#include "ui/itemlists.h"
#include "ui/rememberedfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <sys/stat.h>

using namespace varnok;
using namespace varnok::test;

namespace {

// The cells of the fixture's runes, in file order: three share cell (2, 1).
const QList<QPoint> kCells = {{2, 1}, {5, 5}, {2, 1}, {0, 0}, {2, 1}};

// Builds a stash file with one rune record for each cell, in the order given. The count handed to
// StashFile is the number of records, so the header's count matches what follows.
QByteArray Runes(const QList<QPoint> &cells) {
    QList<QByteArray> records;
    for (const QPoint &cell : cells)
        records.append(RuneRecord(cell.x(), cell.y()));
    return StashFile(int(records.size()), records);
}

// Form1::SelectedRow gives -1 when no row is selected. The tests compare against -1 for an emptied
// list and for a start with nothing selected.
int SelectedIndex(const QTreeView *list) {
    return Form1::SelectedRow(list);
}

// The centre of a grid cell in the picture's own coordinates.
QPoint CellCentre(const Form1 &form, const QPoint &cell) {
    // The picture's contents rect is the origin, so a frame around the grid does not shift the
    // click. For cell (2, 1): x is qRound((750 + 1000) / 15.0) = qRound(116.67) = 117, and y is
    // qRound((750 + 500) / 15.0) = qRound(83.33) = 83.
    return form.Pic_stash->contentsRect().topLeft() +
           QPoint(qRound((750 + 500 * cell.x()) / 15.0), qRound((750 + 500 * cell.y()) / 15.0));
}

// A plain left click with no modifiers, at the centre worked out above, so the cell under it is
// never in doubt.
void ClickCell(Form1 &form, const QPoint &cell) {
    QTest::mouseClick(form.Pic_stash, Qt::LeftButton, {}, CellCentre(form, cell));
}

// Writes the file as another program would: in place, or by a new file renamed over it.
void WriteElsewhere(const QString &path, const QByteArray &bytes, bool byRename) {
    // With byRename the bytes go to path + ".new" first, so the watched path is only ever replaced
    // whole and never half written.
    const QString target = byRename ? path + QStringLiteral(".new") : path;
    QFile file(target);
    // A failed QVERIFY or QCOMPARE here returns from this helper only. The test is already marked
    // failed, but its caller runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    if (byRename)
        QVERIFY(::rename(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0);
}

// Chooses how Run gives a list command: by its key sequence, or by triggering its entry in the
// list's context menu.
enum class Via { Key, Menu };

} // namespace

// Registers Via with the meta-type system so it can be a QTest data column and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(Via)

class TestForm1Links : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order of declaration. The window therefore goes first, then
    // the dialog recorder, and the temporary directory last, after nothing uses its files any
    // more.
    struct Opened {
        TempAppDir Dir;
        RecordingUserDialogs Dialogs;
        std::unique_ptr<Form1> Form;
        QString Path;
    };

    // A started window that has opened a stash with the given bytes; the
    // count message is forgotten.
    static std::unique_ptr<Opened> Open(const QByteArray &bytes) {
        auto opened = std::make_unique<Opened>();
        opened->Form = StartMainWindow(opened->Dir);
        // A window that failed to start yields nullptr. Every caller checks the result with
        // QVERIFY before using it.
        if (!opened->Form)
            return nullptr;
        opened->Dir.Write(QStringLiteral("stash.vlk"), bytes);
        opened->Path = opened->Dir.File(QStringLiteral("stash.vlk"));
        // The stash is opened through the same file-dialog path a user takes, which counts one
        // file dialog (see ctrlOOpens). The bytes are written only after the window has started.
        OpenThroughFileDialog(*opened->Form, opened->Dialogs, opened->Path);
        // The open's count message is dropped here, so a test's message checks see only what its
        // own steps caused.
        opened->Dialogs.Messages.clear();
        return opened;
    }

    // Runs a list command by its key, with the list focused in the active
    // window, or by its entry in the list's context menu.
    static void Run(Form1 &form, QTreeView *list, Via via, const QKeySequence &key, const QString &entry) {
        // The list's page is made current first, because a widget on a hidden tab cannot take
        // keyboard focus.
        form.SSTab1->setCurrentWidget(list->parentWidget());
        if (via == Via::Key) {
            // Focus and key events reach the list only once the window is active, so the test
            // waits for that before sending the key.
            QApplication::setActiveWindow(&form);
            QVERIFY(QTest::qWaitForWindowActive(&form));
            list->setFocus();
            QTest::keySequence(list, key);
            return;
        }
        // The menu is filled by FillListMenu, which is the same call a right click uses. The entry
        // is found by its visible text, and QVERIFY2 names the entry when it is missing.
        QMenu menu;
        form.FillListMenu(menu, list);
        const QList<QAction *> actions = menu.actions();
        const auto found = std::find_if(actions.begin(), actions.end(),
                                        [&](const QAction *a) { return a->text() == entry; });
        QVERIFY2(found != actions.end(), qPrintable(entry));
        // The shortcut shown beside the menu entry must equal the key the Key path sends, so the
        // menu and the keyboard cannot drift apart.
        QCOMPARE((*found)->shortcut(), key);
        (*found)->trigger();
    }

private slots:
    // Each slot ending in _data fills the rows for the slot after it. QtTest runs that test once
    // for each row, fetching the columns by name.
    void clickingCells_data();
    void clickingCells();
    void highlightFollowsSelection();
    void gridShowsWhatTheListHolds();
    void namesInTooltips();
    void outsideNumberSelectsItsItems();
    void gridKeysActOnTheSelectedRow_data();
    void gridKeysActOnTheSelectedRow();
    void removeFromStash_data();
    void removeFromStash();
    void removeFromStashRefusals_data();
    void removeFromStashRefusals();
    void listCommands_data();
    void listCommands();
    void contextMenuPopsUp_data();
    void contextMenuPopsUp();
    void ctrlOOpens();
    void openFolderIsRemembered();
    void firstOpenFolder();
    void changeOnDisk_data();
    void changeOnDisk();
    void changeOnDiskThatNoLongerReads();
    void changeOnDiskEmptiesTheGrid_data();
    void changeOnDiskEmptiesTheGrid();
    void repairCount_data();
    void repairCount();
    void repairCountOfferedOnlyForAMismatch_data();
    void repairCountOfferedOnlyForAMismatch();
    void ownWritesReloadOnce_data();
    void ownWritesReloadOnce();
};

// ---- Clicking the grid --------------------------------------------------

void TestForm1Links::clickingCells_data() {
    // startRow -1 means nothing is selected at the start. selected holds the stash row chosen
    // after each click in turn, and page is the tab expected at the end.
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<QList<QPoint>>("clicks");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("page");

    QTest::newRow("a crowded cell: its first row") << -1 << 0 << QList<QPoint>{{2, 1}} << QList<int>{0} << 0;
    // In kCells, rows 0, 2 and 4 sit at cell (2, 1). Four clicks therefore select 0, 2 and 4, then
    // wrap back to 0.
    QTest::newRow("clicks again cycle through the cell's rows")
        << -1 << 0 << QList<QPoint>(4, QPoint(2, 1)) << QList<int>{0, 2, 4, 0} << 0;
    // Row 2 lies in the clicked cell, so the click moves on to the cell's next row, which is 4.
    QTest::newRow("from a selected row of the cell: the next one")
        << 2 << 0 << QList<QPoint>{{2, 1}} << QList<int>{4} << 0;
    // Row 3 is at (0, 0), a different cell, so the click starts at (2, 1)'s first row, which is 0.
    QTest::newRow("from a row of another cell: the cell's first")
        << 3 << 0 << QList<QPoint>{{2, 1}} << QList<int>{0} << 0;
    QTest::newRow("a cell of one row stays on it")
        << -1 << 0 << QList<QPoint>{{5, 5}, {5, 5}} << QList<int>{1, 1} << 0;
    QTest::newRow("another cell after cycling")
        << -1 << 0 << QList<QPoint>{{2, 1}, {2, 1}, {0, 0}} << QList<int>{0, 2, 3} << 0;
    // The database page is showing when the cell is clicked. Selecting the row switches the window
    // to page 0.
    QTest::newRow("from the database page: page 0 is shown")
        << -1 << 1 << QList<QPoint>{{0, 0}} << QList<int>{3} << 0;
    // No record lies at (7, 7). Both the selection (row 3) and the page (1) are left as they were.
    QTest::newRow("an empty cell changes nothing") << 3 << 1 << QList<QPoint>{{7, 7}} << QList<int>{3} << 1;
}

void TestForm1Links::clickingCells() {
    QFETCH(int, startRow);
    QFETCH(int, startPage);
    QFETCH(QList<QPoint>, clicks);
    QFETCH(QList<int>, selected);
    QFETCH(int, page);

    const auto opened = Open(Runes(kCells));
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    // Opening selects the first row, so the selection is cleared before any start row is applied.
    // That is what lets -1 mean that nothing is selected.
    form.LV_stash->clearSelection();
    if (startRow >= 0)
        SelectRow(form.LV_stash, startRow);
    form.SSTab1->setCurrentIndex(startPage);

    QList<int> got;
    for (const QPoint &cell : clicks) {
        ClickCell(form, cell);
        // The selection is read after every click, so a cycle is checked step by step and not only
        // at its end.
        got.append(SelectedIndex(form.LV_stash));
    }
    QCOMPARE(got, selected);
    QCOMPARE(form.SSTab1->currentIndex(), page);
    // Clicking cells must never raise a message box.
    QVERIFY(opened->Dialogs.Messages.isEmpty());
}

// ---- The highlight and what the grid knows --------------------------------

void TestForm1Links::highlightFollowsSelection() {
    const auto opened = Open(Runes(kCells));
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    StashGrid *grid = form.Pic_stash;
    // Opening a stash selects row 0, so the grid starts out highlighting row 0's cell.
    QCOMPARE(grid->Highlight(), std::optional<QPoint>(QPoint(2, 1))); // the first row, selected by the open

    SelectRow(form.LV_stash, 1);
    QCOMPARE(grid->Highlight(), std::optional<QPoint>(QPoint(5, 5)));
    // Moving through the list with the arrow key moves the highlight too. Row 2 is back at (2, 1).
    QTest::keyClick(form.LV_stash, Qt::Key_Down);
    QCOMPARE(SelectedIndex(form.LV_stash), 2);
    QCOMPARE(grid->Highlight(), std::optional<QPoint>(QPoint(2, 1)));
    form.LV_stash->clearSelection();
    QCOMPARE(grid->Highlight(), std::nullopt);

    // The list's own delete takes the selection away with the row.
    SelectRow(form.LV_stash, 3);
    QCOMPARE(grid->Highlight(), std::optional<QPoint>(QPoint(0, 0)));
    // Cmd_del drops only the list row, leaving five rows minus one. The check below then requires
    // a highlight exactly when some row is still selected.
    form.SSTab1->setCurrentIndex(0);
    form.Cmd_del->click();
    QCOMPARE(RowCount(form.LV_stash), 4);
    QCOMPARE(grid->Highlight() != std::nullopt, Form1::SelectedRow(form.LV_stash) >= 0);

    // A file that does not read empties the list: nothing to highlight.
    opened->Dir.Write(QStringLiteral("bad.vlk"), QByteArray("XX\x01\x00", 4));
    // A file that fails to read, opened through the same dialog, must replace the list rather than
    // leave the old rows in it.
    OpenThroughFileDialog(form, opened->Dialogs, opened->Dir.File(QStringLiteral("bad.vlk")));
    QCOMPARE(RowCount(form.LV_stash), 0);
    QCOMPARE(grid->Highlight(), std::nullopt);
}

void TestForm1Links::gridShowsWhatTheListHolds() {
    // (12, 3) is the one record the grid counts as outside it, next to the three at (2, 1).
    const QList<QPoint> cells = kCells + QList<QPoint>{{12, 3}};
    const auto opened = Open(Runes(cells));
    QVERIFY(opened);
    StashGrid *grid = opened->Form->Pic_stash;
    QVERIFY(grid->IsAnnotated());
    QCOMPARE(grid->CountIn(2, 1), 3);
    QCOMPARE(grid->OutsideCount(), 1);

    const QPoint pos = CellCentre(*opened->Form, {5, 5});
    // The tooltip event is sent straight to the grid at the cell's centre. The tooltip is then
    // shown without any mouse movement or hover delay.
    QHelpEvent help(QEvent::ToolTip, pos, grid->mapToGlobal(pos));
    QApplication::sendEvent(grid, &help);
    QVERIFY(QToolTip::isVisible());
    // The seed record of the database is the rune, in origin form.
    QCOMPARE(QToolTip::text(), "X 5, Y 5：伊斯（1X1） " + RuneItemText(5, 5));
}

namespace {

// The previous tooltip is hidden first, so text left over from an earlier query cannot be taken
// for this one. An empty string means no tooltip appeared.
QString ToolTipOnGrid(Form1 &form, const QPoint &pos) {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, pos, form.Pic_stash->mapToGlobal(pos));
    QApplication::sendEvent(form.Pic_stash, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

QString ToolTipOnList(QTreeView *list, int row) {
    QToolTip::hideText();
    // The tooltip is asked for over column 2 of the row. The event goes to the viewport, because
    // an item view handles its tooltip events there.
    const QPoint pos = list->visualRect(list->model()->index(row, 2)).center();
    QHelpEvent help(QEvent::ToolTip, pos, list->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

// A cell's items by the names the database gives them, one line each, as the
// stash list's rows show them; a record added to the database names its item
// at once.
void TestForm1Links::namesInTooltips() {
    // Changing byte 9 of a rune record gives a record at the same cell (2, 1) that the database
    // has no name for.
    QByteArray other = RuneRecord(2, 1);
    other[9] = char(0x05);
    QByteArray bytes = Runes(kCells);
    // The count byte at offset 2 is raised to 6: the five runes plus the appended record. The file
    // therefore still reads, as six rows.
    bytes[2] = char(6);
    bytes += other;
    const auto opened = Open(bytes);
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    QCOMPARE(RowCount(form.LV_stash), 6);
    const QString rune = "X 2, Y 1：伊斯（1X1） " + RuneItemText(2, 1);
    // An item the database does not name is shown by its record's bytes in upper-case hex, after
    // the cell's prefix.
    const QString unknown = "X 2, Y 1：" + QString::fromLatin1(other.toHex().toUpper());
    // The grid's tooltip for (2, 1) lists all four items there, one line each and in row order:
    // rows 0, 2 and 4, then row 5.
    QCOMPARE(ToolTipOnGrid(form, CellCentre(form, {2, 1})),
             QStringList({rune, rune, rune, unknown}).join(u'\n'));
    for (int row : {0, 2, 4})
        QCOMPARE(ToolTipOnList(form.LV_stash, row), rune);
    QCOMPARE(ToolTipOnList(form.LV_stash, 5), unknown);

    // Adding the record to the database is enough to rename row 5 in both tooltips. The stash is
    // not opened again.
    form.Database()->AddRecord(
        {"拉尔", "1X2", "8号符文", ToOriginForm(QString::fromLatin1(other.toHex()).toUpper())});
    const QString named = "X 2, Y 1：拉尔（1X2） " + QString::fromLatin1(other.toHex().toUpper());
    QCOMPARE(ToolTipOnGrid(form, CellCentre(form, {2, 1})),
             QStringList({rune, rune, rune, named}).join(u'\n'));
    QCOMPARE(ToolTipOnList(form.LV_stash, 5), named);
    QVERIFY(opened->Dialogs.Messages.isEmpty());
}

// The number in the free corner stands for the items outside the grid: a
// click selects them in turn, and while one is selected the number is highlighted.
void TestForm1Links::outsideNumberSelectsItsItems() {
    // Of these four cells, (12, 3) and (0, 10) are outside the grid, so the corner number stands
    // for rows 1 and 3.
    const QList<QPoint> cells = {{2, 1}, {12, 3}, {5, 5}, {0, 10}};
    const auto opened = Open(Runes(cells));
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    StashGrid *grid = form.Pic_stash;
    QCOMPARE(grid->OutsideCount(), 2);
    // The database page is showing before the clicks. The checks below require page 0 afterwards.
    form.SSTab1->setCurrentIndex(1);
    const QPoint corner = grid->FreeCorner().center();
    QList<int> selected;
    QList<std::optional<QPoint>> highlights;
    for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(grid, Qt::LeftButton, {}, corner);
        selected.append(SelectedIndex(form.LV_stash));
        highlights.append(grid->Highlight());
    }
    // Three clicks on the corner cycle through the outside rows: 1, then 3, then back to 1. The
    // highlight names each item's own cell even though it lies outside the grid.
    QCOMPARE(selected, (QList<int>{1, 3, 1}));
    QCOMPARE(highlights, (QList<std::optional<QPoint>>{QPoint(12, 3), QPoint(0, 10), QPoint(12, 3)}));
    QCOMPARE(form.SSTab1->currentIndex(), 0);
    // An ordinary cell still takes its own click after the outside items were cycled.
    ClickCell(form, {5, 5});
    QCOMPARE(SelectedIndex(form.LV_stash), 2);
    QCOMPARE(grid->Highlight(), std::optional<QPoint>(QPoint(5, 5)));
}

void TestForm1Links::gridKeysActOnTheSelectedRow_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("effect");
    // effect names the result expected: "copied", "deleted" or "removed", or the class name of the
    // dialog the key opens.
    QTest::newRow("Ctrl+C copies the row") << QKeySequence(Qt::CTRL | Qt::Key_C) << "copied";
    QTest::newRow("Delete removes the row from the list") << QKeySequence(Qt::Key_Delete) << "deleted";
    QTest::newRow("Shift+Delete removes it from the file")
        << QKeySequence(Qt::SHIFT | Qt::Key_Delete) << "removed";
    QTest::newRow("Enter shows the details") << QKeySequence(Qt::Key_Return) << "Form2";
    QTest::newRow("Enter on the keypad too") << QKeySequence(Qt::Key_Enter) << "Form2";
    QTest::newRow("Ctrl+I imports") << QKeySequence(Qt::CTRL | Qt::Key_I) << "Form3";
}

// After a click on a cell the grid has the keyboard, and the stash list's
// keys act on the row the click selected, as from the list; also when the
// database page was showing before the click.
void TestForm1Links::gridKeysActOnTheSelectedRow() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, effect);

    const auto opened = Open(Runes(kCells));
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    // Yes answers the question that Shift+Delete asks before it removes a record from the file.
    opened->Dialogs.AnswerYes = true;
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Starting on the database page, with focus on the exit button, lets the test show both
    // things: the click moves focus to the grid, and it switches to the stash page.
    form.SSTab1->setCurrentIndex(1);
    form.Cmd_exit->setFocus();
    // The clipboard is seeded with known text, so a key that should not copy can be seen to have
    // left it alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QList<QStringList> databaseRows = Rows(form.LV_database);

    ClickCell(form, {5, 5}); // row 1
    QCOMPARE(SelectedIndex(form.LV_stash), 1);
    QCOMPARE(QApplication::focusWidget(), form.Pic_stash);
    // The closer is created before the key, so a modal dialog the key opens is closed and its
    // class recorded instead of blocking the test.
    ModalDialogCloser closer;
    QTest::keySequence(form.Pic_stash, key);

    // kCells without row 1, the (5, 5) rune that the click selected.
    const QList<QPoint> withoutRow1 = {{2, 1}, {2, 1}, {0, 0}, {2, 1}};
    QCOMPARE(QGuiApplication::clipboard()->text(),
             effect == u"copied" ? RuneItemText(5, 5) : QStringLiteral("before"));
    QCOMPARE(Said(opened->Dialogs.Messages),
             effect == u"copied" ? QStringList{QStringLiteral("kleZ|已复制")} : QStringList());
    // Delete drops only the list row, while Shift+Delete also rewrites the file. Every other key
    // leaves both the list and the file as kCells.
    QCOMPARE(Rows(form.LV_stash),
             StashRows(effect == u"deleted" || effect == u"removed" ? withoutRow1 : kCells));
    QCOMPARE(ReadAll(opened->Path), effect == u"removed" ? Runes(withoutRow1) : Runes(kCells));
    QCOMPARE(opened->Dialogs.YesNoQuestions.size(), effect == u"removed" ? 1 : 0);
    // QTRY_COMPARE waits, because the closer may only see and close the dialog once the event loop
    // turns.
    QTRY_COMPARE(closer.SeenClasses,
                 effect.startsWith(u"Form") ? QList<QString>{"varnok::" + effect} : QList<QString>());
    if (effect == u"Form2") {
        // The details of the stash row: saving appends nothing here, the dialog was closed.
        QCOMPARE(Rows(form.LV_database), databaseRows);
    }
    // The click moved the window to the stash page, and it stays there whatever the key did.
    QCOMPARE(form.SSTab1->currentIndex(), 0);
}

// ---- Removing a record from the stash file --------------------------------

void TestForm1Links::removeFromStash_data() {
    QTest::addColumn<Via>("via");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QList<QPoint>>("remaining");
    QTest::addColumn<int>("selected");

    // kCells without row 2, the middle (2, 1) rune.
    const QList<QPoint> withoutMiddle = {{2, 1}, {5, 5}, {0, 0}, {2, 1}};
    // After removing row 2, index 2 is still selected. It now holds what was row 3, the (0, 0)
    // rune.
    QTest::newRow("Shift+Delete, yes: the next row takes its place")
        << Via::Key << 2 << true << withoutMiddle << 2;
    QTest::newRow("menu, yes") << Via::Menu << 2 << true << withoutMiddle << 2;
    // Removing the last row, index 4, leaves index 3 as the new last row and selected.
    QTest::newRow("the last row: the new last is selected")
        << Via::Key << 4 << true << QList<QPoint>{{2, 1}, {5, 5}, {2, 1}, {0, 0}} << 3;
    QTest::newRow("the first row") << Via::Menu << 0 << true << QList<QPoint>{{5, 5}, {2, 1}, {0, 0}, {2, 1}}
                                   << 0;
    // Answered no: the file and the list stay as kCells, and row 2 stays selected.
    QTest::newRow("answered no: nothing changes") << Via::Key << 2 << false << kCells << 2;
}

void TestForm1Links::removeFromStash() {
    QFETCH(Via, via);
    QFETCH(int, row);
    QFETCH(bool, yes);
    QFETCH(QList<QPoint>, remaining);
    QFETCH(int, selected);

    const auto opened = Open(Runes(kCells));
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    opened->Dialogs.AnswerYes = yes;
    SelectRow(form.LV_stash, row);
    Run(form, form.LV_stash, via, QKeySequence(Qt::SHIFT | Qt::Key_Delete), QStringLiteral("从共享仓库删除"));

    // The question names the removed record's cell and the first 16 characters of its item text.
    const QPoint cell = kCells[row];
    QCOMPARE(Said(opened->Dialogs.YesNoQuestions),
             QStringList{QStringLiteral("Zelk|从共享仓库文件中删除格子 X %1, Y %2 的这件物品？\n%3")
                             .arg(cell.x())
                             .arg(cell.y())
                             .arg(RuneItemText(cell.x(), cell.y()).left(16))});
    QCOMPARE(ReadAll(opened->Path), Runes(remaining));
    QCOMPARE(Rows(form.LV_stash), StashRows(remaining));
    QCOMPARE(SelectedIndex(form.LV_stash), selected);
    // The grid's counts follow the removal. Taking out the middle row, for example, leaves 2 items
    // at (2, 1).
    QCOMPARE(form.Pic_stash->CountIn(2, 1), int(remaining.count(QPoint(2, 1))));
    // A removal that succeeds raises no message. Any message that appears is printed with the
    // failure.
    QVERIFY2(opened->Dialogs.Messages.isEmpty(), qPrintable(Said(opened->Dialogs.Messages).join(u'\n')));
}

void TestForm1Links::removeFromStashRefusals_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("told");

    // Each row gives the file, a change made on disk after opening, and a phrase the refusal
    // message must contain.
    QTest::newRow("changed on disk since it was read") << Runes(kCells) << "changed"
                                                       << "已被其他程序改动";
    QTest::newRow("gone since it was read") << Runes(kCells) << "gone"
                                            << "不存在";
    // Rune (0,0), a byte 00, rune (1,0), then 10 00 A0 00 04 08 ...: without the
    // middle rune, the 00 and the bytes after it pass the start test.
    const QByteArray joining = StashFile(3, {RuneRecord(0, 0) + QByteArray(1, '\0'), RuneRecord(1, 0),
                                             QByteArray::fromHex("1000A0000408F87CEF03")});
    QTest::newRow("would no longer read") << joining << ""
                                          << "连成新的物品开头";
}

// The file is left as it is, the list too, and the user is told why.
void TestForm1Links::removeFromStashRefusals() {
    QFETCH(QByteArray, file);
    QFETCH(QString, change);
    QFETCH(QString, told);

    const auto opened = Open(file);
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    const QList<QStringList> rows = Rows(form.LV_stash);
    // Runes(kCells) is over 40 bytes and reads as five rows, while the joining file reads as
    // three. The size test tells the two apart.
    QCOMPARE(rows.size(), 3 + (file.size() > 40 ? 2 : 0));
    // Row 1 is the record whose removal is refused: the middle rune of the joining file, or (5, 5)
    // in kCells.
    SelectRow(form.LV_stash, 1);
    QByteArray onDisk = file;
    // onDisk keeps what the file must still hold afterwards. For the changed case that is the new
    // bytes; for the gone case it is nothing at all.
    if (change == u"changed") {
        onDisk = Runes(kCells + QList<QPoint>{{9, 9}});
        opened->Dir.Write(QStringLiteral("stash.vlk"), onDisk);
    } else if (change == u"gone") {
        QVERIFY(QFile::remove(opened->Path));
        onDisk.clear();
    }
    opened->Dialogs.AnswerYes = true;
    // RemoveFromStash is called directly. Which key or menu entry calls it is covered by
    // removeFromStash.
    form.RemoveFromStash();

    // The question is still asked and answered yes. The refusal comes after it as a single Zelk
    // message, and both the file and the list are kept.
    QCOMPARE(opened->Dialogs.YesNoQuestions.size(), 1);
    QCOMPARE(opened->Dialogs.Messages.size(), 1);
    QCOMPARE(opened->Dialogs.Messages[0].Title, QStringLiteral("Zelk"));
    QVERIFY2(opened->Dialogs.Messages[0].Text.contains(told), qPrintable(opened->Dialogs.Messages[0].Text));
    QCOMPARE(ReadAll(opened->Path), onDisk);
    QCOMPARE(Rows(form.LV_stash), rows);
}

// ---- Keys and context menus ------------------------------------------------

void TestForm1Links::listCommands_data() {
    QTest::addColumn<Via>("via");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("rowSelected");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("effect");

    // The keys and menu texts shared by the rows below. Each row's name starts with "key" or
    // "menu".
    const QKeySequence del(Qt::Key_Delete);
    const QKeySequence copy(Qt::CTRL | Qt::Key_C);
    const QKeySequence enter(Qt::Key_Return);
    const QKeySequence import(Qt::CTRL | Qt::Key_I);
    const QKeySequence remove(Qt::SHIFT | Qt::Key_Delete);
    const QString delEntry = QStringLiteral("删除列表项");
    const QString copyEntry = QStringLiteral("复制物品数据");
    const QString detailsEntry = QStringLiteral("查看详情");
    const QString importEntry = QStringLiteral("导入到共享仓库");
    for (const Via via : {Via::Key, Via::Menu}) {
        const QString by = via == Via::Key ? QStringLiteral("key") : QStringLiteral("menu");
        // Returns a pointer because a lambda's deduced return type would copy the new row rather
        // than refer to it, and the row's data must be streamed into the row itself.
        auto row = [&](const char *what) {
            return &QTest::newRow(qPrintable(by + u' ' + QLatin1String(what)));
        };
        for (int page : {0, 1}) {
            const QString p = QString::number(page);
            *row(qPrintable("delete, page " + p)) << via << page << true << del << delEntry << "deleted";
            *row(qPrintable("copy, page " + p)) << via << page << true << copy << copyEntry << "copied";
            *row(qPrintable("details, page " + p)) << via << page << true << enter << detailsEntry << "Form2";
            *row(qPrintable("import, page " + p)) << via << page << true << import << importEntry << "Form3";
            *row(qPrintable("delete without a row, page " + p))
                << via << page << false << del << delEntry << "";
            *row(qPrintable("copy without a row, page " + p))
                << via << page << false << copy << copyEntry << "";
            *row(qPrintable("details without a row, page " + p))
                << via << page << false << enter << detailsEntry << "";
            *row(qPrintable("import without a row, page " + p))
                << via << page << false << import << importEntry << "";
        }
        *row("remove from the stash without a row") << via << 0 << false << remove << "从共享仓库删除"
                                                    << "";
    }
    // Keypad Enter is tested only by key, since the menu entry's shortcut is the main Return key.
    QTest::newRow("key Enter on the keypad")
        << Via::Key << 1 << true << QKeySequence(Qt::Key_Enter) << detailsEntry << "Form2";
    // Shift+Delete given in the database list asks nothing and changes nothing. Its entry is
    // empty, because the Key path never searches the menu.
    QTest::newRow("key Shift+Delete in the database list does not touch the stash")
        << Via::Key << 1 << true << remove << QString() << "";
}

// Each command does what its button does, on the list where it is given, and
// nothing without a selected row.
void TestForm1Links::listCommands() {
    QFETCH(Via, via);
    QFETCH(int, page);
    QFETCH(bool, rowSelected);
    QFETCH(QKeySequence, key);
    QFETCH(QString, entry);
    QFETCH(QString, effect);

    const auto opened = Open(Runes(kCells));
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    opened->Dialogs.AnswerYes = true;
    // The command goes to the list on the chosen page: LV_stash on page 0, LV_database on page 1.
    QTreeView *list = page == 0 ? form.LV_stash : form.LV_database;
    // A row is selected first and cleared after if needed, so the list has a current state even
    // when no row is selected.
    SelectRow(list, 0);
    if (!rowSelected)
        list->clearSelection();
    const QList<QStringList> stashRows = Rows(form.LV_stash);
    const QList<QStringList> databaseRows = Rows(form.LV_database);
    const QByteArray file = ReadAll(opened->Path);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    ModalDialogCloser closer;
    Run(form, list, via, key, entry);

    // Copying the first row gives the rune's item text on page 0. On page 1 it gives this fixed
    // text of the first database row.
    const QString itemText = page == 0 ? RuneItemText(2, 1) : QStringLiteral("1000A0000500F87CEF03");
    const bool deleted = effect == u"deleted";
    // Delete removes one row from the page's own list only. The other list keeps its size.
    QCOMPARE(Rows(form.LV_stash).size(), stashRows.size() - (deleted && page == 0 ? 1 : 0));
    QCOMPARE(Rows(form.LV_database).size(), databaseRows.size() - (deleted && page == 1 ? 1 : 0));
    QCOMPARE(QGuiApplication::clipboard()->text(), effect == u"copied" ? itemText : QStringLiteral("before"));
    QCOMPARE(Said(opened->Dialogs.Messages),
             effect == u"copied" ? QStringList{QStringLiteral("kleZ|已复制")} : QStringList());
    QTRY_COMPARE(closer.SeenClasses,
                 effect.startsWith(u"Form") ? QList<QString>{"varnok::" + effect} : QList<QString>());
    // None of these commands may touch the stash file, and none asks a question, not even
    // Shift+Delete given in the database list.
    QCOMPARE(ReadAll(opened->Path), file);
    QVERIFY(opened->Dialogs.YesNoQuestions.isEmpty());
}

void TestForm1Links::contextMenuPopsUp_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("rowSelected");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<bool>>("enabled");

    // Indices 0 to 3 are these, 4 and 5 are the two item entries, 6 and 7 are the list's own, and
    // 8 to 10 are the versions. That makes 11 entries.
    const QStringList common = {"查看详情", "复制物品数据", "删除列表项", "导入到共享仓库"};
    // Undo, redo and the history act on the page's file, so they need no selected row.
    const QStringList versions = {"撤销", "重做", "历史版本"};
    // A paste and a merge act on the list's file, not on a row.
    const QStringList items = {"复制为分享文本", "粘贴"};
    const QStringList stash = common + items + QStringList{"从共享仓库删除", "保存到物品数据库"} + versions;
    const QStringList database = common + items + QStringList{"导出所选记录", "合并数据库"} + versions;
    QTest::newRow("stash list") << 0 << true << true << stash << QList<bool>(11, true);
    // With no row selected, only the paste (index 5) and the three versions entries (8 to 10) stay
    // enabled.
    QTest::newRow("stash list, no row")
        << 0 << true << false << stash
        << QList<bool>{false, false, false, false, false, true, false, false, true, true, true};
    QTest::newRow("database list") << 1 << true << true << database << QList<bool>(11, true);
    // Before any stash is open, only the import entry (index 3) is disabled.
    QTest::newRow("database list before a stash is open: no import")
        << 1 << false << true << database
        << QList<bool>{true, true, true, false, true, true, true, true, true, true, true};
}

// The real menu, as a right click raises it: its entries and which can act.
void TestForm1Links::contextMenuPopsUp() {
    QFETCH(int, page);
    QFETCH(bool, opened);
    QFETCH(bool, rowSelected);
    QFETCH(QStringList, entries);
    QFETCH(QList<bool>, enabled);

    // One of the two windows is used. Both are declared here so that whichever is chosen outlives
    // the checks; started is destroyed before dir and dialogs.
    std::unique_ptr<Opened> window;
    TempAppDir dir;
    RecordingUserDialogs dialogs;
    std::unique_ptr<Form1> started;
    Form1 *form = nullptr;
    if (opened) {
        window = Open(Runes(kCells));
        QVERIFY(window);
        form = window->Form.get();
    } else {
        started = StartMainWindow(dir);
        QVERIFY(started);
        form = started.get();
    }
    QTreeView *list = page == 0 ? form->LV_stash : form->LV_database;
    form->SSTab1->setCurrentIndex(page);
    if (!rowSelected)
        list->clearSelection();

    QStringList seen;
    QList<bool> seenEnabled;
    // The timer fires from the event loop that runs while the menu is up. It reads the entries and
    // closes the menu, which lets the emit below return. If no popup is found, seen stays empty
    // and the checks fail.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (const QAction *action : menu->actions()) {
            seen << action->text();
            seenEnabled << action->isEnabled();
        }
        menu->close();
    });
    // Emitting the signal takes the same path a right click at (10, 10) takes, without needing
    // real mouse input.
    emit list->customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(seen, entries);
    QCOMPARE(seenEnabled, enabled);
}

void TestForm1Links::ctrlOOpens() {
    const auto opened = Open(Runes(kCells));
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    // Open showed one file dialog already.
    QCOMPARE(opened->Dialogs.FileDialogCount, 1);
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Ctrl+O must open both from the focused list and from a button. Each press gets its own
    // queued file name, giving two dialogs and two count messages for five items.
    for (QWidget *focus : {static_cast<QWidget *>(form.LV_stash), static_cast<QWidget *>(form.Cmd_exit)}) {
        focus->setFocus();
        opened->Dialogs.NextFileNames << opened->Path;
        QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_O));
    }
    QCOMPARE(opened->Dialogs.FileDialogCount, 3);
    QCOMPARE(Said(opened->Dialogs.Messages), (QStringList{"Zelk|共有5件物品", "Zelk|共有5件物品"}));
}

// ---- The remembered folder ------------------------------------------------

void TestForm1Links::openFolderIsRemembered() {
    QTemporaryDir games;
    QVERIFY(games.isValid());
    const QString folder = games.filePath(QStringLiteral("Games/stash"));
    QVERIFY(QDir().mkpath(folder));
    const QString stash = folder + QStringLiteral("/shared.vlk");
    // An empty file is created at the path, so that a stash already exists there before the copy
    // below replaces it.
    QVERIFY(QFile(stash).open(QIODevice::WriteOnly));
    {
        const auto first = Open(Runes(kCells));
        QVERIFY(first);
        // With nothing remembered yet, the first dialog starts in the program directory.
        QCOMPARE(first->Dialogs.LastDirectory, first->Dir.Path() + u'/');
        // QFile::copy does not overwrite an existing file, so the copy goes to a temporary name
        // that is then renamed over the stash.
        QFile::copy(first->Path, stash + QStringLiteral(".tmp"));
        QFile::remove(stash);
        QFile::rename(stash + QStringLiteral(".tmp"), stash);
        OpenThroughFileDialog(*first->Form, first->Dialogs, stash);
        // The opened path is shown in TXT_fn, and opening it is what makes its folder remembered.
        QCOMPARE(first->Form->TXT_fn->text(), stash);
    }
    // A later run: a new window in another program directory.
    TempAppDir dir;
    RecordingUserDialogs dialogs;
    auto second = StartMainWindow(dir);
    QVERIFY(second);
    // No file name is queued, so the dialog is cancelled. It still started in the folder
    // remembered by the earlier window.
    second->Cmd_open->click(); // cancelled
    QCOMPARE(dialogs.LastDirectory, folder + u'/');
    // A cancelled dialog and a path that names no file keep what was remembered.
    dialogs.NextFileNames << dir.File(QStringLiteral("none.vlk"));
    second->Cmd_open->click();
    second->Cmd_open->click();
    QCOMPARE(dialogs.LastDirectory, folder + u'/');

    // A remembered folder that is gone: the program directory again.
    QVERIFY(QDir(games.filePath(QStringLiteral("Games"))).removeRecursively());
    // With the remembered folder deleted, the dialog falls back to the program directory.
    second->Cmd_open->click();
    QCOMPARE(dialogs.LastDirectory, dir.Path() + u'/');
}

// With no stash folder remembered, the dialog starts where the program was told to.
void TestForm1Links::firstOpenFolder() {
    TempAppDir dir; // keeps the remembered folder in a configuration of the test's own
    QTemporaryDir home;
    QVERIFY(home.isValid());
    {
        // A remembered folder that is gone afterwards counts as none.
        QTemporaryDir gone;
        // RememberStashFolder takes a file's path. Its folder is deleted when gone leaves this
        // block.
        RememberStashFolder(gone.filePath(QStringLiteral("a.vlk")));
    }
    RecordingUserDialogs dialogs;
    auto form = StartMainWindow(dir);
    QVERIFY(form);
    // SetOpenFolder gives the folder used when nothing is remembered, or when what is remembered
    // no longer exists.
    form->SetOpenFolder(home.path());
    form->Cmd_open->click();
    QCOMPARE(dialogs.LastDirectory, home.path() + u'/');

    // A folder remembered since wins.
    const QString stash = home.filePath(QStringLiteral("games/shared.vlk"));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("games"))));
    QVERIFY(WriteBytes(stash, Runes(kCells)));
    // The first click opens the stash, and the second is cancelled with an empty queue. That shows
    // the folder of the stash opened since.
    dialogs.NextFileNames << stash;
    form->Cmd_open->click();
    form->Cmd_open->click();
    QCOMPARE(dialogs.LastDirectory, home.filePath(QStringLiteral("games")) + u'/');
    // Which folders hold the user's stashes is the user's alone to read.
    struct stat settings {};
    QCOMPARE(::stat(QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                                      QStringLiteral("/varnok.conf"))
                        .constData(),
                    &settings),
             0);
    // st_mode & 07777 keeps only the permission bits and the setuid, setgid and sticky bits. The
    // configuration file must be readable and writable by its owner alone.
    QCOMPARE(settings.st_mode & 07777, mode_t(0600));
}

// ---- Changes on disk -------------------------------------------------------

void TestForm1Links::changeOnDisk_data() {
    QTest::addColumn<bool>("byRename");
    QTest::addColumn<QList<QPoint>>("after");
    QTest::addColumn<int>("selected");

    // After the reload, row 1 holds (5, 5) again. The selection follows the selected cell, not the
    // row index.
    QTest::newRow("rewritten in place: the selected cell stays selected")
        << false << QList<QPoint>{{9, 9}, {5, 5}, {1, 1}} << 1;
    // After the rename, (5, 5) is at row 0, and that row is the one selected.
    QTest::newRow("replaced by a rename") << true << QList<QPoint>{{5, 5}, {9, 9}} << 0;
    // (5, 5) is gone, so the first row is selected.
    QTest::newRow("the selected cell is gone: the first row") << false << QList<QPoint>{{9, 9}, {1, 1}} << 0;
    // An empty file leaves no rows, so nothing is selected.
    QTest::newRow("emptied") << true << QList<QPoint>{} << -1;
}

void TestForm1Links::changeOnDisk() {
    QFETCH(bool, byRename);
    QFETCH(QList<QPoint>, after);
    QFETCH(int, selected);

    const auto opened = Open(Runes(kCells));
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    SelectRow(form.LV_stash, 1); // cell (5, 5)
    // The database page is showing, and the reload must not switch away from it.
    form.SSTab1->setCurrentIndex(1);

    WriteElsewhere(opened->Path, Runes(after), byRename);
    // QTRY_COMPARE waits for the watcher to notice the change and reload the list.
    QTRY_COMPARE(Rows(form.LV_stash), StashRows(after));
    QCOMPARE(SelectedIndex(form.LV_stash), selected);
    // The grid marks each distinct cell once. {9, 9}, {5, 5}, {1, 1} gives three, and an empty
    // file gives none.
    QCOMPARE(form.Pic_stash->MarkedCells().size(), QSet<QPoint>(after.begin(), after.end()).size());
    QCOMPARE(form.SSTab1->currentIndex(), 1);
    QVERIFY2(opened->Dialogs.Messages.isEmpty(), qPrintable(Said(opened->Dialogs.Messages).join(u'\n')));

    // Still watched after the change: a second one is seen as well.
    WriteElsewhere(opened->Path, Runes(kCells), byRename);
    QTRY_COMPARE(Rows(form.LV_stash), StashRows(kCells));
    QVERIFY(opened->Dialogs.Messages.isEmpty());
}

void TestForm1Links::changeOnDiskThatNoLongerReads() {
    const auto opened = Open(Runes(kCells));
    QVERIFY(opened);
    Form1 &form = *opened->Form;

    // A count of 9 over one record no longer reads. The reload empties the list and shows one
    // format-error message.
    WriteElsewhere(opened->Path, StashFile(9, {RuneRecord(1, 1)}), false);
    QTRY_COMPARE(Said(opened->Dialogs.Messages), QStringList{"Zelk|格式错误"});
    QCOMPARE(RowCount(form.LV_stash), 0);
    QCOMPARE(form.Pic_stash->Highlight(), std::nullopt);

    // Saved again, still not readable: no second message.
    auto *watcher = form.findChild<FileWatcher *>();
    QVERIFY(watcher);
    // The spy proves the watcher saw the second change. Without it, the single message could just
    // mean the reload had not happened yet.
    QSignalSpy changes(watcher, &FileWatcher::ChangedElsewhere);
    WriteElsewhere(opened->Path, QByteArray("JM"), true);
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(opened->Dialogs.Messages.size(), 1);

    // Readable again: the list comes back, quietly, and a later failure is told again.
    WriteElsewhere(opened->Path, Runes({{4, 4}}), false);
    QTRY_COMPARE(Rows(form.LV_stash), StashRows({{4, 4}}));
    QCOMPARE(opened->Dialogs.Messages.size(), 1);
    WriteElsewhere(opened->Path, QByteArray("XX"), false);
    QTRY_COMPARE(opened->Dialogs.Messages.size(), 2);
}

void TestForm1Links::changeOnDiskEmptiesTheGrid_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("count no longer matches") << "count";
    QTest::newRow("no longer a stash") << "magic";
    QTest::newRow("first record misplaced") << "misplaced";
    QTest::newRow("removed") << "gone";
}

// The quiet reload drops the crosses and counts with the rows, however the
// file no longer reads; the open command shows the crosses of a count that
// does not match, as it always did.
void TestForm1Links::changeOnDiskEmptiesTheGrid() {
    QFETCH(QString, change);
    const auto opened = Open(Runes(kCells));
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    StashGrid *grid = form.Pic_stash;
    // Before the change, three of kCells's records sit at (2, 1).
    QCOMPARE(grid->CountIn(2, 1), 3);

    // Replaced in one step, so that the reload never meets the file half written.
    if (change == u"gone")
        QVERIFY(QFile::remove(opened->Path));
    else if (change == u"count")
        WriteElsewhere(opened->Path, StashFile(9, {RuneRecord(1, 1), RuneRecord(7, 7)}), true);
    else if (change == u"magic")
        WriteElsewhere(opened->Path, QByteArray("XM") + Runes(kCells).mid(2), true);
    else
        WriteElsewhere(opened->Path, StashFile(1, Filler(1) + RuneRecord(1, 1)), true);
    // Each kind of failure gives exactly one message, and the list, the marks, the counts and the
    // highlight are all cleared.
    QTRY_COMPARE(opened->Dialogs.Messages.size(), 1);
    QCOMPARE(RowCount(form.LV_stash), 0);
    QCOMPARE(grid->MarkedCells(), QList<QPoint>());
    QCOMPARE(grid->CountIn(2, 1), 0);
    QCOMPARE(grid->Highlight(), std::nullopt);

    if (change == u"count") {
        // No name is queued, so the click is cancelled. The open after it marks the two records'
        // cells even though the count mismatch keeps the list empty.
        form.Cmd_open->click(); // cancelled: nothing changes
        OpenThroughFileDialog(form, opened->Dialogs, opened->Path);
        QCOMPARE(grid->MarkedCells(), (QList<QPoint>{{1, 1}, {7, 7}}));
        QCOMPARE(RowCount(form.LV_stash), 0);
    }
}

void TestForm1Links::repairCount_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("change");
    QTest::newRow("answered yes: the header counts the records") << true << "";
    QTest::newRow("answered no: nothing changes") << false << "";
    QTest::newRow("changed since it was read: refused") << true << "changed";
}

// 修复物品数量 in the stash list's menu: a question naming both numbers, the
// count written through the version store, and the stash read again.
void TestForm1Links::repairCount() {
    QFETCH(bool, yes);
    QFETCH(QString, change);

    const QList<QPoint> cells = {{2, 1}, {5, 5}, {0, 0}};
    QByteArray broken = Runes(cells);
    // Byte 2 set to 7 gives a header count of 7 over 3 records. The open therefore shows no rows,
    // and the question names both numbers.
    broken[2] = char(7);
    const auto opened = Open(broken);
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    QCOMPARE(RowCount(form.LV_stash), 0);
    QByteArray onDisk = broken;
    if (change == u"changed") {
        // A record is appended after the open, so the file differs from what was read when the
        // repair runs.
        onDisk = broken + RuneRecord(9, 9);
        QVERIFY(opened->Dir.Write(QStringLiteral("stash.vlk"), onDisk));
    }
    opened->Dialogs.AnswerYes = yes;
    QMenu menu;
    form.FillListMenu(menu, form.LV_stash);
    // The repair is the menu's last entry. QList::value returns nullptr when the menu is empty, so
    // QVERIFY fails instead of the trigger crashing.
    QAction *repair = menu.actions().value(menu.actions().size() - 1);
    QVERIFY(repair);
    QCOMPARE(repair->text(), QStringLiteral("修复物品数量"));
    repair->trigger();

    QCOMPARE(
        Said(opened->Dialogs.YesNoQuestions),
        QStringList{
            "Zelk|文件“" + opened->Path +
            "”的文件头记录了 7 件物品，实际找到 3 件。\n把文件头的物品数量改为 3？文件的其他内容不变。"});
    // Answered no: the file stays broken and nothing is said.
    if (!yes) {
        QCOMPARE(ReadAll(opened->Path), broken);
        QVERIFY(opened->Dialogs.Messages.isEmpty());
        return;
    }
    // A file changed since it was read is left as found, with one message saying so.
    if (change == u"changed") {
        QCOMPARE(ReadAll(opened->Path), onDisk);
        QCOMPARE(opened->Dialogs.Messages.size(), 1);
        QVERIFY2(opened->Dialogs.Messages[0].Text.contains(QStringLiteral("已被其他程序改动")),
                 qPrintable(opened->Dialogs.Messages[0].Text));
        return;
    }
    // Only the count changed: the file now equals Runes(cells) byte for byte. It is then read
    // again, giving a count message and three rows.
    QCOMPARE(ReadAll(opened->Path), Runes(cells));
    QCOMPARE(Said(opened->Dialogs.Messages), QStringList{"Zelk|共有3件物品"});
    QCOMPARE(Rows(form.LV_stash), StashRows(cells));
    // The version store keeps one version, holding the bytes from before the repair.
    QCOMPARE(form.Stash()->Versions().size(), 1);
    QCOMPARE(ReadAll(form.Stash()->Versions().first().Path), broken);
}

void TestForm1Links::repairCountOfferedOnlyForAMismatch_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("offered");
    QByteArray highByte = Runes(kCells);
    // Byte 3 set to 0x80 makes the count far larger than the five records.
    highByte[3] = char(0x80);
    // The five records that follow the first four bytes of Runes(kCells), under a count of 2.
    QTest::newRow("count differs from the records") << StashFile(2, Runes(kCells).mid(4)) << true;
    QTest::newRow("count with its high byte set") << highByte << true;
    QTest::newRow("a stash that reads") << Runes(kCells) << false;
    // A count with no records after it is not offered the repair, since there is no number of
    // found records to write.
    QTest::newRow("a count and no records") << StashFile(3, Filler(9)) << false;
    QTest::newRow("not a stash") << QByteArray("XM\x01\x00", 4) << false;
    QTest::newRow("first record misplaced") << StashFile(1, Filler(1) + RuneRecord(1, 1)) << false;
}

void TestForm1Links::repairCountOfferedOnlyForAMismatch() {
    QFETCH(QByteArray, file);
    QFETCH(bool, offered);
    const auto opened = Open(file);
    QVERIFY(opened);
    QMenu menu;
    opened->Form->FillListMenu(menu, opened->Form->LV_stash);
    QStringList entries;
    for (const QAction *action : menu.actions())
        entries << action->text();
    QCOMPARE(entries.contains(QStringLiteral("修复物品数量")), offered);
    // The database list never offers it.
    QMenu databaseMenu;
    // FillListMenu for the database list must never add the repair entry, whatever the stash
    // holds.
    opened->Form->FillListMenu(databaseMenu, opened->Form->LV_database);
    for (const QAction *action : databaseMenu.actions())
        QVERIFY(action->text() != QStringLiteral("修复物品数量"));
}

void TestForm1Links::ownWritesReloadOnce_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("remove from the stash") << "remove";
    QTest::newRow("clear") << "clear";
    QTest::newRow("import") << "import";
}

// The window reads its own writes back at once; the watcher must not read
// them a second time.
void TestForm1Links::ownWritesReloadOnce() {
    QFETCH(QString, command);

    const auto opened = Open(Runes(kCells));
    QVERIFY(opened);
    Form1 &form = *opened->Form;
    auto *watcher = form.findChild<FileWatcher *>();
    QVERIFY(watcher);
    // ChangedElsewhere would fire if the watcher took the window's own write for a change made by
    // another program.
    QSignalSpy changes(watcher, &FileWatcher::ChangedElsewhere);
    const QByteArray before = ReadAll(opened->Path);

    opened->Dialogs.AnswerYes = true;
    if (command == u"remove") {
        SelectRow(form.LV_stash, 1);
        form.RemoveFromStash();
    } else if (command == u"clear") {
        form.Cmd_clear->click();
    } else {
        // Import one copy through the dialog, as the user would.
        ModalDialogCloser closer([](QDialog *dialog) {
            if (auto *button = dialog->findChild<QPushButton *>(QStringLiteral("Cmd_insert")))
                button->click();
        });
        SelectRow(form.LV_stash, 1);
        form.Cmd_insert->click();
    }
    // Each command must really have written the file; otherwise the quiet checks below would prove
    // nothing.
    QVERIFY(ReadAll(opened->Path) != before);
    // A reload would fill the list anew.
    QSignalSpy reloads(form.LV_stash->model(), &QAbstractItemModel::modelReset);
    const QStringList said = Said(opened->Dialogs.Messages);
    // Long enough for the watcher to settle and look.
    QTest::qWait(600);
    // No change was reported, no message was added, and the list was not filled anew.
    QCOMPARE(changes.size(), 0);
    QCOMPARE(Said(opened->Dialogs.Messages), said);
    QCOMPARE(reloads.size(), 0);
}

// QTEST_MAIN creates the QApplication and runs each private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestForm1Links)
#include "test_form1links.moc"
