// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/wholefile.h"

#include "core/fileerror.h"
#include "core/results.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {

namespace {

// The new file takes the old one's owner, group and mode exactly: a stash of
// the player's, written by root, stays the player's, and a read-only one stays
// read-only. Owner and group are set where the process may set them; a user
// who may not (another's group, say) keeps the defaults rather than failing.
void KeepOwnerAndMode(QSaveFile &file, const QString &path) {
    struct stat old {};
    if (::stat(QFile::encodeName(path).constData(), &old) != 0)
        return;
    const int fd = file.handle();
    if (fd < 0)
        return;
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
        // The result of the second try goes unchecked on purpose (see above), also
        // where _FORTIFY_SOURCE makes the compiler ask for it.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        }
    }
    // After fchown, which clears set-id bits.
    (void)::fchmod(fd, old.st_mode & 07777);
}

QString WriteFailure(const QString &path, const QString &cause) {
    return QStringLiteral("无法写入文件%1：%2").arg(QuotedPath(path), cause);
}

// True when the file at path has hard links other than those the observer
// keeps itself (a version store's link left by a write that was stopped
// between keeping its version and the rename).
bool HasOtherNames(const QString &path, const ReplaceObserver *observer) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_nlink < 2)
        return false;
    return qint64(info.st_nlink) - (observer ? observer->LinksKeptTo(path) : 0) > 1;
}

// Writes bytes over the open file's content in one write and cuts the file to
// their length; false with errno on failure. Room for a longer content is
// taken first, so that a full disk or a size limit stops the write before any
// byte of the old content has changed; *touched tells whether one may have.
bool WriteOver(int fd, const QByteArray &bytes, bool *touched) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    const off_t size = off_t(bytes.size());
    if (size > info.st_size) {
        const int reserved = ::posix_fallocate(fd, 0, size);
        // A file system that cannot reserve room says so; the write then goes ahead without.
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            (void)::ftruncate(fd, info.st_size);
            errno = reserved;
            return false;
        }
    }
    *touched = true;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += written;
    }
    return ::ftruncate(fd, size) == 0 && ::fdatasync(fd) == 0;
}

// Writes the file itself, so that every name it has shows the new content.
// It is opened without truncating: nothing changes until the observer has
// kept the old content.
bool ReplaceInPlace(const QString &path, const QByteArray &bytes, QString *reason,
                    ReplaceObserver *observer) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        return Fail(reason, WriteFailure(path, ErrorCauseText(cause)));
    }
    if (observer && !observer->BeforeReplace(path, ReplaceKind::InPlace, reason)) {
        ::close(fd);
        return false;
    }
    bool touched = false;
    bool written = WriteOver(fd, bytes, &touched);
    int cause = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        cause = errno;
    }
    if (observer)
        observer->AfterReplace(path, touched);
    return written || Fail(reason, WriteFailure(path, ErrorCauseText(cause)));
}

} // namespace

bool WriteAll(QSaveFile &file, const QByteArray &bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

QString QuotedPath(const QString &path) {
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
}

bool ReadWholeFile(const QString &path, QByteArray *bytes, QString *reason) {
    return ReadFileStart(path, -1, bytes, reason);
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

bool ReadFileStart(const QString &path, qint64 count, QByteArray *bytes, QString *reason) {
    QFile file(path);
    errno = 0;
    if (file.open(QIODevice::ReadOnly) && ReadFrom(file, count, bytes))
        return true;
    const int cause = errno;
    return Fail(reason,
                QStringLiteral("无法读取文件%1：%2").arg(QuotedPath(path), FileErrorCause(file, cause)));
}

std::optional<FileState> StateOf(const QString &path) {
    struct stat now {};
    if (::stat(QFile::encodeName(path).constData(), &now) != 0)
        return std::nullopt;
    const auto nanoseconds = [](const timespec &t) {
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return FileState{quint64(now.st_dev), quint64(now.st_ino), qint64(now.st_size), nanoseconds(now.st_mtim),
                     nanoseconds(now.st_ctim)};
}

bool ReplaceWholeFile(const QString &path, const QByteArray &bytes, QString *reason,
                      ReplaceObserver *observer) {
    // A rename would leave the file's other names on the old content.
    if (HasOtherNames(path, observer))
        return ReplaceInPlace(path, bytes, reason, observer);
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int cause = errno;
        // A writable file in a folder that the user may not write to cannot get
        // a temporary file beside it; there it is written in place, as the only
        // way the write can happen.
        if (QFileInfo(path).isFile())
            return ReplaceInPlace(path, bytes, reason, observer);
        return Fail(reason, WriteFailure(path, FileErrorCause(file, cause)));
    }
    errno = 0;
    if (!WriteAll(file, bytes)) {
        const int cause = errno;
        return Fail(reason, WriteFailure(path, FileErrorCause(file, cause)));
    }
    KeepOwnerAndMode(file, path);
    if (observer && !observer->BeforeReplace(path, ReplaceKind::Rename, reason)) {
        file.cancelWriting();
        return false;
    }
    errno = 0;
    const bool replaced = file.commit();
    const int cause = errno;
    if (observer)
        observer->AfterReplace(path, replaced);
    return replaced || Fail(reason, WriteFailure(path, FileErrorCause(file, cause)));
}

} // namespace varnok
