// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/versionstore.h"

#include "core/fileerror.h"
#include "core/results.h"
#include "core/wholefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {

namespace {

const QString PathFileName = QStringLiteral("path.txt");
const QString StampFileName = QStringLiteral("last-write.txt");
const QString StampTempName = QStringLiteral(".last-write.tmp");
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
    const QFileInfo info(file);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + u'/' + info.fileName();
}

// Creates the folder and its missing parents, readable by the user only.
bool MakeFolder(const QString &path, QString *cause) {
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !MakeFolder(parent, cause))
        return false;
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0 ||
        (errno == EEXIST && QFileInfo(path).isDir()))
        return true;
    *cause = SystemCause();
    return false;
}

// Writes a new file whole or not at all: under a temporary name first, then renamed.
bool WriteNewFile(const QString &path, const QByteArray &bytes, QString *cause) {
    QSaveFile file(path);
    errno = 0;
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && WriteAll(file, bytes) && file.commit())
        return true;
    *cause = FileErrorCause(file, errno);
    return false;
}

bool CopyFile(const QString &source, const QString &target, QString *cause) {
    QFile in(source);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly)) {
        *cause = FileErrorCause(in, errno);
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        *cause = FileErrorCause(in, errno);
        return false;
    }
    return WriteNewFile(target, bytes, cause);
}

// Whoever browses the store can tell from this file which file a folder belongs to.
bool RecordOwner(const QString &folder, const QString &target, QString *cause) {
    const QString path = folder + u'/' + PathFileName;
    return QFileInfo::exists(path) || WriteNewFile(path, target.toUtf8() + '\n', cause);
}

bool HasStamp(QStringView name) {
    if (name.size() < StampLength || name[8] != u'-' || name[15] != u'-' || name[19] != u'-')
        return false;
    for (const qsizetype i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16, 17, 18, 20, 21})
        if (name[i] < u'0' || name[i] > u'9')
            return false;
    return true;
}

QDateTime StampTime(QStringView name) {
    if (!HasStamp(name))
        return QDateTime();
    const QDate date(name.first(4).toInt(), name.sliced(4, 2).toInt(), name.sliced(6, 2).toInt());
    const QTime time(name.sliced(9, 2).toInt(), name.sliced(11, 2).toInt(), name.sliced(13, 2).toInt(),
                     name.sliced(16, 3).toInt());
    return QDateTime(date, time, Qt::UTC);
}

// A version's name is the stamp, optionally followed by the file's own
// suffix; a copy's temporary file carries a further suffix and is no version.
bool IsVersionName(const QString &name) {
    if (!HasStamp(name))
        return false;
    const QStringView rest = QStringView(name).sliced(StampLength);
    return rest.isEmpty() || (rest.startsWith(u'.') && rest.count(u'.') == 1);
}

// Every file name in the folder, in no particular order. Read straight from
// the directory: a listing follows every write, and QDir makes a file
// information object per entry and looks up what the directory already says.
QStringList FileNames(const QString &folder) {
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == u'.' || name == QStringLiteral(".."))
            continue;
        bool regular = entry->d_type == DT_REG;
        // A link counts as the file it leads to, and some file systems do not say.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            regular = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        if (regular)
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

// Newest first.
void SortVersionNames(QStringList &names) {
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QStringView(a).first(StampLength) > QStringView(b).first(StampLength);
    });
}

QStringList VersionNames(const QString &folder) {
    QStringList names = FileNames(folder);
    names.removeIf([](const QString &name) { return !IsVersionName(name); });
    SortVersionNames(names);
    return names;
}

QString VersionName(const QDateTime &time, int number, const QString &suffix) {
    QString name = time.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz-")) +
                   QString::number(number).rightJustified(2, u'0');
    return suffix.isEmpty() ? name : name + u'.' + suffix;
}

// True when the newest version in the folder holds exactly the file's content:
// keeping it again would only push an older, different version out.
bool SameAsNewest(const QString &folder, const QString &file) {
    const QStringList names = VersionNames(folder);
    if (names.isEmpty())
        return false;
    const QString newest = folder + u'/' + names.first();
    struct stat a {};
    struct stat b {};
    if (::stat(QFile::encodeName(newest).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(file).constData(), &b) != 0 || a.st_size != b.st_size)
        return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    QByteArray kept;
    QByteArray now;
    return ReadWholeFile(newest, &kept, nullptr) && ReadWholeFile(file, &now, nullptr) && kept == now;
}

} // namespace

QString VersionStore::UserRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/versions");
}

VersionStore::VersionStore(const QString &root, KeepMethod method) : m_root(root), m_method(method) {}

QString VersionStore::FolderOfTarget(const QString &target) const {
    const QByteArray hash = QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha1).toHex();
    return m_root + u'/' + QFileInfo(target).fileName() + u'-' + QString::fromLatin1(hash.left(12));
}

QString VersionStore::FolderFor(const QString &file) const {
    return FolderOfTarget(CanonicalTarget(file));
}

QList<KeptVersion> VersionStore::Versions(const QString &file) const {
    const QString folder = FolderFor(file);
    QList<KeptVersion> versions;
    for (const QString &name : VersionNames(folder)) {
        const QString path = folder + u'/' + name;
        versions.append(KeptVersion{path, StampTime(name), QFileInfo(path).size()});
    }
    return versions;
}

