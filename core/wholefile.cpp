// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/wholefile.h"

#include "core/results.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <limits>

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
    if (file.open(QIODevice::ReadOnly) && ReadFrom(file, count, bytes))
        return true;
    return Fail(reason, QStringLiteral("无法读取文件%1：%2").arg(QuotedPath(path), file.errorString()));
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
    QSaveFile file(path);
    bool told = false; // the observer heard of the replace and let it go ahead
    const auto tell = [&](ReplaceKind kind) {
        told = !observer || observer->BeforeReplace(path, kind, reason);
        return told;
    };
    bool opened = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!opened) {
        // A writable file in a folder that the user may not write to cannot get
        // a temporary file beside it; there it is written in place, as the only
        // way the write can happen. Every check has passed by now. Opening it
        // empties it, so the observer hears of it first.
        if (!tell(ReplaceKind::InPlace))
            return false;
        file.setDirectWriteFallback(true);
        opened = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool replaced = false;
    if (opened && WriteAll(file, bytes)) {
        KeepOwnerAndMode(file, path);
        if (!told && !tell(ReplaceKind::Rename)) {
            file.cancelWriting();
            return false;
        }
        replaced = file.commit();
    }
    if (observer && told)
        observer->AfterReplace(path, replaced);
    if (replaced)
        return true;
    return Fail(reason, QStringLiteral("无法写入文件%1：%2").arg(QuotedPath(path), file.errorString()));
}

} // namespace varnok
