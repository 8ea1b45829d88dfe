// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemdatabase.h"
#include "ui/exacttextbox.h"

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnok {

// Where a shown item comes from: a row of the stash list or of the item database.
enum class ItemSource { Stash, Database };

// The details dialog: shows one item and gives back the database record to
// save. It knows nothing of the main window; whoever opens it appends the record.
class Form2 : public QDialog {
    Q_OBJECT

public:
    // shown is the item's record; for a stash item only its item text counts.
    Form2(const DatabaseRecord &shown, ItemSource source, QWidget *parent = nullptr);

    // The record to save, once Cmd_add has taken it; nothing when the dialog was closed.
    const std::optional<DatabaseRecord> &RecordToSave() const { return Saved; }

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
    void PlaceControls();
    void ConnectHandlers();
    void SelectSizeCode(const QString &code);
    void ShowName(const QString &name);
    bool FieldsFitDatabase(const DatabaseRecord &record);
    DatabaseRecord RecordFromControls() const;

    DatabaseRecord Shown;
    // A name too long to show whole: TXT_name shows its start, read-only.
    std::optional<QString> LargeName;
    // A stash item's text is saved in origin form.
    ItemSource Source;
    std::optional<DatabaseRecord> Saved;
};

} // namespace varnok
