// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/versionstore.h"

#include "core/datahome.h"
#include "core/fileat.h"
#include "core/fileerror.h"
#include "core/pathbytes.h"
#include "core/results.h"
#include "core/wholefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {

namespace {

const QString StampFileName = QStringLiteral("last-write.txt");
const QByteArray LogFileName = "log.txt";
// A content's name: its hash in 32 hexadecimal digits, "-N" in the unlikely
// case that two contents share a hash, then at most the file's own suffix.
constexpr qsizetype HashHexLength = 32;
// "yyyyMMdd-HHmmss-zzz-NN": the time the version was kept (UTC) and a number
// telling apart versions kept in the same millisecond. Fixed width, so the
// names sort in time order.
constexpr qsizetype StampLength = 22;
// A leftover of an interrupted copy is removed once it is this old: a younger
// one may belong to a copy that another running Varnok is making.
constexpr qint64 LeftoverAgeSeconds = 3600;

QString SystemCause() {
    return ErrorCauseText(errno);
}

// The file the write really replaces: a symbolic link is followed to its
// target, so a stash reached through a link and directly shares one history.
QString CanonicalTarget(const QString &file) {
    FileAt at;
    QString cause;
    return LocateFile(file, &at, &cause) ? at.Path() : AbsolutePath(file);
}

// The rule ssh applies to its own files: the folder belongs to the user and
// no one else may write it.
bool OwnFolder(int fd, const QString &path, QString *cause) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *cause = SystemCause();
        return false;
    }
    if (info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    *cause =
        QStringLiteral("文件夹%1不属于当前用户，或者其他用户可以写入它；Varnok 不在这样的文件夹中保存版本")
            .arg(QuotedPath(path));
    return false;
}

// Creates the folder and its missing parents, readable by the user only.
bool MakeFolder(const QString &path, QString *cause) {
    if (PathIsFolder(path))
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !MakeFolder(parent, cause))
        return false;
    if (::mkdir(PathBytes(path).constData(), 0700) == 0 || (errno == EEXIST && PathIsFolder(path)))
        return true;
    *cause = SystemCause();
    return false;
}

// Opens a folder of the store by name in its parent, never through a link,
// and only when it is the user's own; made 0700 first when create is set.
bool OpenOwnFolder(int parent, const QByteArray &name, const QString &path, bool create, FileDescriptor *out,
                   QString *cause) {
    if (create && ::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST) {
        *cause = SystemCause();
        return false;
    }
    FileDescriptor fd(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        *cause = errno == ENOTDIR || errno == ELOOP
                     ? QStringLiteral("%1不是文件夹（可能是符号链接）").arg(QuotedPath(path))
                     : SystemCause();
        return false;
    }
    if (!OwnFolder(fd.get(), path, cause))
        return false;
    *out = std::move(fd);
    return true;
}

// Makes name in the folder whole or not at all: written under a temporary
// name first, then renamed, never over an existing name when exclusive.
// The content comes from bytes, or from the open file source.
bool WriteNewFileAt(int folder, const QByteArray &name, const QByteArray &bytes, int source, mode_t mode,
                    bool exclusive, QString *cause) {
    const QByteArray temp = name + RandomNameEnding();
    FileDescriptor out(
        ::openat(folder, temp.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.valid()) {
        *cause = SystemCause();
        return false;
    }
    bool written = true;
    if (source < 0) {
        written = WriteAllAt(out.get(), bytes.constData(), bytes.size(), 0);
    } else {
        QByteArray buffer(1024 * 1024, Qt::Uninitialized);
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(source, buffer.data(), size_t(buffer.size()), at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                written = false;
                break;
            }
            if (got == 0)
                break;
            if (!WriteAllAt(out.get(), buffer.constData(), got, at)) {
                written = false;
                break;
            }
            at += got;
        }
    }
    if (written)
        written = ::fdatasync(out.get()) == 0;
    int renamed = -1;
    if (written) {
        renamed = exclusive
                      ? ::renameat2(folder, temp.constData(), folder, name.constData(), RENAME_NOREPLACE)
                      : ::renameat(folder, temp.constData(), folder, name.constData());
        // A file system without the no-replace rename: a link is exclusive too.
        if (renamed != 0 && exclusive && errno == EINVAL &&
            ::linkat(folder, temp.constData(), folder, name.constData(), 0) == 0) {
            ::unlinkat(folder, temp.constData(), 0);
            renamed = 0;
        }
    }
    if (renamed == 0)
        return true;
    *cause = SystemCause();
    ::unlinkat(folder, temp.constData(), 0);
    return false;
}

// Whoever browses the store can tell from this file which file a folder belongs to.
bool RecordOwner(int folder, const QString &target, QString *cause) {
    struct stat info {};
    if (::fstatat(folder, "path.txt", &info, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    return WriteNewFileAt(folder, "path.txt", PathRecord(target), -1, 0600, false, cause);
}

// The store's names are ASCII and are handled as the directory gives them:
// a listing follows every write.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int Number(QByteArrayView digits) {
    int number = 0;
    for (const char c : digits)
        number = number * 10 + (c - '0');
    return number;
}

bool HasStamp(QByteArrayView name) {
    if (name.size() < StampLength || name[8] != '-' || name[15] != '-' || name[19] != '-')
        return false;
    for (const qsizetype i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16, 17, 18, 20, 21})
        if (!IsDigit(name[i]))
            return false;
    return true;
}

