// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/results.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace varnok {

// Exit statuses, as grep and diff use them.
enum CliExit { ExitDone = 0, ExitFailed = 1, ExitUsage = 2 };

// The stable codes of the failures that are the command line's own; a failure
// of a document carries its WriteResult's name (ChangedOnDisk, Missing, …).
namespace CliCode {
inline const QString Usage = QStringLiteral("Usage");
inline const QString NeedsAnswer = QStringLiteral("NeedsAnswer");
inline const QString Declined = QStringLiteral("Declined");
inline const QString NoSuchIndex = QStringLiteral("NoSuchIndex");
inline const QString NoSuchState = QStringLiteral("NoSuchState");
inline const QString NoSuchRecord = QStringLiteral("NoSuchRecord");
inline const QString BadItem = QStringLiteral("BadItem");
inline const QString BadRecord = QStringLiteral("BadRecord");
inline const QString BadPlacement = QStringLiteral("BadPlacement");
inline const QString TooManyCopies = QStringLiteral("TooManyCopies");
inline const QString Exists = QStringLiteral("Exists");
inline const QString NoHistory = QStringLiteral("NoHistory");
} // namespace CliCode

// Where a command's answer goes: with --json one object on standard output;
// without it plain lines. A failure's message goes to standard error either
// way, so that a script that reads the JSON still shows the user why.
class CliReply {
public:
    CliReply(bool json, QTextStream &out, QTextStream &err) : m_json(json), m_out(out), m_err(err) {}

    bool Json() const { return m_json; }

    // The answer: the object with --json, else the lines.
    int Done(const QJsonObject &object, const QStringList &lines);
    // The answer already made as UTF-8 (JSON or lines, as asked): for a large
    // list, where building the answer as objects would cost more than the read.
    int DoneBytes(const QByteArray &utf8);
    // A failure: the message (naming the file) and its stable code.
    int Fail(const QString &code, const QString &message, const QString &file);
    int Fail(const Outcome &outcome, const QString &file);
    // A notice the window would show beside the answer (lines skipped, an
    // old encoding): on standard error, so that the answer stays clean.
    void Notice(const QString &text);
    // Wrong use: the problem and where --help is.
    int Usage(const QString &problem);

    // A text as a JSON string, quotes included, appended to out as UTF-8, escaped as QJsonDocument escapes.
    static void AppendJsonString(QByteArray &out, const QString &text);

    // The stable code of a document's failure.
    static QString CodeOf(WriteResult result);

private:
    bool m_json;
    QTextStream &m_out;
    QTextStream &m_err;
};

} // namespace varnok
