// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/itemdatabase.h"

#include "core/databaseindex.h"
#include "core/pathbytes.h"
#include "core/wholefile.h"

#include <QHashFunctions>
#include <QStringDecoder>

#include <cctype>

namespace varnok {

namespace {

// Reads, checks and writes database.txt, whose records are four "|"-separated fields on CR LF
// lines. Reading goes ReadDatabase, then ReadDatabaseBytes, then DecodeDatabaseBytes: DecodeLegacy
// is tried first, otherwise the bytes face the UTF-8 check, and UTF-8 text is decoded only in
// ReadDatabase. ParseDatabaseText then turns text into records through the index. Saving goes
// PrepareDatabaseSave, which refuses the first record that would not read back the same, then
// SerializeDatabase and WriteDatabaseFile, which prefixes a UTF-8 byte-order mark and replaces the
// file whole.
const QString LineEnd = QStringLiteral("\r\n");
const QChar FieldSeparator = u'|';

} // namespace

// Hashes the same four fields that the defaulted operator== compares, so records equal under ==
// always hash alike, as QSet needs.
size_t qHash(const DatabaseRecord &record, size_t seed) {
    return qHashMulti(seed, record.Name, record.SizeCode, record.Description, record.ItemText);
}

QString SeedRecordText() {
    return QStringLiteral("伊斯|1X1|6号符文|1000A0000500F87CEF03");
}

// IndexDatabase finds the record spans and counts the skipped lines. This builds each record with
// RecordAt and carries the skip counts over unchanged.
DatabaseParse ParseDatabaseText(const QString &dbText) {
    const DatabaseIndex index = IndexDatabase(dbText);
    DatabaseParse parse;
    parse.Records.reserve(index.Records.size());
    for (const LineSpan &span : index.Records)
        parse.Records.append(RecordAt(dbText, span));
    parse.SkippedLines = index.SkippedLines;
    parse.FirstSkippedLine = index.FirstSkippedLine;
    return parse;
}

QList<DatabaseRecord> ParseDatabase(const QString &dbText) {
    return ParseDatabaseText(dbText).Records;
}

QString SkippedLinesNotice(const QString &path, const DatabaseParse &parse) {
    return QStringLiteral("文件%1中有 %2 行不是物品记录（第一处在第 %3 行）。列表中不显示这些行；"
                          "它们原样留在文件中，Varnok 的写入不会改动或删除它们。")
        .arg(QuotedPath(path))
        .arg(parse.SkippedLines)
        .arg(parse.FirstSkippedLine);
}

// Fields are written as they stand with no escaping, which is why PrepareDatabaseSave checks them
// first. An empty list gives the empty text.
QString SerializeDatabase(const QList<DatabaseRecord> &records) {
    QString text;
    for (const DatabaseRecord &r : records) {
        text += r.Name;
        text += FieldSeparator;
        text += r.SizeCode;
        text += FieldSeparator;
        text += r.Description;
        text += FieldSeparator;
        text += r.ItemText;
        text += LineEnd;
    }
    return text;
}

bool FieldFitsDatabase(const QString &field, QString *problem) {
    // A "|" would shift the following fields and a CR LF would end the line early, so either makes
    // the record read back differently.
    if (field.contains(FieldSeparator))
        return Fail(problem, QStringLiteral("不能含有“|”"));
    if (field.contains(LineEnd))
        return Fail(problem, QStringLiteral("不能含有回车换行符（CR LF）"));
    // Text with unpaired surrogates would not come back the same after the write's UTF-8 encoding.
    if (!QStringView(field).isValidUtf16())
        return Fail(problem, QStringLiteral("含有无效的字符"));
    return true;
}

// A bare LF right after hexadecimal digits at the start of the item text would
// end the record there when the file is read.
bool ItemTextKeepsItsLine(const QString &itemText, QString *problem) {
    // Only the first LF is checked. When it is absent (lf is -1), at the very start, or right
    // after a CR, it cannot end the record.
    const qsizetype lf = itemText.indexOf(u'\n');
    if (lf <= 0 || itemText[lf - 1] == u'\r')
        return true;
    // Any non-hex character before that LF keeps the LF inside its field. For example "0A1B\n…" is
    // refused while "0A1G\n…" passes. The > 0x7F test keeps the value handed to std::isxdigit
    // within ASCII.
    for (qsizetype at = 0; at < lf; ++at)
        if (itemText[at].unicode() > 0x7F || !std::isxdigit(int(itemText[at].unicode())))
            return true;
    return Fail(problem, QStringLiteral("物品数据中紧跟在十六进制数字后的换行符（LF）会结束这条记录"));
}

bool RecordFitsDatabase(const DatabaseRecord &record, QString *problem) {
    // A CR ending one field and an LF starting the next cannot meet: a "|" stands
    // between them, and the line end comes after the last field only.
    return FieldFitsDatabase(record.Name, problem) && FieldFitsDatabase(record.SizeCode, problem) &&
           FieldFitsDatabase(record.Description, problem) && FieldFitsDatabase(record.ItemText, problem) &&
           ItemTextKeepsItsLine(record.ItemText, problem);
}

std::optional<QString> DecodeGb18030(QByteArrayView bytes) {
    // Stateless: a character cut off at the end is an error, not one awaiting more bytes.
    QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
    // isValid is false when this Qt has no GB18030 codec, and the caller then gets nullopt just as
    // for bad bytes.
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // A leading byte-order mark decodes to U+FEFF. Dropping it keeps it out of the first record's
    // name.
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return text;
}

// Counts multi-byte sequences only. ASCII bytes count for neither side, and each byte that starts
// no valid sequence counts once. For example, bytes C3 A9 FF give valid 1 and invalid 1, so the
// result is false.
bool MostlyUtf8(QByteArrayView bytes) {
    qsizetype valid = 0;
    qsizetype invalid = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        const quint8 lead = quint8(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // Continuation bytes 80–BF, C0, C1 and F5–FF cannot start a sequence. Each gets length 0
        // and counts as one invalid byte.
        const int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                          : 0;
        if (length > 0 && at + length <= bytes.size() &&
            QByteArrayView(bytes.data() + at, length).isValidUtf8()) {
            ++valid;
            at += length;
        } else {
            ++invalid;
            ++at;
        }
    }
    return valid > invalid;
}

namespace {

std::optional<QString> DecodeUtf16(QByteArrayView bytes, QStringDecoder::Encoding encoding) {
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The legacy encodings, which are read and converted at the first change.
bool DecodeLegacy(DatabaseFile &file, DatabaseEncodings taken) {
    // With Utf8Only no legacy decoding is tried. A file starting with a UTF-16 or GB18030 mark
    // then fails the UTF-8 check, since FF, FE and 84 cannot start UTF-8.
    if (taken == DatabaseEncodings::Utf8Only)
        return false;
    const QByteArrayView bytes(file.Bytes);
    std::optional<QString> text;
    if (bytes.startsWith("\xFF\xFE")) {
        text = DecodeUtf16(bytes.sliced(2), QStringDecoder::Utf16LE);
        file.Encoding = TextEncoding::Utf16Le;
        file.MarkLength = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = DecodeUtf16(bytes.sliced(2), QStringDecoder::Utf16BE);
        file.Encoding = TextEncoding::Utf16Be;
        file.MarkLength = 2;
    } else if (bytes.startsWith("\x84\x31\x95\x33") ||
               (!bytes.startsWith("\xEF\xBB\xBF") && !bytes.isValidUtf8() && !MostlyUtf8(bytes))) {
        // Reached for the GB18030 mark, or for bytes without a UTF-8 mark that are neither valid
        // nor mostly UTF-8.
        text = DecodeGb18030(bytes);
        file.Encoding = TextEncoding::Gb18030;
        file.MarkLength = bytes.startsWith("\x84\x31\x95\x33") ? 4 : 0;
    }
    if (text) {
        file.Text = std::move(*text);
        return true;
    }
    // On a failed legacy decode the fields set above are reset, so the caller treats the file as
    // UTF-8 with Text still empty.
    file.Encoding = TextEncoding::Utf8;
    file.MarkLength = 0;
    return false;
}

} // namespace

DatabaseFile ReadDatabaseBytes(const QString &path, DatabaseEncodings taken) {
    QByteArray bytes;
    QString reason;
    if (!ReadWholeFile(path, &bytes, &reason)) {
        DatabaseFile file;
        file.Result = Outcome::Failed(WriteResult::FileError, reason);
        return file;
    }
    return DecodeDatabaseBytes(std::move(bytes), path, taken);
}

DatabaseFile DecodeDatabaseBytes(QByteArray bytes, const QString &path, DatabaseEncodings taken) {
    DatabaseFile file;
    file.Bytes = std::move(bytes);
    if (DecodeLegacy(file, taken))
        return file;
    // The bytes keep a UTF-8 mark; MarkLength tells readers of Bytes where the text begins.
    file.MarkLength = file.Bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // This check is all that a UTF-8 file costs.
    file.ValidUtf8 = QByteArrayView(file.Bytes).isValidUtf8();
    // With Utf8OrGb18030, a file with stray non-UTF-8 bytes is still returned as UTF-8 with
    // ValidUtf8 false, leaving those bytes for the reader to mark.
    if (file.ValidUtf8 || taken == DatabaseEncodings::Utf8OrGb18030)
        return file;
    file.Result = Outcome::Failed(WriteResult::NotUtf8,
                                  QStringLiteral("文件%1不是有效的 UTF-8 文本。").arg(QuotedPath(path)));
    return file;
}

DatabaseFile ReadDatabase(const QString &path, DatabaseEncodings taken) {
    DatabaseFile file = ReadDatabaseBytes(path, taken);
    // Only UTF-8 files are decoded here. Legacy files already carry Text from DecodeLegacy, and
    // failed reads return with Text empty.
    if (file.Result.ok() && file.Encoding == TextEncoding::Utf8)
        file.Text = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless).decode(file.Bytes);
    return file;
}

bool ReadDatabaseFile(const QString &path, QString *text, QString *reason) {
    DatabaseFile file = ReadDatabase(path);
    if (!file.Result.ok())
        return Fail(reason, file.Result.Reason);
    if (text)
        *text = std::move(file.Text);
    return true;
}

bool WriteDatabaseFile(const QString &path, const QString &text, QString *reason) {
    return WriteDatabaseFile(path, text, reason, nullptr);
}

bool WriteDatabaseFile(const QString &path, const QString &text, QString *reason, ReplaceObserver *observer) {
    // Every write starts with the UTF-8 mark, so a saved file is never taken for GB18030 when read
    // back.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    return ReplaceWholeFile(path, bytes, reason, observer);
}

bool SeedDatabaseFile(const QString &path, QString *reason) {
    // Looked for by the name's exact bytes: a folder whose name is no UTF-8
    // must not hide the user's file from this look.
    if (PathTaken(path))
        return true;
    return WriteDatabaseFile(path, SeedRecordText(), reason);
}

DatabaseSave PrepareDatabaseSave(const QString &path, const QList<DatabaseRecord> &records) {
    DatabaseSave save;
    // Returns at the first refused record with Text empty, so SaveDatabaseFile then writes nothing
    // at all.
    for (qsizetype i = 0; i < records.size(); ++i) {
        QString problem;
        if (!RecordFitsDatabase(records[i], &problem)) {
            save.RefusedRecord = int(i);
            save.Result = Outcome::Failed(WriteResult::FieldNotStorable,
                                          QStringLiteral("第 %1 条记录（%2）无法保存到%3：%4。")
                                              .arg(i + 1)
                                              .arg(records[i].Name, QuotedPath(path), problem));
            return save;
        }
    }
    save.Text = SerializeDatabase(records);
    return save;
}

bool SaveDatabaseFile(const QString &path, const QList<DatabaseRecord> &records, QString *reason) {
    return SaveDatabaseFile(path, records, reason, nullptr);
}

bool SaveDatabaseFile(const QString &path, const QList<DatabaseRecord> &records, QString *reason,
                      ReplaceObserver *observer) {
    const DatabaseSave save = PrepareDatabaseSave(path, records);
    if (!save.Result.ok())
        return Fail(reason, save.Result.Reason);
    return WriteDatabaseFile(path, save.Text, reason, observer);
}

} // namespace varnok
