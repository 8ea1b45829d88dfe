// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/results.h"
#include "core/versionstore.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace varnok {

// Where undo and redo stand in a file's history. The first undo takes the
// history as it is then; each undo brings back the next older state of it,
// each redo the state that the last undo replaced, up to the state before the
// first undo. States are told apart by their number in the history, not by
// their time or their content's file: a clock can jump, and states that held
// the same content share it. Every step is a write that keeps what it
// replaces and thins nothing, so nothing the walk can reach is lost: a redo
// brings back a version, not a copy held in memory. A write that is no undo
// or redo ends the walk, as in every editor.
class UndoWalk {
public:
    // The version the next undo or redo would bring back; none when there is
    // nothing further, or when its version is no longer kept.
    std::optional<KeptVersion> NextUndo(const QList<KeptVersion> &history) const;
    std::optional<KeptVersion> NextRedo(const QList<KeptVersion> &history) const;

    // One step back or forward: write brings the chosen version back as the
    // file's content; history gives the file's versions as they are now. The
    // file's name (as the user sees it) goes into the refusal when there is
    // no further step.
    using History = std::function<QList<KeptVersion>()>;
    using Write = std::function<Outcome(const KeptVersion &)>;
    Outcome Undo(const History &history, const Write &write, const QString &fileName);
    Outcome Redo(const History &history, const Write &write, const QString &fileName);

    // After an undo that succeeded: before is the history it started from,
    // after the history it left (whose newest version holds what it replaced).
    void Undone(const QList<KeptVersion> &before, const QList<KeptVersion> &after);
    void Redone();
    void End();

private:
    QList<qint64> m_targets; // the history at the first undo, newest first
    int m_undone = 0;
    QList<qint64> m_redo; // the states the undos replaced, the latest last
};

} // namespace varnok
