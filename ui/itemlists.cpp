#include "ui/itemlists.h"

#include "grid/twips.h"
#include "ui/fonts.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeWidget>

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

// A list row that keeps its texts itself. A plain item stores each text as a
// variant in lists of its own, several allocations a row, which shows when a
// list fills with tens of thousands of rows at start-up or at an open.
class TextRow final : public QTreeWidgetItem {
public:
    explicit TextRow(QStringList texts, int number = -1)
        : QTreeWidgetItem(UserType), Number(number), Texts(std::move(texts)) {}

    const int Number;

    QVariant data(int column, int role) const override {
        if (IsText(column, role))
            return Texts[column];
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant &value) override {
        if (!IsText(column, role)) {
            QTreeWidgetItem::setData(column, role, value);
            return;
        }
        Texts[column] = value.toString();
        emitDataChanged();
    }

private:
    bool IsText(int column, int role) const {
        return (role == Qt::DisplayRole || role == Qt::EditRole) && column >= 0 && column < Texts.size();
    }

    QStringList Texts;
};

} // namespace

QTreeWidget *MakeList(const char *name, const QList<ListColumn> &columns, qreal pointSize) {
    auto *list = new QTreeWidget;
    list->setObjectName(QLatin1String(name));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setItemDelegate(new ShortTextDelegate(list));
    list->setFont(SongTi(pointSize));
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QStringList captions;
    for (const ListColumn &column : columns)
        captions << column.Caption;
    list->setHeaderLabels(captions);
    for (int i = 0; i < columns.size(); ++i)
        list->setColumnWidth(i, TwipsToPixels(columns[i].WidthTwips));
    return list;
}

namespace {

void AddTextRows(QTreeWidget *list, QList<QStringList> rows, bool numbered) {
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (QStringList &cells : rows)
        items.append(new TextRow(std::move(cells), numbered ? int(items.size()) : -1));
    list->addTopLevelItems(items);
}

} // namespace

void AddRows(QTreeWidget *list, QList<QStringList> rows) {
    AddTextRows(list, std::move(rows), false);
}

void AddNumberedRows(QTreeWidget *list, QList<QStringList> rows) {
    AddTextRows(list, std::move(rows), true);
}

int RowNumber(const QTreeWidgetItem *row) {
    return row && row->type() == QTreeWidgetItem::UserType ? static_cast<const TextRow *>(row)->Number : -1;
}

void SelectFirstRow(QTreeWidget *list) {
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
}

QStringList DatabaseRowTexts(const DatabaseRecord &record) {
    return {record.Name, record.SizeCode, record.Description, record.ItemText};
}

DatabaseRecord DatabaseRecordOfRow(const QTreeWidgetItem *row) {
    return {row->text(DatabaseColumn::Name), row->text(DatabaseColumn::SizeCode),
            row->text(DatabaseColumn::Description), row->text(DatabaseColumn::ItemText)};
}

} // namespace varnok
