// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/stashedit.h"

#include "core/stashheader.h"
#include "core/wholefile.h"

namespace varnok {

namespace {

StashEdit Refused(WriteResult result, const QString &reason) {
    return StashEdit{Outcome::Failed(result, reason), QByteArray()};
}

// The row of the last copy, the lowest one: byte +6 grows with it.
qint64 LastRow(const AppendRequest &request) {
    qint64 last = request.Start.Y;
    ForEachCell(request.N, request.Size, request.Start, [&](int, qint64 y) { last = y; });
    return last;
}

Outcome CheckHeader(QByteArrayView old, const AppendRequest &request, const QString &fileName) {
    const std::optional<int> stored = ReadStashCount(old);
    const QString file = QuotedPath(fileName);
    if (!stored)
        return Outcome::Failed(WriteResult::NotStashFile,
                               QStringLiteral("文件%1不是共享仓库文件（开头不是“JM”）。").arg(file));
    if (*stored > MaxStashCount)
        return Outcome::Failed(
            WriteResult::StoredCountTooLarge,
            QStringLiteral("文件%1中的物品数 %2 超出上限 %3。").arg(file).arg(*stored).arg(MaxStashCount));
    if (request.N > MaxStashCount - *stored)
        return Outcome::Failed(WriteResult::CountOverflow,
                               QStringLiteral("文件%1已有 %2 件物品，再导入 %3 件将超出上限 %4。")
                                   .arg(file)
                                   .arg(*stored)
                                   .arg(request.N)
                                   .arg(MaxStashCount));
    // The reader ignores what follows the header of a file that counts no items
    // and holds no record, but copies appended behind those bytes would not start
    // at position 5, and the file would no longer read.
    if (*stored == 0 && old.size() > 4)
        return Outcome::Failed(
            WriteResult::StrayBytes,
            QStringLiteral("文件%1记录的物品数为 0，但头部之后还有 %2 个字节；"
                           "导入的物品会排在这些字节之后，文件将无法读取。请先清空共享仓库。")
                .arg(file)
                .arg(old.size() - 4));
    return Outcome();
}

// Only the appended bytes and the six before them take part in start tests
// that the old file did not have, so the reader finds the old records plus
// the copies exactly when the starts among those positions are the copies'
// first bytes and nothing else.
bool CopiesReadAsRecords(QByteArrayView bytes, qsizetype oldSize, qsizetype copySize) {
    const auto *b = reinterpret_cast<const quint8 *>(bytes.data());
    const qsizetype length = bytes.size();
    if (copySize < 7)
        return false; // the last copy would lie in the six bytes where no start is looked for
    for (qsizetype p = qMax<qsizetype>(5, oldSize - 5); p <= length - 6; ++p) {
        const bool copyStart = p > oldSize && (p - oldSize - 1) % copySize == 0;
        if (StartTestHolds(b + (p - 1)) != copyStart)
            return false;
    }
    return true;
}

// A line end in an item text is a record's line end that a hand edit left
// in its last field (a line appended with `echo`): said as such, not taken
// for an odd length that would import nothing without a word.
std::optional<QString> LineEndInItem(const QString &text) {
    qsizetype at = 0;
    while (at < text.size() && text[at] != u'\r' && text[at] != u'\n')
        ++at;
    if (at == text.size())
        return std::nullopt;
    return QStringLiteral("导入数据的第 %1 个字符是%2：数据只能是十六进制数字，"
                          "这个换行多半是手工编辑物品数据库时留下的，请去掉它。")
        .arg(at + 1)
        .arg(text[at] == u'\n' ? QStringLiteral("换行符（LF）") : QStringLiteral("回车符（CR）"));
}

Outcome CheckPlacement(Cell start, ItemSize size) {
    if (start.X < 0 || start.X > 9 || start.Y < 0 || start.Y > 9 || size.W < 1 || size.H < 1)
        return Outcome::Failed(WriteResult::BadPlacement,
                               QStringLiteral("导入位置 (%1, %2) 或大小 %3X%4 无效。")
                                   .arg(start.X)
                                   .arg(start.Y)
                                   .arg(size.W)
                                   .arg(size.H));
    return Outcome();
}

} // namespace

Outcome CheckAppendRequest(const AppendRequest &request) {
    const QString &text = request.ItemText;
    if (const std::optional<QString> lineEnd = LineEndInItem(text))
        return Outcome::Failed(WriteResult::NotHex, *lineEnd);
    if (text.size() % 2 != 0)
        return Outcome::Failed(WriteResult::OddLength, QString());
    // No copies write nothing, so nothing else can go wrong.
    if (request.N == 0)
        return Outcome();
    if (request.N < 0)
        return Outcome::Failed(WriteResult::NegativeCount,
                               QStringLiteral("导入数量 %1 不是 0 或正整数。").arg(request.N));
    if (text.isEmpty())
        return Outcome::Failed(WriteResult::EmptyItem, QStringLiteral("导入数据为空。"));
    if (text.size() > MaxItemTextLength)
        return Outcome::Failed(WriteResult::TextTooLong,
                               QStringLiteral("导入数据有 %1 个字符，最多只能有 %2 个。")
                                   .arg(text.size())
                                   .arg(MaxItemTextLength));
    if (!ItemBytesFromText(text))
        return Outcome::Failed(
            WriteResult::NotHex,
            QStringLiteral("导入数据不是十六进制文本：每两个字符必须是 0-9、A-F 中的两个数字。"));
    return CheckPlacement(request.Start, request.Size);
}

StashEdit AppendToStash(QByteArray old, const AppendRequest &request, const QString &fileName) {
    if (const Outcome checked = CheckAppendRequest(request); !checked.ok())
        return StashEdit{checked, QByteArray()};
    if (request.N == 0)
        return StashEdit{Outcome(), std::move(old)};
    if (const Outcome header = CheckHeader(old, request, fileName); !header.ok())
        return StashEdit{header, QByteArray()};
    const QByteArray item = *ItemBytesFromText(request.ItemText);
    const bool hasRowByte = item.size() > 6;
    if (hasRowByte && quint8(item.at(6)) + LastRow(request) / 4 > 255)
        return Refused(WriteResult::RowByteOverflow,
                       QStringLiteral("导入数据的第 7 个字节加上行号后超过 255（FF），无法放置。"));

    QByteArray bytes = std::move(old);
    const qsizetype oldSize = bytes.size();
    WriteStashCount(bytes, *ReadStashCount(bytes) + request.N);
    bytes.resize(oldSize + qsizetype(request.N) * item.size());
    char *out = bytes.data() + oldSize;
    const quint8 textByte6 = hasRowByte ? quint8(item.at(6)) : 0;
    ForEachCell(request.N, request.Size, request.Start, [&](int x, qint64 y) {
        std::copy(item.cbegin(), item.cend(), out);
        const CellBytes cell = EncodeCell(Cell{x, int(y)}, textByte6);
        if (item.size() > 5)
            out[5] = char(cell.Byte5);
        if (hasRowByte)
            out[6] = char(cell.Byte6);
        out += item.size();
    });
    if (!CopiesReadAsRecords(bytes, oldSize, item.size()))
        return Refused(WriteResult::CopiesNotRecords,
                       QStringLiteral("导入数据不能作为 %1 件物品读回：文件%2的物品数将与其中的物品不符。")
                           .arg(request.N)
                           .arg(QuotedPath(fileName)));
    return StashEdit{Outcome(), std::move(bytes)};
}

namespace {

Outcome DoesNotFit(const AppendItemsRequest &request, int maxCount, qint64 total) {
    return Outcome::Failed(WriteResult::DoesNotFit,
                           QStringLiteral("从格子 X %1, Y %2 起只能放下 %3 件占位 %4X%5 的物品，"
                                          "%6 件物品各导入 %7 件，共 %8 件，放不下。")
                               .arg(request.Start.X)
                               .arg(request.Start.Y)
                               .arg(maxCount)
                               .arg(request.Size.W)
                               .arg(request.Size.H)
                               .arg(request.ItemTexts.size())
                               .arg(request.CopiesEach)
                               .arg(total));
}

// What is wrong with one item of several, said also where the one-item
// import says nothing (an odd length leaves the dialog open there).
std::optional<Outcome> ItemProblem(const AppendItemsRequest &request, const QString &text) {
    const Outcome checked =
        CheckAppendRequest(AppendRequest{text, request.CopiesEach, request.Size, request.Start});
    if (checked.ok())
        return std::nullopt;
    if (checked.Result == WriteResult::OddLength)
        return Outcome::Failed(WriteResult::OddLength,
                               QStringLiteral("物品数据有 %1 个字符，不是偶数。").arg(text.size()));
    return checked;
}

// The copies of one item at the given cells, after the bytes; the bytes as
// they were, and why, when some copy cannot be placed or read back.
Outcome AppendItemAt(QByteArray *bytes, const QString &text, const QList<Cell> &cells,
                     const QString &fileName) {
    const QByteArray item = *ItemBytesFromText(text);
    const bool hasRowByte = item.size() > 6;
    const quint8 textByte6 = hasRowByte ? quint8(item.at(6)) : 0;
    if (hasRowByte && textByte6 + cells.last().Y / 4 > 255)
        return Outcome::Failed(WriteResult::RowByteOverflow,
                               QStringLiteral("导入数据的第 7 个字节加上行号后超过 255（FF），无法放置。"));
    const qsizetype oldSize = bytes->size();
    bytes->resize(oldSize + cells.size() * item.size());
    char *out = bytes->data() + oldSize;
    for (const Cell cell : cells) {
        std::copy(item.cbegin(), item.cend(), out);
        const CellBytes encoded = EncodeCell(cell, textByte6);
        if (item.size() > 5)
            out[5] = char(encoded.Byte5);
        if (hasRowByte)
            out[6] = char(encoded.Byte6);
        out += item.size();
    }
    if (CopiesReadAsRecords(*bytes, oldSize, item.size()))
        return Outcome();
    bytes->truncate(oldSize);
    return Outcome::Failed(
        WriteResult::CopiesNotRecords,
        QStringLiteral("导入数据不能作为 %1 件物品读回：文件%2的物品数将与其中的物品不符。")
            .arg(cells.size())
            .arg(QuotedPath(fileName)));
}

} // namespace

Outcome CheckAppendItemsRequest(const AppendItemsRequest &request) {
    if (const Outcome placement = CheckPlacement(request.Start, request.Size); !placement.ok())
        return placement;
    if (request.CopiesEach < 0)
        return Outcome::Failed(WriteResult::NegativeCount,
                               QStringLiteral("导入数量 %1 不是 0 或正整数。").arg(request.CopiesEach));
    const qint64 total = qint64(request.ItemTexts.size()) * request.CopiesEach;
    const int maxCount = CapacityFrom(request.Start, request.Size).MaxCount;
    if (total > maxCount)
        return DoesNotFit(request, maxCount, total);
    return Outcome();
}

ItemsEdit AppendItemsToStash(QByteArray old, const AppendItemsRequest &request, const QString &fileName) {
    ItemsEdit result;
    if (const Outcome checked = CheckAppendItemsRequest(request); !checked.ok()) {
        result.Edit.Result = checked;
        return result;
    }
    const int total = int(request.ItemTexts.size()) * request.CopiesEach;
    if (total == 0) {
        result.Edit.Bytes = std::move(old);
        return result;
    }
    if (const Outcome header =
            CheckHeader(old, AppendRequest{QString(), total, request.Size, request.Start}, fileName);
        !header.ok()) {
        result.Edit.Result = header;
        return result;
    }
    // Within the grid every row is small: the capacity rule held above.
    const QList<Cell> cells = PlacementCells(total, request.Size, request.Start);
    QByteArray bytes = std::move(old);
    for (qsizetype k = 0; k < request.ItemTexts.size(); ++k) {
        const QString &text = request.ItemTexts[k];
        std::optional<Outcome> problem = ItemProblem(request, text);
        if (!problem)
            if (const Outcome placed =
                    AppendItemAt(&bytes, text, cells.mid(result.Added, request.CopiesEach), fileName);
                !placed.ok())
                problem = placed;
        if (problem)
            result.Refused.append(ItemRefusal{int(k + 1), *problem});
        else
            result.Added += request.CopiesEach;
    }
    if (result.Added == 0) {
        result.Edit.Result = Outcome::Failed(
            WriteResult::NoItemTaken, QStringLiteral("%1 件物品都不能导入。").arg(request.ItemTexts.size()));
        return result;
    }
    WriteStashCount(bytes, *ReadStashCount(bytes) + result.Added);
    result.Edit.Bytes = std::move(bytes);
    return result;
}

StashEdit ResetStashBytes(QByteArrayView old, const QString &fileName) {
    if (!old.isEmpty() && !HasStashMagic(old))
        return Refused(WriteResult::NotStashToClear,
                       QStringLiteral("文件%1不是共享仓库文件（开头不是“JM”），清空会抹去其中的内容。")
                           .arg(QuotedPath(fileName)));
    return StashEdit{Outcome(), EmptyStashBytes()};
}

} // namespace varnok
