// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/versionlog.h"
#include "core/wholefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace varnok {

class FileDescriptor;
struct HistoryHolds;

// One earlier state of a file, as the version store keeps it. States that
// held the same content share its file.
struct KeptVersion {
    KeptVersion() = default;
    KeptVersion(QString path, QDateTime time, qint64 size, qint64 sequence = 0, QDateTime stood = QDateTime())
        : Path(std::move(path)), Time(std::move(time)), Size(size), Sequence(sequence),
          Stood(std::move(stood)) {}

    QString Path;   // the file of the state's content inside the store
    QDateTime Time; // when a write replaced the content (UTC)
    qint64 Size = 0;
    qint64 Sequence = 0; // the state's place in the history: later states have higher numbers
    QDateTime Stood;     // when the content became the file's (UTC); invalid when not known
};

// How a version is kept when the old file is replaced by a rename.
enum class KeepMethod {
    LinkWherePossible, // a hard link to the old file, a copy where no link can be made
    AlwaysCopy,        // always a copy
};

// A version folder's states as keeping a version left them, for the thinning
// after the replace: the log is read again only when it changed meanwhile.
struct LoadedFolder {
    QList<LoggedState> States; // oldest first, the one just kept included
    qsizetype Drops = 0;       // "D" lines in the log
    bool Adopted = false;      // states the log did not name yet were taken in
    QSet<QByteArray> Names;    // the folder's files
    qint64 LogInode = -1;
    qint64 LogSize = -1;
    qint64 LogModifiedNs = -1;
};

// Keeps the content a write is about to replace, so that the write can be
// undone. Each file has a folder of its own below the root, named after the
// file and a short hash of its full path. In it each distinct content is kept
// once: a content of a size no kept content has is new without a read and is
// named by the time it was kept; one that shares its size with a kept one is
// hashed (XXH3-128), confirmed byte by byte against the kept one of that hash
// (or against one kept without a hash) and, if new, named by its hash. A log
// lists the file's states in the order they were written: which content, when
// it stood, when it was replaced. A write that brings back a
// content already kept (an undo, a redo, a restore) adds a line to the log and
// no content. A content is complete whenever it is present: a hard link (made
// in one step) or a copy written under a temporary name and renamed; it is
// kept before its state is logged, and removed only after no logged state
// refers to it. A content equal to the newest state is not kept again. If a
// version cannot be kept, the write it belongs to does not happen, unless the
// user allowed that one write to go without. Folders written before the log
// existed (one file per version, named by its time) are taken over as they are.
//
// The store and each of its folders are the user's own (mode 0700): one that
// is a symbolic link, belongs to another user or that others may write is not
// used, and a write then asks as when no version can be kept. Every file in
// them is opened from its folder without following a link, copies are made
// readable by the user only, and thinning removes only names the store made.
class VersionStore : public ReplaceObserver {
public:
    // States are thinned as backups are: the newest MaxVersions stay, and so
    // does the state that stood at the end (midnight UTC) of each of the last
    // KeptDays days and KeptMonths months; a state stays when any rule keeps
    // it. Undo and redo steps thin nothing, so that every state the walk
    // started from stays reachable until a write ends the walk. A window's
    // hold (HoldHistory) keeps every state its undo can reach.
    static constexpr int MaxVersions = 50;
    static constexpr int KeptDays = 30;
    static constexpr int KeptMonths = 12;
    // Which of the states (newest first) stay, at now.
    static QList<bool> ThinnedKeep(const QList<LoggedState> &newestFirst, const QDateTime &now);

    // The root in the user's data folder (UserDataFolder).
    static QString UserRoot();

    explicit VersionStore(const QString &root = UserRoot(),
                          KeepMethod method = KeepMethod::LinkWherePossible);

    QString Root() const { return m_root; }

    // The clock that stamps states and decides which day a state ended; tests
    // set one that runs ahead or back.
    using Clock = std::function<QDateTime()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // While a window has the file open, its undo can walk back through every
    // state written since it opened the file, and through the whole history
    // once it undoes: those states stay, whatever the bound, until the hold
    // is released (or the store, or the process, ends). The hold is a file in
    // the version folder, locked while held, so that every Varnok process's
    // thinning honours it and a hold left by a process that died is seen to
    // be one and removed.
    void HoldHistory(const QString &file);
    void ReleaseHistory(const QString &file);

    // The folder that holds the versions of the file; it may not exist yet.
    QString FolderFor(const QString &file) const;

    // The states of the file whose content is there to read, newest first.
    QList<KeptVersion> Versions(const QString &file) const;
    // Every state the log lists, newest first, also one whose content is
    // missing (it then has Size -1).
    QList<KeptVersion> LoggedVersions(const QString &file) const;

    // True when the file's size or modification time differs from what
    // Varnok's last write left there; false when they agree or nothing is known.
    bool ChangedSinceLastWrite(const QString &file) const;

    // Writes the version's content as the file's whole content. Like every
    // write through the store, the content it replaces is kept first. With
    // asRead, the file must still be that one (see ReplaceFileAsRead).
    bool Restore(const QString &file, const KeptVersion &version, QString *reason = nullptr);
    WriteResult Restore(const QString &file, const KeptVersion &version, const FileState *asRead,
                        QString *reason, HistoryStep step = HistoryStep::Restore);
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
    bool KeepContent(int folder, const OldFile &old, ReplaceKind kind, const QByteArray &hash,
                     const QDateTime &kept, QByteArray *name, QString *cause);
    bool AdoptOldVersions(int folder, QList<LoggedState> *adopted) const;
    void DropJustKept(int folder);
    void Remember(int folder, QList<LoggedState> states, qsizetype drops, bool adopted,
                  const QByteArrayList &names);
    std::optional<LoadedFolder> Reusable(int folder, const QByteArrayList &names) const;
    void Prune(int folder) const;
    void MakeHold(int folder, const QString &target);

    QString m_root;
    KeepMethod m_method;
    Clock m_clock = [] {
        return QDateTime::currentDateTimeUtc();
    };
    QString m_target;        // the file the replace under way really replaces, links followed
    QString m_justKept;      // the version kept for the replace under way, dropped if it fails
    qint64 m_justLogged = 0; // its state's number in the log
    bool m_justMade = false; // its content is new, made for this write
    // The folder it was kept in, open until AfterReplace needs it; a copy of
    // the store holds none.
    struct HeldFolder {
        int Fd = -1;
        HeldFolder() = default;
        HeldFolder(const HeldFolder &) {}
        HeldFolder &operator=(const HeldFolder &other);
        ~HeldFolder();
        int Take() { return std::exchange(Fd, -1); }
    } m_keptIn;
    HistoryStep m_step = HistoryStep::Write; // what the write under way is
    ReplaceKind m_kind = ReplaceKind::Rename;
    bool m_keepFailed = false;
    bool m_allowWithoutVersion = false;
    // The files whose history is held, and their hold files once made; a copy
    // of the store shares them.
    std::shared_ptr<HistoryHolds> m_holds;
    std::optional<LoadedFolder> m_loaded;
};

} // namespace varnok
