// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/results.h"
#include "core/stashheader.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace varnok {

// One item record found in a stash file: its first and last position
// (counted from 1), its cell and its bytes as item text.
struct StashRecord {
    qsizetype First = 0;
    qsizetype Last = 0;
    int X = 0;
    int Y = 0;
    QString ItemText;
};

struct ScanResult {
    ScanOutcome Outcome = ScanOutcome::BadMagic;
    int DeclaredCount = 0; // from positions 3-4; 0 for BadMagic
    QList<StashRecord> Records;
    // True when the file holds more record starts than MaxStashCount + 1: the
    // scan stopped at the first start beyond them (see FoundPastLimit).
    bool Stopped = false;
};

// Once more records are found than any header may count, the file cannot read
// as a stash whatever follows: the scan keeps the first MaxStashCount + 1
// records, each whole, and stops at the next start. A file of hundreds of
// millions of tiny records then costs no more than one of this many.
constexpr qsizetype MaxScannedRecords = MaxStashCount + 1;

// Splits the bytes of a stash file into item records. Pure: reads nothing
// outside the given bytes and touches no file.
ScanResult ScanStash(QByteArrayView bytes);

// Where a record lies in the file and its cell: a StashRecord without its
// item text, which ToItemText(bytes, First, Last) makes when it is needed.
struct RecordPlace {
    qsizetype First = 0;
    qsizetype Last = 0;
    int X = 0;
    int Y = 0;
};

struct StashPlaces {
    ScanOutcome Outcome = ScanOutcome::BadMagic;
    int DeclaredCount = 0;
    QList<RecordPlace> Places;
    bool Stopped = false; // as in ScanResult
};

// True when a read found more records than a header can count: the file
// cannot be read as a stash, whatever its header says.
inline bool FoundPastLimit(const StashPlaces &scan) {
    return scan.Places.size() > MaxStashCount;
}

// The same reading as ScanStash, with the same outcome, count and records in
// the same order, but without turning the records' bytes into text: for a
// window that shows a few records at a time out of tens of thousands.
StashPlaces LocateStashRecords(QByteArrayView bytes);

} // namespace varnok
