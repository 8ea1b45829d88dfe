// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/fileat.h"

#include "core/fileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace varnok {

namespace {

// The kernel gives up after 40 links in one lookup; so does Varnok.
constexpr int MaxLinks = 40;

FileStepHook &Hook() {
    static FileStepHook hook;
    return hook;
}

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
    return folder.st_uid != ::geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool LocateFile(const QString &path, FileAt *file, QString *cause) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int links = 0;; ++links) {
        const QFileInfo info(current);
        const QString folderPath = QDir::cleanPath(info.absolutePath());
        const QByteArray name = QFile::encodeName(info.fileName());
        if (name.isEmpty() || name == "." || name == "..") {
            *cause = ErrorCauseText(EISDIR);
            return false;
        }
        FileDescriptor folder(
            ::open(QFile::encodeName(folderPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat folderInfo {};
        if (!folder.valid() || ::fstat(folder.get(), &folderInfo) != 0) {
            *cause = ErrorCauseText(errno);
            return false;
        }
        struct stat entry {};
        const bool exists = ::fstatat(folder.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) {
            *cause = ErrorCauseText(errno);
            return false;
        }
        if (!exists || !S_ISLNK(entry.st_mode)) {
            file->Folder = std::move(folder);
            file->Name = name;
            file->FolderPath = folderPath;
            file->FolderInfo = folderInfo;
            return true;
        }
        if (links == MaxLinks) {
            *cause = ErrorCauseText(ELOOP);
            return false;
        }
        // Another user could have put the link there, pointing wherever they like.
        if (OthersMayWrite(folderInfo) && entry.st_uid != ::geteuid() && entry.st_uid != folderInfo.st_uid) {
            *cause =
                QStringLiteral("它是其他用户可以写入的文件夹%1中属于另一个用户的符号链接，Varnok 不跟随它")
                    .arg(QStringLiteral("“%1”").arg(QDir::toNativeSeparators(folderPath)));
            return false;
        }
        QByteArray target(qMax<qsizetype>(entry.st_size, 255) + 1, '\0');
        const ssize_t length =
            ::readlinkat(folder.get(), name.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length >= target.size()) {
            *cause = ErrorCauseText(length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        target.truncate(length);
        const QString to = QFile::decodeName(target);
        current = QDir::isAbsolutePath(to) ? to : folderPath + u'/' + to;
    }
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
