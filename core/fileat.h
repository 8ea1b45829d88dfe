// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>

#include <sys/stat.h>

namespace varnok {

// The largest stash or database file Varnok reads: a bigger one is refused
// with a message rather than read into memory.
constexpr qint64 MaxReadBytes = qint64(256) * 1024 * 1024;

// An open file descriptor, closed with its owner.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A file as one operation finds it, once: its folder opened, and its name in
// that folder. Every later step goes through the folder's descriptor, so a
// folder renamed or replaced meanwhile does not move the operation elsewhere.
struct FileAt {
    FileDescriptor Folder;
    QByteArray Name;    // one path component; a symbolic link there was followed or refused
    QString FolderPath; // for messages and for the history's folder
    struct stat FolderInfo {};
    QString Path() const;
};

// True when someone other than this process's user may add, remove or rename
// entries of the open folder fd (whose fstat is folder): its owner is another
// user, others may write it, its group may and another user is in that group,
// or its access list lets another user or a group with another user in it
// write (an entry counts with the rights the list's mask leaves it).
bool OthersMayWrite(int fd, const struct stat &folder);

// The path made absolute from the working folder, and cleaned of "." and ".."
// as text; its bytes are kept (see PathFromBytes).
QString AbsolutePath(const QString &path);

// Finds the folder and name of path, made absolute and cleaned first. The path
// is walked one component at a time from "/"; a symbolic link, at the name or
// at any folder above it, is followed only where the kernel's rule for shared
// folders would follow it, and that rule is applied to every folder that
// others may write: there only a link that belongs to the user or to the
// folder's owner is followed. FolderPath is the physical path of the folder
// reached. A missing name is found (a file to be created); a missing folder is
// not. False with the cause.
bool LocateFile(const QString &path, FileAt *file, QString *cause);

// True when path leads (as LocateFile leads it) to a regular file; where the
// walk refuses a link, whether the file the link names is one.
bool IsRegularFile(const QString &path);

// As LocateFile, but a symbolic link at the last component is the entry
// found, never followed.
bool LocateEntry(const QString &path, FileAt *file, QString *cause);

// Opens the folder at path as a folder of the user's own data: reached by
// the walk of LocateFile, not a symbolic link itself, owned by the user, and
// one that no one else may write (OthersMayWrite). Made 0700 first when
// create is set and it is missing (its parent must exist). False with a
// sentence that names the folder and says why.
bool OpenPrivateFolder(const QString &path, bool create, FileDescriptor *folder, QString *cause);

// Writes all size bytes of data at offset of fd, going on after a short
// write or a signal. False with errno set (EIO for a write that wrote nothing).
bool WriteAllAt(int fd, const char *data, qint64 size, qint64 offset);

// A random ending (".XXXXXX", letters and digits) for a name that a file
// gets while it is written, before the rename that puts it in place.
QByteArray RandomNameEnding();

// The steps of a read or a write at which a test may step in, as another
// user or a failing disk would. The hook returns 0 to go on, or an errno
// value, which fails the step with that cause. Without a hook nothing happens.
enum class FileStep {
    AfterRead,       // the whole file has been read, before the read returns
    BeforeReplace,   // the new content is ready, before the name is checked and replaced
    InPlaceWrite,    // half of a write in place is done
    InPlaceWriteBack // the old content is about to be written back after a failed write in place
};
using FileStepHook = std::function<int(FileStep step, const QString &path)>;
void SetFileStepHook(FileStepHook hook);
int RunFileStepHook(FileStep step, const QString &path);

} // namespace varnok
