// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/placement.h"

#include <limits>

namespace varnok {

namespace {

// Only '1'-'9' count. '0' and any other character give 0, which ParseSizeCode takes as unreadable.
int CellDigit(QChar c) {
    return c.unicode() >= '1' && c.unicode() <= '9' ? c.unicode() - '0' : 0;
}

} // namespace

// Built once on the first call and shared by every caller.
const QStringList &SizeCodes() {
    static const QStringList codes{QStringLiteral("1X1"), QStringLiteral("1X2"), QStringLiteral("1X3"),
                                   QStringLiteral("1X4"), QStringLiteral("2X2"), QStringLiteral("2X3"),
                                   QStringLiteral("2X4")};
    return codes;
}

std::optional<ItemSize> ParseSizeCode(const QString &code) {
    if (code.isEmpty())
        return std::nullopt;
    // Characters between the first and the last are not read: "2-3" and "23" both give 2X3, and a
    // single "3" gives 3X3.
    const ItemSize size{CellDigit(code.front()), CellDigit(code.back())};
    if (size.W == 0 || size.H == 0)
        return std::nullopt;
    return size;
}

ImportSize SizeForImport(const QString &code) {
    // Only exact matches pass here; "1x4" is not in the list and goes on to the next branch.
    if (SizeCodes().contains(code))
        return {code, *ParseSizeCode(code), std::nullopt};
    if (const std::optional<ItemSize> size = ParseSizeCode(code)) {
        // The code is rewritten in the list's form, so "1x4" becomes "1X4", with a note that names
        // both.
        const QString taken = QStringLiteral("%1X%2").arg(size->W).arg(size->H);
        return {taken, *size,
                QStringLiteral("记录的尺寸代码“%1”不是七种尺寸代码之一。按第一个字符为宽、最后一个字符为高，"
                               "以 %2 计算可导入的数量；如果物品的实际尺寸不同，请在“占位”中选择。")
                    .arg(code, taken)};
    }
    const QString why =
        code.isEmpty() ? QStringLiteral("记录没有尺寸代码")
                       : QStringLiteral("记录的尺寸代码“%1”读不出宽和高（第一个和最后一个字符应是 1 到 9 "
                                        "的数字，如“2X3”）")
                             .arg(code);
    // ItemSize{} is 1 by 1, which matches the code "1X1" at the front of SizeCodes.
    return {SizeCodes().first(), ItemSize{},
            why + QStringLiteral("，以 1X1 计算可导入的数量；请在“占位”中选择物品的实际尺寸。")};
}

ImportSize SizeForItems(const QStringList &codes) {
    // With no items the result is a plain 1X1 with no note.
    if (codes.isEmpty())
        return SizeForImport(SizeCodes().first());
    // Starting from 0 does not lower the result, because SizeForImport gives every size at least
    // 1.
    ImportSize shared{QString(), ItemSize{0, 0}, std::nullopt};
    for (qsizetype k = 0; k < codes.size(); ++k) {
        const ImportSize taken = SizeForImport(codes[k]);
        shared.Size.W = qMax(shared.Size.W, taken.Size.W);
        shared.Size.H = qMax(shared.Size.H, taken.Size.H);
        if (taken.Note && !shared.Note)
            shared.Note = QStringLiteral("第 %1 件物品：%2").arg(k + 1).arg(*taken.Note);
    }
    // The code is rebuilt from the maxima and need not be one of the seven. "2X3" and "1X4" give
    // 2X4, while "3X1" alone gives 3X1.
    shared.Code = QStringLiteral("%1X%2").arg(shared.Size.W).arg(shared.Size.H);
    return shared;
}

Capacity CapacityFrom(Cell start, ItemSize size) {
    Capacity capacity;
    // Integer division drops a copy that only partly fits. Start (3, 0) with 2X3 gives (10-3)/2 =
    // 3 columns and 10/3 = 3 rows, so 9 copies.
    capacity.ColCount = (10 - start.X) / size.W;
    capacity.RowCount = (10 - start.Y) / size.H;
    capacity.MaxCount = capacity.ColCount * capacity.RowCount;
    return capacity;
}

QList<Cell> PlacementCells(int n, ItemSize size, Cell start) {
    QList<Cell> cells;
    ForEachCell(n, size, start, [&](int x, qint64 y) { cells.append(Cell{x, int(y)}); });
    return cells;
}

std::optional<qint64> CountFromText(const QString &typed) {
    // Beyond 18 digits the value no longer fits; any such number is far above every capacity.
    constexpr qsizetype MaxDigits = 18;
    // "3." is a whole number with its point, as the design reads it: the
    // user on the way to a fraction is not overruled at the point.
    const QString text = typed.endsWith(u'.') ? typed.chopped(1) : typed;
    // Only one trailing point is dropped. "." becomes empty, and "3.." still ends in a point, so
    // neither is a number.
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text)
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
    // 18 digits always fit in qint64. 19 or more saturate to its maximum, which is above any
    // capacity.
    if (text.size() > MaxDigits)
        return std::numeric_limits<qint64>::max();
    return text.toLongLong();
}

std::optional<int> CountWithin(const QString &text, int maxCount) {
    const std::optional<qint64> count = CountFromText(text);
    // With maxCount 9, "12" gives nullopt and "9." gives 9. The cast stays within int because the
    // count is at most maxCount.
    if (!count || *count > maxCount)
        return std::nullopt;
    return int(*count);
}

} // namespace varnok
