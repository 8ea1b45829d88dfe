// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/itemdatabase.h"

#include "core/databaseindex.h"
#include "core/wholefile.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace varnok {

namespace {

const QString LineEnd = QStringLiteral("\r\n");
const QChar FieldSeparator = u'|';

} // namespace

QString SeedRecordText() {
    return QStringLiteral("伊斯|1X1|6号符文|1000A0000500F87CEF03");
}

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
    return QStringLiteral("文件%1中有 %2 行不是物品记录（第一处在第 %3 行）。这些行不会写回；"
                          "第一次写入这个文件之前，原文件会保存为一个历史版本（Ctrl+H 可以查看）。")
        .arg(QuotedPath(path))
        .arg(parse.SkippedLines)
        .arg(parse.FirstSkippedLine);
}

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
    if (field.contains(FieldSeparator))
        return Fail(problem, QStringLiteral("不能含有“|”"));
    if (field.contains(LineEnd))
        return Fail(problem, QStringLiteral("不能含有回车换行符（CR LF）"));
    if (!QStringView(field).isValidUtf16())
        return Fail(problem, QStringLiteral("含有无效的字符"));
    return true;
}

bool RecordFitsDatabase(const DatabaseRecord &record, QString *problem) {
    // A CR ending one field and an LF starting the next cannot meet: a "|" stands
    // between them, and the line end comes after the last field only.
    return FieldFitsDatabase(record.Name, problem) && FieldFitsDatabase(record.SizeCode, problem) &&
           FieldFitsDatabase(record.Description, problem) && FieldFitsDatabase(record.ItemText, problem);
}

std::optional<QString> DecodeGb18030(QByteArrayView bytes) {
    // Stateless: a character cut off at the end is an error, not one awaiting more bytes.
    QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return text;
}

DatabaseFile ReadDatabaseBytes(const QString &path, DatabaseEncodings taken) {
    DatabaseFile file;
    QString reason;
    if (!ReadWholeFile(path, &file.Bytes, &reason)) {
        file.Result = Outcome::Failed(WriteResult::FileError, reason);
        return file;
    }
    // Valid UTF-8 is taken as UTF-8: text in GB18030 is seldom valid UTF-8,
    // and this check is all that a UTF-8 file costs.
    if (QByteArrayView(file.Bytes).isValidUtf8())
        return file;
    if (taken == DatabaseEncodings::Utf8Only) {
        file.Result = Outcome::Failed(WriteResult::NotUtf8,
                                      QStringLiteral("文件%1不是有效的 UTF-8 文本。").arg(QuotedPath(path)));
        return file;
    }
    std::optional<QString> text = DecodeGb18030(file.Bytes);
    if (!text) {
        file.Result =
            Outcome::Failed(WriteResult::UnknownEncoding,
                            QStringLiteral("文件%1既不是有效的 UTF-8 文本，也不是有效的 GB18030 文本。")
                                .arg(QuotedPath(path)));
        return file;
    }
    file.Text = std::move(*text);
    file.Encoding = TextEncoding::Gb18030;
    return file;
}

DatabaseFile ReadDatabase(const QString &path, DatabaseEncodings taken) {
    DatabaseFile file = ReadDatabaseBytes(path, taken);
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
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    return ReplaceWholeFile(path, bytes, reason, observer);
}

bool SeedDatabaseFile(const QString &path, QString *reason) {
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return true;
    return WriteDatabaseFile(path, SeedRecordText(), reason);
}

DatabaseSave PrepareDatabaseSave(const QString &path, const QList<DatabaseRecord> &records) {
    DatabaseSave save;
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
