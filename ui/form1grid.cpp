// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/form1.h"

#include "core/countrepair.h"
#include "core/itemrecord.h"
#include "core/wholefile.h"
#include "document/itemnames.h"
#include "document/stashdocument.h"
#include "document/stashmodel.h"
#include "grid/stashgrid.h"
#include "ui/form1parts.h"
#include "ui/itemlists.h"
#include "ui/uitexts.h"

#include <QTabWidget>
#include <QTreeView>

// The grid and the stash list as one view: a cell's click selects its rows,
// the selected row's cell is highlighted, and what the stash document reads
// is drawn.
namespace varnok {

namespace {

// How much of the item text the removal's question shows.
constexpr int kQuestionHexDigits = 16;

} // namespace

std::optional<QPoint> Form1::RowCell(int row) const {
    if (row < 0 || row >= StashRows->rowCount())
        return std::nullopt;
    const RecordPlace &place = StashRows->Place(row);
    return QPoint(place.X, place.Y);
}

QList<int> Form1::RowsWhere(const std::function<bool(const QPoint &cell)> &holds) const {
    QList<int> rows;
    for (int row = 0; row < StashRows->rowCount(); ++row)
        if (holds(*RowCell(row)))
            rows.append(row);
    return rows;
}

QList<int> Form1::RowsOfCell(const QPoint &cell) const {
    return RowsWhere([&](const QPoint &rowCell) { return rowCell == cell; });
}

int Form1::RowStartingAt(qsizetype first) const {
    int row = 0;
    while (row < StashRows->rowCount() && StashRows->Place(row).First != first)
        ++row;
    return row;
}

void Form1::Pic_stash_CellClick(int x, int y) {
    SelectNextOf(RowsOfCell(QPoint(x, y)));
}

void Form1::Pic_stash_OutsideClick() {
    SelectNextOf(RowsWhere(
        [](const QPoint &cell) { return cell.x() < 0 || cell.x() > 9 || cell.y() < 0 || cell.y() > 9; }));
}

// The grid then has the keyboard, and the stash list's keys act on the row from it.
void Form1::SelectNextOf(const QList<int> &rows) {
    if (rows.isEmpty())
        return;
    // indexOf gives -1 when the selected row lies elsewhere: the first of the rows.
    const int next = rows[(rows.indexOf(SelectedRow(LV_stash)) + 1) % rows.size()];
    SSTab1->setCurrentIndex(0);
    SelectRow(LV_stash, next);
    LV_stash->scrollTo(StashRows->index(next, 0));
    Pic_stash->setFocus(Qt::MouseFocusReason);
}

void Form1::HighlightSelectedCell() {
    if (const std::optional<QPoint> cell = RowCell(SelectedRow(LV_stash)))
        Pic_stash->SetHighlight(cell->x(), cell->y());
    else
        Pic_stash->ClearHighlight();
}

void Form1::SelectStashRowAt(int index) {
    const int count = StashRows->rowCount();
    if (count == 0)
        return;
    const int row = qBound(0, index, count - 1);
    SelectRow(LV_stash, row);
    LV_stash->scrollTo(StashRows->index(row, 0));
}

void Form1::SelectStashCell(const QPoint &cell) {
    const QList<int> rows = RowsOfCell(cell);
    if (rows.isEmpty())
        SelectFirstRow(LV_stash);
    else
        SelectRow(LV_stash, rows.first());
}

void Form1::StashChangedOnDisk() {
    const std::optional<QPoint> cell = RowCell(SelectedRow(LV_stash));
    const Outcome reloaded = StashDoc->ReloadQuietly();
    // The grid shows what the list shows: a file gone or no longer a stash
    // leaves neither rows nor crosses (the open command keeps its own rule).
    if (!reloaded.ok())
        Pic_stash->DrawGrid();
    if (!reloaded.ok() && !ChangeFailureTold)
        Tell(this, reloaded.Reason, StashTitle);
    ChangeFailureTold = !reloaded.ok();
    if (!reloaded.ok())
        return;
    if (cell)
        SelectStashCell(*cell);
    else
        SelectFirstRow(LV_stash);
}

void Form1::RemoveFromStash() {
    if (const QList<int> rows = SelectedRows(LV_stash); rows.size() > 1) {
        RemoveSeveralFromStash(rows);
        return;
    }
    const int row = SelectedRow(LV_stash);
    if (row < 0)
        return;
    const StashRecord chosen = StashRows->Record(row);
    QString question = QStringLiteral("从共享仓库文件中删除格子 X %1, Y %2 的这件物品？\n%3")
                           .arg(chosen.X)
                           .arg(chosen.Y)
                           .arg(chosen.ItemText.left(kQuestionHexDigits));
    if (StashDoc->MayBeHalfOfSplitItem(row))
        question.prepend(QStringLiteral(
            "注意：修复物品数量时多数出的记录与它前面的一条可能原本是同一件物品（物品数据中恰好含有"
            "物品的开始标记，读取时被拆成了两条）。删除其中一条只会去掉这件物品的一半，另一半会留下"
            "成为一件假物品。\n\n"));
    if (!UserDialogs::Current().AskYesNo(this, question, StashTitle))
        return;
    const Outcome removed = StashDoc->RemoveRow(row);
    if (!removed.ok()) {
        Tell(this, removed.Reason, StashTitle);
        return;
    }
    if (const Outcome reloaded = StashDoc->ReloadQuietly(); !reloaded.ok())
        Tell(this, reloaded.Reason, StashTitle);
    // The file now lists every record in file order: the one after the removed
    // record stands at its place.
    SSTab1->setCurrentIndex(0);
    SelectStashRowAt(RowStartingAt(chosen.First));
}

// The grid shows every record that a read found, also when the list shows
// none; a file without the header leaves the grid as it was, and so does a
// file that could not be read. The grid's labels share the bytes and the
// records' places: a row deleted from the list keeps its label beside its
// cross. A label names its item as the stash list's row does in its tooltip.
void Form1::ShowStashOnGrid() {
    const StashPlaces &scan = StashDoc->Scan();
    if (StashDoc->ReadSucceeded() && scan.Outcome != ScanOutcome::BadMagic) {
        Pic_stash->DrawGrid();
        for (const RecordPlace &place : scan.Places)
            Pic_stash->MarkCell(place.X, place.Y);
        Pic_stash->SetLabels(
            [bytes = StashDoc->Bytes(), places = scan.Places, names = Names](qsizetype mark) {
                const RecordPlace &place = places[mark];
                const QByteArrayView record =
                    QByteArrayView(bytes).sliced(place.First - 1, place.Last - place.First + 1);
                return ItemLine(names->FindRecord(record), record);
            });
    }
    HighlightSelectedCell();
}

namespace {

// The records found, with the ones a repair would count extra marked: where a
// start pattern inside an item's bytes split it, the extra one and the one
// before it are its two halves. A long list shows those records only.
QString SplitItemWarning(const QList<qsizetype> &extra, const QByteArray &bytes, const StashPlaces &scan) {
    constexpr qsizetype MaxLines = 20;
    QString text =
        QStringLiteral(
            "多出的 %1 件很可能不是新物品：某件物品的数据中恰好含有物品的开始标记，读取时被拆成了"
            "两条记录。把数量改为找到的数目会把半件物品当作一件写进文件头，删除时也只会删掉一半。\n"
            "找到的记录（标有“多出”的是比文件头多数出的）：\n")
            .arg(extra.size());
    QList<qsizetype> shown;
    for (qsizetype i = 0; i < scan.Places.size(); ++i)
        if (scan.Places.size() <= MaxLines || MayBeHalfOfSplitItem(extra, i))
            shown.append(i);
    for (qsizetype n = 0; n < shown.size() && n < MaxLines; ++n) {
        const RecordPlace &place = scan.Places[shown[n]];
        const QByteArray head = bytes.mid(place.First - 1, qMin<qsizetype>(8, place.Last - place.First + 1));
        text += QStringLiteral("%1. 格子 X %2, Y %3：%4…%5\n")
                    .arg(shown[n] + 1)
                    .arg(place.X)
                    .arg(place.Y)
                    .arg(QString::fromLatin1(head.toHex(' ').toUpper()),
                         extra.contains(shown[n]) ? QStringLiteral("（多出）") : QString());
    }
    if (shown.size() > MaxLines)
        text += QStringLiteral("……另有 %1 条\n").arg(shown.size() - MaxLines);
    return text;
}

} // namespace

bool Form1::CanRepairCount() const {
    const StashPlaces &scan = StashDoc->Scan();
    return StashDoc->ReadSucceeded() && scan.Outcome == ScanOutcome::CountMismatch &&
           !scan.Places.isEmpty() && !FoundPastLimit(scan);
}

// Only the count in the header changes; the reload shows the stash as it now reads.
void Form1::RepairStashCount() {
    if (!CanRepairCount())
        return;
    const StashPlaces &scan = StashDoc->Scan();
    const QString found = QString::number(scan.Places.size());
    // One arg() for all: a path may hold "%2" itself.
    QString question = QStringLiteral("文件%1的文件头记录了 %2 件物品，实际找到 %3 件。\n")
                           .arg(QuotedPath(StashDoc->Path()), QString::number(scan.DeclaredCount), found);
    const QList<qsizetype> extra = RecordsCountedExtra(scan);
    if (!extra.isEmpty())
        question += SplitItemWarning(extra, StashDoc->Bytes(), scan);
    question += QStringLiteral("把文件头的物品数量改为 %1？文件的其他内容不变。").arg(found);
    if (!UserDialogs::Current().AskYesNo(this, question, StashTitle))
        return;
    if (const Outcome repaired = StashDoc->RepairCount(); !repaired.ok()) {
        Tell(this, repaired.Reason, StashTitle);
        return;
    }
    ReloadStash();
}

} // namespace varnok
