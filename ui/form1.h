// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemdatabase.h"
#include "core/results.h"
#include "core/versionstore.h"

#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace varnok {

class DatabaseDocument;
class DatabaseModel;
class FindBar;
class Form3;
class ItemNames;
class StashDocument;
class StashGrid;
class StashModel;
struct DatabaseRecord;
struct PastedItems;

// The main window: the stash grid, the command buttons, the path of the open
// stash file and the two lists. It shows two documents, the open stash and the
// item database: each command reads the controls, calls one operation of a
// document and turns its result into a message. It alone owns its controls:
// the dialogs are given values and hand their results back.
class Form1 : public QWidget {
    Q_OBJECT

public:
    // appDir is the folder that holds database.txt: the program's directory,
    // or the user's data folder for an installed program. The open command's
    // file dialog starts there too.
    explicit Form1(const QString &appDir, QWidget *parent = nullptr);
    ~Form1() override;

    // Start-up: seeds and loads database.txt. False when the database could not
    // be read or created; the user has been told why, and the window must not
    // be shown (nor save over the user's file at exit).
    bool Form_Load();

    // The item database may not be written in this session (its file is not
    // the user's to write): Form_Load says why, and nothing writes the file.
    void SetDatabaseReadOnly(const QString &why);

    // The session ends (logout, shutdown): the item database is saved without
    // a question, as far as it can be; records that cannot reach it go to a
    // rescue file.
    void SaveForSessionEnd();
    // An end signal: saved as at a session's end, then closed without a
    // question, also when one is open.
    void EndBySignal();

    // Opens the stash file at path as the open command does once its dialog
    // has answered: a file given on the command line or dropped on the window.
    void OpenStashFile(const QString &path);

    // Where the open command's file dialog starts while no stash folder is
    // remembered: appDir unless given another folder.
    void SetOpenFolder(const QString &folder) { OpenFolder = folder; }

    // Where the versions of the files this window writes are kept: the user's
    // data folder unless given another root.
    void SetVersionRoot(const QString &root) { Versions = VersionStore(root); }

    // The documents the window shows.
    StashDocument *Stash() const { return StashDoc; }
    DatabaseDocument *Database() const { return DatabaseDoc; }

    // The list of the current page: LV_stash on page 0, LV_database otherwise.
    QTreeView *CurrentList() const;
    // The selected row of a list; -1 when none is selected.
    static int SelectedRow(const QTreeView *list);
    // Every selected row of a list, in list order.
    static QList<int> SelectedRows(const QTreeView *list);

    // Controls, named as in the window's design.
    StashGrid *Pic_stash = nullptr;
    QPushButton *Cmd_open = nullptr;
    QPushButton *Cmd_copy = nullptr;
    QPushButton *Cmd_del = nullptr;
    QPushButton *Cmd_clear = nullptr;
    QPushButton *Cmd_insert = nullptr;
    QPushButton *Cmd_exit = nullptr;
    QLineEdit *TXT_fn = nullptr;
    QTabWidget *SSTab1 = nullptr;
    QTreeView *LV_stash = nullptr;
    QTreeView *LV_database = nullptr;
    // What the two lists show: the documents' rows.
    StashModel *StashRows = nullptr;
    DatabaseModel *DatabaseRows = nullptr;
    // The names the item database gives the stash's items, for the tooltips and the find.
    ItemNames *Names = nullptr;
    // Ctrl+F: floats over the bottom of the current list.
    FindBar *FindBox = nullptr;

