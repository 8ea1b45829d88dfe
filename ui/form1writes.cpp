// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/form1.h"

#include "core/versionstore.h"
#include "document/databasedocument.h"
#include "document/databasemodel.h"
#include "document/stashdocument.h"
#include "ui/form1parts.h"
#include "ui/itemlists.h"
#include "ui/uitexts.h"

#include <QTabWidget>
#include <QTreeView>

// How the main window meets a write that cannot be done as asked: no version
// can be kept, the file changed while a question was open, the item
// database's file cannot take a change, and the save at exit.
namespace varnok {

Outcome Form1::WriteAskingWithoutVersion(const std::function<Outcome()> &write,
                                         const std::function<Outcome()> &again) {
    const Outcome written = write();
    if (written.Result != WriteResult::VersionNotKept)
        return written;
    const QString question =
        QStringLiteral("%1\n\n不保留旧版本，直接写入吗？选“否”则什么也不写入。").arg(written.Reason);
    if (!UserDialogs::Current().AskYesNo(this, question, StashTitle))
        return Outcome::Failed(WriteResult::VersionNotKept, QString());
    Versions.AllowWithoutVersion(true);
    const Outcome retried = again ? again() : write();
    Versions.AllowWithoutVersion(false);
    return retried;
}

// A declined write has been answered already: nothing more to say.
void Form1::TellUnlessDeclined(const Outcome &written, const QString &title) {
    if (!written.Reason.isEmpty())
        Tell(this, written.Reason, title);
}

bool Form1::ConfirmStashRestore(const QString &question) {
    QString asked = question;
    if (StashDoc->ChangedSinceLastWrite())
        asked += QStringLiteral("\n\n注意：Varnok 上次写入之后，这个文件已被其他程序改动；恢复会替换这些改动"
                                "（改动后的内容也会保存为一个版本）。");
    for (;;) {
        const std::optional<FileState> before = StashDoc->CurrentState();
        if (!UserDialogs::Current().AskYesNoDefaultYes(this, asked, StashTitle))
            return false;
        if (StashDoc->CurrentState() == before)
            return true;
        // The answer then is to the file as it is now: it is read again, so
        // that the write's check right before the rename compares with it.
        ReloadStash();
        asked =
            question + QStringLiteral("\n\n注意：在回答这个问题期间，这个文件又被其他程序改动了；恢复会替换"
                                      "这些改动（改动后的内容也会保存为一个版本）。请再确认一次。");
    }
}

// A change whose write failed stays in the list: it is written with the next
// change, or at exit. One the user chose not to write without a version is
// taken out again: the list shows the file, which nothing changed.
void Form1::ReportDatabaseWrite(const Outcome &written) {
    if (const std::optional<QString> notice = DatabaseDoc->TakeWriteNotice())
        Tell(this, *notice, DatabaseTitle);
    if (written.Result == WriteResult::VersionNotKept && written.Reason.isEmpty()) {
        DatabaseDoc->DiscardUnwritten();
        Tell(this,
             QStringLiteral("没有写入物品数据库%1：这项修改已撤回，列表显示文件现在的内容。")
                 .arg(QuotedPath(DatabasePath())),
             DatabaseTitle);
        return;
    }
    if (written.ok() || written.Reason.isEmpty())
        return;
    if (written.Result == WriteResult::ReadOnly || !DatabaseDoc->HasUnwrittenChanges()) {
        Tell(this, written.Reason, DatabaseTitle);
        return;
    }
    Tell(this,
         QStringLiteral("%1\n\n这项修改仍在物品数据库列表中，下次修改或退出时会再次写入。")
             .arg(written.Reason),
         DatabaseTitle);
}

// Another program or another Varnok wrote database.txt: the list shows what
// it holds now, the selected record still selected where it is still there.
void Form1::DatabaseChangedOnDisk() {
    const int row = SelectedRow(LV_database);
    const std::optional<DatabaseRecord> selected =
        row < 0 ? std::nullopt : std::optional<DatabaseRecord>(DatabaseRows->Record(row));
    const Outcome reloaded = DatabaseDoc->ReloadQuietly();
    if (!reloaded.ok())
        return; // the list keeps what it showed; the next write reads the file again and says why
    if (!selected)
        return;
    for (int at = 0; at < DatabaseRows->rowCount(); ++at)
        if (DatabaseRows->Record(at) == *selected) {
            SelectRow(LV_database, at);
            return;
        }
}

void Form1::SetDatabaseReadOnly(const QString &why) {
    DatabaseDoc->SetReadOnly(why);
}

// Saves the item database; false when the window must stay open. A failed
// write can be tried again at once; a record that the file cannot hold has to
// be removed first, so trying again goes back to the window with it selected.
// When no version can be kept, the user may also write without one.
bool Form1::Form_Unload() {
    int refusedRow = -1;
    bool withoutVersion = false;
    for (;;) {
        Versions.AllowWithoutVersion(withoutVersion);
        const Outcome saved = DatabaseDoc->Save(&refusedRow);
        Versions.AllowWithoutVersion(false);
        if (saved.ok())
            return true;
        if (saved.Result == WriteResult::VersionNotKept) {
            const auto answer = UserDialogs::Current().AskExitWrite(
                this,
                QStringLiteral("%1\n\n重试、不保留旧版本直接写入，还是放弃本次的修改并退出？")
                    .arg(saved.Reason),
                DatabaseTitle);
            if (answer == UserDialogs::ExitWrite::Discard) {
                RescueUnwritten(true);
                return true;
            }
            withoutVersion = answer == UserDialogs::ExitWrite::WithoutVersion;
            continue;
        }
        const QString question =
            refusedRow < 0
                ? QStringLiteral("%1\n\n重试保存，还是放弃本次的修改并退出？").arg(saved.Reason)
                : QStringLiteral("%1\n\n重试：回到主窗口，删除这条记录后再退出；放弃：不保存就退出。")
                      .arg(saved.Reason);
        if (!UserDialogs::Current().AskRetry(this, question, DatabaseTitle)) {
            RescueUnwritten(true);
            return true;
        }
        if (refusedRow >= 0) {
            SSTab1->setCurrentIndex(1);
            SelectRow(LV_database, refusedRow);
            return false;
        }
    }
}

} // namespace varnok
