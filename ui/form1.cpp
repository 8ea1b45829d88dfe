#include "ui/form1.h"

#include "core/databaseindex.h"
#include "core/itemdatabase.h"
#include "core/itemrecord.h"
#include "core/placement.h"
#include "core/recordremoval.h"
#include "core/stashreader.h"
#include "core/stashwriter.h"
#include "core/wholefile.h"
#include "grid/stashgrid.h"
#include "grid/twips.h"
#include "ui/databasemodel.h"
#include "ui/dialogkit.h"
#include "ui/eventabs.h"
#include "ui/fonts.h"
#include "ui/form2.h"
#include "ui/form3.h"
#include "ui/historywindow.h"
#include "ui/itemlists.h"
#include "ui/rememberedfolder.h"
#include "ui/stashmodel.h"
#include "ui/stashwatcher.h"
#include "ui/uitexts.h"
#include "ui/userdialogs.h"
#include "ui/wrappingbutton.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeView>

namespace varnok {

namespace {

QString WithTrailingSlash(const QString &dir) {
    QString normal = QDir::fromNativeSeparators(dir);
    if (!normal.endsWith(u'/'))
        normal += u'/';
    return normal;
}

// Messages about database.txt have no title of their own: the program's name stands there.
const QString DatabaseTitle;

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption, const QRect &place) {
    auto *button = Named(new WrappingButton(parent), name);
    button->setText(caption);
    button->setGeometry(place);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void Tell(QWidget *parent, const QString &text, const QString &title) {
    UserDialogs::Current().Message(parent, text, title);
}

// The path of the one local file that a drag carries; empty for several
// files, remote locations, plain text and the like.
QString DroppedFile(const QMimeData *data) {
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    return urls.first().toLocalFile();
}

} // namespace

Form1::Form1(const QString &appDir, QWidget *parent) : QWidget(parent), AppDir(appDir) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Varnok"));
    // A fixed single border: a close button, no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(SongTi(9));
    setFixedSize(TwipsToPixels(11820), TwipsToPixels(5715));
    // Reading a large database takes about as long as making the controls:
    // on a second core both are done at once.
    AppDir = WithTrailingSlash(AppDir);
    try {
        EarlyDatabase = std::async(std::launch::async, ReadIndexedDatabase, DatabasePath());
    } catch (const std::system_error &) {
        // No thread to be had: Form_Load reads the file itself.
    }
    CreateControls();
    ConnectHandlers();
    CreateListActions();
    CentreOnScreen();
    setAcceptDrops(true);
}

Form1::~Form1() = default;

void Form1::CreateControls() {
    Pic_stash = new StashGrid(this);
    Pic_stash->setObjectName(QStringLiteral("Pic_stash"));
    Pic_stash->setGeometry(TwipsRect(0, 0, 5535, 5535));
    Pic_stash->setFont(SongTi(14.25));
    // The picture has its place in the tab order like every other control.
    Pic_stash->setFocusPolicy(Qt::TabFocus);
    Pic_stash->SetAnnotated(true);

    TXT_fn = new QLineEdit(this);
    TXT_fn->setObjectName(QStringLiteral("TXT_fn"));
    TXT_fn->setGeometry(TwipsRect(7440, 120, 4215, 495));
    TXT_fn->setReadOnly(true);

    CreateButtons();
    CreateTabs();
    // The window starts on the first control of the tab order, not on the
    // first one made.
    TXT_fn->setFocus();
}

void Form1::CreateButtons() {
    Cmd_open = MakeButton(this, "Cmd_open", QStringLiteral("打开共享仓库"), TwipsRect(5880, 120, 1335, 735));
    Cmd_copy = MakeButton(this, "Cmd_copy", QStringLiteral("将选择项数据复制到剪贴板"),
                          TwipsRect(5880, 1080, 1335, 735));
    Cmd_del = MakeButton(this, "Cmd_del", QStringLiteral("删除列表项"), TwipsRect(5880, 2040, 1335, 735));
    Cmd_clear =
        MakeButton(this, "Cmd_clear", QStringLiteral("清空共享仓库"), TwipsRect(5880, 3000, 1335, 615));
    Cmd_insert =
        MakeButton(this, "Cmd_insert", QStringLiteral("导入到共享仓库"), TwipsRect(5880, 3840, 1335, 615));
    Cmd_exit = MakeButton(this, "Cmd_exit", QStringLiteral("退出"), TwipsRect(5880, 4920, 1335, 615));
}

