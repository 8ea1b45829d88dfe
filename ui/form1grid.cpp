// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/form1.h"

#include "core/itemrecord.h"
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

std::optional<QPoint> Form1::RowCell(int row) const {
    if (row < 0 || row >= StashRows->rowCount())
        return std::nullopt;
    const RecordPlace &place = StashRows->Place(row);
    return QPoint(place.X, place.Y);
}

QList<int> Form1::RowsOfCell(const QPoint &cell) const {
    QList<int> rows;
    for (int row = 0; row < StashRows->rowCount(); ++row)
        if (RowCell(row) == cell)
            rows.append(row);
    return rows;
}

int Form1::RowStartingAt(qsizetype first) const {
    int row = 0;
    while (row < StashRows->rowCount() && StashRows->Place(row).First != first)
        ++row;
    return row;
}

void Form1::Pic_stash_CellClick(int x, int y) {
    const QList<int> rows = RowsOfCell(QPoint(x, y));
    if (rows.isEmpty())
        return;
    // indexOf gives -1 when the selected row lies elsewhere: the cell's first row.
    const int next = rows[(rows.indexOf(SelectedRow(LV_stash)) + 1) % rows.size()];
    SSTab1->setCurrentIndex(0);
    SelectRow(LV_stash, next);
    LV_stash->scrollTo(StashRows->index(next, 0));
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
    const int row = SelectedRow(LV_stash);
    if (row < 0)
        return;
    const StashRecord chosen = StashRows->Record(row);
    const QString question = QStringLiteral("从共享仓库文件中删除格子 X %1, Y %2 的这件物品？\n%3")
                                 .arg(chosen.X)
                                 .arg(chosen.Y)
                                 .arg(chosen.ItemText.left(StashGrid::KeptLabelLength));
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
// records' places: a row deleted from the list keeps its label beside its cross.
void Form1::ShowStashOnGrid() {
    const StashPlaces &scan = StashDoc->Scan();
    if (StashDoc->ReadSucceeded() && scan.Outcome != ScanOutcome::BadMagic) {
        Pic_stash->DrawGrid();
        for (const RecordPlace &place : scan.Places)
            Pic_stash->MarkCell(place.X, place.Y);
        Pic_stash->SetLabels([bytes = StashDoc->Bytes(), places = scan.Places](qsizetype mark) {
            // One byte more than a tooltip shows tells it that the text goes on.
            const RecordPlace &place = places[mark];
            const qsizetype shown = StashGrid::KeptLabelLength / 2 + 1;
            return ToItemText(bytes, place.First, qMin(place.Last, place.First + shown - 1));
        });
    }
    HighlightSelectedCell();
}

} // namespace varnok
