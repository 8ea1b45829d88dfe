// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The commands on a stash file: list, import, remove, clear, repair-count.
// Each goes through the stash document as the window's commands do.

#include "cli/clicommands.h"
#include "cli/cliitems.h"
#include "core/itemrecord.h"
#include "core/placement.h"
#include "core/wholefile.h"
#include "document/databasedocument.h"
#include "document/databasemodel.h"
#include "document/itemnames.h"
#include "document/stashdocument.h"
#include "document/stashmodel.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QMetaEnum>
#include <QRegularExpression>

#include <algorithm>

namespace varnok {

namespace {

// Gives the enum's key name through QMetaEnum. For a value that has no key, valueToKey returns
// null and the name comes out empty.
QString OutcomeName(ScanOutcome outcome) {
    return QString::fromLatin1(QMetaEnum::fromType<ScanOutcome>().valueToKey(int(outcome)));
}

// The window says only "文件不存在" in a box beside the file's name; here the
// message has to name the file itself.
int FailMissing(CliRun &run, const QString &path) {
    return run.Reply.Fail(CliReply::CodeOf(WriteResult::Missing),
                          QStringLiteral("文件%1不存在").arg(QuotedPath(path)), path);
}

// Opens the stash; none after reporting why not. A file that does not read as
// a stash is open all the same: list shows what the reader found.
bool OpenStash(CliRun &run, StashDocument &document, const QString &path, int *status) {
    // A file that does not read as a stash still counts as open. List shows the scan, and the
    // writing commands go on and report what their write step returns.
    const Outcome opened = document.Open(path);
    if (opened.ok() || opened.Result == WriteResult::NotReadable)
        return true;
    *status = opened.Result == WriteResult::Missing ? FailMissing(run, path) : run.Reply.Fail(opened, path);
    return false;
}

// The names the item database gives, when there is one to read: without
// --db a missing or unreadable database only means no names.
struct Names {
    // Index is built from this database's rows, so the two are kept together. Being declared
    // second, Index is destroyed before Database.
    std::unique_ptr<DatabaseDocument> Database;
    std::unique_ptr<ItemNames> Index;
};

// Without --db, a default database that does not exist gives empty Names and the list has no
// names. A database that exists, or one named by --db, must load, or the list fails.
std::optional<Names> LoadNames(CliRun &run, int *status) {
    const QString path = run.DatabasePath();
    if (!run.DatabaseNamed() && !QFileInfo::exists(path))
        return Names{};
    // This is replaced by LoadDatabase's status on failure. On success it is not used.
    int failed = ExitDone;
    std::unique_ptr<DatabaseDocument> database = run.LoadDatabase(path, &failed);
    if (!database) {
        *status = failed;
        return std::nullopt;
    }
    auto index = std::make_unique<ItemNames>(database->Rows());
    return Names{std::move(database), std::move(index)};
}

} // namespace

namespace {

// Upper-case hexadecimal digits of the record's bytes, as ToItemText gives them.
void AppendHex(QByteArray &out, QByteArrayView record) {
    static const char digits[] = "0123456789ABCDEF";
    // The output is resized once and then filled, two digits per byte. The byte 0x3A becomes "3A".
    const qsizetype at = out.size();
    out.resize(at + 2 * record.size());
    char *to = out.data() + at;
    for (const char byte : record) {
        *to++ = digits[(static_cast<unsigned char>(byte) >> 4) & 0xF];
        *to++ = digits[static_cast<unsigned char>(byte) & 0xF];
    }
}

// One item of the list: as a JSON object (its keys in the order QJsonDocument
// writes them) or as a line of tab-separated fields.
void AppendItem(QByteArray &out, bool json, qsizetype index, const RecordPlace &place, QByteArrayView record,
                const std::optional<ItemName> &name) {
    // Text form: index, X, Y, size code, hex text and name, separated by tabs and ending in a
    // newline. The size code and name fields stay empty when the database has no match.
    if (!json) {
        out += QByteArray::number(index) + '\t' + QByteArray::number(place.X) + '\t' +
               QByteArray::number(place.Y) + '\t' + (name ? name->SizeCode.toUtf8() : QByteArray()) + '\t';
        AppendHex(out, record);
        out += '\t' + (name ? name->Name.toUtf8() : QByteArray()) + '\n';
        return;
    }
    // Keys are written in the order index, name, size, text, x, y. Name and size are left out
    // entirely when there is no match.
    out += "{\"index\":" + QByteArray::number(index);
    if (name) {
        out += ",\"name\":";
        CliReply::AppendJsonString(out, name->Name);
        out += ",\"size\":";
        CliReply::AppendJsonString(out, name->SizeCode);
    }
    out += ",\"text\":\"";
    AppendHex(out, record);
    out += "\",\"x\":" + QByteArray::number(place.X) + ",\"y\":" + QByteArray::number(place.Y) + '}';
}

} // namespace

// The largest stash holds 32767 items: the answer is made as bytes at once.
int ListCommand(CliRun &run) {
    const QString path = CliRun::PathOf(run.Args.Operands[0]);
    int status = ExitFailed;
    StashDocument stash(&run.Versions);
    if (!OpenStash(run, stash, path, &status))
        return status;
    const std::optional<Names> names = LoadNames(run, &status);
    if (!names)
        return status;
    // Both the scan and the bytes are read from the document as they were opened. The record
    // slices below point into these bytes.
    const StashPlaces &scan = stash.Scan();
    const QByteArray &bytes = stash.Bytes();
    const bool json = run.Reply.Json();
    QByteArray out;
    // The hex text doubles the bytes, and about 64 bytes are allowed per item plus 256 for the
    // frame. A 1000-byte stash with 10 items reserves 2896.
    out.reserve(bytes.size() * 2 + scan.Places.size() * 64 + 256);
    if (json) {
        // "count" is the count the header declares, not the number of records found. Under
        // CountMismatch the two differ.
        out += "{\"count\":" + QByteArray::number(scan.DeclaredCount) + ",\"file\":";
        CliReply::AppendJsonString(out, path);
        out += ",\"items\":[";
    } else {
        out += "outcome: " + OutcomeName(scan.Outcome).toUtf8() +
               "\ncount: " + QByteArray::number(scan.DeclaredCount) + '\n';
    }
    for (qsizetype index = 0; index < scan.Places.size(); ++index) {
        const RecordPlace &place = scan.Places[index];
        // First and Last are 1-based and inclusive. First 5 and Last 8 slice bytes 4 to 7, which
        // is 4 bytes.
        const QByteArrayView record =
            QByteArrayView(bytes).sliced(place.First - 1, place.Last - place.First + 1);
        if (json && index > 0)
            out += ',';
        // Names are looked up by the record's raw bytes. Without an index every item goes out with
        // no name.
        AppendItem(out, json, index, place, record,
                   names->Index ? names->Index->FindRecord(record) : std::nullopt);
    }
    if (json)
        out += "],\"outcome\":\"" + OutcomeName(scan.Outcome).toUtf8() + "\"}\n";
    return run.Reply.DoneBytes(out);
}

namespace {

// The footprint of --size: a size code the window offers, in either case, with
// "x" or "X" between width and height.
std::optional<ItemSize> SizeOption(const QString &text) {
    // Upper-casing lets "1x2" match "1X2". Only a code that appears in SizeCodes is parsed.
    const QString code = text.toUpper();
    if (!SizeCodes().contains(code))
        return std::nullopt;
    return ParseSizeCode(code);
}

std::optional<Cell> CellOption(const QString &text) {
    // Each coordinate is exactly one digit with a comma between and no spaces. "3,4" is accepted,
    // while "10,2" and "3, 4" are not.
    static const QRegularExpression cell(QStringLiteral("^([0-9]),([0-9])$"));
    const QRegularExpressionMatch match = cell.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return Cell{match.captured(1).toInt(), match.captured(2).toInt()};
}

struct ImportRequest {
    DatabaseRecord Item;
    ItemSize Size;
    Cell Start;
    // This stays 0 until ReadImportRequest sets it from the capacity or from --copies.
    int Copies = 0;
};

std::optional<DatabaseRecord> ImportedItem(CliRun &run, int *status) {
    std::unique_ptr<DatabaseDocument> database;
    // The database is loaded only if ItemFromArgument calls this lookup. The pointer lives outside
    // the lambda so the loaded database outlives the call.
    const DatabaseLookup lookup = [&](int index, ArgumentProblem *problem) -> std::optional<DatabaseRecord> {
        database = run.LoadDatabase(run.DatabasePath(), status);
        if (!database) {
            // An empty code marks a failure that LoadDatabase has already reported and put in
            // *status, so it is not reported a second time below.
            problem->Code.clear();
            return std::nullopt;
        }
        if (index >= database->Rows()->rowCount()) {
            *problem = {
                CliCode::NoSuchIndex,
                QStringLiteral("物品数据库%1没有第 %2 条记录").arg(QuotedPath(database->Path())).arg(index)};
            return std::nullopt;
        }
        return database->Rows()->Record(index);
    };
    ArgumentProblem problem;
    const std::optional<DatabaseRecord> item = ItemFromArgument(run.Args.Operands[1], lookup, &problem);
    if (!item && !problem.Code.isEmpty())
        *status = run.Reply.Fail(problem.Code, problem.Message, run.DatabasePath());
    return item;
}

// The request as the import dialog would make it: the record's size code
// (the smallest footprint for one the dialog does not offer), cell 0,0, and
// as many copies as fit.
std::optional<ImportRequest> ReadImportRequest(CliRun &run, const QString &path, int *status) {
    const std::optional<DatabaseRecord> item = ImportedItem(run, status);
    if (!item)
        return std::nullopt;
    // A record whose size code SizeOption refuses falls back to a default ItemSize.
    ImportRequest request{*item, SizeOption(item->SizeCode).value_or(ItemSize()), Cell{0, 0}, 0};
    if (const auto size = run.Args.Value(QStringLiteral("size"))) {
        const std::optional<ItemSize> chosen = SizeOption(*size);
        if (!chosen) {
            *status = run.Reply.Usage(
                QStringLiteral("--size %1 不是占位 %2 之一").arg(*size, SizeCodes().join(u' ')));
            return std::nullopt;
        }
        request.Size = *chosen;
    }
    if (const auto from = run.Args.Value(QStringLiteral("from"))) {
        const std::optional<Cell> start = CellOption(*from);
        if (!start) {
            *status = run.Reply.Usage(QStringLiteral("--from %1 不是 X,Y（0-9）形式的格子").arg(*from));
            return std::nullopt;
        }
        request.Start = *start;
    }
    // With no --copies, the copies are as many as fit from the start cell at the chosen size.
    const int maxCount = CapacityFrom(request.Start, request.Size).MaxCount;
    request.Copies = maxCount;
    if (const auto copies = run.Args.Value(QStringLiteral("copies"))) {
        const std::optional<qint64> count = CountFromText(*copies);
        if (!count) {
            *status = run.Reply.Usage(QStringLiteral("--copies %1 不是数量").arg(*copies));
            return std::nullopt;
        }
        // The window lowers a count above the capacity to it; a script is told instead.
        if (*count > maxCount) {
            *status = run.Reply.Fail(
                CliCode::TooManyCopies,
                QStringLiteral("没有导入任何物品：从格子 X %1, Y %2 起只能放下 %3 件占位 %4x%5 "
                               "的物品，要求导入 %6 件。")
                    .arg(request.Start.X)
                    .arg(request.Start.Y)
                    .arg(maxCount)
                    .arg(request.Size.W)
                    .arg(request.Size.H)
                    .arg(*count),
                path);
            return std::nullopt;
        }
        request.Copies = int(*count);
    }
    return request;
}

// Fills the JSON array and the text lines together, one "X<tab>Y" line per cell.
QJsonArray CellsJson(const QList<Cell> &cells, QStringList *lines) {
    QJsonArray array;
    for (const Cell &cell : cells) {
        array.append(QJsonObject{{QStringLiteral("x"), cell.X}, {QStringLiteral("y"), cell.Y}});
        lines->append(QStringLiteral("%1\t%2").arg(cell.X).arg(cell.Y));
    }
    return array;
}

} // namespace

int ImportCommand(CliRun &run) {
    const QString path = CliRun::PathOf(run.Args.Operands[0]);
    int status = ExitFailed;
    // Options are checked before the stash is opened, so a bad option fails without reading the
    // file.
    const std::optional<ImportRequest> request = ReadImportRequest(run, path, &status);
    if (!request)
        return status;
    StashDocument stash(&run.Versions);
    if (!OpenStash(run, stash, path, &status))
        return status;
    const Outcome written = run.WriteAskingWithoutVersion([&] {
        QString reason;
        const WriteResult result =
            stash.AppendCopies(request->Item.ItemText, request->Copies, request->Size.W, request->Size.H,
                               request->Start.X, request->Start.Y, &reason);
        return Outcome{result, reason};
    });
    // Missing and OddLength get messages of their own. For other failures the document's reason is
    // used, or a general write failure when the reason is empty.
    if (written.Result == WriteResult::Missing)
        return FailMissing(run, path);
    if (written.Result == WriteResult::OddLength)
        return run.Reply.Fail(CliReply::CodeOf(written.Result),
                              QStringLiteral("没有导入任何物品：物品数据的长度是奇数。"), path);
    if (!written.ok())
        return run.Reply.Fail(
            CliReply::CodeOf(written.Result),
            QStringLiteral("没有导入任何物品：%1")
                .arg(written.Reason.isEmpty() ? QStringLiteral("写入共享仓库文件失败。") : written.Reason),
            path);
    QStringList lines;
    // The cells are worked out again from count, size and start, not read back from the file.
    const QJsonArray cells =
        CellsJson(PlacementCells(request->Copies, request->Size, request->Start), &lines);
    return run.Reply.Done(QJsonObject{{QStringLiteral("file"), path},
                                      {QStringLiteral("imported"), request->Copies},
                                      {QStringLiteral("cells"), cells}},
                          lines);
}

namespace {

QJsonObject ItemJson(int index, const StashRecord &record) {
    return QJsonObject{{QStringLiteral("index"), index},
                       {QStringLiteral("x"), record.X},
                       {QStringLiteral("y"), record.Y},
                       {QStringLiteral("text"), record.ItemText}};
}

// The window's question holds only the start of a long item text.
constexpr qsizetype QuestionHexDigits = 64;

// Only the first 64 hex digits, that is 32 bytes of the item, appear in the question.
QString RemoveQuestion(const StashRecord &record) {
    return QStringLiteral("从共享仓库文件中删除格子 X %1, Y %2 的这件物品？\n%3")
        .arg(record.X)
        .arg(record.Y)
        .arg(record.ItemText.left(QuestionHexDigits));
}

// The rows to remove, highest first, so that each removal leaves the rows
// before it where the list showed them; none after saying which is wrong.
std::optional<QList<int>> RowsToRemove(CliRun &run, const StashDocument &stash, int *status) {
    QList<int> rows;
    // Every operand after the first, which is the file, is a row. One bad operand stops
    // everything. Repeats are dropped, and "2 5 2" becomes [5, 2].
    for (const QString &operand : run.Args.Operands.mid(1)) {
        const std::optional<int> row = IndexFromArgument(operand);
        if (!row || *row >= stash.Rows()->rowCount()) {
            *status = run.Reply.Fail(CliCode::NoSuchIndex,
                                     QStringLiteral("共享仓库文件%1的物品列表中没有编号 %2")
                                         .arg(QuotedPath(stash.Path()), operand),
                                     stash.Path());
            return std::nullopt;
        }
        if (!rows.contains(*row))
            rows.append(*row);
    }
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    return rows;
}

} // namespace

int RemoveCommand(CliRun &run) {
    const QString path = CliRun::PathOf(run.Args.Operands[0]);
    int status = ExitFailed;
    StashDocument stash(&run.Versions);
    if (!OpenStash(run, stash, path, &status))
        return status;
    const std::optional<QList<int>> rows = RowsToRemove(run, stash, &status);
    if (!rows)
        return status;
    // Records are taken before any removal, in the same descending order, so chosen[at] is the
    // record at (*rows)[at].
    QList<StashRecord> chosen;
    for (int row : *rows)
        chosen.append(stash.Rows()->Record(row));
    // Every question is asked before the first write. A refusal at any one of them removes
    // nothing.
    for (const StashRecord &record : chosen)
        if (const std::optional<int> refused = run.Confirm(RemoveQuestion(record), path))
            return *refused;
    QJsonArray removed;
    QStringList lines;
    for (qsizetype at = 0; at < rows->size(); ++at) {
        // Each removal checks the file against the bytes read: after the
        // first, those are the bytes it wrote.
        if (at > 0)
            stash.ReloadQuietly();
        // A failure stops here. The rows removed earlier went through their own writes.
        const Outcome outcome = run.WriteAskingWithoutVersion([&] { return stash.RemoveRow((*rows)[at]); });
        if (!outcome.ok())
            return run.Reply.Fail(outcome, path);
        removed.append(ItemJson((*rows)[at], chosen[at]));
        lines.append(QStringLiteral("%1\t%2\t%3\t%4")
                         .arg((*rows)[at])
                         .arg(chosen[at].X)
                         .arg(chosen[at].Y)
                         .arg(chosen[at].ItemText));
    }
    return run.Reply.Done(QJsonObject{{QStringLiteral("file"), path}, {QStringLiteral("removed"), removed}},
                          lines);
}

int ClearCommand(CliRun &run) {
    const QString path = CliRun::PathOf(run.Args.Operands[0]);
    int status = ExitFailed;
    StashDocument stash(&run.Versions);
    if (!OpenStash(run, stash, path, &status))
        return status;
    // There is no Confirm call here, unlike remove and repair-count.
    const Outcome cleared = run.WriteAskingWithoutVersion([&] { return stash.Clear(); });
    if (cleared.Result == WriteResult::Missing)
        return FailMissing(run, path);
    if (!cleared.ok())
        return run.Reply.Fail(cleared, path);
    return run.Reply.Done(QJsonObject{{QStringLiteral("file"), path}, {QStringLiteral("cleared"), true}},
                          {QStringLiteral("cleared: %1").arg(path)});
}

int RepairCountCommand(CliRun &run) {
    const QString path = CliRun::PathOf(run.Args.Operands[0]);
    int status = ExitFailed;
    StashDocument stash(&run.Versions);
    if (!OpenStash(run, stash, path, &status))
        return status;
    // The scan is copied before the repair, so "was" reports the old header count. A header of 7
    // with 5 found gives "count: 7 -> 5".
    const StashPlaces scan = stash.Scan();
    const QString found = QString::number(scan.Places.size());
    // The window offers the repair only where it has one to make; the
    // document says why not otherwise.
    if (scan.Outcome == ScanOutcome::CountMismatch && !scan.Places.isEmpty()) {
        const QString question =
            QStringLiteral("文件%1的文件头记录了 %2 件物品，实际找到 %3 件。\n把文件头的物品数量改为 "
                           "%3？文件的其他内容不变。")
                .arg(QuotedPath(path), QString::number(scan.DeclaredCount), found);
        if (const std::optional<int> refused = run.Confirm(question, path))
            return *refused;
    }
    // This also runs when no question was asked. In that case the document's RepairCount decides,
    // and its Outcome carries any refusal.
    const Outcome repaired = run.WriteAskingWithoutVersion([&] { return stash.RepairCount(); });
    if (!repaired.ok())
        return run.Reply.Fail(repaired, path);
    return run.Reply.Done(QJsonObject{{QStringLiteral("file"), path},
                                      {QStringLiteral("was"), scan.DeclaredCount},
                                      {QStringLiteral("count"), int(scan.Places.size())}},
                          {QStringLiteral("count: %1 -> %2").arg(scan.DeclaredCount).arg(found)});
}

} // namespace varnok
