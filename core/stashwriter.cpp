// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/stashwriter.h"

#include "core/fileat.h"
#include "core/wholefile.h"

namespace varnok {

Outcome CheckStashFileExists(const QString &path) {
    if (!path.isEmpty() && IsRegularFile(path))
        return Outcome();
    return Outcome::Failed(WriteResult::Missing, QStringLiteral("文件%1不存在。").arg(QuotedPath(path)));
}

Outcome ReplaceStash(const QString &path, const StashEdit &edit, ReplaceObserver *observer,
                     const FileState *asRead) {
    if (!edit.Result.ok())
        return edit.Result;
    QString reason;
    const WriteResult written = ReplaceFileAsRead(path, edit.Bytes, asRead, &reason, observer);
    if (written != WriteResult::Done)
        return Outcome::Failed(written, reason);
    return Outcome();
}

// An append goes to what the file holds when it is written: a stash that the
// game or another window changed since is read again and the copies appended there.
Outcome EditStashFile(const QString &path, ReplaceObserver *observer,
                      const std::function<StashEdit(QByteArray current)> &edit) {
    if (const Outcome exists = CheckStashFileExists(path); !exists.ok())
        return exists;
    return EditFileChecked(
        path,
        [&](const QByteArray &now, bool exists) -> FileEditResult {
            if (!exists)
                return {CheckStashFileExists(path), std::nullopt};
            StashEdit edited = edit(now);
            if (!edited.Result.ok())
                return {edited.Result, std::nullopt};
            return {{}, std::move(edited.Bytes)};
        },
        observer);
}

Outcome ResetStashFile(const QString &path, ReplaceObserver *observer) {
    if (path.isEmpty())
        return Outcome::Failed(WriteResult::NoPath, QString());
    if (const Outcome exists = CheckStashFileExists(path); !exists.ok())
        return exists;
    // The first two bytes decide whether a file may be cleared.
    QByteArray start;
    QString reason;
    FileState read;
    if (!ReadFileStart(path, 2, &start, &reason, &read))
        return Outcome::Failed(WriteResult::FileError, reason);
    return ReplaceStash(path, ResetStashBytes(start, path), observer, &read);
}

Outcome AppendCopiesToFile(const QString &path, const AppendRequest &request, ReplaceObserver *observer) {
    if (const Outcome exists = CheckStashFileExists(path); !exists.ok())
        return exists;
    const Outcome checked = CheckAppendRequest(request);
    // No copies: the count stays as it is, so the file is left untouched.
    if (!checked.ok() || request.N == 0)
        return checked;
    return EditStashFile(path, observer,
                         [&](QByteArray bytes) { return AppendToStash(std::move(bytes), request, path); });
}

ItemsAppended AppendItemsToFile(const QString &path, const AppendItemsRequest &request,
                                ReplaceObserver *observer) {
    ItemsAppended appended;
    if (const Outcome exists = CheckStashFileExists(path); !exists.ok()) {
        appended.Result = exists;
        return appended;
    }
    appended.Result = CheckAppendItemsRequest(request);
    // No copies: the count stays as it is, so the file is left untouched.
    if (!appended.Result.ok() || request.ItemTexts.isEmpty() || request.CopiesEach == 0)
        return appended;
    // The edit may run again on the file as it is then: what it said last holds.
    appended.Result = EditStashFile(path, observer, [&](QByteArray bytes) {
        ItemsEdit edit = AppendItemsToStash(std::move(bytes), request, path);
        appended.Added = edit.Added;
        appended.Refused = std::move(edit.Refused);
        return std::move(edit.Edit);
    });
    if (!appended.Result.ok())
        appended.Added = 0;
    return appended;
}

WriteResult ResetStash(const QString &path, QString *reason) {
    return Report(ResetStashFile(path), reason);
}

WriteResult ResetStash(const QString &path, QString *reason, ReplaceObserver *observer) {
    return Report(ResetStashFile(path, observer), reason);
}

WriteResult AppendCopies(const QString &path, const QString &itemText, int n, int itemW, int itemH,
                         int startX, int startY, QString *reason) {
    return AppendCopies(path, itemText, n, itemW, itemH, startX, startY, reason, nullptr);
}

WriteResult AppendCopies(const QString &path, const QString &itemText, int n, int itemW, int itemH,
                         int startX, int startY, QString *reason, ReplaceObserver *observer) {
    return Report(AppendCopiesToFile(path,
                                     AppendRequest{itemText, n, ItemSize{itemW, itemH}, Cell{startX, startY}},
                                     observer),
                  reason);
}

} // namespace varnok
