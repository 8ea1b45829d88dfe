// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/wholefile.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace varnok {

// Tells when a file on show is changed by another program, the game saving
// the stash for instance. Its document reports what it read (and so what it
// wrote, since it reads back after every write); a change is only a content
// that differs from that, so the program's own writes never count.
//
// The watch follows the path, not the file first found there: every safe
// save (the program's own and most others') renames a new file over the old
// one, and an edit in place of that new file must be seen as well. Nothing is
// read on the window's thread: a file whose identity, size and times are as
// last seen is not read at all, one of another size is a change without a
// read, and only a same-size file with new times is compared, on another
// thread.
//
// The folder and the file are watched by their exact bytes (a name that is
// not UTF-8 included), through inotify: the toolkit's watcher would encode
// such a name anew and watch another file, or none.
class FileWatcher : public QObject {
    Q_OBJECT

public:
    explicit FileWatcher(QObject *parent = nullptr);
    ~FileWatcher() override;

    // While hold answers true (a dialog is open over the file's window, say),
    // a change is looked at later: what is on show must not change beneath
    // the user, and a command under way has its own reload to come.
    void HoldWhile(std::function<bool()> hold) { m_hold = std::move(hold); }

    // Watches path, whose content has just been read from the file state
    // describes (none: there was no file to read).
    void Watch(const QString &path, const QByteArray &read, const std::optional<FileState> &state);
    // The same, read from the file at the path now.
    void Watch(const QString &path, const QByteArray &read) { Watch(path, read, StateOf(path)); }
    void Forget();
    const QString &Path() const { return m_path; }

signals:
    // The file's content is no longer what was read, or it is gone.
    void ChangedElsewhere();

private:
    void ReadEvents();
    void WatchFolder(const QString &folder);
    void WatchFile(bool watch);
    void Touched();
    void Settled();
    void FollowPath();
    void Compare(const FileState &now);
    void Compared(quint64 generation, bool same, const std::optional<FileState> &state);

    int m_inotify = -1;
    std::unique_ptr<QSocketNotifier> m_events;
    int m_folderWatch = -1; // the watch on m_folder, the folder of m_path (-1: none)
    QString m_folder;
    int m_fileWatch = -1; // the watch on the file m_watched describes (-1: none)
    // A save is often a burst of writes and renames; the file is looked at
    // once it has been quiet for a moment.
    QTimer m_settle;
    QString m_path;
    QByteArray m_read;
    std::optional<FileState> m_known;   // the file last seen to hold m_read (none: no file)
    std::optional<FileState> m_watched; // the file the watch is on
    // A comparison under way on another thread; its answer counts only for
    // the generation it was started in (a new Watch starts a new one).
    std::future<void> m_comparing;
    quint64 m_generation = 0;
    bool m_lookAgain = false;
    std::function<bool()> m_hold;
};

} // namespace varnok