bool VersionStore::ChangedSinceLastWrite(const QString &file) const {
    const QString target = CanonicalTarget(file);
    QFile stampFile(FolderOfTarget(target) + u'/' + StampFileName);
    if (!stampFile.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = stampFile.readAll().trimmed().split(' ');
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
    QByteArray bytes;
    return ReadWholeFile(version.Path, &bytes, reason) && ReplaceWholeFile(file, bytes, reason, this);
}

bool VersionStore::BeforeReplace(const QString &target, ReplaceKind kind, QString *reason) {
    m_justKept.clear();
    m_target = CanonicalTarget(target);
    m_kind = kind;
    m_keepFailed = !KeepVersion(target, kind, reason);
    return !m_keepFailed || m_allowWithoutVersion;
}

void VersionStore::AfterReplace(const QString &, bool replaced) {
    if (!replaced) {
        // A rename that failed left the old file whole, and its version is a
        // copy too many. A write in place that failed may have left the file
        // half written: its version is then the only whole copy of the old content.
        if (!m_justKept.isEmpty() && m_kind == ReplaceKind::Rename)
            QFile::remove(m_justKept);
        m_justKept.clear();
        return;
    }
    m_justKept.clear();
    // Old versions go only once the write succeeded: a failed write keeps no
    // version of its own and must not cost the oldest one either.
    const QString folder = FolderOfTarget(m_target);
    Prune(folder);
    // Remembered so that an undo can tell whether another program wrote the
    // file since; losing it only loses that warning, so failures are ignored.
    // Fixed width and written over the old stamp without truncating it: one
    // small write that needs no temporary file, and a torn one does not parse.
    const std::optional<FileState> state = StateOf(m_target);
    QString cause;
    if (!state || !MakeFolder(folder, &cause))
        return;
    const QByteArray line = QByteArray::number(state->Size).rightJustified(20, '0') + ' ' +
                            QByteArray::number(state->ModifiedNs).rightJustified(20, '0') + '\n';
    const int fd = ::open(QFile::encodeName(folder + u'/' + StampFileName).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, line.constData(), size_t(line.size()), 0);
    ::close(fd);
}

qint64 VersionStore::LinksKeptTo(const QString &target) const {
    struct stat file {};
    if (::stat(QFile::encodeName(target).constData(), &file) != 0)
        return 0;
    const QString folder = FolderFor(target);
    qint64 links = 0;
    for (const QString &name : FileNames(folder)) {
        struct stat kept {};
        if (::lstat(QFile::encodeName(folder + u'/' + name).constData(), &kept) == 0 &&
            kept.st_dev == file.st_dev && kept.st_ino == file.st_ino)
            ++links;
    }
    return links;
}

bool VersionStore::KeepVersion(const QString &file, ReplaceKind kind, QString *reason) {
    const QString &target = m_target;
    if (!QFileInfo(target).isFile())
        return true; // a new file: nothing is replaced
    const QString folder = FolderOfTarget(target);
    const auto refuse = [&](const QString &cause) {
        return Fail(reason, QStringLiteral("无法在历史版本文件夹%1中保留%2的旧版本：%3。文件没有改动。")
                                .arg(QuotedPath(folder), QuotedPath(file), cause));
    };
    QString cause;
    if (!MakeFolder(folder, &cause) || !RecordOwner(folder, target, &cause))
        return refuse(cause);
    if (SameAsNewest(folder, target))
        return true;
    // A link would share the inode that an in-place write is about to overwrite.
    const bool link = kind == ReplaceKind::Rename && m_method == KeepMethod::LinkWherePossible;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString suffix = QFileInfo(target).suffix();
    for (int number = 0; number < 100; ++number) {
        const QString path = folder + u'/' + VersionName(now, number, suffix);
        if (link && ::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0) {
            m_justKept = path;
            break;
        }
        if (link && errno == EEXIST)
            continue;
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        // No link here (another file system, no hard links, not allowed): a copy.
        if (!CopyFile(target, path, &cause))
            return refuse(cause);
        m_justKept = path;
        break;
    }
    if (m_justKept.isEmpty())
        return refuse(QStringLiteral("同一时刻的版本过多"));
    return true;
}

QList<bool> VersionStore::ThinnedKeep(const QList<QDateTime> &newestFirst, const QDateTime &now) {
    QList<bool> keep(newestFirst.size(), false);
    const QDate today = now.toUTC().date();
    const int thisMonth = today.year() * 12 + today.month() - 1;
    QSet<qint64> daysSeen;
    QSet<int> monthsSeen;
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        const QDate date = newestFirst[i].toUTC().date();
        const qint64 daysAgo = date.daysTo(today);
        const int monthsAgo = thisMonth - (date.year() * 12 + date.month() - 1);
        if (i < MaxVersions)
            keep[i] = true;
        if (daysAgo >= 0 && daysAgo < KeptDays && !daysSeen.contains(daysAgo)) {
            daysSeen.insert(daysAgo);
            keep[i] = true;
        }
        if (monthsAgo >= 0 && monthsAgo < KeptMonths && !monthsSeen.contains(monthsAgo)) {
            monthsSeen.insert(monthsAgo);
            keep[i] = true;
        }
    }
    return keep;
}

// Thins the versions by ThinnedKeep; leftovers of interrupted copies go once they are old.
void VersionStore::Prune(const QString &folder) const {
    QStringList versions;
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-LeftoverAgeSeconds);
    for (const QString &name : FileNames(folder)) {
        if (IsVersionName(name))
            versions.append(name);
        else if (name != PathFileName && name != StampFileName &&
                 QFileInfo(folder + u'/' + name).lastModified() < old)
            QFile::remove(folder + u'/' + name);
    }
    SortVersionNames(versions);
    if (versions.size() <= MaxVersions)
        return;
    QList<QDateTime> times;
    for (const QString &name : versions)
        times.append(StampTime(name));
    const QList<bool> keep = ThinnedKeep(times, QDateTime::currentDateTimeUtc());
    for (qsizetype i = versions.size() - 1; i >= 0; --i)
        if (!keep[i])
            QFile::remove(folder + u'/' + versions[i]);
}

} // namespace varnok