void Form1::CreateTabs() {
    SSTab1 = new EvenTabWidget(this, TwipsRect(7440, 720, 4215, 4935), TwipsToPixels(520));
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setFont(SongTi(9));

    StashRows = new StashModel(this);
    DatabaseRows = new DatabaseModel(this);
    LV_stash = MakeList("LV_stash", StashRows, {400, 400, 3000}, 9.75);
    QPalette blackOnWhite = LV_stash->palette();
    blackOnWhite.setColor(QPalette::Text, Qt::black);
    blackOnWhite.setColor(QPalette::Base, Qt::white);
    LV_stash->setPalette(blackOnWhite);
    LV_database = MakeList("LV_database", DatabaseRows, {1440, 600, 1440, 1440}, 9);

    for (QTreeView *list : {LV_stash, LV_database}) {
        auto *page = new QWidget;
        page->setObjectName(list == LV_stash ? QStringLiteral("SSTab1_page0")
                                             : QStringLiteral("SSTab1_page1"));
        list->setParent(page);
        page->installEventFilter(this);
        SSTab1->addTab(page, list == LV_stash ? QStringLiteral("共享仓库") : QStringLiteral("物品数据库"));
        PlaceListOnPage(list);
    }
    SSTab1->setCurrentIndex(0);
}

// The lists' places are measured from the tab control's top-left corner, tabs
// included; the page below the tabs starts where the style puts it, so the
// place is worked out again whenever the page is laid out.
void Form1::PlaceListOnPage(QTreeView *list) {
    const QRect inTabControl =
        list == LV_stash ? TwipsRect(120, 600, 3975, 4215) : TwipsRect(120, 480, 3975, 4335);
    QWidget *page = list->parentWidget();
    list->setGeometry(inTabControl.translated(-page->mapTo(SSTab1, QPoint(0, 0))));
}

bool Form1::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show) {
        if (watched == LV_stash->parentWidget())
            PlaceListOnPage(LV_stash);
        else if (watched == LV_database->parentWidget())
            PlaceListOnPage(LV_database);
    }
    return QWidget::eventFilter(watched, event);
}

// The order in which Tab moves the keyboard focus. The lists sit inside the
// tab control, where Qt's own focus chain would put them with the tab bar;
// the design interleaves them with the buttons, so the window walks this list
// itself.
QList<QWidget *> Form1::TabOrder() const {
    return {TXT_fn,      Cmd_open, Pic_stash,  SSTab1,    LV_stash, Cmd_copy,
            LV_database, Cmd_del,  Cmd_insert, Cmd_clear, Cmd_exit};
}

