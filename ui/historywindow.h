// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace varnok {

// One kept version as the history window lists it.
struct VersionRow {
    QString Time;
    QString Size;
    QString Items; // the item count, or the format error
};

// "历史版本": the versions kept of one file, newest first, and the folder that
// holds them. Values in, the chosen row out: the main window restores it.
class HistoryWindow : public QDialog {
    Q_OBJECT

public:
    HistoryWindow(const QString &file, const QString &folder, const QList<VersionRow> &rows,
                  QWidget *parent = nullptr);

    // The row chosen for restoring; -1 when the window was closed without.
    int ChosenRow() const { return m_chosen; }

    QLabel *Label_file = nullptr;
    QTreeWidget *LV_versions = nullptr;
    QLabel *Label_folder = nullptr;
    QPushButton *Cmd_restore = nullptr;
    QPushButton *Cmd_close = nullptr;

private:
    void Cmd_restore_Click();

    int m_chosen = -1;
};

} // namespace varnok
