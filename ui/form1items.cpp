// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/form1.h"

#include "core/itemdatabase.h"
#include "core/itemrecord.h"
#include "core/pasteditems.h"
#include "core/shareline.h"
#include "core/stashwriter.h"
#include "core/wholefile.h"
#include "document/databasedocument.h"
#include "document/databasemodel.h"
#include "document/itemnames.h"
#include "document/stashdocument.h"
#include "document/stashmodel.h"
#include "ui/dialogkit.h"
#include "ui/form1parts.h"
#include "ui/form3.h"
#include "ui/itemlists.h"
#include "ui/uitexts.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

// Items leaving and entering the window as text: share lines, pastes and
// drops, several rows at once, and database files exported and merged.
namespace varnok {

namespace {

const QString DatabaseFilter = QStringLiteral("物品数据库 (*.txt);;所有文件 (*)");

// A refusal list too long for a message box is cut, saying how many more there are.
QString RefusedText(const QStringList &refused) {
    constexpr int Shown = 10;
    QString text = refused.mid(0, Shown).join(u'\n');
    if (refused.size() > Shown)
        text += QStringLiteral("\n……另有 %1 条未列出。").arg(refused.size() - Shown);
    return text;
}

} // namespace

// A stash item as the database would hold it: in origin form, with the name,
// size code and description of the record that knows it, else unnamed at the
// smallest size.
QList<DatabaseRecord> Form1::SelectedAsRecords(QTreeView *list) const {
    QList<DatabaseRecord> records;
    for (const int row : SelectedRows(list)) {
        if (list == LV_database) {
            records.append(DatabaseRows->Record(row));
            continue;
        }
        const QString origin = ToOriginForm(StashRows->Record(row).ItemText);
        const std::optional<int> known = Names->FirstRow(origin);
        records.append(known ? DatabaseRows->Record(*known)
                             : DatabaseRecord{QString(), QStringLiteral("1X1"), QString(), origin});
    }
    return records;
}

void Form1::CopyAsShareLines() {
    const QList<DatabaseRecord> records = SelectedAsRecords(CurrentList());
    if (records.isEmpty())
        return;
    QStringList lines;
    for (const DatabaseRecord &record : records)
        lines.append(FormatShareLine(record));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(lines.join(u'\n'));
    Tell(this, QStringLiteral("已复制 %1 条分享文本").arg(lines.size()), CopyTitle);
}

void Form1::PasteItems() {
    PasteText(QGuiApplication::clipboard()->text());
}

// On the database page the items become records; on the stash page they go
// to the import dialog, one item as the import command would take it.
void Form1::PasteText(const QString &text) {
    const PastedItems items = ParsePastedItems(text);
    if (SSTab1->currentIndex() != 0) {
        SaveToDatabase(items.Records, items.Refused);
        return;
    }
    if (items.Records.isEmpty()) {
        QString said = QStringLiteral("粘贴的文本中没有可以导入的物品。");
        if (!items.Refused.isEmpty())
            said += u'\n' + RefusedText(items.Refused);
        Tell(this, said, StashTitle);
        return;
    }
    if (!Cmd_insert->isEnabled()) {
        Tell(this, QStringLiteral("请先打开共享仓库，再粘贴物品导入。"), StashTitle);
        return;
    }
    if (items.Records.size() > 1) {
        ImportPastedItems(items);
        return;
    }
    if (!items.Refused.isEmpty())
        Tell(this, RefusedText(items.Refused), StashTitle);
    RunImport(items.Records.first().ItemText, items.Records.first().SizeCode);
}

// Several items: one dialog, one write, then what was imported and what was not.
void Form1::ImportPastedItems(const PastedItems &items) {
    Form3 dialog(StashPath, items.Records);
    dialog.WriteItemsThrough([this](const AppendItemsRequest &request) {
        ItemsAppended appended;
        appended.Result = WriteAskingWithoutVersion([&] {
            appended = StashDoc->AppendItems(request);
            return appended.Result;
        });
        return appended;
    });
    RunImportDialog(dialog);
    QStringList refused = items.Refused;
    for (const ItemRefusal &refusal : dialog.ItemsResult().Refused)
        refused.append(dialog.RefusalText(refusal));
    if (!dialog.Imported() && items.Refused.isEmpty())
        return;
    const ItemsAppended &done = dialog.ItemsResult();
    QString said = QStringLiteral("已导入 %1 件物品，拒绝 %2 条。").arg(done.Added).arg(refused.size());
    if (!refused.isEmpty())
        said += u'\n' + RefusedText(refused);
    Tell(this, said, StashTitle);
}

// One write for all of them; records the database holds exactly already are skipped.
void Form1::SaveToDatabase(const QList<DatabaseRecord> &records, const QStringList &refused) {
    const NewRecords fresh = RecordsNotIn(DatabaseRows->Records(), records);
    Outcome written;
    if (!fresh.Added.isEmpty())
        written = WriteAskingWithoutVersion([&] { return DatabaseDoc->AddRecords(fresh.Added); },
                                            [this] { return DatabaseDoc->WritePending(); });
    if (!written.ok()) {
        ReportDatabaseWrite(written);
        if (written.Result == WriteResult::ReadOnly || written.Reason.isEmpty())
            return;
    }
    QString said = QStringLiteral("已添加 %1 条记录，跳过 %2 条重复的记录，拒绝 %3 条。")
                       .arg(fresh.Added.size())
                       .arg(fresh.Duplicates)
                       .arg(refused.size());
    if (!refused.isEmpty())
        said += u'\n' + RefusedText(refused);
    Tell(this, said, DatabaseTitle);
}

void Form1::SaveSelectedToDatabase() {
    const QList<DatabaseRecord> records = SelectedAsRecords(LV_stash);
    if (!records.isEmpty())
        SaveToDatabase(records, {});
}

void Form1::ExportSelectedRecords() {
    const QList<DatabaseRecord> records = SelectedAsRecords(LV_database);
    if (records.isEmpty())
        return;
    const QString path = UserDialogs::Current().SaveFileName(this, AppDir, DatabaseFilter);
    if (path.isEmpty())
        return;
    QString reason;
    if (!SaveDatabaseFile(path, records, &reason)) {
        Tell(this, reason, DatabaseTitle);
        return;
    }
    Tell(this, QStringLiteral("已把 %1 条记录导出到文件%2。").arg(records.size()).arg(QuotedPath(path)),
         DatabaseTitle);
}

void Form1::MergeDatabase() {
    const QString path = UserDialogs::Current().OpenFileName(this, AppDir, DatabaseFilter);
    if (path.isEmpty())
        return;
    const DatabaseFile file = ReadDatabase(path, DatabaseEncodings::Utf8OrGb18030);
    if (!file.Result.ok()) {
        Tell(this, file.Result.Reason, DatabaseTitle);
        return;
    }
    const DatabaseParse parse = ParseDatabaseText(file.Text);
    const NewRecords fresh = RecordsNotIn(DatabaseRows->Records(), parse.Records);
    const QString summary =
        QStringLiteral("文件%1中有 %2 条新记录，%3 条与已有记录完全相同（跳过），%4 行不是记录。")
            .arg(QuotedPath(path))
            .arg(fresh.Added.size())
            .arg(fresh.Duplicates)
            .arg(parse.SkippedLines);
    if (fresh.Added.isEmpty()) {
        Tell(this, summary + QStringLiteral("\n没有要添加的记录。"), DatabaseTitle);
        return;
    }
    if (!UserDialogs::Current().AskYesNoDefaultYes(
            this, summary + QStringLiteral("\n把这 %1 条新记录添加到物品数据库？").arg(fresh.Added.size()),
            DatabaseTitle))
        return;
    ReportDatabaseWrite(WriteAskingWithoutVersion([&] { return DatabaseDoc->AddRecords(fresh.Added); },
                                                  [this] { return DatabaseDoc->WritePending(); }));
}

// Several items go in one write, after one question; one item as the design asks.
void Form1::RemoveSeveralFromStash(const QList<int> &rows) {
    const QString question = QStringLiteral("从共享仓库文件中删除选中的 %1 件物品？").arg(rows.size());
    if (!UserDialogs::Current().AskYesNo(this, question, StashTitle))
        return;
    const qsizetype first = StashRows->Record(rows.first()).First;
    const Outcome removed = StashDoc->RemoveRows(rows);
    if (!removed.ok()) {
        Tell(this, removed.Reason, StashTitle);
        return;
    }
    if (const Outcome reloaded = StashDoc->ReloadQuietly(); !reloaded.ok())
        Tell(this, reloaded.Reason, StashTitle);
    SSTab1->setCurrentIndex(0);
    SelectRow(LV_stash, RowStartingAt(first));
}

} // namespace varnok
