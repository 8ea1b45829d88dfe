// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/wholefile.h"

#include "core/fileat.h"
#include "core/fileerror.h"
#include "core/pathbytes.h"
#include "core/results.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {

namespace {

QString WriteFailure(const QString &path, const QString &cause) {
    return QStringLiteral("无法写入文件%1：%2").arg(QuotedPath(path), cause);
}

QString ReadFailure(const QString &path, const QString &cause) {
    return QStringLiteral("无法读取文件%1：%2").arg(QuotedPath(path), cause);
}

QString TooLarge(const QString &path, qint64 size) {
    return QStringLiteral("文件%1有 %2 字节，超过了 Varnok 读取文件的上限（%3 MiB），没有读取。")
        .arg(QuotedPath(path))
        .arg(size)
        .arg(MaxReadBytes / (1024 * 1024));
}

// What a file that is no regular file is, in a message.
QString NotRegularCause(mode_t mode) {
    if (S_ISDIR(mode))
        return ErrorCauseText(EISDIR);
    return QStringLiteral("不是普通文件（可能是管道、设备或套接字），Varnok 只读写普通文件");
}

FileState StateFromStat(const struct stat &now) {
    const auto nanoseconds = [](const timespec &t) {
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return FileState{quint64(now.st_dev), quint64(now.st_ino), qint64(now.st_size), nanoseconds(now.st_mtim),
                     nanoseconds(now.st_ctim)};
}

bool SameInode(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads up to count bytes from the start of an open regular file; false with
// errno set on a failed read, with ENOMEM when there is no memory for them.
bool ReadDescriptor(int fd, qint64 count, QByteArray *bytes) {
    QByteArray data;
    try {
        data.resize(qsizetype(count));
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return false;
    }
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, data.data() + done, size_t(count - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    data.truncate(qsizetype(done));
    *bytes = std::move(data);
    return true;
}

// Writes bytes over the open file's content in one write and cuts the file to
// their length; false with errno on failure. Room for a longer content is
// taken first, so that a full disk or a size limit stops the write before any
// byte of the old content has changed; *touched tells whether one may have.
bool WriteOver(int fd, const QByteArray &bytes, bool *touched, const QString &path, FileStep step) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    const off_t size = off_t(bytes.size());
    if (size > info.st_size) {
        const int reserved = ::posix_fallocate(fd, 0, size);
        // A file system that cannot reserve room says so; the write then goes ahead without.
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            // The old length not taken back is a changed file: it is then written back as for any failure.
            if (::ftruncate(fd, info.st_size) != 0)
                *touched = true;
            errno = reserved;
            return false;
        }
    }
    *touched = true;
    // A test may fail the write half way, as a disk that gives out would.
    const qsizetype half = step == FileStep::InPlaceWrite ? bytes.size() / 2 : bytes.size();
    if (!WriteAllAt(fd, bytes.constData(), half, 0))
        return false;
    if (step == FileStep::InPlaceWrite)
        if (const int injected = RunFileStepHook(step, path)) {
            errno = injected;
            return false;
        }
    if (!WriteAllAt(fd, bytes.constData() + half, bytes.size() - half, half))
        return false;
    return ::ftruncate(fd, size) == 0 && ::fdatasync(fd) == 0;
}

// The new file takes the old one's owner, group and mode: a stash of the
// player's, written by root, stays the player's, and a read-only one stays
// read-only. Owner and group are set where the process may set them; a user
// who may not (another's group, say) keeps the defaults rather than failing.
// Set-id and sticky bits are never copied: a file Varnok writes is data.
void KeepOwnerAndMode(int fd, const struct stat &old) {
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
        // The result of the second try goes unchecked on purpose (see above), also
        // where _FORTIFY_SOURCE makes the compiler ask for it.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        }
    }
    // After fchown, which clears set-id bits.
    (void)::fchmod(fd, old.st_mode & 0777);
}

// A name for the new content beside the file: the file's name with a random
// ending where it fits, else a short one, so a long file name can be written too.
QByteArray TemporaryName(const QByteArray &name) {
    const QByteArray ending = RandomNameEnding();
    return name.size() + ending.size() <= NAME_MAX ? name + ending : QByteArray(".varnok") + ending;
}

// The file that a replace is about to overwrite, as found once.
struct Found {
    FileAt At;
    FileDescriptor Fd; // read and write where allowed, else write only
    bool Readable = false;
    OldFile Old;
};

// The name must still refer to the file opened (or still to none), and that
// file must still be as it was opened: same size, same times to the
// nanosecond. Keeping a version as a hard link changes the file's change
// time, so the change time is compared with the one the open file has now,
// which a write by anyone else would have moved as well.
bool NameStillRefersTo(const Found &found) {
    struct stat now {};
    const bool exists =
        ::fstatat(found.At.Folder.get(), found.At.Name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found.Old.Exists)
        return !exists && errno == ENOENT;
    struct stat open {};
    if (!exists || !SameInode(now, found.Old.Info) || ::fstat(found.Fd.get(), &open) != 0)
        return false;
    const FileState was = StateFromStat(found.Old.Info);
    const FileState name = StateFromStat(now);
    return name.Size == was.Size && name.ModifiedNs == was.ModifiedNs &&
           (name.ChangedNs == was.ChangedNs || name.ChangedNs == StateFromStat(open).ChangedNs);
}

// Bytes that another program appended in place to the old file in the last
// instant before the rename: they are in the old file, which no name shows
// any more (but for the version kept of it).
QByteArray AppendedLate(const Found &found) {
    struct stat after {};
    if (!found.Old.Exists || !found.Readable || ::fstat(found.Fd.get(), &after) != 0 ||
        after.st_size <= found.Old.Info.st_size || after.st_size > MaxReadBytes)
        return {};
    QByteArray whole;
    if (!ReadDescriptor(found.Fd.get(), after.st_size, &whole))
        return {};
    return whole.sliced(qMin<qsizetype>(whole.size(), found.Old.Info.st_size));
}

QString ChangedSinceRead(const QString &path) {
    return QStringLiteral("文件%1在读取之后已被替换或改动（它已不是读取的那个文件），没有写入。")
        .arg(QuotedPath(path));
}

// The last steps before the write or the rename, in this order: the version
// of the old content is kept, a test may step in, and the name is checked to
// still refer to what was read. The version comes first because keeping it
// may take a whole copy, and a change made meanwhile must be seen. Done when
// the write may go ahead; otherwise the observer has been told that nothing
// was written (once it kept a version) and *reason says why.
WriteResult KeepThenCheck(const QString &path, const Found &found, ReplaceKind kind, QString *reason,
                          ReplaceObserver *observer) {
    if (observer && !observer->BeforeReplaceOf(found.Old, kind, reason))
        return WriteResult::FileError;
    const auto notWritten = [&](WriteResult result, const QString &text) {
        if (observer)
            observer->AfterReplace(path, false);
        Fail(reason, text);
        return result;
    };
    if (const int injected = RunFileStepHook(FileStep::BeforeReplace, path))
        return notWritten(WriteResult::FileError, WriteFailure(path, ErrorCauseText(injected)));
    if (!NameStillRefersTo(found))
        return notWritten(WriteResult::ChangedOnDisk, ChangedSinceRead(path));
    return WriteResult::Done;
}

// Writes the file itself, through the descriptor that was checked, so that
// every name it has shows the new content. The old content is read first: a
// write that fails half way puts it back.
WriteResult ReplaceInPlace(const QString &path, Found &found, const QByteArray &bytes, QString *reason,
                           ReplaceObserver *observer) {
    const int fd = found.Fd.get();
    QByteArray old;
    if (!found.Readable) {
        Fail(reason, WriteFailure(path, ErrorCauseText(EACCES)));
        return WriteResult::FileError;
    }
    if (found.Old.Info.st_size > MaxReadBytes) {
        Fail(reason, TooLarge(path, found.Old.Info.st_size));
        return WriteResult::FileError;
    }
    if (!ReadDescriptor(fd, found.Old.Info.st_size, &old)) {
        Fail(reason, ReadFailure(path, ErrorCauseText(errno)));
        return WriteResult::FileError;
    }
    if (!NameStillRefersTo(found)) {
        Fail(reason, ChangedSinceRead(path));
        return WriteResult::ChangedOnDisk;
    }
    if (const WriteResult ready = KeepThenCheck(path, found, ReplaceKind::InPlace, reason, observer);
        ready != WriteResult::Done)
        return ready;
    bool touched = false;
    const bool written = WriteOver(fd, bytes, &touched, path, FileStep::InPlaceWrite);
    const int cause = errno;
    bool oldBack = false;
    if (!written && touched) {
        bool again = false;
        const int injected = RunFileStepHook(FileStep::InPlaceWriteBack, path);
        oldBack = injected == 0 && WriteOver(fd, old, &again, path, FileStep::InPlaceWriteBack);
    }
    const QString kept = observer && !written ? observer->KeptFor(path) : QString();
    if (observer)
        observer->AfterReplace(path, written || (touched && !oldBack));
    if (written)
        return WriteResult::Done;
    QString text = WriteFailure(path, ErrorCauseText(cause));
    if (touched && !oldBack)
        text += kept.isEmpty()
                    ? QStringLiteral("。文件只写了一部分，旧内容也没能写回。")
                    : QStringLiteral("。文件只写了一部分，旧内容也没能写回；旧内容保存在版本文件%1中。")
                          .arg(QuotedPath(kept));
    Fail(reason, text);
    return WriteResult::FileError;
}

} // namespace

