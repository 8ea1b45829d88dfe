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
};

// Splits the bytes of a stash file into item records. Pure: reads nothing
// outside the given bytes and touches no file.
ScanResult ScanStash(QByteArrayView bytes);

} // namespace varnok
