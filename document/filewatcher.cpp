// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/filewatcher.h"

#include <QFileInfo>

#include <chrono>
#include <system_error>
#include <utility>

namespace varnok {

namespace {

constexpr int kSettleMilliseconds = 150;

bool Running(const std::future<void> &work) {
    return work.valid() && work.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

} // namespace

FileWatcher::FileWatcher(QObject *parent) : QObject(parent) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &FileWatcher::Settled);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatcher::Touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileWatcher::Touched);
}

// A comparison under way posts its answer to this object: it must end first.
FileWatcher::~FileWatcher() {
    if (m_comparing.valid())
        m_comparing.wait();
}

void FileWatcher::Watch(const QString &path, const QByteArray &read, const std::optional<FileState> &state) {
    if (path != m_path)
        Forget();
    m_path = path;
    m_read = read;
    m_known = state;
    ++m_generation;
    m_lookAgain = false;
    FollowPath();
}

void FileWatcher::Forget() {
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_settle.stop();
    m_path.clear();
    m_read.clear();
    m_known.reset();
    m_watched.reset();
    ++m_generation;
}

// The watch of a file stays on the inode it was given, wherever that goes
// (into the version store, under a hard link, after a rename over its name):
// it is moved to the file now at the path whenever that is another one. The
// folder tells of a rename or a removal, which the file's own watch cannot.
void FileWatcher::FollowPath() {
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
    const bool watching = m_watcher.files().contains(m_path);
    const std::optional<FileState> now = StateOf(m_path);
    if (watching && now && m_watched && SameFile(*now, *m_watched))
        return;
    if (watching)
        m_watcher.removePath(m_path);
    m_watched = now;
    if (now && !m_watcher.addPath(m_path))
        m_watched.reset();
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
    FollowPath();
    if (Running(m_comparing)) {
        m_lookAgain = true;
        return;
    }
    const std::optional<FileState> now = StateOf(m_path);
    if (now == m_known)
        return; // the same file, untouched since it was read: another file of the folder changed
    if (!now || !m_known || now->Size != m_read.size()) {
        // Gone, new, or of another size: changed without a read (a large one
        // is then read once, by the document, with the window showing that it waits).
        m_known = now;
        emit ChangedElsewhere();
        return;
    }
    Compare(*now);
}

// A file of the same size with new times (a touch, a save of the same bytes,
// or an edit that kept the size) is compared with what was read, on another
// thread: a large one would keep the window from drawing itself meanwhile.
void FileWatcher::Compare(const FileState &now) {
    const quint64 generation = m_generation;
    auto compare = [this, generation, path = m_path, read = m_read] {
        QByteArray bytes;
        FileState state;
        const bool same = ReadWholeFile(path, &bytes, nullptr, &state) && bytes == read;
        const std::optional<FileState> looked = same ? std::optional<FileState>(state) : std::nullopt;
        QMetaObject::invokeMethod(
            this, [this, generation, same, looked] { Compared(generation, same, looked); },
            Qt::QueuedConnection);
    };
    try {
        m_comparing = std::async(std::launch::async, std::move(compare));
    } catch (const std::system_error &) {
        // No thread to be had: the document reads it, as for any change.
        m_known = now;
        emit ChangedElsewhere();
    }
}

void FileWatcher::Compared(quint64 generation, bool same, const std::optional<FileState> &state) {
    if (generation != m_generation)
        return; // watched anew meanwhile, after a read of the file's content
    if (same) {
        m_known = state;
    } else {
        m_known = StateOf(m_path);
        emit ChangedElsewhere();
    }
    if (std::exchange(m_lookAgain, false))
        m_settle.start();
}

} // namespace varnok
