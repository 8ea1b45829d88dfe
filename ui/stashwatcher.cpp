// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/stashwatcher.h"

#include "core/wholefile.h"

#include <QApplication>
#include <QFileInfo>

namespace varnok {

namespace {

constexpr int kSettleMilliseconds = 150;

} // namespace

StashWatcher::StashWatcher(QObject *parent) : QObject(parent) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &StashWatcher::Settled);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &StashWatcher::Touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &StashWatcher::Touched);
}

void StashWatcher::Watch(const QString &path, const QByteArray &read) {
    if (path != m_path)
        Forget();
    m_path = path;
    m_read = read;
    KeepWatching();
}

void StashWatcher::Forget() {
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_settle.stop();
    m_path.clear();
    m_read.clear();
}

// A file replaced by a rename (as every safe save does) is a new file that the
// watcher no longer follows; the folder tells when it comes back.
void StashWatcher::KeepWatching() {
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
    if (QFileInfo(m_path).isFile() && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
}

void StashWatcher::Touched() {
    if (!m_path.isEmpty())
        m_settle.start();
}

void StashWatcher::Settled() {
    if (m_path.isEmpty())
        return;
    // Not under an open dialog or message: the window would change beneath
    // it, and an import or a clear still has its own reload to come.
    if (QApplication::activeModalWidget()) {
        m_settle.start();
        return;
    }
    KeepWatching();
    QByteArray now;
    const bool readable = QFileInfo(m_path).isFile() && ReadWholeFile(m_path, &now, nullptr);
    if (readable && now == m_read)
        return;
    emit ChangedElsewhere();
}

} // namespace varnok
