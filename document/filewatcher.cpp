// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/filewatcher.h"

#include "core/fileat.h"
#include "core/pathbytes.h"

#include <QFileInfo>

#include <chrono>
#include <system_error>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace varnok {

namespace {

constexpr int kSettleMilliseconds = 150;

// A rename or a removal in the folder, or of the folder itself; what another
// file of the folder holds is no concern (a write to it wakes nothing).
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Any change of the file's content, times or place.
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

bool Running(const std::future<void> &work) {
    return work.valid() && work.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

} // namespace

FileWatcher::FileWatcher(QObject *parent) : QObject(parent) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &FileWatcher::Settled);
    // Without inotify (no instance left for this user) nothing is watched,
    // as the toolkit's watcher would watch nothing; every write still
    // checks what it read.
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify >= 0) {
        m_events = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
        connect(m_events.get(), &QSocketNotifier::activated, this, &FileWatcher::ReadEvents);
    }
}

// A comparison under way posts its answer to this object: it must end first.
FileWatcher::~FileWatcher() {
    if (m_comparing.valid())
        m_comparing.wait();
    m_events.reset();
    if (m_inotify >= 0)
        ::close(m_inotify);
}

// Every event is a touch, to be looked at once things settle; a watch that
// the system ended (its file or folder gone) is forgotten.
void FileWatcher::ReadEvents() {
    alignas(inotify_event) char buffer[4096];
    bool touched = false;
    for (;;) {
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_IGNORED) {
                if (event->wd == m_fileWatch)
                    m_fileWatch = -1;
                if (event->wd == m_folderWatch) {
                    m_folderWatch = -1;
                    m_folder.clear();
                }
            }
            touched = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (touched)
        Touched();
}

void FileWatcher::WatchFolder(const QString &folder) {
    if (m_inotify < 0 || (folder == m_folder && m_folderWatch >= 0))
        return;
    if (m_folderWatch >= 0)
        ::inotify_rm_watch(m_inotify, m_folderWatch);
    m_folderWatch = ::inotify_add_watch(m_inotify, PathBytes(folder).constData(), kFolderEvents);
    m_folder = m_folderWatch >= 0 ? folder : QString();
}

// Watches the file now at m_path (watch) or nothing.
void FileWatcher::WatchFile(bool watch) {
    if (m_inotify < 0)
        return;
    if (m_fileWatch >= 0)
        ::inotify_rm_watch(m_inotify, m_fileWatch);
    m_fileWatch = watch ? ::inotify_add_watch(m_inotify, PathBytes(m_path).constData(), kFileEvents) : -1;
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
    WatchFile(false);
    if (m_folderWatch >= 0)
        ::inotify_rm_watch(m_inotify, m_folderWatch);
    m_folderWatch = -1;
    m_folder.clear();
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
    WatchFolder(QFileInfo(AbsolutePath(m_path)).absolutePath());
    const std::optional<FileState> now = StateOf(m_path);
    if (m_fileWatch >= 0 && now && m_watched && SameFile(*now, *m_watched))
        return;
    m_watched = now;
    WatchFile(now.has_value());
    if (m_fileWatch < 0)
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
