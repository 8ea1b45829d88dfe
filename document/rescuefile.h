// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemdatabase.h"
#include "core/results.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnok {

// Records the player added that could not reach database.txt when the
// program ended (the file could not be written and the player gave up, or
// the session ended while a question was open) are not lost: they go to a
// rescue file of their own in the data folder, in database.txt's format,
// readable by the user only, named after the time (UTC) it was written; the
// next start offers to add them to the database.

// The rescue file's name for a moment: database-rescue-YYYYMMDD-HHMMSS.txt.
QString RescueFileName(const QDateTime &when);

// Writes records to a new rescue file in folder (never over an existing
// file: a second one in the same second gets a number). The file appears
// whole or not at all. Done with *path set, or FileError with the reason.
// Records the file format cannot hold are left out; *left, when given,
// counts them.
Outcome WriteRescueFile(const QString &folder, const QList<DatabaseRecord> &records, const QDateTime &when,
                        QString *path, int *left = nullptr);

// The rescue files waiting in folder, oldest first.
QStringList RescueFiles(const QString &folder);

// The records of a rescue file; nothing, with *reason, when it cannot be read.
std::optional<QList<DatabaseRecord>> ReadRescueFile(const QString &path, QString *reason);

// The message that says where the records went, or why they could not go anywhere.
QString RescueWrittenText(const QString &databasePath, qsizetype count, const Outcome &written,
                          const QString &path);
// The question of the next start.
QString RescueOfferText(const QString &databasePath, qsizetype count, const QString &path);

} // namespace varnok