QDateTime StampTime(QByteArrayView name) {
    if (!HasStamp(name))
        return QDateTime();
    const QDate date(Number(name.first(4)), Number(name.sliced(4, 2)), Number(name.sliced(6, 2)));
    const QTime time(Number(name.sliced(9, 2)), Number(name.sliced(11, 2)), Number(name.sliced(13, 2)),
                     Number(name.sliced(16, 3)));
    return QDateTime(date, time, Qt::UTC);
}

qsizetype Dots(QByteArrayView text) {
    return std::count(text.begin(), text.end(), '.');
}

// A version's name is the stamp, optionally followed by the file's own
// suffix; a copy's temporary file carries a further suffix and is no version.
bool IsVersionName(QByteArrayView name) {
    if (!HasStamp(name))
        return false;
    const QByteArrayView rest = name.sliced(StampLength);
    return rest.isEmpty() || (rest.startsWith('.') && Dots(rest) == 1);
}

bool IsContentName(QByteArrayView name) {
    if (name.size() < HashHexLength)
        return false;
    for (qsizetype i = 0; i < HashHexLength; ++i)
        if (!(IsDigit(name[i]) || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    QByteArrayView rest = name.sliced(HashHexLength);
    if (rest.startsWith('-')) {
        qsizetype digits = 1;
        while (digits < rest.size() && IsDigit(rest[digits]))
            ++digits;
        if (digits == 1)
            return false;
        rest = rest.sliced(digits);
    }
    return rest.isEmpty() || (rest.startsWith('.') && rest.size() > 1 && Dots(rest) == 1);
}

// A temporary file the store made (a content, the log or path.txt under a
// temporary name) and left behind when a copy was cut short.
bool IsLeftoverName(QByteArrayView name) {
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0 || name.size() - dot != 7)
        return false;
    const QByteArrayView base = name.first(dot);
    return IsVersionName(base) || IsContentName(base) || base == QByteArrayView("path.txt") ||
           base == LogFileName;
}

// Every regular file's name in the folder, in no particular order; a link is
// no file of the store's. Read straight from the directory: a listing follows
// every write, and QDir makes a file information object per entry and looks up
// what the directory already says.
QByteArrayList FileNames(int folder) {
    QByteArrayList names;
    const int fd = ::dup(folder);
    DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool regular = entry->d_type == DT_REG;
        // Some file systems do not say.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            regular =
                ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
        }
        if (regular)
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

// Newest first.
void SortVersionNames(QByteArrayList &names) {
    std::sort(names.begin(), names.end(), [](const QByteArray &a, const QByteArray &b) {
        return QByteArrayView(a).first(StampLength) > QByteArrayView(b).first(StampLength);
    });
}

// True when the two open files hold the same bytes.
bool SameContent(int a, int b, qint64 size) {
    // Small pieces: the memory stays in the cache and no page is newly mapped.
    QByteArray left(qBound(qint64(1), size, qint64(64 * 1024)), Qt::Uninitialized);
    QByteArray right(left.size(), Qt::Uninitialized);
    for (qint64 at = 0; at < size;) {
        const ssize_t x = ::pread(a, left.data(), size_t(left.size()), off_t(at));
        const ssize_t y = ::pread(b, right.data(), size_t(right.size()), off_t(at));
        if (x <= 0 || x != y || std::memcmp(left.constData(), right.constData(), size_t(x)) != 0)
            return false;
        at += x;
    }
    return true;
}

// True when the content file holds exactly the old file's bytes.
bool ContentIs(int folder, const QByteArray &name, const OldFile &old) {
    struct stat kept {};
    if (::fstatat(folder, name.constData(), &kept, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(kept.st_mode) ||
        kept.st_size != old.Info.st_size)
        return false;
    if (kept.st_dev == old.Info.st_dev && kept.st_ino == old.Info.st_ino)
        return true;
    const FileDescriptor fd(
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return fd.valid() && SameContent(fd.get(), old.Fd, kept.st_size);
}

// Looks for the old file's content among the kept ones, by size first: a
// content of a size no kept state has is new, known without reading a byte,
// and needs no hash (it is named by the time it was kept). Otherwise the
// content is hashed once (the caller has done it, into state->Hash), and a
// kept content of that hash is confirmed byte by byte. A content kept without
// a hash gets its hash now, once: it goes to the log as an "H" line
// (*learned), so that the next write compares hashes instead of bytes. Sets
// the state's Content when found.
void FindKeptContent(int folder, QList<LoggedState> *states, const OldFile &old, LoggedState *state,
                     QByteArray *learned) {
    QSet<QByteArray> compared;
    for (qsizetype i = states->size() - 1; i >= 0; --i) {
        LoggedState &kept = (*states)[i];
        if (kept.Size != state->Size || compared.contains(kept.Content))
            continue;
        compared.insert(kept.Content);
        if (kept.Hash.isEmpty()) {
            const FileDescriptor fd(
                ::openat(folder, kept.Content.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            const QByteArray hash = fd.valid() ? ContentHash(fd.get()) : QByteArray();
            if (!hash.isEmpty()) {
                *learned += HashLine(kept.Content, hash);
                for (LoggedState &same : *states)
                    if (same.Content == kept.Content)
                        same.Hash = hash;
            }
        }
        if ((kept.Hash.isEmpty() || kept.Hash == state->Hash) && ContentIs(folder, kept.Content, old)) {
            state->Content = kept.Content;
            return;
        }
    }
}

// Writers of one folder, in this process or another, take turns: a content
// is never removed between another writer's finding it and logging it.
class FolderLock {
public:
    explicit FolderLock(int folder) : m_folder(folder) {
        while (::flock(m_folder, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() { ::flock(m_folder, LOCK_UN); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_folder;
};

// The file's own suffix as its contents' names end: kept when it is short
// and plain, since the log holds the name and a long one would only make it
// too long for the file system.
QByteArray ContentEnding(const QString &suffix) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,16}$"));
    return plain.match(suffix).hasMatch() ? '.' + suffix.toLatin1() : QByteArray();
}

QByteArray ContentName(const QByteArray &hash, int number, const QString &suffix) {
    QByteArray name = hash.toHex();
    if (number > 0)
        name += '-' + QByteArray::number(number);
    return name + ContentEnding(suffix);
}

// The name of a content kept without a hash: the time it was kept (UTC) and
// a number, as versions were named before the log, then the file's suffix.
QByteArray StampName(const QDateTime &kept, int number, const QString &suffix) {
    return kept.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz-")).toLatin1() +
           QByteArray::number(number).rightJustified(2, '0') + ContentEnding(suffix);
}

// A name this folder's store gives a content: a temporary file on its way to
// such a name ends otherwise.
bool IsContentNameFor(QByteArrayView name, const QByteArray &ending) {
    if (!IsContentName(name))
        return false;
    const qsizetype dot = name.indexOf('.');
    return ending.isEmpty() ? dot < 0 : name.sliced(qMax<qsizetype>(dot, 0)) == ending;
}

QDateTime TimeOf(const struct timespec &time) {
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000, Qt::UTC);
}

// The versions an earlier layout kept (one file per version, named by the
// time it was replaced) that the log does not name, oldest first.
void AdoptOldLayout(int folder, const QByteArrayList &names, const ParsedLog &log, qint64 *sequence,
                    QList<LoggedState> *adopted) {
    QByteArrayList old = names;
    old.removeIf([](const QByteArray &name) { return !IsVersionName(name); });
    SortVersionNames(old);
    std::reverse(old.begin(), old.end());
    QDateTime before;
    for (const QByteArray &encoded : old) {
        struct stat info {};
        if (log.Mentioned.contains(encoded) ||
            ::fstatat(folder, encoded.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        LoggedState state;
        state.Sequence = ++*sequence;
        state.Step = HistoryStep::TakenOver;
        state.Stood = before;
        state.Replaced = StampTime(encoded);
        state.Size = info.st_size;
        state.Content = encoded;
        before = state.Replaced;
        adopted->append(state);
    }
}

// Contents no line of the log names, in the order they were kept. The line of
// a content is appended without waiting for the disk: a power cut can lose it
// while the content, linked before it, and the replace after it stay, and a
// kill between keeping a content and logging it leaves one too. Either is
// taken back as a state rather than lost. A content that thinning let go is
// named by its dropped line and is not taken back.
void AdoptUnnamedContents(int folder, const QByteArrayList &names, const ParsedLog &log,
                          const QString &suffix, qint64 *sequence, QList<LoggedState> *adopted) {
    QList<LoggedState> found;
    const QByteArray ending = ContentEnding(suffix);
    for (const QByteArray &encoded : names) {
        struct stat info {};
        if (!IsContentNameFor(encoded, ending) || log.Mentioned.contains(encoded) ||
            ::fstatat(folder, encoded.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        LoggedState state;
        state.Step = HistoryStep::Write;
        state.Stood = TimeOf(info.st_mtim);    // a link keeps the old file's time
        state.Replaced = TimeOf(info.st_ctim); // and was made when the file was replaced
        state.Size = info.st_size;
        state.Hash = QByteArray::fromHex(encoded.left(HashHexLength));
        state.Content = encoded;
        found.append(state);
    }
    std::sort(found.begin(), found.end(), [](const LoggedState &a, const LoggedState &b) {
        return a.Replaced != b.Replaced ? a.Replaced < b.Replaced : a.Content < b.Content;
    });
    for (LoggedState &state : found) {
        state.Sequence = ++*sequence;
        adopted->append(state);
    }
}

// The folder's states: the log's, then the versions it does not name yet,
// oldest first. None when the log is there but cannot be read. The folder is
// listed once; *listed, when given, receives its names.
std::optional<ParsedLog> LoadStates(int folder, const QString &suffix, QList<LoggedState> *adopted,
                                    QByteArrayList *listed = nullptr) {
    ParsedLog log;
    QByteArray text;
    struct stat info {};
    if (::fstatat(folder, LogFileName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!ReadFileIn(folder, LogFileName, QString::fromLatin1(LogFileName), -1, &text, nullptr))
            return std::nullopt;
        log = ParseLog(text);
    } else if (errno != ENOENT) {
        return std::nullopt;
    }
    qint64 sequence = log.LastSequence;
    const QByteArrayList names = FileNames(folder);
    AdoptOldLayout(folder, names, log, &sequence, adopted);
    AdoptUnnamedContents(folder, names, log, suffix, &sequence, adopted);
    if (listed)
        *listed = names;
    return log;
}

// Appends whole lines in one write: a kill cannot tear it, and a line that did
// not parse whole is skipped. With sync, waits until the lines are on the disk.
bool AppendToLog(int folder, const QByteArray &lines, bool sync) {
    const FileDescriptor fd(::openat(folder, LogFileName.constData(),
                                     O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                     0600));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    for (qsizetype at = 0; at < lines.size();) {
        const ssize_t done = ::write(fd.get(), lines.constData() + at, size_t(lines.size() - at));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        at += done;
    }
    return !sync || ::fdatasync(fd.get()) == 0;
}

QByteArray LogText(const QList<LoggedState> &states) {
    QByteArray text;
    for (const LoggedState &state : states)
        text += LogLine(state);
    return text;
}

QDateTime ModifiedTime(const struct stat &info) {
    return TimeOf(info.st_mtim);
}

// A window's hold on a folder's history: a file named "hold-" and the
// holder's process number, locked (shared) while the hold stands. Thinning
// keeps every state while a live hold is there, and removes a hold file it can
// lock for itself: its holder is gone.
const QByteArray HoldPrefix = "hold-";

// True when a live hold is among the names; stale holds are removed on the way.
bool HistoryHeld(int folder, const QByteArrayList &names) {
    bool held = false;
    for (const QByteArray &encoded : names) {
        if (!encoded.startsWith(HoldPrefix))
            continue;
        const FileDescriptor fd(
            ::openat(folder, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, encoded.constData(), 0);
        else
            held = true;
    }
    return held;
}

} // namespace

// The holds of one store: for each held file (its canonical path) the hold
// file, made under the folder's lock the first time the folder is there.
struct HistoryHold {
    FileDescriptor Folder;
    FileDescriptor File;
    QByteArray Name;
    HistoryHold() = default;
    HistoryHold(const HistoryHold &) = delete;
    HistoryHold &operator=(const HistoryHold &) = delete;
    ~HistoryHold() {
        if (File.valid())
            ::unlinkat(Folder.get(), Name.constData(), 0);
    }
};

struct HistoryHolds {
    std::map<QString, std::unique_ptr<HistoryHold>> Held; // null until the hold file is made
};

QString VersionStore::UserRoot() {
    return UserDataFolder() + QStringLiteral("/versions");
}

VersionStore::VersionStore(const QString &root, KeepMethod method)
    : m_root(root), m_method(method), m_holds(std::make_shared<HistoryHolds>()) {}

void VersionStore::HoldHistory(const QString &file) {
    const QString target = CanonicalTarget(file);
    if (m_holds->Held.count(target) > 0)
        return;
    m_holds->Held[target];
    // Made now, also for a file without a history yet, so that the states
    // another process writes while the window is open are held too. Where
    // the folder cannot be made, the first version kept makes the hold.
    FileDescriptor folder;
    QString cause;
    if (OpenFolder(target, true, &folder, &cause) && RecordOwner(folder.get(), target, &cause)) {
        const FolderLock lock(folder.get());
        MakeHold(folder.get(), target);
    }
}

void VersionStore::ReleaseHistory(const QString &file) {
    m_holds->Held.erase(CanonicalTarget(file));
}

// Made under the folder's lock: thinning, which takes that lock too, never
// meets a hold file that is not locked yet.
void VersionStore::MakeHold(int folder, const QString &target) {
    const auto held = m_holds->Held.find(target);
    if (held == m_holds->Held.end() || held->second)
        return;
    auto hold = std::make_unique<HistoryHold>();
    hold->Folder = FileDescriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (int attempt = 0; attempt < 10 && !hold->File.valid(); ++attempt) {
        hold->Name = HoldPrefix + QByteArray::number(::getpid()) + RandomNameEnding();
        hold->File = FileDescriptor(::openat(folder, hold->Name.constData(),
                                             O_CREAT | O_EXCL | O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    }
    if (!hold->Folder.valid() || !hold->File.valid())
        return;
    if (::flock(hold->File.get(), LOCK_SH | LOCK_NB) != 0)
        return; // removed again as the hold is dropped
    held->second = std::move(hold);
}

VersionStore::HeldFolder &VersionStore::HeldFolder::operator=(const HeldFolder &other) {
    if (this != &other && Fd >= 0)
        ::close(Take());
    return *this;
}

VersionStore::HeldFolder::~HeldFolder() {
    if (Fd >= 0)
        ::close(Fd);
}

// The file's name, shortened where needed so that the hash still fits in a
// folder name, followed by the hash of its full path.
QString VersionStore::FolderOfTarget(const QString &target) const {
    const QByteArray hash = QCryptographicHash::hash(PathBytes(target), QCryptographicHash::Sha1).toHex();
    QString name = QFileInfo(target).fileName();
    constexpr qsizetype MaxNameBytes = 200;
    while (PathBytes(name).size() > MaxNameBytes) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return m_root + u'/' + name + u'-' + QString::fromLatin1(hash.left(12));
}

QString VersionStore::FolderFor(const QString &file) const {
    return FolderOfTarget(CanonicalTarget(file));
}

namespace {

// The store's root, opened from the data folder's descriptor without
// following a link, and only when it and the data folder are the user's own:
// whoever may write the data folder could put a store of their own in its
// place, and a data folder that is a link could lead the store anywhere.
bool OpenStoreRoot(const QString &rootPath, bool create, FileDescriptor *root, QString *cause) {
    const QString path = AbsolutePath(rootPath);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString dataFolder = slash > 0 ? path.first(slash) : QStringLiteral("/");
    FileDescriptor parent;
    return OpenPrivateFolder(dataFolder, false, &parent, cause) &&
           OwnFolder(parent.get(), dataFolder, cause) &&
           OpenOwnFolder(parent.get(), PathBytes(path.sliced(slash + 1)), path, create, root, cause);
}

} // namespace

bool VersionStore::OpenFolder(const QString &target, bool create, FileDescriptor *folder,
                              QString *cause) const {
    if (create && !MakeFolder(QFileInfo(AbsolutePath(m_root)).absolutePath(), cause))
        return false;
    FileDescriptor root;
    if (!OpenStoreRoot(m_root, create, &root, cause))
        return false;
    const QString path = FolderOfTarget(target);
    return OpenOwnFolder(root.get(), PathBytes(QFileInfo(path).fileName()), path, create, folder, cause);
}

QList<KeptVersion> VersionStore::LoggedVersions(const QString &file) const {
    const QString target = CanonicalTarget(file);
    const QString path = FolderOfTarget(target);
    FileDescriptor folder;
    QString cause;
    QList<KeptVersion> versions;
    QList<LoggedState> adopted;
    if (!OpenFolder(target, false, &folder, &cause))
        return versions;
    const std::optional<ParsedLog> log = LoadStates(folder.get(), QFileInfo(target).suffix(), &adopted);
    if (!log)
        return versions;
    const QList<LoggedState> states = log->States + adopted;
    for (auto state = states.crbegin(); state != states.crend(); ++state) {
        struct stat info {};
        const bool there =
            ::fstatat(folder.get(), state->Content.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode);
        versions.append(KeptVersion{path + u'/' + PathFromBytes(state->Content), state->Replaced,
                                    there ? qint64(info.st_size) : -1, state->Sequence, state->Stood});
    }
    return versions;
}

QList<KeptVersion> VersionStore::Versions(const QString &file) const {
    QList<KeptVersion> versions = LoggedVersions(file);
    versions.removeIf([](const KeptVersion &version) { return version.Size < 0; });
    return versions;
}

bool VersionStore::ReadVersion(const KeptVersion &version, qint64 count, QByteArray *bytes,
                               QString *reason) const {
    const QFileInfo info(version.Path);
    const QString folderPath = info.absolutePath();
    FileDescriptor folder;
    QString cause;
    // Only a version of this store's making, in one of its folders.
    if (QFileInfo(folderPath).absolutePath() != QFileInfo(m_root).absoluteFilePath() ||
        !(IsVersionName(PathBytes(info.fileName())) || IsContentName(PathBytes(info.fileName()))))
        return Fail(reason, QStringLiteral("%1不是 Varnok 保存的版本。").arg(QuotedPath(version.Path)));
    FileDescriptor root;
    if (!OpenStoreRoot(m_root, false, &root, &cause) ||
        !OpenOwnFolder(root.get(), PathBytes(QFileInfo(folderPath).fileName()), folderPath, false, &folder,
                       &cause))
        return Fail(reason, QStringLiteral("无法读取文件%1：%2")
                                .arg(QuotedPath(version.Path), cause.isEmpty() ? SystemCause() : cause));
    return ReadFileIn(folder.get(), PathBytes(info.fileName()), version.Path, count, bytes, reason);
}

bool VersionStore::ChangedSinceLastWrite(const QString &file) const {
    const QString target = CanonicalTarget(file);
    FileDescriptor folder;
    QString cause;
    QByteArray stamp;
    if (!OpenFolder(target, false, &folder, &cause) ||
        !ReadFileIn(folder.get(), PathBytes(StampFileName), StampFileName, 100, &stamp, nullptr))
        return false;
    const QList<QByteArray> fields = stamp.trimmed().split(' ');
    bool sizeOk = false;
    bool timeOk = false;
    const qint64 writtenSize = fields.value(0).toLongLong(&sizeOk);
    const qint64 writtenTime = fields.value(1).toLongLong(&timeOk);
    if (!sizeOk || !timeOk || fields.size() != 2)
        return false;
    const std::optional<FileState> now = StateOf(target);
    return !now || now->Size != writtenSize || now->ModifiedNs != writtenTime;
}

bool VersionStore::Restore(const QString &file, const KeptVersion &version, QString *reason) {
    return Restore(file, version, nullptr, reason) == WriteResult::Done;
}

WriteResult VersionStore::Restore(const QString &file, const KeptVersion &version, const FileState *asRead,
                                  QString *reason, HistoryStep step) {
    QByteArray bytes;
    if (!ReadVersion(version, -1, &bytes, reason))
        return WriteResult::FileError;
    m_step = step;
    const WriteResult written = ReplaceFileAsRead(file, bytes, asRead, reason, this);
    m_step = HistoryStep::Write;
    return written;
}

// Called by the path alone (not through the file step): the file is opened here.
bool VersionStore::BeforeReplace(const QString &target, ReplaceKind kind, QString *reason) {
    FileAt at;
    QString cause;
    OldFile old;
    old.Path = target;
    FileDescriptor fd;
    if (LocateFile(target, &at, &cause)) {
        old.Target = at.Path();
        old.Folder = at.Folder.get();
        fd = FileDescriptor(
            ::openat(at.Folder.get(), at.Name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.valid() && ::fstat(fd.get(), &old.Info) == 0 && S_ISREG(old.Info.st_mode)) {
            old.Exists = true;
            old.Fd = fd.get();
        }
    } else {
        old.Target = target;
    }
    return BeforeReplaceOf(old, kind, reason);
}

bool VersionStore::BeforeReplaceOf(const OldFile &old, ReplaceKind kind, QString *reason) {
    if (m_keptIn.Fd >= 0)
        ::close(m_keptIn.Take()); // the write it was opened for did not happen
    m_justKept.clear();
    m_justLogged = 0;
    m_justMade = false;
    // A file found and opened already has its links followed.
    m_target = old.Exists ? old.Target : CanonicalTarget(old.Target);
    m_loaded.reset();
    m_kind = kind;
    m_keepFailed = !KeepVersion(old, kind, reason);
    return !m_keepFailed || m_allowWithoutVersion;
}

void VersionStore::AfterReplace(const QString &, bool replaced) {
    // The folder the version went to, checked and opened a moment ago: walking
    // the path to it again would cost a write as much as keeping the version.
    FileDescriptor folder(m_keptIn.Take());
    QString cause;
    const bool opened = folder.valid() || OpenFolder(m_target, false, &folder, &cause);
    // A rename that failed left the old file whole, and its state is one too
    // many. A write in place that failed may have left the file half written:
    // its state then holds the only whole copy of the old content.
    if (!replaced && opened && m_justLogged > 0 && m_kind == ReplaceKind::Rename)
        DropJustKept(folder.get());
    const bool thin = replaced && m_step != HistoryStep::Undo && m_step != HistoryStep::Redo;
    m_justKept.clear();
    m_justLogged = 0;
    m_justMade = false;
    if (!replaced || !opened) {
        m_loaded.reset();
        return;
    }
    // Old states go only once the write succeeded: a failed write keeps no
    // state of its own and must not cost the oldest one either.
    if (thin)
        Prune(folder.get());
    m_loaded.reset();
    // Remembered so that an undo can tell whether another program wrote the
    // file since; losing it only loses that warning, so failures are ignored.
    // Fixed width and written over the old stamp without truncating it: one
    // small write that needs no temporary file, and a torn one does not parse.
    const std::optional<FileState> state = StateOf(m_target);
    if (!state)
        return;
    const QByteArray line = QByteArray::number(state->Size).rightJustified(20, '0') + ' ' +
                            QByteArray::number(state->ModifiedNs).rightJustified(20, '0') + '\n';
    const FileDescriptor fd(::openat(folder.get(), PathBytes(StampFileName).constData(),
                                     O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    [[maybe_unused]] const ssize_t written = ::pwrite(fd.get(), line.constData(), size_t(line.size()), 0);
}

qint64 VersionStore::LinksKeptTo(const QString &target) const {
    struct stat file {};
    if (::stat(PathBytes(target).constData(), &file) != 0)
        return 0;
    FileDescriptor folder;
    QString cause;
    if (!OpenFolder(CanonicalTarget(target), false, &folder, &cause))
        return 0;
    qint64 links = 0;
    for (const QByteArray &name : FileNames(folder.get())) {
        struct stat kept {};
        if (::fstatat(folder.get(), name.constData(), &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
            kept.st_dev == file.st_dev && kept.st_ino == file.st_ino)
            ++links;
    }
    return links;
}

void VersionStore::DropJustKept(int folder) {
    const FolderLock lock(folder);
    AppendToLog(folder, DropLine(m_justLogged), true);
    if (m_justMade)
        ::unlinkat(folder, PathBytes(QFileInfo(m_justKept).fileName()).constData(), 0);
}

bool VersionStore::KeepVersion(const OldFile &old, ReplaceKind kind, QString *reason) {
    const QString &target = m_target;
    if (!old.Exists)
        return true; // a new file: nothing is replaced
    const QString folderPath = FolderOfTarget(target);
    const auto refuse = [&](const QString &cause) {
        return Fail(reason, QStringLiteral("无法在历史版本文件夹%1中保留%2的旧版本：%3。文件没有改动。")
                                .arg(QuotedPath(folderPath), QuotedPath(old.Path), cause));
    };
    if (old.Fd < 0)
        return refuse(ErrorCauseText(EACCES));
    FileDescriptor folder;
    QString cause;
    if (!OpenFolder(target, true, &folder, &cause) || !RecordOwner(folder.get(), target, &cause))
        return refuse(cause);
    const FolderLock lock(folder.get());
    MakeHold(folder.get(), target);
    QList<LoggedState> adopted;
    QByteArrayList names;
    const std::optional<ParsedLog> log =
        LoadStates(folder.get(), QFileInfo(target).suffix(), &adopted, &names);
    if (!log)
        return refuse(SystemCause());
    if (!AdoptOldVersions(folder.get(), &adopted))
        return refuse(SystemCause());
    QList<LoggedState> states = log->States + adopted;
    // A content that shares its size with a kept one is hashed, once: the
    // hashes then tell most contents apart without comparing their bytes.
    QByteArray hash;
    const qint64 size = old.Info.st_size;
    if (std::any_of(states.cbegin(), states.cend(),
                    [size](const LoggedState &kept) { return kept.Size == size; }) &&
        (hash = ContentHash(old.Fd)).isEmpty())
        return refuse(SystemCause());
    const auto differs = [&hash](const LoggedState &kept) {
        return !kept.Hash.isEmpty() && !hash.isEmpty() && kept.Hash != hash;
    };
    if (!states.isEmpty() && !differs(states.last()) && ContentIs(folder.get(), states.last().Content, old)) {
        Remember(folder.get(), std::move(states), log->Drops, !adopted.isEmpty(), names);
        m_keptIn.Fd = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
        return true;
    }
    LoggedState state;
    state.Sequence = (adopted.isEmpty() ? log->LastSequence : adopted.last().Sequence) + 1;
    state.Step = m_step;
    state.Stood = ModifiedTime(old.Info);
    state.Replaced = m_clock().toUTC();
    state.Size = old.Info.st_size;
    state.Hash = hash;
    QByteArray lines;
    FindKeptContent(folder.get(), &states, old, &state, &lines);
    if (state.Content.isEmpty() &&
        !KeepContent(folder.get(), old, kind, state.Hash, state.Replaced, &state.Content, &cause))
        return refuse(cause);
    // Not waited for: the line reaches the disk with the replace that follows,
    // or its content is taken back unnamed (LoadStates).
    lines += LogLine(state);
    if (!AppendToLog(folder.get(), lines, false)) {
        cause = SystemCause();
        if (m_justMade)
            ::unlinkat(folder.get(), state.Content.constData(), 0);
        m_justMade = false;
        return refuse(cause);
    }
    m_justKept = folderPath + u'/' + PathFromBytes(state.Content);
    m_justLogged = state.Sequence;
    if (m_justMade)
        names.append(state.Content);
    states.append(state);
    Remember(folder.get(), std::move(states), log->Drops, !adopted.isEmpty(), names);
    m_keptIn.Fd = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    return true;
}

void VersionStore::Remember(int folder, QList<LoggedState> states, qsizetype drops, bool adopted,
                            const QByteArrayList &names) {
    struct stat info {};
    if (::fstatat(folder, LogFileName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    LoadedFolder loaded;
    loaded.States = std::move(states);
    loaded.Drops = drops;
    loaded.Adopted = adopted;
    loaded.Names = QSet<QByteArray>(names.cbegin(), names.cend());
    loaded.LogInode = qint64(info.st_ino);
    loaded.LogSize = qint64(info.st_size);
    loaded.LogModifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    m_loaded = std::move(loaded);
}

// Every writer of the folder changes the log under its lock (a state, a "D"
// line, a log written anew), and a content no line names yet is a new name:
// while the log and the names are as this write left them, so are the states.
std::optional<LoadedFolder> VersionStore::Reusable(int folder, const QByteArrayList &names) const {
    struct stat info {};
    if (!m_loaded || ::fstatat(folder, LogFileName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        qint64(info.st_ino) != m_loaded->LogInode || qint64(info.st_size) != m_loaded->LogSize ||
        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec != m_loaded->LogModifiedNs)
        return std::nullopt;
    for (const QByteArray &name : names)
        if ((IsContentName(name) || IsVersionName(name)) && !m_loaded->Names.contains(name))
            return std::nullopt;
    return m_loaded;
}

// Versions of the earlier layout get their hash and their line in the log
// once, so that a content equal to one of them is not kept again.
bool VersionStore::AdoptOldVersions(int folder, QList<LoggedState> *adopted) const {
    if (adopted->isEmpty())
        return true;
    QByteArray lines;
    for (LoggedState &state : *adopted) {
        const FileDescriptor fd(
            ::openat(folder, state.Content.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.valid() && state.Hash.isEmpty())
            state.Hash = ContentHash(fd.get());
        lines += LogLine(state);
    }
    return AppendToLog(folder, lines, true);
}

// Keeps the old file's content under its hash's name, or without a hash under
// the time it was kept: a link to the old file where allowed, else a copy. A
// file already there under that name that holds other bytes (two contents
// with one hash, two kept in one millisecond) makes the name take a number.
bool VersionStore::KeepContent(int folder, const OldFile &old, ReplaceKind kind, const QByteArray &hash,
                               const QDateTime &kept, QByteArray *name, QString *cause) {
    // A link would share the inode that an in-place write is about to overwrite.
    const bool link = kind == ReplaceKind::Rename && m_method == KeepMethod::LinkWherePossible;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(old.Fd);
    // Never wider than the old file, and never for anyone but the user.
    const mode_t copyMode = old.Info.st_mode & 0600;
    const QString suffix = QFileInfo(m_target).suffix();
    for (int number = 0; number < 100; ++number) {
        const QByteArray candidate =
            hash.isEmpty() ? StampName(kept, number, suffix) : ContentName(hash, number, suffix);
        struct stat there {};
        if (::fstatat(folder, candidate.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            // One left by a write that was cut short before it logged its state.
            if (!ContentIs(folder, candidate, old))
                continue;
            *name = candidate;
            return true;
        }
        // The very file that was opened is linked, whatever its name meanwhile.
        if (link &&
            ::linkat(AT_FDCWD, self.constData(), folder, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
            *name = candidate;
            m_justMade = true;
            return true;
        }
        if (link && errno == EEXIST)
            continue;
        // No link here (another file system, no hard links, not allowed): a copy.
        if (!WriteNewFileAt(folder, candidate, QByteArray(), old.Fd, copyMode, true, cause)) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        *name = candidate;
        m_justMade = true;
        return true;
    }
    *cause = QStringLiteral("同一散列值的内容过多");
    return false;
}

QList<bool> VersionStore::ThinnedKeep(const QList<LoggedState> &newestFirst, const QDateTime &now) {
    return ThinnedStates(newestFirst, now, MaxVersions, KeptDays, KeptMonths);
}

// Thins the states by ThinnedKeep, then removes each content no state left
// refers to; leftovers of interrupted copies go once they are old. Nothing
// but names of the store's own making is removed, and nothing at all when the
// log cannot be read.
void VersionStore::Prune(int folder) const {
    const FolderLock lock(folder);
    const QByteArrayList names = FileNames(folder);
    std::optional<LoadedFolder> loaded = Reusable(folder, names);
    if (!loaded) {
        QList<LoggedState> adopted;
        const std::optional<ParsedLog> log = LoadStates(folder, QFileInfo(m_target).suffix(), &adopted);
        if (!log)
            return;
        loaded.emplace();
        loaded->States = log->States + adopted;
        loaded->Drops = log->Drops;
        loaded->Adopted = !adopted.isEmpty();
    }
    const qint64 old = QDateTime::currentSecsSinceEpoch() - LeftoverAgeSeconds;
    for (const QByteArray &encoded : names) {
        struct stat info {};
        if (IsLeftoverName(encoded) &&
            ::fstatat(folder, encoded.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            info.st_mtim.tv_sec < old)
            ::unlinkat(folder, encoded.constData(), 0);
    }
    QList<LoggedState> newestFirst = std::move(loaded->States);
    std::reverse(newestFirst.begin(), newestFirst.end());
    QList<bool> keep = ThinnedKeep(newestFirst, m_clock());
    if (HistoryHeld(folder, names))
        keep.fill(true);
    QList<LoggedState> kept;
    QSet<QByteArray> referenced;
    QByteArray drops;
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i) {
        if (!keep[i]) {
            drops += DropLine(newestFirst[i].Sequence);
            continue;
        }
        kept.append(newestFirst[i]);
        referenced.insert(newestFirst[i].Content);
    }
    // The states go first, by a line each: a kill before the contents are
    // removed leaves contents that only dropped states name, which the next
    // thinning removes, never a state without its content. The log is
    // written anew, and waited for, only once it holds more dropped lines
    // than the bound of states, or states it does not name yet.
    if (!drops.isEmpty() && !AppendToLog(folder, drops, false))
        return;
    for (const QByteArray &encoded : names) {
        if ((IsContentName(encoded) || IsVersionName(encoded)) && !referenced.contains(encoded))
            ::unlinkat(folder, encoded.constData(), 0);
    }
    QString cause;
    const qsizetype dropped = loaded->Drops + (newestFirst.size() - kept.size());
    if (loaded->Adopted || dropped > MaxVersions)
        WriteNewFileAt(folder, LogFileName, LogText(kept), -1, 0600, false, &cause);
}

} // namespace varnok
