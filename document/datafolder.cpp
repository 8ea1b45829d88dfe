// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/datafolder.h"

#include "core/fileat.h"
#include "core/pathbytes.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace varnok {

namespace {

QString DatabaseIn(const QString &dir) {
    return QDir(dir).filePath(QStringLiteral("database.txt"));
}

} // namespace

// The path is made absolute first, so a relative dir such as "." is judged by where it really
// lies. Both write and search permission are needed to create a file in the folder. Example:
// /usr/local/bin gives false even for root.
bool ProgramFolderWritable(const QString &dir) {
    const QString path = AbsolutePath(dir);
    if (path == QStringLiteral("/usr") || path.startsWith(QStringLiteral("/usr/")))
        return false;
    return ::access(PathBytes(path).constData(), W_OK | X_OK) == 0;
}

bool DatabasePresent(const QString &path) {
    return PathTaken(path);
}

// access() checks with the real user and group IDs.
bool FileWritable(const QString &path) {
    return ::access(PathBytes(path).constData(), W_OK) == 0;
}

// An existing database.txt beside the program wins whether or not its folder is writable, and only
// that case can set ReadOnly. Example: a portable copy whose database.txt the user may not write
// gives {programDir, true, true}; with no file there, a writable program folder gives {programDir,
// true, false}, and otherwise the user data folder is used.
DataFolder ChooseDataFolder(const QString &programDir, const QString &userDataDir,
                            const DataFolderChecks &checks) {
    const QString beside = DatabaseIn(programDir);
    // The file beside the program is written in place where its folder is not writable.
    if (checks.Present(beside))
        return {programDir, true, !checks.Writable(beside)};
    if (checks.FolderWritable(programDir))
        return {programDir, true, false};
    return {userDataDir, false, false};
}

QString FirstOpenFolder(const DataFolder &folder, const QString &homeDir) {
    return folder.BesideProgram ? folder.Path : homeDir;
}

// Every folder made is the user's alone: the database and its versions are
// nobody else's business.
bool MakeDataFolder(const DataFolder &folder) {
    // Missing parents are made first, each one recursively, and the climb stops at the root, whose
    // parent is itself; every folder made gets mode 0700, less what the umask takes away.
    const QString path = AbsolutePath(folder.Path);
    if (PathIsFolder(path))
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !MakeDataFolder(DataFolder{parent, folder.BesideProgram, folder.ReadOnly}))
        return false;
    // A folder that appeared between the check and mkdir, such as one made by another process,
    // still counts as success.
    return ::mkdir(PathBytes(path).constData(), 0700) == 0 || PathIsFolder(path);
}

QString ReadOnlyDatabaseText(const DataFolder &folder) {
    const QString file = QDir(folder.Path).filePath(QStringLiteral("database.txt"));
    return QStringLiteral("没有写入物品数据库文件“%1”的权限。本次运行中物品数据库为只读：可以查看和导入其中的"
                          "物品，但不能改动，这个文件不会被写入。")
        .arg(ShownPath(file));
}

// A database beside the program is not checked; otherwise the message names the cause that
// OpenPrivateFolder gave and the database's shown path.
QString DataFolderRefusal(const DataFolder &folder) {
    if (folder.BesideProgram)
        return QString();
    FileDescriptor opened;
    QString cause;
    if (OpenPrivateFolder(folder.Path, false, &opened, &cause))
        return QString();
    return QStringLiteral(
               "数据文件夹不是当前用户自己的：%1。本次运行中物品数据库“%2”为只读：可以查看和导入其中的"
               "物品，但它的内容可能是别人放的，这个文件不会被写入；也不在那里保存历史版本，每次写入"
               "共享仓库之前都会先询问。")
        .arg(cause, ShownPath(DatabaseIn(folder.Path)));
}

// A data folder that is not the user's is reported before a file the user may not write, so only
// the first of the two reasons is given.
QString DatabaseReadOnlyReason(const DataFolder &folder) {
    if (QString refusal = DataFolderRefusal(folder); !refusal.isEmpty())
        return refusal;
    return folder.ReadOnly ? ReadOnlyDatabaseText(folder) : QString();
}

// The text is chosen by BesideProgram first and then by ReadOnly, giving three cases.
QString DescribeDataFolder(const DataFolder &folder) {
    const QString file = ShownPath(DatabaseIn(folder.Path));
    if (!folder.BesideProgram)
        return QStringLiteral("Item database: %1\n(in your data folder, since the program's folder is not "
                              "writable and holds no database.txt: an installed program)")
            .arg(file);
    if (folder.ReadOnly)
        return QStringLiteral(
                   "Item database: %1\n(beside the program, read-only for this session: you may not write "
                   "this file)")
            .arg(file);
    return QStringLiteral("Item database: %1\n(beside the program: a portable copy or a build tree)")
        .arg(file);
}

} // namespace varnok