QString QuotedPath(const QString &path) {
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(ShownPath(path)));
}

bool ReadWholeFile(const QString &path, QByteArray *bytes, QString *reason, FileState *state) {
    return ReadFileStart(path, -1, bytes, reason, state);
}

bool ReadFrom(QIODevice &device, qint64 count, QByteArray *bytes) {
    const qint64 limit = count < 0 ? std::numeric_limits<qint64>::max() : count;
    // A size the device knows is read in one go, as readAll() does; else piece by piece to the end.
    const qint64 known = device.isSequential() ? 0 : qBound<qint64>(0, device.size() - device.pos(), limit);
    QByteArray data;
    while (data.size() < limit) {
        const qint64 want = known > 0 ? known - data.size() : qMin<qint64>(64 * 1024, limit - data.size());
        const qsizetype had = data.size();
        data.resize(had + want);
        const qint64 got = device.read(data.data() + had, want);
        if (got < 0)
            return false;
        data.resize(had + got);
        if (got == 0 || (known > 0 && data.size() == known))
            break;
    }
    *bytes = std::move(data);
    return true;
}

bool ReadFileStart(const QString &path, qint64 count, QByteArray *bytes, QString *reason, FileState *state) {
    FileAt at;
    QString cause;
    if (!LocateFile(path, &at, &cause))
        return Fail(reason, ReadFailure(path, cause));
    return ReadFileIn(at.Folder.get(), at.Name, path, count, bytes, reason, state);
}

