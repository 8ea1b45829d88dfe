// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace varnok {

// Tells when the stash file on show is changed by another program, the game
// saving it for instance. The window reports what it read (and so what it
// wrote, since it reads back after every write); a change is only a content
// that differs from that, so the window's own writes never count.
class StashWatcher : public QObject {
    Q_OBJECT

public:
    explicit StashWatcher(QObject *parent = nullptr);

    // Watches path, whose content the window has just read.
    void Watch(const QString &path, const QByteArray &read);
    void Forget();
    const QString &Path() const { return m_path; }

signals:
    // The file's content is no longer what the window read, or it is gone.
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
};

} // namespace varnok
