// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/form1.h"

#include "document/databasedocument.h"
#include "document/databasemodel.h"
#include "document/listsearch.h"
#include "document/stashdocument.h"
#include "document/stashmodel.h"
#include "grid/stashgrid.h"
#include "ui/findbar.h"
#include "ui/form1parts.h"
#include "ui/historywindow.h"
#include "ui/itemlists.h"
#include "ui/uitexts.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include <memory>
#include <optional>

// The main window's keys (Tab, the lists', the grid's, find) and context
// menus, and its versions: undo and the history window.
namespace varnok {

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
        AddListAction(list, QStringLiteral("复制为分享文本"),
                      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}, &Form1::CopyAsShareLines);
        FileActions.append(AddListAction(list, QStringLiteral("粘贴"), {QKeySequence(Qt::CTRL | Qt::Key_V)},
                                         &Form1::PasteItems));
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint &pos) { ShowListMenu(list, pos); });
    }
    AddListAction(LV_stash, QStringLiteral("从共享仓库删除"), {QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
                  &Form1::RemoveFromStash);
    AddListAction(LV_stash, QStringLiteral("保存到物品数据库"), {}, &Form1::SaveSelectedToDatabase);
    AddListAction(LV_database, QStringLiteral("导出所选记录"), {}, &Form1::ExportSelectedRecords);
    FileActions.append(AddListAction(LV_database, QStringLiteral("合并数据库"), {}, &Form1::MergeDatabase));
    CreateVersionActions();
    CreateGridKeys();
    CreateFind();
}

// A click on a grid cell selects its stash row and gives the grid the
// keyboard: the stash list's keys act on that row from the grid as well.
void Form1::CreateGridKeys() {
    const struct {
        QList<QKeySequence> Keys;
        void (Form1::*Handler)();
    } keys[] = {
        {{QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, &Form1::LV_stash_DblClick},
        {{QKeySequence(Qt::CTRL | Qt::Key_C)}, &Form1::Cmd_copy_Click},
        {{QKeySequence(Qt::Key_Delete)}, &Form1::Cmd_del_Click},
        {{QKeySequence(Qt::SHIFT | Qt::Key_Delete)}, &Form1::RemoveFromStash},
        {{QKeySequence(Qt::CTRL | Qt::Key_I)}, &Form1::ImportIfAvailable},
    };
    for (const auto &key : keys) {
        auto *action = new QAction(Pic_stash);
        action->setShortcuts(key.Keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        // The commands take the current page's list: the grid's is the stash list.
        connect(action, &QAction::triggered, this, [this, handler = key.Handler] {
            SSTab1->setCurrentIndex(0);
            (this->*handler)();
        });
        Pic_stash->addAction(action);
    }
}

void Form1::CreateFind() {
    FindBox = new FindBar(this);
    auto *find = new QAction(QStringLiteral("查找"), this);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, &Form1::OpenFind);
    addAction(find);
    // The bar searches the list it was opened over.
    connect(SSTab1, &QTabWidget::currentChanged, FindBox, [this] { FindBox->Close(false); });
}

void Form1::OpenFind() {
    if (SSTab1->currentIndex() == 0)
        FindBox->Open(LV_stash,
                      [this](int row, QStringView typed) { return StashRowHolds(*StashRows, row, typed); });
    else
        FindBox->Open(LV_database, [this](int row, QStringView typed) {
            return DatabaseRowHolds(*DatabaseRows, row, typed);
        });
}

// Undo and the history work anywhere in the window; the list menus offer
// them too (the same actions, so a key and its menu entry cannot differ).
void Form1::CreateVersionActions() {
    auto *undo = new QAction(QStringLiteral("撤销"), this);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, &Form1::UndoLastWrite);
    auto *redo = new QAction(QStringLiteral("重做"), this);
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(redo, &QAction::triggered, this, &Form1::RedoWrite);
    auto *history = new QAction(QStringLiteral("历史版本"), this);
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history, &QAction::triggered, this, &Form1::ShowHistory);
    for (QAction *action : {undo, redo, history}) {
        // The window's own keys, whichever control has the focus: a text box
        // must not take Ctrl+Z for its own undo.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        FileActions.append(action);
        LV_stash->addAction(action);
        LV_database->addAction(action);
    }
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
// run the same handler. The stash list offers to repair a count only when
// the open stash has one to repair.
void Form1::FillListMenu(QMenu &menu, QTreeView *list) {
    for (QAction *action : list->actions()) {
        QAction *entry = menu.addAction(action->text());
        entry->setShortcuts(action->shortcuts());
        entry->setEnabled(CanAct(action, list));
        connect(entry, &QAction::triggered, action, &QAction::trigger);
    }
    if (list == LV_stash && CanRepairCount()) {
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("修复物品数量")), &QAction::triggered, this,
                &Form1::RepairStashCount);
    }
}