bool ReadFileIn(int folder, const QByteArray &name, const QString &path, qint64 count, QByteArray *bytes,
                QString *reason, FileState *state) {
    // Not blocking: a FIFO put at the name must not hang the open before it is refused.
    const FileDescriptor fd(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0)
        return Fail(reason, ReadFailure(path, ErrorCauseText(errno)));
    if (!S_ISREG(info.st_mode))
        return Fail(reason, ReadFailure(path, NotRegularCause(info.st_mode)));
    if (count < 0 && info.st_size > MaxReadBytes)
        return Fail(reason, TooLarge(path, info.st_size));
    // One byte more than the size tells a file that grew while it was read.
    const qint64 want = count < 0 ? info.st_size + 1 : qMin<qint64>(count, MaxReadBytes);
    QByteArray data;
    if (!ReadDescriptor(fd.get(), want, &data))
        return Fail(reason, errno == ENOMEM ? QStringLiteral("无法读取文件%1：内存不足（文件有 %2 字节）")
                                                  .arg(QuotedPath(path))
                                                  .arg(info.st_size)
                                            : ReadFailure(path, ErrorCauseText(errno)));
    if (count < 0 && data.size() > info.st_size) {
        // It grew while it was read: read it again at its new size, within the limit.
        struct stat grown {};
        if (::fstat(fd.get(), &grown) != 0)
            return Fail(reason, ReadFailure(path, ErrorCauseText(errno)));
        if (grown.st_size > MaxReadBytes)
            return Fail(reason, TooLarge(path, grown.st_size));
        if (!ReadDescriptor(fd.get(), grown.st_size, &data))
            return Fail(reason, ReadFailure(path, ErrorCauseText(errno)));
        info = grown;
    }
    if (const int injected = RunFileStepHook(FileStep::AfterRead, path))
        return Fail(reason, ReadFailure(path, ErrorCauseText(injected)));
    *bytes = std::move(data);
    if (state)
        *state = StateFromStat(info);
    return true;
}

