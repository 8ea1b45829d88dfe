// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/form3.h"

#include "core/placement.h"
#include "core/stashwriter.h"
#include "ui/dialogkit.h"
#include "ui/uitexts.h"
#include "ui/userdialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace varnok {

namespace {

// Joins the item texts with a newline in the order of the list, so line k of TXT_data, counted
// from 1, is item k; this is the numbering that the tooltip and RefusalText use. An empty list
// gives an empty string.
QString ItemTextLines(const QList<DatabaseRecord> &items) {
    QStringList texts;
    for (const DatabaseRecord &item : items)
        texts.append(item.ItemText);
    return texts.join(u'\n');
}

// Offers the cells 0 through 9 as text. UpdateCapacity reads a choice back with toInt on the entry
// text, so each entry's index equals its cell number.
QComboBox *CellCombo(QWidget *parent) {
    auto *combo = new QComboBox(parent);
    for (int cell = 0; cell <= 9; ++cell)
        combo->addItem(QString::number(cell));
    return combo;
}

} // namespace

// For one item Items stays empty, and Form_Load, UpdateCapacity, CountBound and Cmd_insert_Click
// all read an empty Items as the import of a single item. SizeCode is kept only for Form_Load to
// select.
Form3::Form3(const QString &stashPath, const QString &itemText, const QString &sizeCode, QWidget *parent)
    : QDialog(parent), StashPath(stashPath), ItemText(itemText), SizeCode(sizeCode) {
    MakeFixedDialog(this, QStringLiteral("导入共享仓库"), 3525, 4845);
    CreateControls();
    PlaceControls();
    ConnectHandlers();
    Form_Load();
}

// SizeCode stays empty here, because Form_Load takes the footprint from every item's own size
// code. The tooltip numbers the items from 1, shows a placeholder for an empty name, and adds each
// size code.
Form3::Form3(const QString &stashPath, const QList<DatabaseRecord> &items, QWidget *parent)
    : QDialog(parent), StashPath(stashPath), ItemText(ItemTextLines(items)), Items(items) {
    MakeFixedDialog(this, QStringLiteral("导入共享仓库"), 3525, 4845);
    CreateControls();
    PlaceControls();
    ConnectHandlers();
    QStringList named;
    for (qsizetype k = 0; k < items.size(); ++k)
        named.append(
            QStringLiteral("%1. %2（%3）")
                .arg(k + 1)
                .arg(items[k].Name.isEmpty() ? QStringLiteral("未命名") : items[k].Name, items[k].SizeCode));
    TXT_data->setToolTip(named.join(u'\n'));
    Form_Load();
    // The items are what was pasted: to change them, paste again. (Showing
    // the text sets the box's own read-only state, so this comes after it.)
    TXT_data->setReadOnly(true);
}

// The free function has to be named with its namespace: inside the class an unqualified
// CountFromText finds this member, and the member would then call itself.
std::optional<qint64> Form3::CountFromText(const QString &text) {
    return varnok::CountFromText(text);
}

void Form3::CreateControls() {
    Label1 = Named(new QLabel(QStringLiteral("导入位置："), this), "Label1");
    Label2 = Named(new QLabel(QStringLiteral("X:"), this), "Label2");
    Combo_X = Named(CellCombo(this), "Combo_X");
    Label3 = Named(new QLabel(QStringLiteral("Y:"), this), "Label3");
    Combo_Y = Named(CellCombo(this), "Combo_Y");
    Label5 = Named(new QLabel(QStringLiteral("占位："), this), "Label5");
    Combo_size = Named(new QComboBox(this), "Combo_size");
    Combo_size->addItems(SizeCodes());
    Label4 = Named(new QLabel(QStringLiteral("导入数量："), this), "Label4");
    TXT_num = Named(new QLineEdit(this), "TXT_num");
    Label6 = Named(new QLabel(QStringLiteral("导入数据："), this), "Label6");
    TXT_data = Named(new ExactTextBox(this), "TXT_data");
    // Item text has no spaces to break at; wrapping it as words takes a minute
    // on a record of half a megabyte, breaking it anywhere takes a moment.
    TXT_data->setWordWrapMode(QTextOption::WrapAnywhere);
    Cmd_insert = Named(DialogButton(QStringLiteral("导入"), this), "Cmd_insert");
    Cmd_close = Named(DialogButton(QStringLiteral("关闭"), this), "Cmd_close");
}

