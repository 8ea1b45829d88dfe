#pragma once

#include "ui/exacttextbox.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnok {

class Form1;

// The details dialog: shows the selected item of the main window's current
// list and saves it as a new row of the item database.
class Form2 : public QDialog {
    Q_OBJECT

public:
    // Builds the controls and fills them from the main window (Form_Load).
    explicit Form2(Form1 &main, QWidget *parent = nullptr);

    // Controls, named as in the dialog's design.
    QLabel *Label1 = nullptr;
    QLineEdit *TXT_name = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *Combo_size = nullptr;
    QLabel *Label3 = nullptr;
    ExactTextBox *TXT_detail = nullptr;
    QLabel *Label4 = nullptr;
    ExactTextBox *TXT_data = nullptr;
    QPushButton *Cmd_add = nullptr;
    QPushButton *Cmd_close = nullptr;

public slots:
    void Form_Load();
    void Cmd_add_Click();
    void Cmd_close_Click();

private:
    void CreateControls();
    void ConnectHandlers();
    void FillFromStashRow();
    void FillFromDatabaseRow();
    void SelectSizeCode(const QString &code);
    bool FieldsFitDatabase(const QStringList &fields);
    QStringList RowToSave() const;

    Form1 &Main;
    // Whether the shown item came from the stash page; its item text is then saved in origin form.
    bool FromStash = true;
};

} // namespace varnok
