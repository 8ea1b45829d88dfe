#pragma once

#include "core/itemdatabase.h"

#include <QList>
#include <QStringView>

namespace varnok {

// Where one database record stands in the text of database.txt: its line,
// without the line end.
struct RecordSpan {
    qsizetype Start = 0;
    qsizetype Length = 0;
};

// The lines of the text that are records, in order, by the same rule as
// ParseDatabase; nothing of the text is copied, so a list over a large
// database holds the text once and makes a record's fields only when asked.
QList<RecordSpan> IndexDatabase(QStringView dbText);

// The four fields of the record on a line that IndexDatabase found.
DatabaseRecord RecordAt(QStringView dbText, RecordSpan span);

// One field (0 name, 1 size code, 2 description, 3 item text) of that record.
QString FieldAt(QStringView dbText, RecordSpan span, int field);

} // namespace varnok
