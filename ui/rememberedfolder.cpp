// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/rememberedfolder.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    const QString folder = QFileInfo(stashPath).absolutePath();
    // Reopening from the same folder, the usual case, writes nothing.
    if (settings.value(kKey).toString() != folder)
        settings.setValue(kKey, folder);
}

} // namespace varnok