bool Form1::focusNextPrevChild(bool next) {
    const QList<QWidget *> order = TabOrder();
    const QWidget *focused = focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (order[i] == focused || (focused && order[i]->focusProxy() == focused))
            at = i;
    if (at < 0)
        return QWidget::focusNextPrevChild(next);
    for (qsizetype step = 1; step < order.size(); ++step) {
        QWidget *candidate = order[(at + (next ? step : order.size() - step)) % order.size()];
        if (candidate->isVisible() && candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void Form1::ConnectHandlers() {
    connect(Cmd_open, &QPushButton::clicked, this, &Form1::Cmd_open_Click);
    connect(Cmd_clear, &QPushButton::clicked, this, &Form1::Cmd_clear_Click);
    connect(Cmd_insert, &QPushButton::clicked, this, &Form1::Cmd_insert_Click);
    connect(Cmd_del, &QPushButton::clicked, this, &Form1::Cmd_del_Click);
    connect(Cmd_copy, &QPushButton::clicked, this, &Form1::Cmd_copy_Click);
    connect(Cmd_exit, &QPushButton::clicked, this, &Form1::Cmd_exit_Click);
    connect(LV_stash, &QAbstractItemView::doubleClicked, this, &Form1::LV_stash_DblClick);
    connect(LV_database, &QAbstractItemView::doubleClicked, this, &Form1::LV_database_DblClick);
    connect(Pic_stash, &StashGrid::CellClicked, this, &Form1::Pic_stash_CellClick);
    connect(LV_stash->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Form1::HighlightSelectedCell);
    Watcher = new StashWatcher(this);
    connect(Watcher, &StashWatcher::ChangedElsewhere, this, &Form1::StashChangedOnDisk);
}

void Form1::CentreOnScreen() {
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QTreeView *Form1::CurrentList() const {
    return SSTab1->currentIndex() == 0 ? LV_stash : LV_database;
}

int Form1::SelectedRow(const QTreeView *list) {
    return varnok::SelectedRow(list);
}

// ---- Start and end -------------------------------------------------------

bool Form1::Form_Load() {
    AppDir = WithTrailingSlash(AppDir);
    if (!SeedDatabase() || !LoadDatabase())
        return false;
    DatabaseLoaded = true;
    Reopening = false;
    Inserted = false;
    Cmd_insert->setEnabled(false);
    Cmd_clear->setEnabled(false);
    return true;
}

QString Form1::DatabasePath() const {
    return AppDir + QStringLiteral("database.txt");
}

bool Form1::SeedDatabase() {
    QString reason;
    if (SeedDatabaseFile(DatabasePath(), &reason))
        return true;
    Tell(this, reason + QStringLiteral("\n\n程序将退出。"), DatabaseTitle);
    return false;
}

// The early read stands only for the file as it is now: one that was missing
// (and has just been seeded), could not be read or has changed since is read again.
IndexedDatabase Form1::ReadDatabaseNow() {
    if (EarlyDatabase.valid()) {
        IndexedDatabase early = EarlyDatabase.get();
        if (StillAsRead(early, DatabasePath()))
            return early;
    }
    return ReadIndexedDatabase(DatabasePath());
}

bool Form1::LoadDatabase() {
    IndexedDatabase file = ReadDatabaseNow();
    if (!file.Result.ok()) {
        Tell(this, file.Result.Reason + QStringLiteral("\n\n程序将退出，文件保持原样。"), DatabaseTitle);
        return false;
    }
    // The list keeps the file's UTF-8 bytes, checked to be valid, and the
    // place of each record in them: a byte for most characters where decoded
    // text takes two, and nothing is decoded before it is shown or used.
    // DbText is only the build buffer of the save.
    QByteArray utf8 = std::move(file.Bytes);
    if (file.Index.SkippedLines > 0) {
        DatabaseParse skipped;
        skipped.SkippedLines = file.Index.SkippedLines;
        skipped.FirstSkippedLine = file.Index.FirstSkippedLine;
        Tell(this, SkippedLinesNotice(DatabasePath(), skipped), StashTitle);
        DbDroppedLinesBackup = utf8;
    }
    utf8.remove(0, file.MarkLength);
    DatabaseRows->SetUtf8Text(utf8, std::move(file.Index.Records));
    SelectFirstRow(LV_database);
    return true;
}

// Saves all rows of LV_database. *refusedRow gets the index of the first row
// that the file cannot hold, or -1. A file whose lines the save drops is kept
// beside it first.
bool Form1::SaveDatabase(QString *reason, int *refusedRow) {
    const DatabaseSave save = PrepareDatabaseSave(DatabasePath(), DatabaseRows->Records());
    *refusedRow = save.RefusedRecord;
    if (!save.Result.ok()) {
        *reason = save.Result.Reason;
        return false;
    }
    DbText = save.Text;
    if (!DbDroppedLinesBackup.isNull() &&
        !ReplaceWholeFile(DatabaseBackupPath(DatabasePath()), DbDroppedLinesBackup, reason))
        return false;
    DbDroppedLinesBackup = QByteArray();
    return WriteDatabaseFile(DatabasePath(), DbText, reason, &Versions);
}

// Saves the item database; false when the window must stay open. A failed
// write can be tried again at once; a record that the file cannot hold has to
// be removed first, so trying again goes back to the window with it selected.
bool Form1::Form_Unload() {
    QString reason;
    int refusedRow = -1;
    while (!SaveDatabase(&reason, &refusedRow)) {
        const QString question =
            refusedRow < 0
                ? QStringLiteral("%1\n\n重试保存，还是放弃本次的修改并退出？").arg(reason)
                : QStringLiteral("%1\n\n重试：回到主窗口，删除这条记录后再退出；放弃：不保存就退出。")
                      .arg(reason);
        if (!UserDialogs::Current().AskRetry(this, question, DatabaseTitle))
            return true;
        if (refusedRow >= 0) {
            SSTab1->setCurrentIndex(1);
            SelectRow(LV_database, refusedRow);
            return false;
        }
    }
    return true;
}

void Form1::closeEvent(QCloseEvent *event) {
    // A window whose database was never read must not write over the user's file.
    if (DatabaseLoaded && !Form_Unload()) {
        event->ignore();
        return;
    }
    event->accept();
}

void Form1::Cmd_exit_Click() {
    close();
}

// ---- Open and clear ------------------------------------------------------

// The dialog starts where the user last found a stash, in this run or an earlier one.
QString Form1::AskStashPath() {
    const QString remembered = RememberedStashFolder();
    const QString start = remembered.isEmpty() ? AppDir : remembered + u'/';
    return UserDialogs::Current().OpenFileName(this, start, QStringLiteral("*.vlk"));
}

void Form1::Cmd_open_Click() {
    if (Reopening) {
        ReadStash(TXT_fn->text());
        return;
    }
    const QString path = AskStashPath();
    if (!path.isEmpty())
        OpenStashFile(path);
}

void Form1::OpenStashFile(const QString &path) {
    if (!QFileInfo(path).isFile()) {
        Tell(this, FileMissingText, StashTitle);
        return;
    }
    RememberStashFolder(path);
    ReadStash(path);
}

void Form1::ReadStash(const QString &path) {
    QByteArray bytes;
    if (!ReadStashBytes(path, &bytes))
        return;
    TXT_fn->setText(path);
    ChangeFailureTold = false;
    ShowScan(ShowRecords(bytes));
}

bool Form1::ReadStashBytes(const QString &path, QByteArray *bytes) {
    QString reason;
    const bool read = ReadWholeFile(path, bytes, &reason);
    if (read)
        KeepStashBytes(path, *bytes);
    else
        Tell(this, reason, StashTitle);
    return read;
}

// What was read is kept: a removal checks the file against it, and a change
// on disk is a content other than it.
void Form1::KeepStashBytes(const QString &path, const QByteArray &bytes) {
    StashBytes = bytes;
    Watcher->Watch(path, bytes);
}

void Form1::dragEnterEvent(QDragEnterEvent *event) {
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent *event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // The program that dragged the file waits until the drop returns; the
    // open's message must not keep it waiting, so the open runs afterwards.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenStashFile(path); }, Qt::QueuedConnection);
}

// The open's message about what the reading found.
void Form1::ShowScan(const StashPlaces &scan) {
    if (scan.Outcome != ScanOutcome::Ok) {
        ShowFormatError();
        return;
    }
    Tell(this, QStringLiteral("共有%1件物品").arg(scan.DeclaredCount), StashTitle);
    SelectFirstRow(LV_stash);
    SSTab1->setCurrentIndex(0);
    Cmd_clear->setEnabled(true);
    Cmd_insert->setEnabled(true);
}

// The list and the grid show the records found by the same reading as
// ScanStash; a record's item text is made from the bytes when it is shown or
// used, not for all records at once. A file without the header leaves both as
// they are (the caller empties the list). The places are moved into the list.
StashPlaces Form1::ShowRecords(const QByteArray &bytes) {
    StashPlaces scan = LocateStashRecords(bytes);
    if (scan.Outcome != ScanOutcome::BadMagic)
        FillStash(bytes, scan);
    return scan;
}

// The list and the grid's labels share the bytes and the records' places:
// nothing is copied, and a row deleted from the list keeps its label beside
// its cross.
void Form1::FillStash(const QByteArray &bytes, StashPlaces &scan) {
    Pic_stash->DrawGrid();
    for (const RecordPlace &place : scan.Places)
        Pic_stash->MarkCell(place.X, place.Y);
    Pic_stash->SetLabels([bytes, places = scan.Places](qsizetype mark) {
        // One byte more than a tooltip shows tells it that the text goes on.
        const RecordPlace &place = places[mark];
        const qsizetype shown = StashGrid::KeptLabelLength / 2 + 1;
        return ToItemText(bytes, place.First, qMin(place.Last, place.First + shown - 1));
    });
    StashRows->SetRecords(bytes, std::move(scan.Places));
    HighlightSelectedCell();
}

void Form1::EmptyStashList() {
    StashRows->Clear();
    HighlightSelectedCell();
}

void Form1::ShowFormatError() {
    EmptyStashList();
    Tell(this, QStringLiteral("格式错误"), StashTitle);
}

void Form1::ReloadStash() {
    Reopening = true;
    Cmd_open_Click();
    Reopening = false;
}

void Form1::Cmd_clear_Click() {
    QString reason;
    switch (ResetStash(TXT_fn->text(), &reason, &Versions)) {
    case WriteResult::Done:
        ReloadStash();
        return;
    case WriteResult::NoPath:
        return;
    case WriteResult::Missing:
        Tell(this, FileMissingText, QString());
        return;
    default:
        Tell(this, reason, StashTitle);
        return;
    }
}

// ---- Commands on the lists -----------------------------------------------

// The stash item is imported in origin form and starts at the smallest
// footprint, since its size is recorded nowhere; a database record as stored.
void Form1::Cmd_insert_Click() {
    QTreeView *list = CurrentList();
    const int row = SelectedRow(list);
    if (row < 0)
        return;
    const bool fromStash = list == LV_stash;
    const DatabaseRecord record = fromStash ? DatabaseRecord() : DatabaseRows->Record(row);
    Form3 dialog(TXT_fn->text(), fromStash ? ToOriginForm(StashRows->Record(row).ItemText) : record.ItemText,
                 fromStash ? SizeCodes().first() : record.SizeCode);
    dialog.KeepVersionsWith(&Versions);
    CentreOver(&dialog, *this);
    dialog.exec();
    Inserted = dialog.Imported();
    if (Inserted) {
        ReloadStash();
        Inserted = false;
    }
}

void Form1::Cmd_del_Click() {
    QTreeView *list = CurrentList();
    const int row = SelectedRow(list);
    if (row < 0)
        return;
    if (list == LV_stash)
        StashRows->RemoveRecord(row);
    else
        DatabaseRows->RemoveRecord(row);
    // Qt hands the selection on to a neighbouring row; the next delete, copy or
    // import would then act on a row the user never chose. The current row
    // stays, so the keyboard keeps its place.
    list->clearSelection();
}

void Form1::Cmd_copy_Click() {
    QTreeView *list = CurrentList();
    const int row = SelectedRow(list);
    if (row < 0)
        return;
    const QString itemText =
        list == LV_stash ? StashRows->Record(row).ItemText : DatabaseRows->Record(row).ItemText;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(itemText);
    Tell(this, QStringLiteral("已复制"), CopyTitle);
}

void Form1::LV_stash_DblClick() {
    ShowDetails(LV_stash);
}

void Form1::LV_database_DblClick() {
    ShowDetails(LV_database);
}

// The details of the list's selected row; a record that the dialog gives back
// becomes the last row of the database list, the selection left as it is.
void Form1::ShowDetails(QTreeView *list) {
    const int row = SelectedRow(list);
    if (row < 0)
        return;
    const bool fromStash = list == LV_stash;
    Form2 dialog(fromStash ? DatabaseRecord{QString(), QString(), QString(), StashRows->Record(row).ItemText}
                           : DatabaseRows->Record(row),
                 fromStash ? ItemSource::Stash : ItemSource::Database);
    CentreOver(&dialog, *this);
    dialog.exec();
    if (const std::optional<DatabaseRecord> &record = dialog.RecordToSave())
        DatabaseRows->AppendRecord(*record);
}

void Form1::Pic_stash_Paint() {
    Pic_stash->update();
}

// ---- The grid and the stash list as one view ----------------------------

std::optional<QPoint> Form1::RowCell(int row) const {
    if (row < 0 || row >= StashRows->rowCount())
        return std::nullopt;
    const RecordPlace &place = StashRows->Place(row);
    return QPoint(place.X, place.Y);
}

QList<int> Form1::RowsOfCell(const QPoint &cell) const {
    QList<int> rows;
    for (int row = 0; row < StashRows->rowCount(); ++row)
        if (RowCell(row) == cell)
            rows.append(row);
    return rows;
}

int Form1::RowStartingAt(qsizetype first) const {
    int row = 0;
    while (row < StashRows->rowCount() && StashRows->Place(row).First != first)
        ++row;
    return row;
}

void Form1::Pic_stash_CellClick(int x, int y) {
    const QList<int> rows = RowsOfCell(QPoint(x, y));
    if (rows.isEmpty())
        return;
    // indexOf gives -1 when the selected row lies elsewhere: the cell's first row.
    const int next = rows[(rows.indexOf(SelectedRow(LV_stash)) + 1) % rows.size()];
    SSTab1->setCurrentIndex(0);
    SelectRow(LV_stash, next);
    LV_stash->scrollTo(StashRows->index(next, 0));
}

void Form1::HighlightSelectedCell() {
    if (const std::optional<QPoint> cell = RowCell(SelectedRow(LV_stash)))
        Pic_stash->SetHighlight(cell->x(), cell->y());
    else
        Pic_stash->ClearHighlight();
}

void Form1::SelectStashRowAt(int index) {
    const int count = StashRows->rowCount();
    if (count == 0)
        return;
    const int row = qBound(0, index, count - 1);
    SelectRow(LV_stash, row);
    LV_stash->scrollTo(StashRows->index(row, 0));
}

void Form1::SelectStashCell(const QPoint &cell) {
    const QList<int> rows = RowsOfCell(cell);
    if (rows.isEmpty())
        SelectFirstRow(LV_stash);
    else
        SelectRow(LV_stash, rows.first());
}

bool Form1::ReloadQuietly(bool tellFailure) {
    QByteArray bytes;
    QString reason;
    const QString path = TXT_fn->text();
    const bool read = ReadWholeFile(path, &bytes, &reason);
    KeepStashBytes(path, bytes);
    if (read && ShowRecords(bytes).Outcome == ScanOutcome::Ok)
        return true;
    EmptyStashList();
    if (tellFailure)
        Tell(this, read ? QStringLiteral("格式错误") : reason, StashTitle);
    return false;
}

void Form1::StashChangedOnDisk() {
    const std::optional<QPoint> cell = RowCell(SelectedRow(LV_stash));
    const bool ok = ReloadQuietly(!ChangeFailureTold);
    ChangeFailureTold = !ok;
    if (!ok)
        return;
    if (cell)
        SelectStashCell(*cell);
    else
        SelectFirstRow(LV_stash);
}

void Form1::RemoveFromStash() {
    const int row = SelectedRow(LV_stash);
    if (row < 0)
        return;
    const StashRecord chosen = StashRows->Record(row);
    const QString question = QStringLiteral("从共享仓库文件中删除格子 X %1, Y %2 的这件物品？\n%3")
                                 .arg(chosen.X)
                                 .arg(chosen.Y)
                                 .arg(chosen.ItemText.left(StashGrid::KeptLabelLength));
    if (!UserDialogs::Current().AskYesNo(this, question, StashTitle))
        return;
    const Outcome removed =
        RemoveRecordFromFile(TXT_fn->text(), StashBytes, {chosen.First, chosen.Last}, &Versions);
    if (!removed.ok()) {
        Tell(this, removed.Reason, StashTitle);
        return;
    }
    // The file now lists every record in file order: the one after the removed
    // record stands at its place.
    ReloadQuietly(true);
    SSTab1->setCurrentIndex(0);
    SelectStashRowAt(RowStartingAt(chosen.First));
}

// ---- Keys and context menus ---------------------------------------------

void Form1::CreateListActions() {
    auto *open = new QAction(QStringLiteral("打开共享仓库"), this);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    open->setShortcutContext(Qt::WindowShortcut);
    connect(open, &QAction::triggered, this, &Form1::Cmd_open_Click);
    addAction(open);

    for (QTreeView *list : {LV_stash, LV_database}) {
        AddListAction(list, QStringLiteral("查看详情"),
                      {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                      list == LV_stash ? &Form1::LV_stash_DblClick : &Form1::LV_database_DblClick);
        AddListAction(list, QStringLiteral("复制物品数据"), {QKeySequence(Qt::CTRL | Qt::Key_C)},
                      &Form1::Cmd_copy_Click);
        AddListAction(list, QStringLiteral("删除列表项"), {QKeySequence(Qt::Key_Delete)},
                      &Form1::Cmd_del_Click);
        ImportActions.append(AddListAction(list, QStringLiteral("导入到共享仓库"),
                                           {QKeySequence(Qt::CTRL | Qt::Key_I)}, &Form1::ImportIfAvailable));
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint &pos) { ShowListMenu(list, pos); });
    }
    AddListAction(LV_stash, QStringLiteral("从共享仓库删除"), {QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
                  &Form1::RemoveFromStash);
    CreateVersionActions();
}

// Undo and the history work anywhere in the window; the list menus offer
// them too (the same actions, so a key and its menu entry cannot differ).
void Form1::CreateVersionActions() {
    auto *undo = new QAction(QStringLiteral("撤销上次写入"), this);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, &Form1::UndoLastWrite);
    auto *history = new QAction(QStringLiteral("历史版本"), this);
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history, &QAction::triggered, this, &Form1::ShowHistory);
    for (QAction *action : {undo, history}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        FileActions.append(action);
    }
    LV_stash->addAction(undo);
    LV_stash->addAction(history);
    LV_database->addAction(history);
}

// The keys work while the list has the keyboard focus; the handler is the
// button's own, with its rules.
QAction *Form1::AddListAction(QTreeView *list, const QString &text, const QList<QKeySequence> &keys,
                              void (Form1::*handler)()) {
    auto *action = new QAction(text, list);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, handler);
    list->addAction(action);
    return action;
}

void Form1::ImportIfAvailable() {
    if (Cmd_insert->isEnabled())
        Cmd_insert_Click();
}

bool Form1::CanAct(QAction *action, QTreeView *list) const {
    if (FileActions.contains(action))
        return true;
    const bool selected = SelectedRow(list) >= 0;
    if (ImportActions.contains(action))
        return selected && Cmd_insert->isEnabled();
    return selected;
}

// Each entry triggers the list's own action, so a menu command and its key
// run the same handler.
void Form1::FillListMenu(QMenu &menu, QTreeView *list) {
    for (QAction *action : list->actions()) {
        QAction *entry = menu.addAction(action->text());
        entry->setShortcuts(action->shortcuts());
        entry->setEnabled(CanAct(action, list));
        connect(entry, &QAction::triggered, action, &QAction::trigger);
    }
}

void Form1::ShowListMenu(QTreeView *list, const QPoint &pos) {
    QMenu menu(this);
    FillListMenu(menu, list);
    menu.exec(list->viewport()->mapToGlobal(pos));
}

// ---- Versions: undo and history -------------------------------------------

namespace {

QString VersionTimeText(const KeptVersion &version) {
    return version.Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QByteArray VersionBytes(const KeptVersion &version) {
    QByteArray bytes;
    return ReadWholeFile(version.Path, &bytes, nullptr) ? bytes : QByteArray();
}

// The item count of a stash version, or the format error.
QString StashItemsText(const KeptVersion &version) {
    const StashPlaces scan = LocateStashRecords(VersionBytes(version));
    return scan.Outcome == ScanOutcome::Ok ? QStringLiteral("%1 件物品").arg(scan.DeclaredCount)
                                           : QStringLiteral("格式错误");
}

// The records of a database version; nullopt, with *reason naming the version's
// file and the cause, when it cannot be read or is no UTF-8 text.
std::optional<QList<DatabaseRecord>> DatabaseVersionRecords(const KeptVersion &version,
                                                            QString *reason = nullptr) {
    const DatabaseFile file = ReadDatabase(version.Path);
    if (!file.Result.ok()) {
        if (reason)
            *reason = file.Result.Reason;
        return std::nullopt;
    }
    return ParseDatabaseText(file.Text).Records;
}

QString DatabaseItemsText(const KeptVersion &version) {
    const auto records = DatabaseVersionRecords(version);
    return records ? QStringLiteral("%1 条记录").arg(records->size()) : QStringLiteral("格式错误");
}

QList<VersionRow> HistoryRows(const QList<KeptVersion> &versions, QString (*items)(const KeptVersion &)) {
    QList<VersionRow> rows;
    for (const KeptVersion &version : versions)
        rows.append(VersionRow{VersionTimeText(version), QStringLiteral("%1 字节").arg(version.Size),
                               items(version)});
    return rows;
}

} // namespace

// The versions of the open stash; empty, after saying why, when there is
// no stash open or nothing was kept of it.
QList<KeptVersion> Form1::StashVersionsOrTell() {
    const QString path = TXT_fn->text();
    if (path.isEmpty()) {
        Tell(this, QStringLiteral("没有打开的共享仓库，无法撤销或查看历史版本。"), StashTitle);
        return {};
    }
    QList<KeptVersion> versions = Versions.Versions(path);
    if (versions.isEmpty())
        Tell(this, QStringLiteral("共享仓库文件%1还没有保存的历史版本。").arg(QuotedPath(path)), StashTitle);
    return versions;
}

void Form1::UndoLastWrite() {
    const QList<KeptVersion> versions = StashVersionsOrTell();
    if (!versions.isEmpty())
        RestoreStashVersion(versions.first());
}

// A restore is a write like the others: the content it replaces is kept, so
// it can be taken back the same way.
void Form1::RestoreStashVersion(const KeptVersion &version) {
    const QString path = TXT_fn->text();
    QString question = QStringLiteral("把共享仓库文件%1恢复到 %2 保存的版本（%3）？")
                           .arg(QuotedPath(path), VersionTimeText(version), StashItemsText(version));
    if (Versions.ChangedSinceLastWrite(path))
        question +=
            QStringLiteral("\n\n注意：Varnok 上次写入之后，这个文件已被其他程序改动；恢复会替换这些改动"
                           "（改动后的内容也会保存为一个版本）。");
    if (!UserDialogs::Current().AskYesNoDefaultYes(this, question, StashTitle))
        return;
    QString reason;
    if (!Versions.Restore(path, version, &reason)) {
        Tell(this, reason, StashTitle);
        return;
    }
    ReloadStash();
}

void Form1::ShowHistory() {
    const bool database = SSTab1->currentIndex() != 0;
    const QString path = database ? DatabasePath() : TXT_fn->text();
    const QList<KeptVersion> versions = database ? Versions.Versions(path) : StashVersionsOrTell();
    if (versions.isEmpty()) {
        if (database)
            Tell(this, QStringLiteral("%1还没有保存的历史版本。").arg(QuotedPath(path)), StashTitle);
        return;
    }
    HistoryWindow window(path, Versions.FolderFor(path),
                         HistoryRows(versions, database ? DatabaseItemsText : StashItemsText), this);
    if (window.exec() != QDialog::Accepted || window.ChosenRow() < 0)
        return;
    const KeptVersion &chosen = versions[window.ChosenRow()];
    if (database)
        RestoreDatabaseVersion(chosen);
    else
        RestoreStashVersion(chosen);
}

// The list takes the version's records; the file itself is written at exit,
// as always, and keeps its current content as a version then.
void Form1::RestoreDatabaseVersion(const KeptVersion &version) {
    QString reason;
    const auto records = DatabaseVersionRecords(version, &reason);
    if (!records) {
        Tell(this, QStringLiteral("%1\n无法恢复这个版本。").arg(reason), StashTitle);
        return;
    }
    const QString question =
        QStringLiteral("用 %1 保存的版本（%2 条记录）替换物品数据库列表中的 %3 条记录？退出时写入%4。")
            .arg(VersionTimeText(version))
            .arg(records->size())
            .arg(DatabaseRows->rowCount())
            .arg(QuotedPath(DatabasePath()));
    if (!UserDialogs::Current().AskYesNoDefaultYes(this, question, StashTitle))
        return;
    DatabaseRows->SetRecords(*records);
    SelectFirstRow(LV_database);
}

} // namespace varnok
