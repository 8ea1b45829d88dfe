// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/rememberedfolder.h"

#include "core/pathbytes.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace varnok {

namespace {

const QString kKey = QStringLiteral("LastStashFolder");

// One file of the program's own under the user's configuration folder.
QString SettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/varnok.conf");
}

} // namespace

QString RememberedStashFolder() {
    const QString folder = QSettings(SettingsFile(), QSettings::IniFormat).value(kKey).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberStashFolder(const QString &stashPath) {
    const QString folder = QFileInfo(stashPath).absolutePath();
    // The open dialog names folders in UTF-8 only; one it cannot name is not
    // worth remembering.
    if (folder.toUtf8() != PathBytes(folder))
        return;
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    // Reopening from the same folder, the usual case, writes nothing.
    if (settings.value(kKey).toString() == folder)
        return;
    settings.setValue(kKey, folder);
    settings.sync();
    // Where the user's stashes are is the user's business.
    ::chmod(PathBytes(SettingsFile()).constData(), 0600);
}

} // namespace varnok