void Form3::PlaceControls() {
    PlaceInTwips(Label1, 120, 120, 1095, 255);
    PlaceInTwips(Label2, 120, 480, 375, 255);
    PlaceInTwips(Combo_X, 720, 480, 855, 300);
    PlaceInTwips(Label3, 1920, 480, 495, 255);
    PlaceInTwips(Combo_Y, 2400, 480, 975, 300);
    PlaceInTwips(Label5, 120, 1080, 735, 375);
    PlaceInTwips(Combo_size, 1320, 1080, 1575, 300);
    PlaceInTwips(Label4, 120, 1800, 1095, 255);
    PlaceInTwips(TXT_num, 1440, 1680, 1455, 375);
    PlaceInTwips(Label6, 120, 2280, 1095, 255);
    PlaceInTwips(TXT_data, 240, 2760, 2895, 1215);
    PlaceInTwips(Cmd_insert, 360, 4320, 1215, 375);
    PlaceInTwips(Cmd_close, 2040, 4320, 1215, 375);

    setTabOrder(Combo_X, Combo_Y);
    setTabOrder(Combo_Y, Combo_size);
    setTabOrder(Combo_size, Cmd_insert);
    setTabOrder(Cmd_insert, TXT_data);
    setTabOrder(TXT_data, TXT_num);
    setTabOrder(TXT_num, Cmd_close);
}

void Form3::ConnectHandlers() {
    // activated is a pick by the user, also of the entry already shown;
    // currentIndexChanged also covers entries chosen by the program.
    for (QComboBox *combo : {Combo_size, Combo_X, Combo_Y}) {
        // Each combo has its own slot. Both signals lead to it, so picking the entry already shown
        // also recomputes the capacity. Each slot does nothing while Loaded is false.
        const auto handler = combo == Combo_size ? &Form3::Combo_size_Click
                             : combo == Combo_X  ? &Form3::Combo_X_Click
                                                 : &Form3::Combo_Y_Click;
        connect(combo, &QComboBox::activated, this, handler);
        connect(combo, &QComboBox::currentIndexChanged, this, handler);
    }
    connect(TXT_num, &QLineEdit::textChanged, this, &Form3::TXT_num_Change);
    connect(Cmd_insert, &QPushButton::clicked, this, &Form3::Cmd_insert_Click);
    connect(Cmd_close, &QPushButton::clicked, this, &Form3::Cmd_close_Click);
}

// Loaded is false while the combos are set, so the currentIndexChanged calls this causes are
// ignored. One UpdateCapacity then runs at the end, after the size and text are in place. One item
// takes its code through SizeForImport; several items take one footprint from SizeForItems over
// all of their codes.
void Form3::Form_Load() {
    Loaded = false;
    Combo_X->setCurrentIndex(0);
    Combo_Y->setCurrentIndex(0);
    if (Items.isEmpty()) {
        SelectSizeCode(SizeCode);
    } else {
        QStringList codes;
        for (const DatabaseRecord &item : Items)
            codes.append(item.SizeCode);
        SelectSize(SizeForItems(codes));
    }
    TXT_data->SetExactText(ItemText);
    Loaded = true;
    UpdateCapacity();
}

// A size code of a hand-edited database that is none of the seven is read
// by the design's rule where it can be (shown as an entry of its own), else
// taken as 1X1; the capacity follows the entry shown, and SizeNote says why.
void Form3::SelectSizeCode(const QString &code) {
    SelectSize(SizeForImport(code));
}

// When taken.Code is not yet an entry, it is appended so that the findText below finds it;
// otherwise findText would return -1 and the combo would show nothing. Note takes whatever taken
// carries, each time this runs.
void Form3::SelectSize(const ImportSize &taken) {
    if (Combo_size->findText(taken.Code) < 0)
        Combo_size->addItem(taken.Code);
    Combo_size->setCurrentIndex(Combo_size->findText(taken.Code));
    Note = taken.Note;
}

// A size code that does not parse falls back to a default-constructed ItemSize. Setting TXT_num
// fires textChanged, so TXT_num_Change then checks the new count against CountBound. One item is
// offered every copy that fits; several items are offered one copy of each.
void Form3::UpdateCapacity() {
    const ItemSize size = ParseSizeCode(Combo_size->currentText()).value_or(ItemSize());
    ItemW = size.W;
    ItemH = size.H;
    StartX = Combo_X->currentText().toInt();
    StartY = Combo_Y->currentText().toInt();
    const Capacity capacity = CapacityFrom(Cell{StartX, StartY}, size);
    ColCount = capacity.ColCount;
    RowCount = capacity.RowCount;
    MaxCount = capacity.MaxCount;
    TXT_num->setText(QString::number(Items.isEmpty() ? MaxCount : 1));
}

