// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/filewatcher.h"

#include "core/wholefile.h"

#include <QFileInfo>

namespace varnok {

namespace {

constexpr int kSettleMilliseconds = 150;

} // namespace

FileWatcher::FileWatcher(QObject *parent) : QObject(parent) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &FileWatcher::Settled);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatcher::Touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileWatcher::Touched);
}

void FileWatcher::Watch(const QString &path, const QByteArray &read) {
    if (path != m_path)
        Forget();
    m_path = path;
    m_read = read;
    KeepWatching();
}

void FileWatcher::Forget() {
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_settle.stop();
    m_path.clear();
    m_read.clear();
}

// A file replaced by a rename (as every safe save does) is a new file that the
// watcher no longer follows; the folder tells when it comes back.
void FileWatcher::KeepWatching() {
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
    if (QFileInfo(m_path).isFile() && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
}

void FileWatcher::Touched() {
    if (!m_path.isEmpty())
        m_settle.start();
}

void FileWatcher::Settled() {
    if (m_path.isEmpty())
        return;
    if (m_hold && m_hold()) {
        m_settle.start();
        return;
    }
    KeepWatching();
    // A file of another size changed without a read: a large one is then read
    // once, by the document, with the window showing that it waits.
    const QFileInfo info(m_path);
    QByteArray now;
    const bool same = info.isFile() && info.size() == m_read.size() && ReadWholeFile(m_path, &now, nullptr) &&
                      now == m_read;
    if (same)
        return;
    emit ChangedElsewhere();
}

} // namespace varnok
