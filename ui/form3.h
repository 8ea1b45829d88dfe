// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/results.h"
#include "core/wholefile.h"
#include "ui/exacttextbox.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnok {

// The import dialog: appends copies of one item to a stash file and tells
// whether it did. It knows nothing of the main window.
class Form3 : public QDialog {
    Q_OBJECT

public:
    // stashPath names the file to append to; itemText and sizeCode are the item
    // as the dialog first shows it. Builds the controls and fills them (Form_Load).
    Form3(const QString &stashPath, const QString &itemText, const QString &sizeCode,
          QWidget *parent = nullptr);

    // The import keeps the content it replaces through the observer (a version store).
    void KeepVersionsWith(ReplaceObserver *observer) { Versions = observer; }
    // The write of the import, in place of appending to the file at stashPath:
    // the open stash's own operation, say.
    using Writer = std::function<WriteResult(const QString &itemText, int count, int itemW, int itemH,
                                             int startX, int startY, QString *reason)>;
    void WriteThrough(Writer writer) { Write = std::move(writer); }

    // True once an import was completed; the dialog has then closed.
    bool Imported() const { return Done; }
    // Which size code the dialog took and why, when it is not the one given.
    const std::optional<QString> &SizeNote() const { return Note; }

    // The number of copies that a count text stands for: plain ASCII decimal
    // digits only. A sign, a fraction, an exponent, spaces or other digits are
    // not a number, so no such text ever reaches the writer.
    static std::optional<qint64> CountFromText(const QString &text);

    // Controls, named as in the dialog's design.
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *Combo_X = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *Combo_Y = nullptr;
    QLabel *Label5 = nullptr;
    QComboBox *Combo_size = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *TXT_num = nullptr;
    QLabel *Label6 = nullptr;
    ExactTextBox *TXT_data = nullptr;
    QPushButton *Cmd_insert = nullptr;
    QPushButton *Cmd_close = nullptr;

    // The placement and capacity last worked out by UpdateCapacity; written only
    // by the dialog itself.
    bool Loaded = false;
    int ItemW = 1;
    int ItemH = 1;
    int StartX = 0;
    int StartY = 0;
    int ColCount = 0;
    int RowCount = 0;
    int MaxCount = 0;

public slots:
    void Form_Load();
    void UpdateCapacity();
    void Combo_size_Click();
    void Combo_X_Click();
    void Combo_Y_Click();
    void TXT_num_Change();
    void Cmd_insert_Click();
    void Cmd_close_Click();

private:
    void CreateControls();
    void PlaceControls();
    void ConnectHandlers();
    void SelectSizeCode(const QString &code);
    void ShowWriteFailure(const QString &reason);

    QString StashPath;
    QString ItemText;
    QString SizeCode;
    bool Done = false;
    std::optional<QString> Note;
    ReplaceObserver *Versions = nullptr;
    Writer Write;
};

} // namespace varnok
