// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/datahome.h"

#include "core/pathbytes.h"

#include <QCoreApplication>
#include <QDir>

namespace varnok {

// An absolute dataHome is the base as it stands; otherwise an absolute HOME, or else
// QDir::homePath(), gets "/.local/share" added.
QString UserDataFolder(const QByteArray &dataHome, const QByteArray &home, const QString &application) {
    const QString base = dataHome.startsWith('/')
                             ? PathFromBytes(dataHome)
                             : (home.startsWith('/') ? PathFromBytes(home) : QDir::homePath()) +
                                   QStringLiteral("/.local/share");
    // cleanPath folds doubled slashes, so a dataHome of "/data/" with application "App" gives
    // "/data/App", not "/data//App".
    return QDir::cleanPath(base + u'/' + application);
}

QString UserDataFolder() {
    return UserDataFolder(qgetenv("XDG_DATA_HOME"), qgetenv("HOME"), QCoreApplication::applicationName());
}

} // namespace varnok
