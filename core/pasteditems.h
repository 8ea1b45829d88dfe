// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemdatabase.h"
#include "core/shareline.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace varnok {

// The items a pasted or dropped text holds, and why some of it was not taken.
struct PastedItems {
    QList<DatabaseRecord> Records;
    QStringList Refused; // each naming the share line or the line by its number
};

// A text with share lines gives those (any other words around them are chat).
// Otherwise each of its lines is a database line "name|size|desc|data" or
// item texts separated by spaces, which become records with an empty name and
// description and the size code "1X1" (as the import dialog takes an item
// whose size it does not know); any other line that is not blank is refused.
PastedItems ParsePastedItems(QStringView text);

// The records of the list that another list does not hold exactly, in order;
// a record twice in the list is taken once.
struct NewRecords {
    QList<DatabaseRecord> Added;
    int Duplicates = 0;
};
NewRecords RecordsNotIn(const QList<DatabaseRecord> &held, const QList<DatabaseRecord> &records);

} // namespace varnok
