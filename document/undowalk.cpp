// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/undowalk.h"

namespace varnok {

namespace {

// Versions are matched by sequence number alone, so a version thinned since the walk began yields
// none.
std::optional<KeptVersion> Find(const QList<KeptVersion> &history, qint64 sequence) {
    for (const KeptVersion &version : history)
        if (version.Sequence == sequence)
            return version;
    return std::nullopt;
}

} // namespace

std::optional<KeptVersion> UndoWalk::NextUndo(const QList<KeptVersion> &history) const {
    if (m_undone == 0)
        return history.isEmpty() ? std::nullopt : std::optional<KeptVersion>(history.first());
    if (m_undone >= m_targets.size())
        return std::nullopt;
    // After k undos the next target is entry k of the snapshot. With snapshot [9, 8, 7], the first
    // undo writes 9, and the second writes 8.
    return Find(history, m_targets[m_undone]);
}

std::optional<KeptVersion> UndoWalk::NextRedo(const QList<KeptVersion> &history) const {
    if (m_redo.isEmpty())
        return std::nullopt;
    return Find(history, m_redo.last());
}

Outcome UndoWalk::Undo(const History &history, const Write &write, const QString &fileName) {
    // The history is taken before the write, because the write adds a version holding what it
    // replaced; Undone needs both lists.
    const QList<KeptVersion> before = history();
    const std::optional<KeptVersion> target = NextUndo(before);
    if (!target)
        return Outcome::Failed(WriteResult::NoSuchRecord,
                               QStringLiteral("%1没有更早的版本可以撤销。").arg(fileName));
    const Outcome undone = write(*target);
    if (undone.ok())
        Undone(before, history());
    return undone;
}

Outcome UndoWalk::Redo(const History &history, const Write &write, const QString &fileName) {
    const std::optional<KeptVersion> target = NextRedo(history());
    if (!target)
        return Outcome::Failed(WriteResult::NoSuchRecord,
                               QStringLiteral("%1没有可以重做的版本。").arg(fileName));
    const Outcome redone = write(*target);
    if (redone.ok())
        Redone();
    return redone;
}

void UndoWalk::Undone(const QList<KeptVersion> &before, const QList<KeptVersion> &after) {
    // Only the first undo snapshots the history; later undos walk the same snapshot even though
    // each write adds versions.
    if (m_undone == 0) {
        m_targets.clear();
        for (const KeptVersion &version : before)
            m_targets.append(version.Sequence);
    }
    ++m_undone;
    // One redo entry is kept per undo, so redo pops them in step with the undo count.
    m_redo.append(after.isEmpty() ? 0 : after.first().Sequence);
}

void UndoWalk::Redone() {
    if (!m_redo.isEmpty())
        m_redo.removeLast();
    // Back at the state before the first undo, the walk ends, so the next undo takes a fresh
    // snapshot.
    if (--m_undone <= 0)
        End();
}

void UndoWalk::End() {
    m_targets.clear();
    m_undone = 0;
    m_redo.clear();
}

} // namespace varnok
