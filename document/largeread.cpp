// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/largeread.h"

#include "core/wholefile.h"

namespace varnok {

QString NoMemoryText(const QString &path) {
    return QStringLiteral("内存不足，对文件%1的操作没有完成。").arg(QuotedPath(path));
}

} // namespace varnok
