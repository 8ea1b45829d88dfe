// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/form2.h"

#include "core/itemrecord.h"
#include "core/placement.h"
#include "ui/dialogkit.h"
#include "ui/uitexts.h"
#include "ui/userdialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace varnok {

Form2::Form2(const DatabaseRecord &shown, ItemSource source, QWidget *parent)
    : QDialog(parent), Shown(shown), Source(source) {
    MakeFixedDialog(this, QStringLiteral("详细信息"), 3810, 6060);
    CreateControls();
    PlaceControls();
    ConnectHandlers();
    Form_Load();
}

void Form2::CreateControls() {
    Label1 = Named(new QLabel(QStringLiteral("名称："), this), "Label1");
    TXT_name = Named(new QLineEdit(this), "TXT_name");
    // A hand-edited database can hold longer names than a line edit takes by default.
    TXT_name->setMaxLength(std::numeric_limits<int>::max());
    Label2 = Named(new QLabel(QStringLiteral("占位大小："), this), "Label2");
    Combo_size = Named(new QComboBox(this), "Combo_size");
    Combo_size->addItems(SizeCodes());
    Label3 = Named(new QLabel(QStringLiteral("描述："), this), "Label3");
    TXT_detail = Named(new ExactTextBox(this), "TXT_detail");
    Label4 = Named(new QLabel(QStringLiteral("数据："), this), "Label4");
    TXT_data = Named(new ExactTextBox(this), "TXT_data");
    // Item text has no spaces to break at; wrapping it as words takes a minute
    // on a record of half a megabyte, breaking it anywhere takes a moment.
    TXT_data->setWordWrapMode(QTextOption::WrapAnywhere);
    Cmd_add = Named(DialogButton(QStringLiteral("保存到数据库"), this), "Cmd_add");
    Cmd_close = Named(DialogButton(QStringLiteral("关闭"), this), "Cmd_close");
}

void Form2::PlaceControls() {
    PlaceInTwips(Label1, 240, 240, 855, 255);
    PlaceInTwips(TXT_name, 1680, 120, 1695, 375);
    PlaceInTwips(Label2, 240, 960, 1095, 255);
    PlaceInTwips(Combo_size, 1680, 840, 1575, 300);
    PlaceInTwips(Label3, 240, 1680, 975, 255);
    PlaceInTwips(TXT_detail, 360, 2160, 3135, 975);
    PlaceInTwips(Label4, 360, 3480, 855, 375);
    PlaceInTwips(TXT_data, 240, 3960, 3255, 1215);
    PlaceInTwips(Cmd_add, 480, 5400, 1335, 615);
    PlaceInTwips(Cmd_close, 2160, 5400, 1215, 615);

    setTabOrder(TXT_name, Combo_size);
    setTabOrder(Combo_size, TXT_detail);
    setTabOrder(TXT_detail, TXT_data);
    setTabOrder(TXT_data, Cmd_add);
    setTabOrder(Cmd_add, Cmd_close);
}

void Form2::ConnectHandlers() {
    connect(Cmd_add, &QPushButton::clicked, this, &Form2::Cmd_add_Click);
    connect(Cmd_close, &QPushButton::clicked, this, &Form2::Cmd_close_Click);
}

void Form2::Form_Load() {
    Saved.reset();
    if (Source == ItemSource::Stash) {
        // A stash item has no name, description or recorded size: the user picks them.
        ShowName(QString());
        SelectSizeCode(SizeCodes().first());
        TXT_detail->SetExactText(QString());
    } else {
        ShowName(Shown.Name);
        SelectSizeCode(Shown.SizeCode);
        TXT_detail->SetExactText(Shown.Description);
    }
    TXT_data->SetExactText(Shown.ItemText);
}

// A name of megabytes is kept whole for the save and shown by its start: a
// line box lays out its whole text at once.
void Form2::ShowName(const QString &name) {
    const bool large = ExactTextBox::IsLargeText(name);
    LargeName = large ? std::optional<QString>(name) : std::nullopt;
    TXT_name->setReadOnly(large);
    const qsizetype shown = ExactTextBox::ChunkLength;
    TXT_name->setText(large ? name.left(shown) + ExactTextBox::StartOnlyNote(name, shown) : name);
    if (large)
        TXT_name->setCursorPosition(0);
}

// A size code of a hand-edited database that is none of the seven is shown as an
// extra last entry, so that saving the record unchanged keeps it as it was.
void Form2::SelectSizeCode(const QString &code) {
    while (Combo_size->count() > SizeCodes().size())
        Combo_size->removeItem(Combo_size->count() - 1);
    if (!SizeCodes().contains(code))
        Combo_size->addItem(code);
    Combo_size->setCurrentIndex(Combo_size->findText(code, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

DatabaseRecord Form2::RecordFromControls() const {
    const QString data = TXT_data->ExactText();
    return {LargeName ? *LargeName : TXT_name->text(), Combo_size->currentText(), TXT_detail->ExactText(),
            Source == ItemSource::Stash ? ToOriginForm(data) : data};
}

bool Form2::FieldsFitDatabase(const DatabaseRecord &record) {
    const QList<std::pair<QString, QString>> fields{{QStringLiteral("名称"), record.Name},
                                                    {QStringLiteral("占位大小"), record.SizeCode},
                                                    {QStringLiteral("描述"), record.Description},
                                                    {QStringLiteral("数据"), record.ItemText}};
    for (const auto &[caption, field] : fields) {
        QString problem;
        if (!FieldFitsDatabase(field, &problem)) {
            UserDialogs::Current().Message(
                this, QStringLiteral("%1%2，物品数据库无法保存。请修改后再保存。").arg(caption, problem),
                StashTitle);
            return false;
        }
    }
    return true;
}

void Form2::Cmd_add_Click() {
    DatabaseRecord record = RecordFromControls();
    if (!FieldsFitDatabase(record))
        return;
    Saved = std::move(record);
    accept();
}

void Form2::Cmd_close_Click() {
    reject();
}

} // namespace varnok
