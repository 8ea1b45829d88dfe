// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/results.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/stat.h>

class QIODevice;

namespace varnok {

// The path as the user sees it, in quotation marks, for messages.
QString QuotedPath(const QString &path);

// How the new content takes the old content's place.
enum class ReplaceKind {
    Rename,  // a new file is renamed over the old one: the old file's inode stays as it was
    InPlace, // the old file itself is overwritten: whatever shares its inode changes with it
};

// The file a replace is about to overwrite, as the file step opened it: the
// observer reads the old content through the descriptor, never by the name,
// which another user may have pointed elsewhere meanwhile.
struct OldFile {
    QString Path;    // the path the caller gave
    QString Target;  // the file really replaced, its folder's links followed
    int Folder = -1; // the target's folder, opened
    int Fd = -1;     // the old file, opened for reading; -1 when it cannot be read or there is none
    bool Exists = false;
    struct stat Info {};
};

// Told about a replace when it really happens. BeforeReplace runs after every
// check of the write has passed, immediately before the old content goes (for
// a rename once the new content is ready beside the file, for a write in place
// once the file is open and before its first byte changes); returning false
// stops the write and leaves the file as it was, with *reason saying why.
// AfterReplace follows every BeforeReplace that returned true and tells whether
// the old content is gone: true after a replace that succeeded, and also after
// a write in place that failed part way, when only what BeforeReplace kept
// still holds the old content.
class ReplaceObserver {
public:
    virtual ~ReplaceObserver() = default;
    virtual bool BeforeReplace(const QString &target, ReplaceKind kind, QString *reason) = 0;
    virtual void AfterReplace(const QString &target, bool replaced) = 0;
    // The file step calls this one, with the old file opened; by default it
    // goes by the path.
    virtual bool BeforeReplaceOf(const OldFile &old, ReplaceKind kind, QString *reason) {
        return BeforeReplace(old.Path, kind, reason);
    }
    // The file that holds the old content kept for the replace under way, if
    // any: a failed write in place that could not be undone names it.
    virtual QString KeptFor(const QString & /*target*/) const { return {}; }
    // How many hard links to the target the observer holds itself: they are
    // not names of the file that must show the new content.
    virtual qint64 LinksKeptTo(const QString & /*target*/) const { return 0; }
};

// Reads what is left of an open device, or at most count bytes of it when count
// is not negative. False when a read fails, also part way (readAll() would then
// give the bytes before the failure as if they were all); *bytes is set only on
// success, and the device's errorString() tells the cause.
bool ReadFrom(QIODevice &device, qint64 count, QByteArray *bytes);

struct FileState;

// Reads the whole file. False when it cannot be read, with *reason naming the
// file and the system's cause. Only a regular file is read (a FIFO or a device
// is refused at once), and none above MaxReadBytes; *state, when asked for,
// is the state of the very file read, for a later write to check against.
bool ReadWholeFile(const QString &path, QByteArray *bytes, QString *reason, FileState *state = nullptr);
// The same for at most the first count bytes: a large file need not be read whole.
bool ReadFileStart(const QString &path, qint64 count, QByteArray *bytes, QString *reason,
                   FileState *state = nullptr);
// The same for the file name inside an opened folder, never following a link
// there; path names the file in messages.
bool ReadFileIn(int folder, const QByteArray &name, const QString &path, qint64 count, QByteArray *bytes,
                QString *reason, FileState *state = nullptr);

// Which file a path names and when it last changed: a file replaced by a
// rename is another inode, one written in place has a new change time.
struct FileState {
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    qint64 ModifiedNs = 0;
    qint64 ChangedNs = 0;
    friend bool operator==(const FileState &, const FileState &) = default;
};
// The state of the file at path (behind a symbolic link that would be
// followed); nullopt when there is none.
std::optional<FileState> StateOf(const QString &path);
// The same device and inode: the name still refers to the file that was read.
inline bool SameFile(const FileState &a, const FileState &b) {
    return a.Device == b.Device && a.Inode == b.Inode;
}

// Replaces the file's whole content. The bytes go to a temporary file beside
// it, which is renamed over the file only when every byte is written, so a
// failure or a crash leaves the old file as it was. A file behind a symbolic
// link is replaced and the link stays; the new file keeps the old one's owner,
// group and mode. Two kinds of file are written in place instead, in one
// write after room for it is taken: a file with more than one hard link, so
// that every name shows the new content, and a writable file where no
// temporary file can be made beside it (its folder is not writable).
// False with *reason on failure, naming the file and the cause. The observer,
// when given, is told right before and after the replace.
//
// The path is looked up once; the file is opened from its folder without
// following a link, owner and mode come from that open file, and the new
// content is put in place from the same folder. Run as root, a file in a folder
// that another user may write is refused, and no set-id or sticky bit is
// copied. With asRead, the name must still refer to that file (device and
// inode) right before the replace: else nothing is written and the result is
// ChangedOnDisk. Otherwise Done, or FileError with *reason.
//
// The order is: the temporary file written, the version kept (the observer),
// then right before the rename (or the write in place) the check that the
// name still refers to exactly what was read: device, inode, size, and the
// modification and change times in nanoseconds. With asRead, the file must
// be that one from the start. After a rename, *lateTail (when asked for) gets
// what another program appended in place to the old file in the instant
// between the check and the rename, for the caller to bring over.
WriteResult ReplaceFileAsRead(const QString &path, const QByteArray &bytes, const FileState *asRead,
                              QString *reason, ReplaceObserver *observer = nullptr,
                              QByteArray *lateTail = nullptr);
bool ReplaceWholeFile(const QString &path, const QByteArray &bytes, QString *reason,
                      ReplaceObserver *observer = nullptr);

// What an edit makes of a file's content as it is now: the new content, none
// when nothing is to be written, or a refusal (with its reason).
struct FileEditResult {
    Outcome Result;
    std::optional<QByteArray> Bytes;
};
// The edit is given the file's content as read now, and whether there is a file.
using FileEdit = std::function<FileEditResult(const QByteArray &now, bool exists)>;
// What one checked step read and wrote.
struct EditedFile {
    QByteArray Read;     // the content the edit was applied to
    FileState ReadState; // the file it was read from
    QByteArray Written;  // the new content, when Wrote
    bool Wrote = false;  // false when the edit had nothing to write
    QByteArray LateTail; // appended in place to the old file in the last instant (see ReplaceFileAsRead)
};
// One checked step: read the file, apply the edit to what it holds now, and
// replace it only if the name still refers to exactly what was read (see
// ReplaceFileAsRead). A file changed meanwhile is read again and the edit
// applied again, up to tries times; then ChangedOnDisk with a reason that names
// the file. The edit must therefore depend on nothing but what it is given.
Outcome EditFileChecked(const QString &path, const FileEdit &edit, ReplaceObserver *observer,
                        EditedFile *done = nullptr, int tries = 8);

} // namespace varnok
