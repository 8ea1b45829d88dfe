// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/fileat.h"

#include "core/fileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace varnok {

namespace {

// The kernel gives up after 40 links in one lookup; so does Varnok.
constexpr int MaxLinks = 40;

FileStepHook &Hook() {
    static FileStepHook hook;
    return hook;
}

// True when a user other than this process's has gid among their groups: the
// group lists them as a member, or it is their primary group. Asked once per
// group in a process.
bool OtherUserInGroup(gid_t gid) {
    static std::mutex mutex;
    static std::map<std::pair<uid_t, gid_t>, bool> known;
    const uid_t self = ::geteuid();
    const std::lock_guard lock(mutex);
    if (const auto it = known.find({self, gid}); it != known.end())
        return it->second;
    bool other = false;
    std::vector<char> buffer(4096);
    struct passwd selfEntry {};
    struct passwd *selfFound = nullptr;
    while (::getpwuid_r(self, &selfEntry, buffer.data(), buffer.size(), &selfFound) == ERANGE)
        buffer.resize(buffer.size() * 2);
    const QByteArray selfName = selfFound ? QByteArray(selfFound->pw_name) : QByteArray();
    struct group groupEntry {};
    struct group *groupFound = nullptr;
    while (::getgrgid_r(gid, &groupEntry, buffer.data(), buffer.size(), &groupFound) == ERANGE)
        buffer.resize(buffer.size() * 2);
    for (char **member = groupFound ? groupFound->gr_mem : nullptr; member && *member && !other; ++member)
        other = selfName != *member;
    ::setpwent();
    for (const struct passwd *user = nullptr; !other && (user = ::getpwent()) != nullptr;)
        other = user->pw_gid == gid && user->pw_uid != self;
    ::endpwent();
    known[{self, gid}] = other;
    return other;
}

// The folder a walk has reached: opened without following a link, and its
// physical path, as the links on the way to it are replaced by their targets.
struct Folder {
    FileDescriptor Fd;
    struct stat Info {};
    QByteArrayList Components;

    bool Enter(int fd) {
        FileDescriptor opened(fd);
        struct stat info {};
        if (!opened.valid() || ::fstat(opened.get(), &info) != 0)
            return false;
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        Fd = std::move(opened);
        Info = info;
        return true;
    }
    bool EnterRoot() {
        Components.clear();
        return Enter(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    bool EnterParent() {
        if (!Enter(::openat(Fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC)))
            return false;
        if (!Components.isEmpty())
            Components.removeLast();
        return true;
    }
    bool EnterChild(const QByteArray &name) {
        if (!Enter(::openat(Fd.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)))
            return false;
        Components.append(name);
        return true;
    }
    QString PathText() const { return QFile::decodeName('/' + Components.join('/')); }
    bool Found(const QByteArray &name, FileAt *file) {
        file->Folder = std::move(Fd);
        file->Name = name;
        file->FolderPath = PathText();
        file->FolderInfo = Info;
        return true;
    }
};

} // namespace

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

QString FileAt::Path() const {
    return FolderPath == u'/' ? FolderPath + QFile::decodeName(Name)
                              : FolderPath + u'/' + QFile::decodeName(Name);
}

bool OthersMayWrite(const struct stat &folder) {
    if (folder.st_uid != ::geteuid() || (folder.st_mode & S_IWOTH) != 0)
        return true;
    return (folder.st_mode & S_IWGRP) != 0 && OtherUserInGroup(folder.st_gid);
}

bool LocateFile(const QString &path, FileAt *file, QString *cause) {
    const auto failed = [cause](int error) {
        *cause = ErrorCauseText(error);
        return false;
    };
    // Components still to walk; an empty last one (a trailing slash) names no file.
    QByteArrayList rest = QFile::encodeName(QFileInfo(path).absoluteFilePath()).split('/');
    Folder folder;
    if (!folder.EnterRoot())
        return failed(errno);
    for (int links = 0;;) {
        const QByteArray name = rest.takeFirst();
        const bool last = rest.isEmpty();
        if (last && (name.isEmpty() || name == "." || name == ".."))
            return failed(EISDIR);
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            if (!folder.EnterParent())
                return failed(errno);
            continue;
        }
        // The entry itself, never what a link there points to: its owner and
        // its target are then read from the same link.
        const FileDescriptor entry(
            ::openat(folder.Fd.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!entry.valid() || ::fstat(entry.get(), &info) != 0) {
            if (last && errno == ENOENT)
                return folder.Found(name, file);
            return failed(errno);
        }
        if (!S_ISLNK(info.st_mode)) {
            if (last)
                return folder.Found(name, file);
            // Fails, rather than follows, when a link was put there meanwhile.
            if (!folder.EnterChild(name))
                return failed(errno);
            continue;
        }
        if (links++ == MaxLinks)
            return failed(ELOOP);
        // Another user could have put the link there, pointing wherever they like.
        if (OthersMayWrite(folder.Info) && info.st_uid != ::geteuid() && info.st_uid != folder.Info.st_uid) {
            *cause =
                QStringLiteral("它是其他用户可以写入的文件夹%1中属于另一个用户的符号链接，Varnok 不跟随它")
                    .arg(QStringLiteral("“%1”").arg(QDir::toNativeSeparators(folder.PathText())));
            return false;
        }
        QByteArray target(qMax<qsizetype>(info.st_size, 255) + 1, '\0');
        const ssize_t length = ::readlinkat(entry.get(), "", target.data(), size_t(target.size()));
        if (length < 0 || length >= target.size())
            return failed(length < 0 ? errno : ENAMETOOLONG);
        target.truncate(length);
        if (target.startsWith('/') && !folder.EnterRoot())
            return failed(errno);
        rest = target.split('/') + rest;
    }
}

bool WriteAllAt(int fd, const char *data, qint64 size, qint64 offset) {
    for (qint64 done = 0; done < size;) {
        const ssize_t written = ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

QByteArray RandomNameEnding() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray ending(".XXXXXX");
    for (qsizetype i = 1; i < ending.size(); ++i)
        ending[i] = letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return ending;
}

void SetFileStepHook(FileStepHook hook) {
    Hook() = std::move(hook);
}

int RunFileStepHook(FileStep step, const QString &path) {
    return Hook() ? Hook()(step, path) : 0;
}

} // namespace varnok
