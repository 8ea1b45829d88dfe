#include "core/itemdatabase.h"

#include "core/wholefile.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace varnok {

namespace {

const QString LineEnd = QStringLiteral("\r\n");
const QChar FieldSeparator = u'|';

bool Fail(QString *reason, const QString &text) {
    if (reason)
        *reason = text;
    return false;
}

} // namespace

QString SeedRecordText() {
    return QStringLiteral("伊斯|1X1|6号符文|1000A0000500F87CEF03");
}

QList<DatabaseRecord> ParseDatabase(const QString &dbText) {
    QList<DatabaseRecord> records;
    const QStringView text(dbText);
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf(LineEnd, lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = text.sliced(lineStart, lineEnd - lineStart);
        // Exactly three separators make a record; any other line is skipped.
        const qsizetype bar1 = line.indexOf(FieldSeparator);
        const qsizetype bar2 = bar1 < 0 ? -1 : line.indexOf(FieldSeparator, bar1 + 1);
        const qsizetype bar3 = bar2 < 0 ? -1 : line.indexOf(FieldSeparator, bar2 + 1);
        if (bar3 >= 0 && line.indexOf(FieldSeparator, bar3 + 1) < 0) {
            records.append(DatabaseRecord{
                line.first(bar1).toString(), line.sliced(bar1 + 1, bar2 - bar1 - 1).toString(),
                line.sliced(bar2 + 1, bar3 - bar2 - 1).toString(), line.sliced(bar3 + 1).toString()});
        }
        lineStart = lineEnd + LineEnd.size();
    }
    return records;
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
        return Fail(problem, QStringLiteral("不能含有换行"));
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

bool ReadDatabaseFile(const QString &path, QString *text, QString *reason) {
    QByteArray bytes;
    if (!ReadWholeFile(path, &bytes, reason))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return Fail(reason, QStringLiteral("文件%1不是有效的 UTF-8 文本。").arg(QuotedPath(path)));
    if (text)
        *text = std::move(decoded);
    return true;
}

bool WriteDatabaseFile(const QString &path, const QString &text, QString *reason) {
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    return ReplaceWholeFile(path, bytes, reason);
}

bool SeedDatabaseFile(const QString &path, QString *reason) {
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return true;
    return WriteDatabaseFile(path, SeedRecordText(), reason);
}

bool SaveDatabaseFile(const QString &path, const QList<DatabaseRecord> &records, QString *reason) {
    for (qsizetype i = 0; i < records.size(); ++i) {
        QString problem;
        if (!RecordFitsDatabase(records[i], &problem))
            return Fail(reason, QStringLiteral("第 %1 条记录（%2）无法保存到%3：%4。")
                                    .arg(i + 1)
                                    .arg(records[i].Name, QuotedPath(path), problem));
    }
    return WriteDatabaseFile(path, SerializeDatabase(records), reason);
}

} // namespace varnok
