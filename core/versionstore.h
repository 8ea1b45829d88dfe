// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/wholefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace varnok {

class FileDescriptor;

// One earlier content of a file, as the version store keeps it.
struct KeptVersion {
    QString Path;   // the version's own file inside the store
    QDateTime Time; // when the content was kept, that is when a write replaced it (UTC)
    qint64 Size = 0;
};

// How a version is kept when the old file is replaced by a rename.
enum class KeepMethod {
    LinkWherePossible, // a hard link to the old file, a copy where no link can be made
    AlwaysCopy,        // always a copy
};

// Keeps the content a write is about to replace, so that the write can be
// undone. Each file has a folder of its own below the root, named after the
// file and a short hash of its full path. A version is complete whenever it
// is present: it is a hard link (made in one step) or a copy written under a
// temporary name and renamed. A content equal to the newest version is not
// kept again. If a version cannot be kept, the write it belongs to does not
// happen, unless the user allowed that one write to go without.
//
// The store and each of its folders are the user's own (mode 0700): one that
// is a symbolic link, belongs to another user or that others may write is not
// used, and a write then asks as when no version can be kept. Every file in
// them is opened from its folder without following a link, copies are made
// readable by the user only, and thinning removes only names the store made.
class VersionStore : public ReplaceObserver {
public:
    // Versions are thinned as backups are: the newest MaxVersions stay, and so
    // does the newest of each of the last KeptDays days and of each of the
    // last KeptMonths months (UTC); a version stays when any rule keeps it.
    static constexpr int MaxVersions = 50;
    static constexpr int KeptDays = 30;
    static constexpr int KeptMonths = 12;
    // Which of the versions kept at these times (newest first) stay, at now.
    static QList<bool> ThinnedKeep(const QList<QDateTime> &newestFirst, const QDateTime &now);

    // The root in the user's data folder (UserDataFolder).
    static QString UserRoot();

    explicit VersionStore(const QString &root = UserRoot(),
                          KeepMethod method = KeepMethod::LinkWherePossible);

    QString Root() const { return m_root; }

    // The folder that holds the versions of the file; it may not exist yet.
    QString FolderFor(const QString &file) const;

    // The versions of the file, newest first.
    QList<KeptVersion> Versions(const QString &file) const;

    // True when the file's size or modification time differs from what
    // Varnok's last write left there; false when they agree or nothing is known.
    bool ChangedSinceLastWrite(const QString &file) const;

    // Writes the version's content as the file's whole content. Like every
    // write through the store, the content it replaces is kept first. With
    // asRead, the file must still be that one (see ReplaceFileAsRead).
    bool Restore(const QString &file, const KeptVersion &version, QString *reason = nullptr);
    WriteResult Restore(const QString &file, const KeptVersion &version, const FileState *asRead,
                        QString *reason);
    // Reads a version's content, or its first count bytes (count >= 0).
    bool ReadVersion(const KeptVersion &version, qint64 count, QByteArray *bytes, QString *reason) const;

    // True when the last write stopped because no version could be kept.
    bool KeepFailed() const { return m_keepFailed; }
    // While allowed, a write goes ahead even when no version can be kept of it:
    // the user agreed to it, for that one write.
    void AllowWithoutVersion(bool allow) { m_allowWithoutVersion = allow; }

    bool BeforeReplace(const QString &target, ReplaceKind kind, QString *reason) override;
    bool BeforeReplaceOf(const OldFile &old, ReplaceKind kind, QString *reason) override;
    void AfterReplace(const QString &target, bool replaced) override;
    QString KeptFor(const QString &) const override { return m_justKept; }
    // The versions that are hard links to the file itself: a write stopped
    // between keeping its version and the rename leaves one.
    qint64 LinksKeptTo(const QString &target) const override;

private:
    QString FolderOfTarget(const QString &target) const;
    // The folder of the target's versions, opened and checked; made when create is set.
    bool OpenFolder(const QString &target, bool create, FileDescriptor *folder, QString *cause) const;
    bool KeepVersion(const OldFile &old, ReplaceKind kind, QString *reason);
    void Prune(int folder) const;

    QString m_root;
    KeepMethod m_method;
    QString m_target;   // the file the replace under way really replaces, links followed
    QString m_justKept; // the version kept for the replace under way, dropped if it fails
    ReplaceKind m_kind = ReplaceKind::Rename;
    bool m_keepFailed = false;
    bool m_allowWithoutVersion = false;
};

} // namespace varnok
