// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemdatabase.h"

#include <QByteArray>
#include <QList>

namespace varnok::bench {

// The largest stash the tool meets: 32767 items of 10 to 40 bytes, every
// 500th one much longer, each a valid record whose data never looks like a
// record start, so that the file reads back as exactly 32767 items.
// With longItem set, the first item is that many bytes long instead.
QByteArray LargestStash(int items = 32767, int longItem = 0);

// A database of the given number of records with Chinese names.
QList<DatabaseRecord> LargestDatabase(int records = 32766);

// The largest database that names the items of a stash: its records are the
// stash's items in origin form, in file order, as many as the database holds.
QList<DatabaseRecord> NamingDatabase(const QByteArray &stash, int records = 32766);

} // namespace varnok::bench
