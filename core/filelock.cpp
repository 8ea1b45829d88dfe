// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/filelock.h"

#include "core/pathbytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {

// Takes an exclusive flock on a per-file lock file so that Varnok processes take turns on one
// file. LockFileName turns the locked file's path into a name of 32 hex digits plus ".lock". The
// constructor makes and checks the lock folder, opens that name inside it through the folder's
// descriptor, then polls a non-blocking flock. Only on success does m_fd take the descriptor, so
// Held() reports the outcome.
QString FileLock::LockFileName(const QString &lockedFile) {
    const QFileInfo info(lockedFile);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist yet, so a file about to be created
    // is named from its absolute path instead.
    const QString full = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    return QString::fromLatin1(
               QCryptographicHash::hash(PathBytes(full), QCryptographicHash::Sha256).toHex().left(32)) +
           QStringLiteral(".lock");
}

FileLock::FileLock(const QString &lockFolder, const QString &lockedFile, int waitMs) {
    const QByteArray folderName = PathBytes(lockFolder);
    if (::mkdir(folderName.constData(), 0700) != 0 && errno != EEXIST)
        return;
    const FileDescriptor folder(
        ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    // Only a folder of the user's own that others may not write holds locks.
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return;
    FileDescriptor fd(::openat(folder.get(), PathBytes(LockFileName(lockedFile)).constData(),
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            m_fd = std::move(fd);
            return;
        }
        // Any error other than a held lock or an interrupt ends the wait at once. Otherwise it
        // retries every 2 ms until the deadline, so a waitMs of 0 tries just once.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace varnok