void Form1::ShowListMenu(QTreeView *list, const QPoint &pos) {
    QMenu menu(this);
    FillListMenu(menu, list);
    menu.exec(list->viewport()->mapToGlobal(pos));
}

namespace {

QString VersionTimeText(const KeptVersion &version) {
    return version.Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// When a kept state was made: a version is the very file a write made (a
// hard link keeps its time), where its own time is when a later write
// replaced it. A copy without that time falls back to the replace.
QString StateMadeText(const KeptVersion &version) {
    const QDateTime made = QFileInfo(version.Path).lastModified();
    if (!made.isValid() || made > version.Time)
        return VersionTimeText(version);
    return made.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// What the change from one count of items or records to another was, in
// the words of the commands that make such changes.
QString ChangeText(qsizetype from, std::optional<qsizetype> to, bool stash) {
    const QString unit = stash ? QStringLiteral("件物品") : QStringLiteral("条记录");
    if (!to || *to == from)
        return stash ? QStringLiteral("改动") : QStringLiteral("修改记录");
    if (*to > from)
        return (stash ? QStringLiteral("导入 %1 %2") : QStringLiteral("添加 %1 %2"))
            .arg(*to - from)
            .arg(unit);
    if (stash && *to == 0)
        return QStringLiteral("清空");
    return QStringLiteral("删除 %1 %2").arg(from - *to).arg(unit);
}

// The question before an undo or a redo: the word of the step, what it takes
// back or does again (the operation and its file), and the state it brings,
// with the time that state was made.
QString StepQuestion(bool back, const QString &fileText, const QString &change, const KeptVersion &target,
                     const QString &items) {
    return (back ? QStringLiteral("撤销%1的“%2”，回到 %3 时的状态（%4）？")
                 : QStringLiteral("重做%1的“%2”，回到 %3 时的状态（%4）？"))
        .arg(fileText, change, StateMadeText(target), items);
}

// The item count of a stash version, or the format error.
QString StashItemsText(const KeptVersion &version) {
    const std::optional<int> count = StashDocument::VersionItemCount(version);
    return count ? QStringLiteral("%1 件物品").arg(*count) : QStringLiteral("格式错误");
}

// The records a whole-file write drops, named for the question before it.
QString DroppedText(const QList<DatabaseRecord> &dropped) {
    if (dropped.isEmpty())
        return {};
    QStringList names;
    for (qsizetype i = 0; i < dropped.size() && i < 5; ++i)
        names.append(QStringLiteral("“%1”").arg(dropped[i].Name));
    return QStringLiteral("\n\n文件中现有而这个版本没有的 %1 条记录会被去掉：%2%3。")
        .arg(dropped.size())
        .arg(names.join(QStringLiteral("、")), dropped.size() > 5 ? QStringLiteral("等") : QString());
}

QString DatabaseItemsText(const KeptVersion &version) {
    if (version.Size > DatabaseDocument::CountedVersionBytes)
        return QStringLiteral("未计数");
    const std::optional<qsizetype> count = DatabaseDocument::VersionRecordCount(version);
    return count ? QStringLiteral("%1 条记录").arg(*count) : QStringLiteral("格式错误");
}

// The item counts come with each version's comparison, read off the window's thread.
QList<VersionRow> HistoryRows(const QList<KeptVersion> &versions) {
    QList<VersionRow> rows;
    for (const KeptVersion &version : versions)
        rows.append(
            VersionRow{VersionTimeText(version), QStringLiteral("%1 字节").arg(version.Size), QString()});
    return rows;
}

// Compares a stash version with the bytes the window shows now.
HistoryWindow::Compare StashComparer(const VersionStore &store, const QList<KeptVersion> &versions,
                                     const QByteArray &now) {
    return [&store, versions, now](int row) {
        return CompareStashVersion(store, versions[row], now);
    };
}

// Compares a database version with the file as it is now, read once by the worker.
HistoryWindow::Compare DatabaseComparer(const QList<KeptVersion> &versions, const QString &path) {
    auto now = std::make_shared<std::optional<QList<DatabaseRecord>>>();
    return [versions, path, now](int row) {
        if (!*now) {
            const DatabaseFile file = ReadDatabase(path, DatabaseEncodings::Utf8OrGb18030);
            *now = file.Result.ok() ? ParseDatabaseText(file.Text).Records : QList<DatabaseRecord>();
        }
        return CompareDatabaseVersion(versions[row], **now);
    };
}

} // namespace

// The versions of the open stash; empty, after saying why, when there is
// no stash open or nothing was kept of it.
QList<KeptVersion> Form1::StashVersionsOrTell() {
    const QString path = StashPath;
    if (path.isEmpty()) {
        Tell(this, QStringLiteral("没有打开的共享仓库，无法撤销或查看历史版本。"), StashTitle);
        return {};
    }
    QList<KeptVersion> versions = StashDoc->Versions();
    if (versions.isEmpty())
        Tell(this, QStringLiteral("共享仓库文件%1还没有保存的历史版本。").arg(QuotedPath(path)), StashTitle);
    return versions;
}

// Ctrl+Z and the redo keys step through the current page's file's history.
void Form1::UndoLastWrite() {
    StepHistory(true);
}

void Form1::RedoWrite() {
    StepHistory(false);
}

void Form1::StepHistory(bool back) {
    if (SSTab1->currentIndex() != 0) {
        StepDatabaseHistory(back);
        return;
    }
    if (StashPath.isEmpty()) {
        Tell(this, QStringLiteral("没有打开的共享仓库，无法撤销或查看历史版本。"), StashTitle);
        return;
    }
    Outcome stepped;
    // A file replaced since it was read is read again, and the question asked again.
    do {
        if (stepped.Result == WriteResult::ChangedOnDisk)
            ReloadStash();
        const std::optional<KeptVersion> target = back ? StashDoc->NextUndo() : StashDoc->NextRedo();
        if (!target) {
            Tell(this,
                 (back ? QStringLiteral("共享仓库文件%1没有更早的版本可以撤销。")
                       : QStringLiteral("共享仓库文件%1没有可以重做的版本。"))
                     .arg(QuotedPath(StashPath)),
                 StashTitle);
            return;
        }
        const std::optional<int> then = StashDocument::VersionItemCount(*target);
        // The file as it is now, as the history counts a version: by its header.
        const qsizetype now =
            StashDocument::VersionItemCount(KeptVersion{StashPath, {}, 0}).value_or(StashRows->rowCount());
        const QString change = back ? ChangeText(then.value_or(now), now, true) : ChangeText(now, then, true);
        if (!ConfirmStashRestore(StepQuestion(back,
                                              QStringLiteral("共享仓库文件%1").arg(QuotedPath(StashPath)),
                                              change, *target, StashItemsText(*target))))
            return;
        stepped = WriteAskingWithoutVersion([&] { return back ? StashDoc->Undo() : StashDoc->Redo(); });
    } while (stepped.Result == WriteResult::ChangedOnDisk);
    if (!stepped.ok()) {
        TellUnlessDeclined(stepped, StashTitle);
        return;
    }
    ReloadStash();
}

// Undo and redo of the database take back the user's own change, applied to
// the file as it is now; only a step that writes the whole file back (the
// undo of a restore) asks first, naming the records it drops.
void Form1::StepDatabaseHistory(bool back) {
    const std::optional<DatabaseDocument::Step> step =
        back ? DatabaseDoc->NextUndo() : DatabaseDoc->NextRedo();
    if (!step) {
        Tell(this,
             (back ? QStringLiteral("物品数据库%1没有可以撤销的改动。")
                   : QStringLiteral("物品数据库%1没有可以重做的改动。"))
                 .arg(QuotedPath(DatabasePath())),
             StashTitle);
        return;
    }
    if (step->WholeFile && step->Writes) {
        const QString question =
            QStringLiteral("%1“%2”：把物品数据库%3整个写回 %4 保存的版本（%5）？%6")
                .arg(back ? QStringLiteral("撤销") : QStringLiteral("重做"), step->What,
                     QuotedPath(DatabasePath()), VersionTimeText(*step->Writes),
                     DatabaseItemsText(*step->Writes), DroppedText(DatabaseDoc->RecordsNotIn(*step->Writes)));
        if (!UserDialogs::Current().AskYesNoDefaultYes(this, question, StashTitle))
            return;
    }
    ReportDatabaseWrite(
        WriteAskingWithoutVersion([&] { return back ? DatabaseDoc->Undo() : DatabaseDoc->Redo(); }));
}

// A restore is a write like the others: the content it replaces is kept, so
// it can be taken back the same way.
void Form1::RestoreStashVersion(const KeptVersion &version) {
    const QString path = StashPath;
    QString question = QStringLiteral("把共享仓库文件%1恢复到 %2 保存的版本（%3）？")
                           .arg(QuotedPath(path), VersionTimeText(version), StashItemsText(version));
    Outcome restored;
    // A file replaced since it was read is read again, and the question asked again.
    do {
        if (restored.Result == WriteResult::ChangedOnDisk)
            ReloadStash();
        if (!ConfirmStashRestore(question))
            return;
        restored = WriteAskingWithoutVersion([&] { return StashDoc->Restore(version); });
    } while (restored.Result == WriteResult::ChangedOnDisk);
    if (!restored.ok()) {
        TellUnlessDeclined(restored, StashTitle);
        return;
    }
    ReloadStash();
}

void Form1::ShowHistory() {
    const bool database = SSTab1->currentIndex() != 0;
    const QString path = database ? DatabasePath() : StashPath;
    const QList<KeptVersion> versions = database ? DatabaseDoc->Versions() : StashVersionsOrTell();
    if (versions.isEmpty()) {
        if (database)
            Tell(this, QStringLiteral("%1还没有保存的历史版本。").arg(QuotedPath(path)), StashTitle);
        return;
    }
    HistoryWindow window(path, Versions.FolderFor(path), HistoryRows(versions), this,
                         database ? DatabaseComparer(versions, path)
                                  : StashComparer(Versions, versions, StashDoc->Bytes()),
                         database ? QStringLiteral("条记录") : QStringLiteral("件物品"));
    if (window.exec() != QDialog::Accepted || window.ChosenRow() < 0)
        return;
    const KeptVersion &chosen = versions[window.ChosenRow()];
    if (database)
        RestoreDatabaseVersion(chosen);
    else
        RestoreStashVersion(chosen);
}

// The version's content becomes the file's at once, as the user asked; the
// content it replaces is kept as a version too.
void Form1::RestoreDatabaseVersion(const KeptVersion &version) {
    QString reason;
    const auto records = DatabaseDocument::VersionRecords(version, &reason);
    if (!records) {
        Tell(this, QStringLiteral("%1\n无法恢复这个版本。").arg(reason), StashTitle);
        return;
    }
    const QString question = QStringLiteral("用 %1 保存的版本（%2 条记录）替换物品数据库%3中的 %4 条记录？%5")
                                 .arg(VersionTimeText(version))
                                 .arg(records->size())
                                 .arg(QuotedPath(DatabasePath()))
                                 .arg(DatabaseRows->rowCount())
                                 .arg(DroppedText(DatabaseDoc->RecordsNotIn(version)));
    if (!UserDialogs::Current().AskYesNoDefaultYes(this, question, StashTitle))
        return;
    ReportDatabaseWrite(WriteAskingWithoutVersion([&] { return DatabaseDoc->Restore(version); }));
    SelectFirstRow(LV_database);
}

} // namespace varnok
