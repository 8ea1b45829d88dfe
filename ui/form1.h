// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/databaseindex.h"
#include "core/recordremoval.h"
#include "core/versionstore.h"

#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <future>
#include <optional>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace varnok {

struct StashPlaces;
class DatabaseModel;
class StashGrid;
class StashModel;
class StashWatcher;

// The main window: the stash grid, the command buttons, the path of the open
// stash file and the two lists. It alone owns its controls: the dialogs are
// given values and hand their results back.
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

    // Opens the stash file at path as the open command does once its dialog
    // has answered: a file given on the command line or dropped on the window.
    void OpenStashFile(const QString &path);

    // Where the versions of the files this window writes are kept: the user's
    // data folder unless given another root.
    void SetVersionRoot(const QString &root) { Versions = VersionStore(root); }

    // The list of the current page: LV_stash on page 0, LV_database otherwise.
    QTreeView *CurrentList() const;
    // The selected row of a list; -1 when none is selected.
    static int SelectedRow(const QTreeView *list);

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
    // What the two lists show: the records of the last read of the stash file,
    // and the item database.
    StashModel *StashRows = nullptr;
    DatabaseModel *DatabaseRows = nullptr;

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
    // Takes the selected stash row's record out of the stash file, after a question.
    void RemoveFromStash();
    // Puts the open stash back to the newest version kept, after a question.
    void UndoLastWrite();
    // The versions of the current page's file; the chosen one is restored.
    void ShowHistory();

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
    void ShowDetails(QTreeView *list);

    bool SeedDatabase();
    bool LoadDatabase();
    bool SaveDatabase(QString *reason, int *refusedRow);
    bool Form_Unload();
    QString DatabasePath() const;
    IndexedDatabase ReadDatabaseNow();

    QString AskStashPath();
    void ReadStash(const QString &path);
    // Reads the stash file; false, after telling why, when it cannot be read.
    bool ReadStashBytes(const QString &path, QByteArray *bytes);
    void KeepStashBytes(const QString &path, const QByteArray &bytes);
    StashPlaces ShowRecords(const QByteArray &bytes);
    void ShowScan(const StashPlaces &scan);
    void FillStash(const QByteArray &bytes, StashPlaces &scan);
    void EmptyStashList();
    void ShowFormatError();
    void ReloadStash();
    // Reads TXT_fn's file again without a count message; false when it no longer
    // reads as a stash (the list is then empty). Messages only when told to.
    bool ReloadQuietly(bool tellFailure);
    void StashChangedOnDisk();
    void SelectStashRowAt(int index);
    void SelectStashCell(const QPoint &cell);
    QList<int> RowsOfCell(const QPoint &cell) const;
    // The stash row of the record that begins at position first; the count of rows when none does.
    int RowStartingAt(qsizetype first) const;
    void HighlightSelectedCell();

    void CreateListActions();
    void CreateVersionActions();
    QAction *AddListAction(QTreeView *list, const QString &text, const QList<QKeySequence> &keys,
                           void (Form1::*handler)());
    void ShowListMenu(QTreeView *list, const QPoint &pos);
    void ImportIfAvailable();
    QList<KeptVersion> StashVersionsOrTell();
    void RestoreStashVersion(const KeptVersion &version);
    void RestoreDatabaseVersion(const KeptVersion &version);
    bool CanAct(QAction *action, QTreeView *list) const;

    bool Reopening = false;
    QString AppDir;
    QString DbText;
    // True once database.txt has been read; only then may the exit write it.
    bool DatabaseLoaded = false;
    // The file as read, when it held lines that are not records: the exit keeps it beside the new one.
    QByteArray DbDroppedLinesBackup;
    // database.txt read, checked and indexed on another thread while the
    // window builds its controls; Form_Load takes it if the file is unchanged.
    std::future<IndexedDatabase> EarlyDatabase;

    // The stash file as last read; the records in StashRows say where they lie in it.
    QByteArray StashBytes;
    StashWatcher *Watcher = nullptr;
    // A file changed elsewhere that does not read is reported once, not at every save.
    bool ChangeFailureTold = false;
    QList<QAction *> ImportActions;
    QList<QAction *> FileActions; // act on the file, not on a row: enabled without a selection
    VersionStore Versions;
};

} // namespace varnok
