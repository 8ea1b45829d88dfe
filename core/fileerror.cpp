// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/fileerror.h"

#include <cerrno>
#include <cstring>

namespace varnok {

// Maps a failed call's errno to the cause text a message shows. The common codes listed get fixed
// Chinese phrases, and any other code falls back to the system text the caller passes. The
// one-argument form supplies that text itself.
QString ErrorCauseText(int errnum, const QString &systemText) {
    switch (errnum) {
    case ENOENT:
        return QStringLiteral("找不到文件或文件夹");
    case EACCES:
    case EPERM:
        return QStringLiteral("权限不足");
    case EROFS:
        return QStringLiteral("只读文件系统");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case EDQUOT:
        return QStringLiteral("超出磁盘配额");
    case EFBIG:
        return QStringLiteral("文件过大");
    case EISDIR:
        return QStringLiteral("是一个文件夹");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹");
    case EMLINK:
        return QStringLiteral("链接过多");
    case ELOOP:
        return QStringLiteral("符号链接层数过多");
    case ENAMETOOLONG:
        return QStringLiteral("文件名过长");
    case EIO:
        return QStringLiteral("输入/输出错误");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件过多");
    default:
        return systemText;
    }
}

QString ErrorCauseText(int errnum) {
    // strerror's text is in the system's local encoding, hence fromLocal8Bit. It only reaches the
    // message when errnum is none of the codes listed above.
    return ErrorCauseText(errnum, QString::fromLocal8Bit(std::strerror(errnum)));
}

} // namespace varnok
