/*
 * Decides where database.txt lives: ChooseDataFolder asks a FolderCheck, by default
 * ProgramFolderWritable, about the program's folder and otherwise takes the user's data folder.
 * The DataFolder it returns then sets the open dialog's first folder, the folder to create and the
 * --help sentence.
 */
#include "app/datafolder.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace varnok {

bool ProgramFolderWritable(const QString &dir) {
    // cleanPath of the absolute path makes "/usr/bin/" or "/opt/../usr" match below; the "/usr/"
    // prefix leaves "/usrlocal" out.
    const QString path = QDir::cleanPath(QDir(dir).absolutePath());
    if (path == QStringLiteral("/usr") || path.startsWith(QStringLiteral("/usr/")))
        return false;
    // Making a file in a folder needs write and search permission on it.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

DataFolder ChooseDataFolder(const QString &programDir, const QString &userDataDir,
                            const FolderCheck &writable) {
    if (writable(programDir))
        return {programDir, true};
    return {userDataDir, false};
}

QString FirstOpenFolder(const DataFolder &folder, const QString &homeDir) {
    return folder.BesideProgram ? folder.Path : homeDir;
}

bool MakeDataFolder(const DataFolder &folder) {
    // mkpath also gives true when the folder already exists.
    return QDir().mkpath(folder.Path);
}

QString DescribeDataFolder(const DataFolder &folder) {
    const QString file = QDir::toNativeSeparators(QDir(folder.Path).filePath(QStringLiteral("database.txt")));
    return folder.BesideProgram
               ? QStringLiteral(
                     "Item database: %1\n(beside the program, whose folder is writable: a portable "
                     "copy or a build tree)")
                     .arg(file)
               : QStringLiteral("Item database: %1\n(in your data folder, since the program's folder is not "
                                "writable: an installed program)")
                     .arg(file);
}

} // namespace varnok
