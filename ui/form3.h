// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/itemdatabase.h"
#include "core/placement.h"
#include "core/results.h"
#include "core/stashwriter.h"
#include "core/wholefile.h"
#include "ui/exacttextbox.h"

#include <QDialog>
#include <QList>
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
//
// Given several items (a paste), it appends the copies of each in turn along
// one placement sequence: TXT_data lists their item texts, one a line, to
// read; Combo_size starts at a footprint that holds each of them; TXT_num is
// the number of copies of each, one to begin with, at most what lets all of
// them fit (at least one, so that items that do not fit are refused, not
// imported as none).
class Form3 : public QDialog {
    Q_OBJECT

public:
    // stashPath names the file to append to; itemText and sizeCode are the item
    // as the dialog first shows it. Builds the controls and fills them (Form_Load).
    Form3(const QString &stashPath, const QString &itemText, const QString &sizeCode,
          QWidget *parent = nullptr);

    // Several items at once; their names and size codes only set the dialog up.
    Form3(const QString &stashPath, const QList<DatabaseRecord> &items, QWidget *parent = nullptr);

    // The import keeps the content it replaces through the observer (a version store).
    void KeepVersionsWith(ReplaceObserver *observer) { Versions = observer; }
    // The write of the import, in place of appending to the file at stashPath:
    // the open stash's own operation, say.
    using Writer = std::function<WriteResult(const QString &itemText, int count, int itemW, int itemH,
                                             int startX, int startY, QString *reason)>;
    void WriteThrough(Writer writer) { Write = std::move(writer); }
    // The write of an import of several items, in place of AppendItemsToFile.
    using ItemsWriter = std::function<ItemsAppended(const AppendItemsRequest &request)>;
    void WriteItemsThrough(ItemsWriter writer) { WriteItems = std::move(writer); }
    // What the import of several items wrote and left out, once it was done.
    const ItemsAppended &ItemsResult() const { return Appended; }
    // How many items the dialog imports at once.
    int ItemCount() const { return Items.isEmpty() ? 1 : int(Items.size()); }
    // One item that the import of several left out, named by its line in
    // TXT_data and its name, with why.
    QString RefusalText(const ItemRefusal &refusal) const;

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
    void SelectSize(const ImportSize &taken);
    int CountBound() const;
    void CommitItems(int copiesEach);
    void ShowWriteFailure(const QString &reason);

    QString StashPath;
    QString ItemText;
    QString SizeCode;
    bool Done = false;
    std::optional<QString> Note;
    ReplaceObserver *Versions = nullptr;
    Writer Write;
    QList<DatabaseRecord> Items; // empty for the import of one item
    ItemsWriter WriteItems;
    ItemsAppended Appended;
};

} // namespace varnok
