// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/fileat.h"

#include "core/fileerror.h"
#include "core/pathbytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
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
    QString PathText() const { return PathFromBytes('/' + Components.join('/')); }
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
    return FolderPath == u'/' ? FolderPath + PathFromBytes(Name) : FolderPath + u'/' + PathFromBytes(Name);
}

namespace {

bool EntryWrites(acl_entry_t entry) {
    acl_permset_t permissions = nullptr;
    return acl_get_permset(entry, &permissions) == 0 && acl_get_perm(permissions, ACL_WRITE) == 1;
}

// Whether an entry of the folder's access list lets someone else write it.
// The mask bounds every named entry and the group entry.
bool EntryLetsOthersWrite(acl_entry_t entry, bool maskWrites) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (acl_get_tag_type(entry, &tag) != 0)
        return true;
    if (tag != ACL_USER && tag != ACL_GROUP && tag != ACL_GROUP_OBJ)
        return false;
    if (!maskWrites || !EntryWrites(entry))
        return false;
    if (tag == ACL_GROUP_OBJ)
        return true; // the group's members are weighed by the caller
    void *qualifier = acl_get_qualifier(entry);
    if (!qualifier)
        return true;
    const bool other = tag == ACL_USER ? *static_cast<uid_t *>(qualifier) != ::geteuid()
                                       : OtherUserInGroup(*static_cast<gid_t *>(qualifier));
    acl_free(qualifier);
    return other;
}

enum class AclAnswer { None, Others, GroupObject };

// Reads the access list of the open folder (opened with O_PATH, which the
// extended attribute calls refuse, hence through its /proc name, which is the
// descriptor's own file whatever the path now names).
AclAnswer AclWriters(int fd) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    acl_t acl = acl_get_file(self.constData(), ACL_TYPE_ACCESS);
    // Unreadable: taken as shared, the safe side for both rules that ask.
    if (!acl)
        return AclAnswer::Others;
    bool maskWrites = true;
    acl_entry_t entry = nullptr;
    for (int got = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry); got == 1;
         got = acl_get_entry(acl, ACL_NEXT_ENTRY, &entry)) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK)
            maskWrites = EntryWrites(entry);
    }
    AclAnswer answer = AclAnswer::None;
    for (int got = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry); got == 1 && answer != AclAnswer::Others;
         got = acl_get_entry(acl, ACL_NEXT_ENTRY, &entry)) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        if (!EntryLetsOthersWrite(entry, maskWrites))
            continue;
        answer = acl_get_tag_type(entry, &tag) == 0 && tag == ACL_GROUP_OBJ ? AclAnswer::GroupObject
                                                                            : AclAnswer::Others;
    }
    acl_free(acl);
    return answer;
}

} // namespace

QString AbsolutePath(const QString &path) {
    // A trailing slash stays: it names a folder, never a file.
    const QString slash = path.endsWith(u'/') && path.size() > 1 ? QStringLiteral("/") : QString();
    if (path.startsWith(u'/'))
        return QDir::cleanPath(path) + slash;
    // The working folder as the system names it, byte for byte.
    QByteArray here(4096, '\0');
    while (!::getcwd(here.data(), size_t(here.size()))) {
        if (errno != ERANGE)
            return QDir::cleanPath(QDir::currentPath() + u'/' + path) + slash;
        here.resize(here.size() * 2);
    }
    return QDir::cleanPath(PathFromBytes(QByteArray(here.constData())) + u'/' + path) + slash;
}

bool OthersMayWrite(int fd, const struct stat &folder) {
    if (folder.st_uid != ::geteuid() || (folder.st_mode & S_IWOTH) != 0)
        return true;
    // Without an access list of its own, the folder's list is its mode; with
    // one, the group bits of the mode are the list's mask, not the group's rights.
    const AclAnswer answer = AclWriters(fd);
    return answer == AclAnswer::Others ||
           (answer == AclAnswer::GroupObject && OtherUserInGroup(folder.st_gid));
}

namespace {

bool Locate(const QString &path, bool followLast, FileAt *file, QString *cause) {
    const auto failed = [cause](int error) {
        *cause = ErrorCauseText(error);
        return false;
    };
    QByteArray bytes;
    if (!PathToBytes(AbsolutePath(path), &bytes)) {
        *cause = QStringLiteral("路径中有无法还原成文件名字节的字符");
        return false;
    }
    // Components still to walk; an empty last one (a trailing slash) names no file.
    QByteArrayList rest = bytes.split('/');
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
        if (!S_ISLNK(info.st_mode) || (last && !followLast)) {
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
        if (OthersMayWrite(folder.Fd.get(), folder.Info) && info.st_uid != ::geteuid() &&
            info.st_uid != folder.Info.st_uid) {
            *cause =
                QStringLiteral("它是其他用户可以写入的文件夹%1中属于另一个用户的符号链接，Varnok 不跟随它")
                    .arg(QStringLiteral("“%1”").arg(ShownPath(folder.PathText())));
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

} // namespace

bool LocateFile(const QString &path, FileAt *file, QString *cause) {
    return Locate(path, true, file, cause);
}

bool IsRegularFile(const QString &path) {
    FileAt at;
    QString cause;
    struct stat info {};
    // Where the walk refuses (a link the rule does not follow), the answer
    // is left to the read that follows, which tells why.
    if (!LocateFile(path, &at, &cause))
        return PathIsFile(path);
    return ::fstatat(at.Folder.get(), at.Name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode);
}

bool LocateEntry(const QString &path, FileAt *file, QString *cause) {
    return Locate(path, false, file, cause);
}

bool OpenPrivateFolder(const QString &path, bool create, FileDescriptor *folder, QString *cause) {
    const QString shown = QStringLiteral("“%1”").arg(ShownPath(AbsolutePath(path)));
    FileAt at;
    QString why;
    if (!LocateEntry(path, &at, &why)) {
        *cause = QStringLiteral("无法打开文件夹%1：%2").arg(shown, why);
        return false;
    }
    if (create && ::mkdirat(at.Folder.get(), at.Name.constData(), 0700) != 0 && errno != EEXIST) {
        *cause = QStringLiteral("无法创建文件夹%1：%2").arg(shown, ErrorCauseText(errno));
        return false;
    }
    FileDescriptor opened(
        ::openat(at.Folder.get(), at.Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!opened.valid() || ::fstat(opened.get(), &info) != 0) {
        *cause = errno == ELOOP || errno == ENOTDIR
                     ? QStringLiteral("%1是符号链接或者不是文件夹").arg(shown)
                     : QStringLiteral("无法打开文件夹%1：%2").arg(shown, ErrorCauseText(errno));
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *cause = QStringLiteral("文件夹%1属于另一个用户").arg(shown);
        return false;
    }
    if (OthersMayWrite(opened.get(), info)) {
        *cause = QStringLiteral("其他用户可以写入文件夹%1").arg(shown);
        return false;
    }
    *folder = std::move(opened);
    return true;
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