// Several items share the copies that fit; one of each is always allowed,
// so that items that do not fit are refused with the reason.
int Form3::CountBound() const {
    // The copies that fit are split evenly among the items, rounded down. For example, MaxCount 10
    // with 3 items allows 3 each. MaxCount 2 with 3 items gives 0, which is raised to 1.
    return Items.isEmpty() ? MaxCount : qMax(1, MaxCount / ItemCount());
}

void Form3::Combo_size_Click() {
    if (Loaded)
        UpdateCapacity();
}

void Form3::Combo_X_Click() {
    if (Loaded)
        UpdateCapacity();
}

void Form3::Combo_Y_Click() {
    if (Loaded)
        UpdateCapacity();
}

// Any text that CountWithin rejects for the current bound is replaced by the bound itself. Because
// setText fires textChanged again, this slot runs once more on the new text.
void Form3::TXT_num_Change() {
    if (!CountWithin(TXT_num->text(), CountBound()))
        TXT_num->setText(QString::number(CountBound()));
}

void Form3::Cmd_insert_Click() {
    // Several items go through CommitItems. One item is written through Write when WriteThrough
    // set it; otherwise its copies are appended to the file at StashPath, with Versions keeping
    // the replaced content.
    const std::optional<int> count = CountWithin(TXT_num->text(), CountBound());
    if (!count) {
        // The count rule runs on every change, so this is only a safety net.
        TXT_num_Change();
        return;
    }
    if (!Items.isEmpty()) {
        CommitItems(*count);
        return;
    }
    QString reason;
    const WriteResult result =
        Write ? Write(TXT_data->ExactText(), *count, ItemW, ItemH, StartX, StartY, &reason)
              : AppendCopies(StashPath, TXT_data->ExactText(), *count, ItemW, ItemH, StartX, StartY, &reason,
                             Versions);
    // Only Done sets Imported and closes the dialog. Missing shows the file-missing text with no
    // title. OddLength returns here without a message. Every other result shows the writer's
    // reason, or the generic text when the reason is empty.
    switch (result) {
    case WriteResult::Done:
        Done = true;
        accept();
        return;
    case WriteResult::Missing:
        UserDialogs::Current().Message(this, FileMissingText, QString());
        return;
    case WriteResult::OddLength:
        return;
    default:
        ShowWriteFailure(reason);
        return;
    }
}

// copiesEach applies to every item, and all of them share one footprint and one start cell. The
// result is kept in Appended so that ItemsResult can read it after the dialog closes. On failure,
// the message puts the overall reason first, then one line for each refused item.
void Form3::CommitItems(int copiesEach) {
    QStringList texts;
    for (const DatabaseRecord &item : Items)
        texts.append(item.ItemText);
    const AppendItemsRequest request{texts, copiesEach, ItemSize{ItemW, ItemH}, Cell{StartX, StartY}};
    Appended = WriteItems ? WriteItems(request) : AppendItemsToFile(StashPath, request, Versions);
    switch (Appended.Result.Result) {
    case WriteResult::Done:
        Done = true;
        accept();
        return;
    case WriteResult::Missing:
        UserDialogs::Current().Message(this, FileMissingText, QString());
        return;
    default: {
        QStringList said{Appended.Result.Reason};
        for (const ItemRefusal &refusal : Appended.Refused)
            said.append(RefusalText(refusal));
        ShowWriteFailure(said.join(u'\n'));
        return;
    }
    }
}

// Number is the item's line in TXT_data, counted from 1. Items.value gives a default record for an
// index out of range, so the name is then empty and the quoted part is left out.
QString Form3::RefusalText(const ItemRefusal &refusal) const {
    const QString &name = Items.value(refusal.Number - 1).Name;
    return QStringLiteral("导入数据第 %1 行的物品%2没有导入：%3")
        .arg(refusal.Number)
        .arg(name.isEmpty() ? QString() : QStringLiteral("“%1”").arg(name), refusal.Why.Reason);
}

// Every failure message starts by saying that nothing was imported. An empty reason is replaced by
// the generic write-failure text.
void Form3::ShowWriteFailure(const QString &reason) {
    const QString cause = reason.isEmpty() ? QStringLiteral("写入共享仓库文件失败。") : reason;
    UserDialogs::Current().Message(this, QStringLiteral("没有导入任何物品：%1").arg(cause), StashTitle);
}

// Done stays false, so Imported reports no import.
void Form3::Cmd_close_Click() {
    reject();
}

} // namespace varnok
