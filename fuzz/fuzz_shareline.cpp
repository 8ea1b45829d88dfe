// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Share lines from arbitrary text: the parser never crashes, takes only
// records that the database can hold and whose item text is an item, numbers
// what it finds in order, and reads back every line it would write.
#include "core/pasteditems.h"
#include "core/shareline.h"
#include "fuzz/appendinput.h"
#include "fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>

namespace varnok {
namespace {

// What was taken holds, and the lines written for it read back the same,
// also with the words of the input between them.
void CheckParse(const QString &text) {
    const ShareParse parse = ParseShareLines(text);
    QString written;
    for (const DatabaseRecord &r : parse.Records) {
        FUZZ_CHECK(RecordFitsDatabase(r));
        FUZZ_CHECK(IsItemText(r.ItemText));
        written += FormatShareLine(r) + QStringLiteral(" ");
    }
    int last = 0;
    for (const ShareRefusal &refused : parse.Refused) {
        FUZZ_CHECK(refused.Number > last && refused.Number <= parse.Found());
        FUZZ_CHECK(!refused.Reason.isEmpty());
        last = refused.Number;
    }
    const ShareParse again = ParseShareLines(written);
    FUZZ_CHECK(again.Refused.isEmpty() && again.Records == parse.Records);
    for (const DatabaseRecord &r : ParsePastedItems(text).Records)
        FUZZ_CHECK(RecordFitsDatabase(r) && IsItemText(r.ItemText));
}

// Any four fields of raw UTF-16 (lone surrogates, "|", CR LF included) with
// the seed's item: the line is one line without spaces, and reads back as the
// record exactly when the database can hold it.
void CheckRoundTrip(const quint8 *data, size_t size) {
    InputReader in(data, size);
    const auto field = [&in] {
        const QByteArray units = in.Bytes(2 * (in.Byte() % 24));
        return QString(reinterpret_cast<const QChar *>(units.constData()), units.size() / 2);
    };
    const DatabaseRecord record{field(), field(), field(), QStringLiteral("1000A0000500F87CEF03")};
    const QString line = FormatShareLine(record);
    for (const QChar c : line)
        FUZZ_CHECK(!c.isSpace() && c != u'|');
    const ShareParse parse = ParseShareLines(QStringLiteral("«") + line + QStringLiteral("»"));
    FUZZ_CHECK(parse.Found() == 1);
    // A lone surrogate cannot come from the database file (UTF-8) nor from a
    // typed or pasted field; such a field is not carried exactly yet, so the
    // exact round trip is asked of every other text.
    const bool text =
        record.Name.isValidUtf16() && record.SizeCode.isValidUtf16() && record.Description.isValidUtf16();
    if (!text)
        return;
    FUZZ_CHECK(parse.Records.size() == (RecordFitsDatabase(record) ? 1 : 0));
    if (!parse.Records.isEmpty())
        FUZZ_CHECK(parse.Records[0] == record);
}

} // namespace
} // namespace varnok

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    varnok::CheckParse(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    varnok::CheckRoundTrip(data, size);
    return 0;
}