    // Set by the import dialog after a completed import; read and reset by Cmd_insert_Click.
    bool Inserted = false;

public slots:
    void Cmd_open_Click();
    void Cmd_clear_Click();
    void Cmd_insert_Click();
    void Cmd_del_Click();
    void Cmd_copy_Click();
    void Cmd_exit_Click();
    void LV_stash_DblClick();
    void LV_database_DblClick();
    // The picture paints itself (grid and kept crosses); this asks it to.
    void Pic_stash_Paint();
    // A click on a grid cell: selects the cell's stash row, the next one of the
    // cell when one of its rows is selected already.
    void Pic_stash_CellClick(int x, int y);
    // A click on the number of records outside the grid: selects the first of
    // them, the next one when one of them is selected already.
    void Pic_stash_OutsideClick();
    // Takes the selected stash row's record out of the stash file, after a question.
    void RemoveFromStash();
    // Sets the open stash's item count to the records found in it, after a question.
    void RepairStashCount();
    // Opens the find bar over the current list.
    void OpenFind();
    // Puts the current page's file back one step in its history, after a question.
    void UndoLastWrite();
    // Takes the current page's file forward again, up to where the first undo started.
    void RedoWrite();
    // The versions of the current page's file; the chosen one is restored.
    void ShowHistory();
    // The selected rows of the current list as share lines on the clipboard, one per item.
    void CopyAsShareLines();
    // The clipboard's items: saved to the item database, or imported into the stash.
    void PasteItems();
    // The selected stash items saved to the item database, those it holds already skipped.
    void SaveSelectedToDatabase();
    // The selected database records written to a file the user names.
    void ExportSelectedRecords();
    // The new records of another database file added to this one, after showing what they are.
    void MergeDatabase();

public:
    // A pasted or dropped text, for the current page.
    void PasteText(const QString &text);

public:
    // The context menu of a list: the list's commands, each enabled when it can act.
    void FillListMenu(QMenu &menu, QTreeView *list);
    // The cell of a stash row; none for no row.
    std::optional<QPoint> RowCell(int row) const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    // One local file dropped on the window is opened; anything else is refused.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CreateControls();
    void CreateButtons();
    void CreateTabs();
    QList<QWidget *> TabOrder() const;
    void ConnectHandlers();
    void CentreOnScreen();
    void PlaceListOnPage(QTreeView *list);
    void TellWhenListTooLong(QTreeView *list, const QString &kind, const std::function<QString()> &path);
    void ShowDetails(QTreeView *list);
    void RunImport(const QString &itemText, const QString &sizeCode);
    void ImportPastedItems(const PastedItems &items);
    void RunImportDialog(Form3 &dialog);
    QList<DatabaseRecord> SelectedAsRecords(QTreeView *list) const;
    void SaveToDatabase(const QList<DatabaseRecord> &records, const QStringList &refused);
    void RemoveSeveralFromStash(const QList<int> &rows);
    std::optional<DatabaseRecord> DetailsRecord(bool fromStash, int row);

    bool Form_Unload();
    void RescueUnwritten(bool tell);
    void OfferRescuedRecords();
    QString DatabasePath() const;

    QString AskStashPath();
    void ReadStash(const QString &path);
    void ShowScan(const Outcome &read);
    void ShowStashOnGrid();
    void ReloadStash();
    void StashChangedOnDisk();
    void SelectStashRowAt(int index);
    void SelectStashCell(const QPoint &cell);
    QList<int> RowsOfCell(const QPoint &cell) const;
    QList<int> RowsWhere(const std::function<bool(const QPoint &cell)> &holds) const;
    void SelectNextOf(const QList<int> &rows);
    bool CanRepairCount() const;
    // The stash row of the record that begins at position first; the count of rows when none does.
    int RowStartingAt(qsizetype first) const;
    void HighlightSelectedCell();

    void CreateListActions();
    void CreateVersionActions();
    void CreateGridKeys();
    void CreateFind();
    QAction *AddListAction(QTreeView *list, const QString &text, const QList<QKeySequence> &keys,
                           void (Form1::*handler)());
    void ShowListMenu(QTreeView *list, const QPoint &pos);
    void ImportIfAvailable();
    QList<KeptVersion> StashVersionsOrTell();
    void RestoreStashVersion(const KeptVersion &version);
    void RestoreDatabaseVersion(const KeptVersion &version);
    bool CanAct(QAction *action, QTreeView *list) const;
    void StepHistory(bool back);
    void StepDatabaseHistory(bool back);

    // Runs a write; when it could keep no version of its file, asks whether to
    // write without one and, if so, runs again (the write itself unless told
    // otherwise) once more that way.
    Outcome WriteAskingWithoutVersion(const std::function<Outcome()> &write,
                                      const std::function<Outcome()> &again = {});
    // Tells why a write failed, unless the user declined it.
    void TellUnlessDeclined(const Outcome &written, const QString &title);
    // Asks before a version replaces the stash file, again when the file
    // changed while the question was open.
    bool ConfirmStashRestore(const QString &question);
    // Tells that a change of the item database did not reach its file.
    void ReportDatabaseWrite(const Outcome &written);
    void DatabaseChangedOnDisk();

    bool Reopening = false;
    QString AppDir;
    QString OpenFolder;
    // The open stash's path, byte for byte (see PathFromBytes); TXT_fn shows it.
    QString StashPath;
    // Kept for every write of both documents; declared before them, which point to it.
    VersionStore Versions;
    StashDocument *StashDoc = nullptr;
    DatabaseDocument *DatabaseDoc = nullptr;
    // A file changed elsewhere that does not read is reported once, not at every save.
    bool ChangeFailureTold = false;
    bool EndingBySignal = false;
    bool RescueDone = false;
    QList<QAction *> ImportActions;
    QList<QAction *> FileActions; // act on the file, not on a row: enabled without a selection
};

} // namespace varnok
