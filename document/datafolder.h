// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <functional>

namespace varnok {

// Where the program keeps database.txt. A database.txt beside the program is
// the database, wherever the program is. Where there is none, a program whose
// folder it may write to makes the file beside itself, as a portable copy or
// a build tree does; an installed program keeps it in the user's data folder,
// never under /usr.
struct DataFolder {
    QString Path;
    bool BesideProgram = false;
    // The database.txt beside the program is one that this user may not
    // write: it is read, and nothing is written to it for the session.
    bool ReadOnly = false;
};

// True when the program may keep its data in dir: the user may write there,
// and dir is not part of the system's installed software. Root may write
// under /usr, but user data does not belong there.
bool ProgramFolderWritable(const QString &dir);

// True when something is at path, also a symbolic link that leads nowhere:
// the file that is there is the database, never overwritten by a new one.
bool DatabasePresent(const QString &path);

// True when the user may write the file at path.
bool FileWritable(const QString &path);

using FolderCheck = std::function<bool(const QString &dir)>;
using FileCheck = std::function<bool(const QString &path)>;

// What the choice looks at, replaceable in tests.
struct DataFolderChecks {
    FolderCheck FolderWritable = ProgramFolderWritable;
    FileCheck Present = DatabasePresent;
    FileCheck Writable = FileWritable;
};

DataFolder ChooseDataFolder(const QString &programDir, const QString &userDataDir,
                            const DataFolderChecks &checks = {});

// Where the open dialog starts while no stash folder is remembered: the
// program's folder for a program that keeps its data beside itself, as a
// portable copy keeps its stashes too; the user's home for an installed
// program, whose data folder is a hidden one that holds no stash.
QString FirstOpenFolder(const DataFolder &folder, const QString &homeDir);

// Creates the folder when it is missing; false when it cannot.
bool MakeDataFolder(const DataFolder &folder);

// The message at start for a database.txt the user may not write.
QString ReadOnlyDatabaseText(const DataFolder &folder);

// The message at start for a data folder in the user's data folder that is
// not the user's own (OpenPrivateFolder: a link, another user's, or one that
// others may write), naming it and why; empty when it is the user's or the
// database lies beside the program. The database there is then read-only for
// the session and no version is kept there.
QString DataFolderRefusal(const DataFolder &folder);

// Why database.txt is read-only for the session, as the message at start says
// it: the data folder is not the user's (DataFolderRefusal), or the file
// beside the program is one the user may not write; empty when neither.
QString DatabaseReadOnlyReason(const DataFolder &folder);

// A sentence for --help that says where database.txt is and why there.
QString DescribeDataFolder(const DataFolder &folder);

} // namespace varnok
