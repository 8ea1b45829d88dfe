#pragma once

#include <QString>

#include <functional>

namespace varnok {

// Where the program keeps database.txt. A program whose folder it may write
// to keeps the file beside itself, as a portable copy or a build tree does;
// an installed program keeps it in the user's data folder, never under /usr.
struct DataFolder {
    QString Path;
    bool BesideProgram = false;
};

// True when the program may keep its data in dir: the user may write there,
// and dir is not part of the system's installed software. Root may write
// under /usr, but user data does not belong there.
bool ProgramFolderWritable(const QString &dir);

using FolderCheck = std::function<bool(const QString &dir)>;

DataFolder ChooseDataFolder(const QString &programDir, const QString &userDataDir,
                            const FolderCheck &writable = ProgramFolderWritable);

// Where the open dialog starts while no stash folder is remembered: the
// program's folder for a program that keeps its data beside itself, as a
// portable copy keeps its stashes too; the user's home for an installed
// program, whose data folder is a hidden one that holds no stash.
QString FirstOpenFolder(const DataFolder &folder, const QString &homeDir);

// Creates the folder when it is missing; false when it cannot.
bool MakeDataFolder(const DataFolder &folder);

// A sentence for --help that says where database.txt is and why there.
QString DescribeDataFolder(const DataFolder &folder);

} // namespace varnok
