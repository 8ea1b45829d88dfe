// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemdatabase.h"
#include "core/results.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace varnok {

// A share line carries one database record as one line of text that survives
// a chat or a forum post:
//
//   VARNOK1:伊斯:1X1:6号符文:1000A0000500F87CEF03:7A1C3E55
//
// "VARNOK" and the format's version, then the four fields as the database
// holds them, each followed by ":", then the CRC-32 (IEEE, as zip uses it) of
// the UTF-8 bytes of everything before it, as eight upper-case hex digits.
// Inside a field, "%", ":", "|", quotes, angle brackets, every space, line
// break, control and invisible formatting character, and the "V" of a
// "VARNOK" are written as "%" and two upper-case hex digits per UTF-8 byte.
// So a line holds no space of its own: whatever space or invisible character
// a chat puts into it is dropped before the checksum is taken. The format is
// stable: every later version reads the lines of this one.
QString FormatShareLine(const DatabaseRecord &record);

struct ShareRefusal {
    int Number = 0; // the line's place among all share lines of the text, from 1
    ShareProblem Problem = ShareProblem::Incomplete;
    QString Reason; // ready to be shown, naming the line by its number
};

struct ShareParse {
    QList<DatabaseRecord> Records; // in the order found
    QList<ShareRefusal> Refused;
    int Found() const { return int(Records.size() + Refused.size()); }
};

// Every share line anywhere in the text: among other words, in quotes,
// several on one line, with spaces or line breaks that a chat put into them.
ShareParse ParseShareLines(QStringView text);

// True when the text is the item text of a record: an even number of
// hexadecimal digits, at least the seven bytes of a record start, for which
// the start test holds.
bool IsItemText(const QString &itemText);

} // namespace varnok
