// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/rescuefile.h"

#include "core/fileat.h"
#include "core/fileerror.h"
#include "core/pathbytes.h"
#include "core/wholefile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace varnok {

namespace {

const QString kPrefix = QStringLiteral("database-rescue-");
const QString kSuffix = QStringLiteral(".txt");
// Bounds the names NameIt tries: the plain one, then those ending -2 up to -100.
constexpr int kMostTries = 100;

QString RescueWriteFailed(const QString &path, int error) {
    return QStringLiteral("无法写入文件%1：%2").arg(QuotedPath(path), ErrorCauseText(error));
}

// A private temporary file, written and synced; its name on success.
bool WriteTemporary(const QString &folder, const QByteArray &bytes, QString *temporary, int *error) {
    // O_EXCL fails on a name that already exists and O_NOFOLLOW refuses a symbolic link at the
    // name, so only a file made here is written; 0600 keeps it to its owner.
    const QString name = folder + u'/' + kPrefix + QString::fromLatin1(RandomNameEnding());
    const QByteArray encoded = PathBytes(name);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    // errno is taken before close, so the cause of a failed write or sync is not overwritten by
    // close.
    const bool written = WriteAllAt(fd, bytes.constData(), bytes.size(), 0) && ::fsync(fd) == 0;
    *error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(encoded.constData());
        return false;
    }
    *temporary = name;
    return true;
}

// Gives the temporary file its name without replacing any file: a link
// fails on a name that exists, where a rename would take its place.
bool NameIt(const QString &temporary, const QString &folder, const QDateTime &when, QString *path,
            int *error) {
    const QString first = folder + u'/' + RescueFileName(when);
    for (int attempt = 1; attempt <= kMostTries; ++attempt) {
        // Past the first try the ".txt" is cut off and the try's number put before it, so the
        // second name ends "-2.txt".
        const QString name =
            attempt == 1 ? first
                         : first.chopped(kSuffix.size()) + QStringLiteral("-%1").arg(attempt) + kSuffix;
        if (::link(PathBytes(temporary).constData(), PathBytes(name).constData()) == 0) {
            *path = name;
            return true;
        }
        // Only a name that is taken leads to the next one; any other error ends the search at
        // once.
        if (errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    *error = EEXIST;
    return false;
}

} // namespace

QString RescueFileName(const QDateTime &when) {
    // A UTC time of fixed width, so that the names sort by time as plain text.
    return kPrefix + when.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")) + kSuffix;
}

Outcome WriteRescueFile(const QString &folder, const QList<DatabaseRecord> &records, const QDateTime &when,
                        QString *path, int *left) {
    // Records the database could not hold are left out of the file; their count goes to *left when
    // the caller asks for it.
    QList<DatabaseRecord> fitting;
    for (const DatabaseRecord &record : records)
        if (RecordFitsDatabase(record))
            fitting.append(record);
    if (left)
        *left = int(records.size() - fitting.size());
    const QByteArray bytes = SerializeDatabase(fitting).toUtf8();
    QString temporary;
    int error = 0;
    // A failure message always names the first name tried, even when the failure came from a
    // numbered one.
    const QString named = folder + u'/' + RescueFileName(when);
    if (!WriteTemporary(folder, bytes, &temporary, &error))
        return Outcome::Failed(WriteResult::FileError, RescueWriteFailed(named, error));
    const bool done = NameIt(temporary, folder, when, path, &error);
    ::unlink(PathBytes(temporary).constData());
    if (!done)
        return Outcome::Failed(WriteResult::FileError, RescueWriteFailed(named, error));
    return {};
}

// By the time in the name, and a second file of the same second after the first.
QStringList RescueFiles(const QString &folder) {
    const QDir dir(folder);
    // Symbolic links are skipped.
    QStringList names = dir.entryList({kPrefix + u'*' + kSuffix}, QDir::Files | QDir::NoSymLinks);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // The suffix is cut before comparing: on whole names "-2.txt" would sort before ".txt",
        // since '-' comes before '.', and the second file of a second would come first.
        return a.chopped(kSuffix.size()) < b.chopped(kSuffix.size());
    });
    QStringList found;
    for (const QString &name : names)
        found.append(dir.filePath(name));
    return found;
}

std::optional<QList<DatabaseRecord>> ReadRescueFile(const QString &path, QString *reason) {
    // A rescue file is read as UTF-8 only; on failure the reason goes to *reason, which must then
    // not be null.
    const DatabaseFile file = ReadDatabase(path, DatabaseEncodings::Utf8Only);
    if (!file.Result.ok()) {
        *reason = file.Result.Reason;
        return std::nullopt;
    }
    return ParseDatabase(file.Text);
}

QString RescueWrittenText(const QString &databasePath, qsizetype count, const Outcome &written,
                          const QString &path) {
    // On failure the message says the records are lost and gives the write's reason.
    if (!written.ok())
        return QStringLiteral("%1 条新记录没能写入物品数据库%2，也没能另存：%3\n这些记录丢失了。")
            .arg(count)
            .arg(QuotedPath(databasePath), written.Reason);
    return QStringLiteral(
               "%1 条新记录没能写入物品数据库%2，已另存到文件%3。\n下次启动时可以把它们加入物品数据库。")
        .arg(count)
        .arg(QuotedPath(databasePath), QuotedPath(path));
}

QString RescueOfferText(const QString &databasePath, qsizetype count, const QString &path) {
    // Asked at start; the text tells the user that the file is kept and asked about again if they
    // decline.
    return QStringLiteral("上次退出时有 %1 条新记录没能写入物品数据库%2，它们保存在文件%3中。\n"
                          "现在把它们加入物品数据库吗？（选“否”则文件保留，下次启动时再问。）")
        .arg(count)
        .arg(QuotedPath(databasePath), QuotedPath(path));
}

} // namespace varnok
