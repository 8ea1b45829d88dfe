// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "document/versioncompare.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace varnok {

// One kept version as the history window lists it.
struct VersionRow {
    QString Time;
    QString Size;
    QString Items; // the item count, or the format error; filled in by the comparison when empty
};

// "历史版本": the versions kept of one file, newest first, and the folder that
// holds them, and for the selected one what restoring it would change in the
// file as it is now. Values in, the chosen row out: the main window restores it.
// The versions are read and compared on a thread of the window's own, the
// selected one first, so that large files never stop the window.
class HistoryWindow : public QDialog {
    Q_OBJECT

public:
    // Reads the row's version and compares it with the file now; called on
    // the window's worker thread, one row at a time.
    using Compare = std::function<VersionDifference(int row)>;

    // entries names what the file holds, counted: "件物品", "条记录".
    HistoryWindow(const QString &file, const QString &folder, const QList<VersionRow> &rows,
                  QWidget *parent = nullptr, Compare compare = {}, const QString &entries = QString());
    ~HistoryWindow() override;

    // True once every row is compared.
    bool AllCompared() const;

    // The row chosen for restoring; -1 when the window was closed without.
    int ChosenRow() const { return m_chosen; }

    QLabel *Label_file = nullptr;
    QTreeWidget *LV_versions = nullptr;
    QLabel *Label_folder = nullptr;
    QPushButton *Cmd_restore = nullptr;
    QPushButton *Cmd_close = nullptr;
    QPlainTextEdit *TXT_compare = nullptr;

private:
    void Cmd_restore_Click();
    void StartComparing();
    void CompareRows();
    std::optional<int> NextRow();
    void Compared(int row, const VersionDifference &difference);
    void ShowSelected();

    int m_chosen = -1;
    QString m_entries;
    Compare m_compare;
    QList<std::optional<VersionDifference>> m_results; // the window's thread only
    std::mutex m_mutex;                                // guards the two below
    int m_wanted = -1;                                 // the row the user looks at
    QList<bool> m_taken;                               // rows the worker has begun
    std::atomic<bool> m_stop = false;
    std::thread m_worker;
};

} // namespace varnok
