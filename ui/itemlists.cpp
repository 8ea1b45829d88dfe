// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/itemlists.h"

#include "grid/twips.h"
#include "ui/fonts.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>

namespace varnok {

namespace {

// Paints at most the start of a cell's text. A record runs to the next record
// start or to the end of the file, so one cell can hold hundreds of millions of
// characters, and Qt's text layout takes seconds on such a text or crashes on
// it. The row keeps the whole text for the commands that read it.
class ShortTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr qsizetype MaxShownCharacters = 4096;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->text.size() > MaxShownCharacters) {
            option->text.truncate(MaxShownCharacters);
            option->text += QChar(0x2026);
        }
    }
};

// A list lays out all its rows whenever its geometry is worked out, tens of
// thousands for a large database, and keeps that layout in memory. A list on a
// page that is not shown leaves it until it is shown. The toolkit ends the
// program when it finds no memory for a layout, so it is asked for only once
// the memory is known to be there.
class ItemList final : public QTreeView {
public:
    using QTreeView::QTreeView;

    void doItemsLayout() override {
        const qsizetype rows = model() ? model()->rowCount() : 0;
        const auto *flat = dynamic_cast<const FlatListModel *>(model());
        if (LayoutFits(rows, flat ? flat->HeldBytes() : 0)) {
            RefusedRows = -1;
            QTreeView::doItemsLayout();
            return;
        }
        if (rows == RefusedRows)
            return;
        RefusedRows = rows;
        // Told after the layout, which may run inside a paint.
        if (Refused)
            QMetaObject::invokeMethod(
                this, [told = Refused, rows] { told(rows); }, Qt::QueuedConnection);
    }

    std::function<void(qsizetype)> Refused;

protected:
    void updateGeometries() override {
        if (isVisible())
            QTreeView::updateGeometries();
    }
    void showEvent(QShowEvent *event) override {
        QTreeView::showEvent(event);
        QTreeView::updateGeometries();
    }

private:
    qsizetype RefusedRows = -1;
};

} // namespace

bool LayoutFits(qsizetype rows, qsizetype heldBytes) {
    const qsizetype need = rows * LayoutBytesPerRow;
    if (need > LayoutBudgetBase + LayoutBudgetPerHeldByte * heldBytes)
        return false;
    // The layout grows by copying: room for half as much again.
    void *room = std::malloc(size_t(need + need / 2));
    std::free(room);
    return room != nullptr || need == 0;
}

void OnLayoutRefused(QTreeView *list, std::function<void(qsizetype rows)> refused) {
    if (auto *items = dynamic_cast<ItemList *>(list))
        items->Refused = std::move(refused);
}

QTreeView *MakeList(const char *name, QAbstractItemModel *model, const QList<int> &columnWidthsTwips,
                    qreal pointSize) {
    auto *list = new ItemList;
    list->setObjectName(QLatin1String(name));
    list->setModel(model);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setItemDelegate(new ShortTextDelegate(list));
    list->setFont(SongTi(pointSize));
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < columnWidthsTwips.size(); ++i)
        list->setColumnWidth(i, TwipsToPixels(columnWidthsTwips[i]));
    return list;
}

int SelectedRow(const QTreeView *list) {
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QList<int> SelectedRows(const QTreeView *list) {
    QList<int> rows;
    for (const QModelIndex &index : list->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SelectRow(QTreeView *list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    if (!index.isValid())
        return;
    // Through the selection model: the view's own setCurrentIndex would extend
    // the selection while a Shift key is down.
    if (list->isVisible()) {
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
        return;
    }
    // Making a row current lays out every row of the list at once, tens of
    // thousands for a large database, and keeps that layout in memory. A list
    // not on screen gets the selection only; Qt makes its first row the current
    // one when the list first takes the keyboard focus.
    list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void SelectFirstRow(QTreeView *list) {
    SelectRow(list, 0);
}

} // namespace varnok
