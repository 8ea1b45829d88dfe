// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace varnok {

// Tells when a file on show is changed by another program, the game saving
// the stash for instance. Its document reports what it read (and so what it
// wrote, since it reads back after every write); a change is only a content
// that differs from that, so the program's own writes never count.
class FileWatcher : public QObject {
    Q_OBJECT

public:
    explicit FileWatcher(QObject *parent = nullptr);

    // While hold answers true (a dialog is open over the file's window, say),
    // a change is looked at later: what is on show must not change beneath
    // the user, and a command under way has its own reload to come.
    void HoldWhile(std::function<bool()> hold) { m_hold = std::move(hold); }

    // Watches path, whose content has just been read.
    void Watch(const QString &path, const QByteArray &read);
    void Forget();
    const QString &Path() const { return m_path; }

signals:
    // The file's content is no longer what was read, or it is gone.
    void ChangedElsewhere();

private:
    void Touched();
    void Settled();
    void KeepWatching();

    QFileSystemWatcher m_watcher;
    // A save is often a burst of writes and renames; the file is looked at
    // once it has been quiet for a moment.
    QTimer m_settle;
    QString m_path;
    QByteArray m_read;
    std::function<bool()> m_hold;
};

} // namespace varnok