std::optional<FileState> StateOf(const QString &path) {
    FileAt at;
    QString cause;
    struct stat now {};
    if (!LocateFile(path, &at, &cause) ||
        ::fstatat(at.Folder.get(), at.Name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return StateFromStat(now);
}

WriteResult ReplaceFileAsRead(const QString &path, const QByteArray &bytes, const FileState *asRead,
                              QString *reason, ReplaceObserver *observer, QByteArray *lateTail) {
    const auto failed = [&](const QString &text) {
        Fail(reason, text);
        return WriteResult::FileError;
    };
    Found found;
    QString cause;
    if (!LocateFile(path, &found.At, &cause))
        return failed(WriteFailure(path, cause));
    FileAt &at = found.At;
    if (::geteuid() == 0 && OthersMayWrite(at.Folder.get(), at.FolderInfo))
        return failed(QStringLiteral("Varnok 以 root 身份运行，不写入其他用户可以改动的文件夹%1中的文件%2。")
                          .arg(QuotedPath(at.FolderPath), QuotedPath(path)));
    const int folder = at.Folder.get();
    const char *name = at.Name.constData();
    found.Old.Path = path;
    found.Old.Target = at.Path();
    found.Old.Folder = folder;
    found.Fd =
        FileDescriptor(::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    found.Readable = found.Fd.valid();
    if (!found.Fd.valid() && errno == EACCES)
        found.Fd =
            FileDescriptor(::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (found.Fd.valid()) {
        if (::fstat(found.Fd.get(), &found.Old.Info) != 0)
            return failed(WriteFailure(path, ErrorCauseText(errno)));
        if (!S_ISREG(found.Old.Info.st_mode))
            return failed(WriteFailure(path, NotRegularCause(found.Old.Info.st_mode)));
        found.Old.Exists = true;
        found.Old.Fd = found.Readable ? found.Fd.get() : -1;
    } else if (errno != ENOENT) {
        // EISDIR, ELOOP (a link put there since the name was looked up), EACCES, ...
        return failed(WriteFailure(path, ErrorCauseText(errno == ELOOP ? EACCES : errno)));
    }
    if (asRead && (!found.Old.Exists || StateFromStat(found.Old.Info) != *asRead)) {
        Fail(reason, ChangedSinceRead(path));
        return WriteResult::ChangedOnDisk;
    }
    // A rename would leave the file's other names on the old content. The
    // store's own links are counted only when there are other names at all:
    // counting them lists the store's folder.
    if (found.Old.Exists && found.Old.Info.st_nlink > 1 &&
        qint64(found.Old.Info.st_nlink) - (observer ? observer->LinksKeptTo(found.Old.Target) : 0) > 1)
        return ReplaceInPlace(path, found, bytes, reason, observer);

    // Unnamed until it is complete where the file system allows; a crash
    // then leaves nothing behind. Readable by the user only while it is
    // written: the old file's mode is applied before it takes the name.
    const mode_t createMode = found.Old.Exists ? 0600 : 0666;
    // An unnamed file gets its name through /proc; without /proc it is named from the start.
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    FileDescriptor temp(procMounted ? ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode)
                                    : -1);
    if (!procMounted)
        errno = EOPNOTSUPP;
    QByteArray tempName;
    if (!temp.valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        for (int tries = 0; tries < 100 && !temp.valid(); ++tries) {
            tempName = TemporaryName(at.Name);
            temp = FileDescriptor(::openat(folder, tempName.constData(),
                                           O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, createMode));
            if (!temp.valid() && errno != EEXIST)
                break;
        }
    }
    if (!temp.valid()) {
        const int error = errno;
        // A writable file in a folder that the user may not write to cannot get
        // a temporary file beside it; there it is written in place, as the only
        // way the write can happen.
        if (found.Old.Exists && (error == EACCES || error == EPERM || error == EROFS))
            return ReplaceInPlace(path, found, bytes, reason, observer);
        return failed(WriteFailure(path, ErrorCauseText(error)));
    }
    const auto dropTemp = [&] {
        if (!tempName.isEmpty())
            ::unlinkat(folder, tempName.constData(), 0);
    };
    bool unused = false;
    if (!WriteOver(temp.get(), bytes, &unused, path, FileStep::BeforeReplace)) {
        const int error = errno;
        dropTemp();
        return failed(WriteFailure(path, ErrorCauseText(error)));
    }
    if (found.Old.Exists)
        KeepOwnerAndMode(temp.get(), found.Old.Info);
    if (!NameStillRefersTo(found)) {
        dropTemp();
        Fail(reason, ChangedSinceRead(path));
        return WriteResult::ChangedOnDisk;
    }
    if (const WriteResult ready = KeepThenCheck(path, found, ReplaceKind::Rename, reason, observer);
        ready != WriteResult::Done) {
        dropTemp();
        return ready;
    }
    bool replaced = true;
    int error = 0;
    if (tempName.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(temp.get());
        for (int tries = 0; tries < 100; ++tries) {
            tempName = TemporaryName(at.Name);
            if (::linkat(AT_FDCWD, self.constData(), folder, tempName.constData(), AT_SYMLINK_FOLLOW) == 0)
                break;
            if (errno != EEXIST) {
                replaced = false;
                error = errno;
                tempName.clear();
                break;
            }
        }
    }
    if (replaced && ::renameat(folder, tempName.constData(), folder, name) != 0) {
        replaced = false;
        error = errno;
        dropTemp();
    }
    if (observer)
        observer->AfterReplace(path, replaced);
    if (!replaced)
        return failed(WriteFailure(path, ErrorCauseText(error)));
    if (lateTail)
        *lateTail = AppendedLate(found);
    return WriteResult::Done;
}

bool ReplaceWholeFile(const QString &path, const QByteArray &bytes, QString *reason,
                      ReplaceObserver *observer) {
    return ReplaceFileAsRead(path, bytes, nullptr, reason, observer) == WriteResult::Done;
}

namespace {

QString KeptChanging(const QString &path, int tries) {
    return QStringLiteral("文件%1在写入期间一再被其他程序改动（试了 %2 次），没有写入。")
        .arg(QuotedPath(path))
        .arg(tries);
}

} // namespace

Outcome EditFileChecked(const QString &path, const FileEdit &edit, ReplaceObserver *observer,
                        EditedFile *done, int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        EditedFile file;
        QString reason;
        const bool exists = StateOf(path).has_value();
        if (exists && !ReadWholeFile(path, &file.Read, &reason, &file.ReadState))
            return Outcome::Failed(WriteResult::FileError, reason);
        FileEditResult next = edit(file.Read, exists);
        if (!next.Result.ok())
            return next.Result;
        if (next.Bytes) {
            const WriteResult written = ReplaceFileAsRead(
                path, *next.Bytes, exists ? &file.ReadState : nullptr, &reason, observer, &file.LateTail);
            if (written == WriteResult::ChangedOnDisk)
                continue;
            if (written != WriteResult::Done)
                return Outcome::Failed(written, reason);
            file.Written = std::move(*next.Bytes);
            file.Wrote = true;
        }
        if (done)
            *done = std::move(file);
        return {};
    }
    return Outcome::Failed(WriteResult::ChangedOnDisk, KeptChanging(path, tries));
}

} // namespace varnok
