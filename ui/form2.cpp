#include "ui/form2.h"

#include "core/itemdatabase.h"
#include "core/itemrecord.h"
#include "ui/dialogparts.h"
#include "ui/exacttextbox.h"
#include "ui/form1.h"
#include "ui/userdialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <limits>

namespace varnok {

namespace {

// Stash list columns: X, Y, item text. Database list columns: name, size code, description, item text.
constexpr int StashItemTextColumn = 2;
constexpr int NameColumn = 0;
constexpr int SizeCodeColumn = 1;
constexpr int DescriptionColumn = 2;
constexpr int ItemTextColumn = 3;

QPushButton *DialogButton(const QString &caption, QWidget *parent) {
    auto *button = new QPushButton(caption, parent);
    // Enter in a text box must not save behind the user's back.
    button->setAutoDefault(false);
    return button;
}

template <typename Widget> Widget *Named(Widget *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// database.txt ends every line in CR LF and has no way to quote one, so no line
// break of any kind may enter a field.
bool FieldFits(const QString &field, QString *problem) {
    if (field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
        *problem = QStringLiteral("不能含有换行");
        return false;
    }
    return FieldFitsDatabase(field, problem);
}

} // namespace

Form2::Form2(Form1 &main, QWidget *parent) : QDialog(parent), Main(main) {
    MakeFixedDialog(this, QStringLiteral("详细信息"), 3810, 6060);
    CreateControls();
    ConnectHandlers();
    Form_Load();
    CentreOver(this, Main);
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
    TXT_name->clear();
    TXT_detail->SetExactText(QString());
    TXT_data->SetExactText(QString());
    FromStash = !DatabasePageShown(Main);
    if (FromStash)
        FillFromStashRow();
    else
        FillFromDatabaseRow();
}

void Form2::FillFromStashRow() {
    SelectSizeCode(SizeCodes().first());
    if (const QTreeWidgetItem *row = Form1::SelectedRow(Main.LV_stash))
        TXT_data->SetExactText(row->text(StashItemTextColumn));
}

void Form2::FillFromDatabaseRow() {
    const QTreeWidgetItem *row = Form1::SelectedRow(Main.LV_database);
    if (!row) {
        SelectSizeCode(SizeCodes().first());
        return;
    }
    TXT_name->setText(row->text(NameColumn));
    SelectSizeCode(row->text(SizeCodeColumn));
    TXT_detail->SetExactText(row->text(DescriptionColumn));
    TXT_data->SetExactText(row->text(ItemTextColumn));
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

QStringList Form2::RowToSave() const {
    const QString data = TXT_data->ExactText();
    return {TXT_name->text(), Combo_size->currentText(), TXT_detail->ExactText(),
            FromStash ? ToOriginForm(data) : data};
}

bool Form2::FieldsFitDatabase(const QStringList &fields) {
    static const QStringList captions{QStringLiteral("名称"), QStringLiteral("占位大小"),
                                      QStringLiteral("描述"), QStringLiteral("数据")};
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QString problem;
        if (!FieldFits(fields[i], &problem)) {
            UserDialogs::Current().Message(
                this, QStringLiteral("%1%2，物品数据库无法保存。请修改后再保存。").arg(captions[i], problem),
                QStringLiteral("Zelk"));
            return false;
        }
    }
    return true;
}

void Form2::Cmd_add_Click() {
    const QStringList row = RowToSave();
    if (!FieldsFitDatabase(row))
        return;
    // Appended as the last row without touching the list's selection.
    new QTreeWidgetItem(Main.LV_database, row);
    accept();
}

void Form2::Cmd_close_Click() {
    reject();
}

} // namespace varnok
