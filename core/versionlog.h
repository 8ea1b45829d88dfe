// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>

namespace varnok {

// What kind of write replaced a state: the walk through the history must not
// lose what it walks towards, so its own steps are told apart.
enum class HistoryStep { Write, Undo, Redo, Restore, TakenOver };

// One state of a file as the log of its version folder lists it: the content
// the file held (a file of the folder) and when it held it.
struct LoggedState {
    qint64 Sequence = 0; // numbered as written; the order of the history, whatever the clock says
    HistoryStep Step = HistoryStep::Write; // the write that replaced the state
    QDateTime Stood;                       // when the content became the file's (UTC); may be unknown
    QDateTime Replaced;                    // when a write replaced it (UTC)
    qint64 Size = 0;
    QByteArray Hash;    // XXH3-128 of the content, 16 bytes; empty when not known
    QByteArray Content; // the content's file name in the folder
};

// The log is text, one line per state appended as it is kept ("S ..."), a
// line "D n" for a state that thinning let go or whose write failed after
// all, and a line "H hash content" for a hash learned after its states. A line that does not parse whole (one
// torn by a crash, say) is skipped; the rest stands.
struct ParsedLog {
    QList<LoggedState> States;  // oldest first, the dropped ones left out
    qint64 LastSequence = 0;    // the highest number used, dropped ones included
    qsizetype Drops = 0;        // "D" lines: the log is rewritten without them now and then
    QSet<QByteArray> Mentioned; // every content a state line names, dropped ones included
};
ParsedLog ParseLog(const QByteArray &text);
QByteArray LogLine(const LoggedState &state);
QByteArray DropLine(qint64 sequence);
// "H hash content": the hash of a content whose states were logged without
// one, learned later; it applies to every state of that content.
QByteArray HashLine(const QByteArray &content, const QByteArray &hash);

// The state that stood at each moment is the one, of those whose time began at
// or before it and ended after it, written latest; a clock set back can make
// two candidates, and the sequence decides.
// Which of the states (newest first) thinning keeps at now: the newest
// MaxStates, and each state that was the file's at the end (midnight UTC) of
// one of the last KeptDays days or KeptMonths months.
QList<bool> ThinnedStates(const QList<LoggedState> &newestFirst, const QDateTime &now, int maxStates,
                          int keptDays, int keptMonths);

// XXH3-128 of an open file's content, read from its start; empty when a read fails.
QByteArray ContentHash(int fd);
QByteArray ContentHash(const QByteArray &bytes);

} // namespace varnok
