// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/form1.h"

#include "core/fileat.h"
#include "core/itemrecord.h"
#include "core/pasteditems.h"
#include "core/pathbytes.h"
#include "core/placement.h"
#include "core/shareline.h"
#include "document/databasedocument.h"
#include "document/databasemodel.h"
#include "document/filewatcher.h"
#include "document/itemnames.h"
#include "document/stashdocument.h"
#include "document/stashmodel.h"
#include "grid/stashgrid.h"
#include "grid/twips.h"
#include "ui/dialogkit.h"
#include "ui/eventabs.h"
#include "ui/fonts.h"
#include "ui/form1parts.h"
#include "ui/form2.h"
#include "ui/form3.h"
#include "ui/itemlists.h"
#include "ui/rememberedfolder.h"
#include "ui/uitexts.h"
#include "ui/userdialogs.h"
#include "ui/wrappingbutton.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>

#include <chrono>
#include <future>
#include <new>
#include <system_error>

namespace varnok {

namespace {

// While a large file is read on another thread, the window keeps drawing
// and says what it waits for. Keys, clicks and the file watcher wait until
// the read is done.
void WaitWithProgress(QWidget *window, const QString &text, const std::function<bool()> &done) {
    QProgressDialog progress(text, QString(), 0, 0, window);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    while (!done()) {
        QCoreApplication::processEvents(
            QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers, 20);
        QThread::msleep(5);
    }
}

void WaitForLargeRead(QWidget *window, const QString &kind, const QString &path, qint64 size,
                      const std::function<bool()> &done) {
    WaitWithProgress(window,
                     QStringLiteral("正在读取%1%2（%3 MiB）……")
                         .arg(kind, QuotedPath(path))
                         .arg(double(size) / (1024 * 1024), 0, 'f', 1),
                     done);
}

QString WithTrailingSlash(const QString &dir) {
    QString normal = QDir::fromNativeSeparators(dir);
    if (!normal.endsWith(u'/'))
        normal += u'/';
    return normal;
}

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption, const QRect &place) {
    auto *button = Named(new WrappingButton(parent), name);
    button->setText(caption);
    button->setGeometry(place);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The path of the one local file that a drag carries, byte for byte (the
// address's escapes are undone as bytes: toLocalFile would decode them as
// UTF-8 and put U+FFFD for a byte that is not, naming another file); empty
// for several files, remote locations, plain text and the like.
QString DroppedFile(const QMimeData *data) {
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    return PathFromBytes(QByteArray::fromPercentEncoding(urls.first().path(QUrl::FullyEncoded).toLatin1()));
}

// The text of a drag that carries items (share lines, database lines or item
// texts) and no file; empty for any other drag, which is not taken as a paste.
QString DroppedItems(const QMimeData *data) {
    if (!data || data->hasUrls() || !data->hasText())
        return QString();
    const QString text = data->text();
    return ParseShareLines(text).Found() > 0 || !ParsePastedItems(text).Records.isEmpty() ? text : QString();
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
    AppDir = WithTrailingSlash(AppDir);
    StashDoc = new StashDocument(&Versions, this);
    StashDoc->HoldHistoryWhileOpen();
    StashDoc->SetLargeReadWaiter([this](const QString &path, qint64 size, const std::function<bool()> &done) {
        WaitForLargeRead(this, QStringLiteral("共享仓库文件"), path, size, done);
    });
    DatabaseDoc = new DatabaseDocument(DatabasePath(), &Versions, this);
    DatabaseDoc->HoldHistoryWhileOpen();
    DatabaseDoc->SetLargeReadWaiter(
        [this](const QString &path, qint64 size, const std::function<bool()> &done) {
            WaitForLargeRead(this, QStringLiteral("物品数据库文件"), path, size, done);
        });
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

    StashRows = StashDoc->Rows();
    DatabaseRows = DatabaseDoc->Rows();
    Names = new ItemNames(DatabaseRows, this);
    Names->SetIndexWaiter([this](int rows, const std::function<bool()> &done) {
        WaitWithProgress(this,
                         QStringLiteral("正在为物品数据库文件%1的 %2 条记录建立名称索引……")
                             .arg(QuotedPath(DatabasePath()))
                             .arg(rows),
                         done);
    });
    StashRows->SetNames(Names);
    LV_stash = MakeList("LV_stash", StashRows, {400, 400, 3000}, 9.75);
    QPalette blackOnWhite = LV_stash->palette();
    blackOnWhite.setColor(QPalette::Text, Qt::black);
    blackOnWhite.setColor(QPalette::Base, Qt::white);
    LV_stash->setPalette(blackOnWhite);
    LV_database = MakeList("LV_database", DatabaseRows, {1440, 600, 1440, 1440}, 9);
    TellWhenListTooLong(LV_stash, QStringLiteral("共享仓库文件"), [this] { return StashDoc->Path(); });
    TellWhenListTooLong(LV_database, QStringLiteral("物品数据库文件"), [this] { return DatabasePath(); });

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

// A list whose rows would take more memory than there is, or than their file
// may cost, shows none of them; the user learns why instead of the program
// ending.
void Form1::TellWhenListTooLong(QTreeView *list, const QString &kind, const std::function<QString()> &path) {
    OnLayoutRefused(list, [this, kind, path](qsizetype rows) {
        Tell(this,
             QStringLiteral(
                 "%1%2有 %3 条记录，列表显示它们需要约 %4 MiB 内存，超出了可用的内存或该文件的限度，"
                 "列表不显示这些记录。")
                 .arg(kind, QuotedPath(path()), QString::number(rows),
                      QString::number(rows * LayoutBytesPerRow / (1024 * 1024) + 1)),
             StashTitle);
    });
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
    connect(Pic_stash, &StashGrid::OutsideClicked, this, &Form1::Pic_stash_OutsideClick);
    connect(LV_stash->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Form1::HighlightSelectedCell);
    connect(StashDoc, &StashDocument::RecordsChanged, this, &Form1::ShowStashOnGrid);
    connect(StashDoc, &StashDocument::ChangedOutside, this, &Form1::StashChangedOnDisk);
    connect(DatabaseDoc, &DatabaseDocument::ChangedOutside, this, &Form1::DatabaseChangedOnDisk);
    // Not under an open dialog or message: the window would change beneath
    // it, and an import or a clear still has its own reload to come.
    for (FileWatcher *watcher : {StashDoc->Watcher(), DatabaseDoc->Watcher()})
        watcher->HoldWhile([] { return QApplication::activeModalWidget() != nullptr; });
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

QList<int> Form1::SelectedRows(const QTreeView *list) {
    return varnok::SelectedRows(list);
}

// ---- Start and end -------------------------------------------------------

bool Form1::Form_Load() {
    AppDir = WithTrailingSlash(AppDir);
    // Only a missing database is seeded, and it is looked for by its exact
    // bytes: the seed's own look by the toolkit's name takes a database.txt in
    // a folder whose name is not UTF-8 for missing, and would write over it.
    if (const Outcome seeded = PathTaken(DatabasePath()) ? Outcome{} : DatabaseDoc->Seed(); !seeded.ok()) {
        Tell(this, seeded.Reason + QStringLiteral("\n\n程序将退出。"), DatabaseTitle);
        return false;
    }
    if (const Outcome loaded = DatabaseDoc->Load(); !loaded.ok()) {
        Tell(this, loaded.Reason + QStringLiteral("\n\n程序将退出，文件保持原样。"), DatabaseTitle);
        return false;
    }
    for (const std::optional<QString> &notice :
         {DatabaseDoc->SkippedLinesNotice(), DatabaseDoc->EncodingNotice(), DatabaseDoc->ReadOnlyReason()})
        if (notice)
            Tell(this, *notice, StashTitle);
    OfferRescuedRecords();
    SelectFirstRow(LV_database);
    Reopening = false;
    Inserted = false;
    Cmd_insert->setEnabled(false);
    Cmd_clear->setEnabled(false);
    return true;
}

QString Form1::DatabasePath() const {
    return AppDir + QStringLiteral("database.txt");
}

void Form1::closeEvent(QCloseEvent *event) {
    // A window whose database was never read must not write over the user's file.
    if (!EndingBySignal && DatabaseDoc->Loaded() && !Form_Unload()) {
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
    const QString start = !remembered.isEmpty()  ? remembered + u'/'
                          : OpenFolder.isEmpty() ? AppDir
                                                 : WithTrailingSlash(OpenFolder);
    return UserDialogs::Current().OpenFileName(this, start, QStringLiteral("*.vlk"));
}

void Form1::Cmd_open_Click() {
    if (Reopening) {
        ReadStash(StashPath);
        return;
    }
    const QString path = AskStashPath();
    if (path.isEmpty())
        return;
    // The dialog decodes names itself: one that was not UTF-8 comes back with
    // U+FFFD in it, which names another file, perhaps someone else's.
    if (!SurvivesToolkitDecoding(path)) {
        Tell(this,
             QStringLiteral(
                 "文件名%1中有不是 UTF-8 的字节，打开文件对话框无法准确给出这个文件名，Varnok 不打开它，"
                 "以免打开另一个文件。请把文件拖到窗口上，或者在命令行中给出它。")
                 .arg(QuotedPath(path)),
             StashTitle);
        return;
    }
    OpenStashFile(path);
}

void Form1::OpenStashFile(const QString &path) {
    if (!IsRegularFile(path)) {
        Tell(this, FileMissingText, StashTitle);
        return;
    }
    RememberStashFolder(path);
    ReadStash(path);
}

void Form1::ReadStash(const QString &path) {
    const Outcome read = StashDoc->Read(path);
    if (read.Result == WriteResult::FileError) {
        Tell(this, read.Reason, StashTitle);
        return;
    }
    StashPath = path;
    TXT_fn->setText(ShownPath(path));
    ChangeFailureTold = false;
    ShowScan(read);
}

// A file is opened; a text (from a browser or an editor) is a paste.
void Form1::dragEnterEvent(QDragEnterEvent *event) {
    if (!DroppedFile(event->mimeData()).isEmpty() || !DroppedItems(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent *event) {
    const QString path = DroppedFile(event->mimeData());
    if (const QString items = DroppedItems(event->mimeData()); !items.isEmpty()) {
        event->acceptProposedAction();
        QMetaObject::invokeMethod(
            this, [this, items] { PasteText(items); }, Qt::QueuedConnection);
        return;
    }
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // The program that dragged the file waits until the drop returns; the
    // open's message must not keep it waiting, so the open runs afterwards.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenStashFile(path); }, Qt::QueuedConnection);
}

// The open's message about what the reading found.
void Form1::ShowScan(const Outcome &read) {
    if (!read.ok()) {
        Tell(this, read.Reason, StashTitle);
        return;
    }
    Tell(this, QStringLiteral("共有%1件物品").arg(StashDoc->Scan().DeclaredCount), StashTitle);
    SelectFirstRow(LV_stash);
    SSTab1->setCurrentIndex(0);
    Cmd_clear->setEnabled(true);
    Cmd_insert->setEnabled(true);
}

void Form1::ReloadStash() {
    Reopening = true;
    Cmd_open_Click();
    Reopening = false;
}

void Form1::Cmd_clear_Click() {
    const Outcome cleared = WriteAskingWithoutVersion([this] { return StashDoc->Clear(); });
    switch (cleared.Result) {
    case WriteResult::Done:
        ReloadStash();
        return;
    case WriteResult::NoPath:
        return;
    case WriteResult::Missing:
        Tell(this, FileMissingText, QString());
        return;
    default:
        TellUnlessDeclined(cleared, StashTitle);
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
    RunImport(fromStash ? ToOriginForm(StashRows->Record(row).ItemText) : record.ItemText,
              fromStash ? SizeCodes().first() : record.SizeCode);
}

void Form1::RunImport(const QString &itemText, const QString &sizeCode) {
    Form3 dialog(StashPath, itemText, sizeCode);
    dialog.WriteThrough([this](const QString &itemText, int count, int itemW, int itemH, int startX,
                               int startY, QString *reason) {
        const Outcome written = WriteAskingWithoutVersion([&] {
            QString cause;
            const WriteResult result =
                StashDoc->AppendCopies(itemText, count, itemW, itemH, startX, startY, &cause);
            return Outcome{result, cause};
        });
        *reason = written.Reason;
        return written.Result;
    });
    RunImportDialog(dialog);
}

// The dialog's note first, then the dialog; a completed import reloads the stash.
void Form1::RunImportDialog(Form3 &dialog) {
    if (dialog.SizeNote())
        Tell(this, *dialog.SizeNote(), StashTitle);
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
    const QList<int> rows = SelectedRows(list);
    if (rows.isEmpty())
        return;
    if (list == LV_stash) {
        for (auto row = rows.crbegin(); row != rows.crend(); ++row)
            StashRows->RemoveRecord(*row);
    } else {
        const Outcome deleted = WriteAskingWithoutVersion(
            [&] {
                return rows.size() == 1 ? DatabaseDoc->DeleteRow(rows.first())
                                        : DatabaseDoc->DeleteRows(rows);
            },
            [this] { return DatabaseDoc->WritePending(); });
        ReportDatabaseWrite(deleted);
        if (deleted.Result == WriteResult::ReadOnly)
            return; // the row is still there, and still the one chosen
    }
    // Qt hands the selection on to a neighbouring row; the next delete, copy or
    // import would then act on a row the user never chose. The current row
    // stays, so the keyboard keeps its place.
    list->clearSelection();
}

void Form1::Cmd_copy_Click() {
    QTreeView *list = CurrentList();
    const QList<int> rows = SelectedRows(list);
    if (rows.isEmpty())
        return;
    // Several items go one per line.
    QStringList texts;
    for (const int row : rows)
        texts.append(list == LV_stash ? StashRows->Record(row).ItemText : DatabaseRows->Record(row).ItemText);
    const QString itemText = texts.join(u'\n');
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
    const std::optional<DatabaseRecord> shown = DetailsRecord(fromStash, row);
    if (!shown)
        return;
    Form2 dialog(*shown, fromStash ? ItemSource::Stash : ItemSource::Database);
    CentreOver(&dialog, *this);
    dialog.exec();
    if (const std::optional<DatabaseRecord> &record = dialog.RecordToSave()) {
        // The list shows the file as written, anew: the selected row stays selected.
        const int selected = SelectedRow(LV_database);
        ReportDatabaseWrite(WriteAskingWithoutVersion([&] { return DatabaseDoc->AddRecord(*record); },
                                                      [this] { return DatabaseDoc->WritePending(); }));
        if (selected >= 0 && selected < DatabaseRows->rowCount() && SelectedRow(LV_database) < 0)
            SelectRow(LV_database, selected);
    }
}

// The row's record as the details dialog takes it. A record of megabytes is
// made on another thread while a progress window names its file; one that
// finds no memory is a message.
std::optional<DatabaseRecord> Form1::DetailsRecord(bool fromStash, int row) {
    const auto make = [this, fromStash, row] {
        return fromStash ? DatabaseRecord{QString(), QString(), QString(), StashRows->Record(row).ItemText}
                         : DatabaseRows->Record(row);
    };
    const QString path = fromStash ? StashDoc->Path() : DatabasePath();
    const qsizetype bytes =
        fromStash ? 2 * StashRows->RecordBytes(row).size() : DatabaseRows->LineLength(row);
    try {
        if (bytes <= LargeReadBytes)
            return make();
        std::future<DatabaseRecord> running = std::async(std::launch::async, make);
        WaitWithProgress(
            this,
            QStringLiteral("正在读取%1中的一条记录（%2 MiB）……")
                .arg(QuotedPath(path))
                .arg(double(bytes) / (1024 * 1024), 0, 'f', 1),
            [&running] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return running.get();
    } catch (const std::bad_alloc &) {
        Tell(this, NoMemoryText(path), StashTitle);
    } catch (const std::system_error &) {
        return make(); // no thread to be had
    }
    return std::nullopt;
}

void Form1::Pic_stash_Paint() {
    Pic_stash->update();
}

} // namespace varnok
