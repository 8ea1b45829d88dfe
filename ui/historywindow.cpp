// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/historywindow.h"

#include "core/pathbytes.h"
#include "ui/dialogkit.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace varnok {

namespace {

// The text can be selected with the mouse, so a long path can be copied. It wraps onto more lines
// instead of running on as one line.
QLabel *NamedLabel(const char *name, const QString &text, QWidget *parent) {
    auto *label = Named(new QLabel(text, parent), name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// The entries of one side, a long list cut short: the window shows it at once.
QString EntryLines(const QStringList &entries) {
    // Each entry is indented two spaces and ends in a newline. For example, 250 entries give 200
    // lines plus one line saying there are 50 more.
    constexpr qsizetype MaxLines = 200;
    QString text;
    for (qsizetype i = 0; i < entries.size() && i < MaxLines; ++i)
        text += QStringLiteral("  ") + entries[i] + u'\n';
    if (entries.size() > MaxLines)
        text += QStringLiteral("  ……另有 %1 项\n").arg(entries.size() - MaxLines);
    return text;
}

// There are three cases: a version that could not be read shows its problem, a version with
// nothing to bring back or remove is reported as identical, and any other version lists both
// sides. entries is the unit word placed after every count.
QString DifferenceText(const VersionDifference &difference, const QString &entries) {
    if (!difference.Readable)
        return QStringLiteral("无法比较这个版本：%1").arg(difference.Problem);
    if (difference.Back.isEmpty() && difference.Gone.isEmpty())
        return QStringLiteral("这个版本与文件现在的内容相同（%1 %2），恢复它不会改变什么。")
            .arg(difference.Count)
            .arg(entries);
    return QStringLiteral("恢复这个版本（%1 %2）会带回 %3 %2，去掉 %4 %2。\n\n带回：\n%5\n去掉：\n%6")
        .arg(QString::number(difference.Count), entries, QString::number(difference.Back.size()),
             QString::number(difference.Gone.size()), EntryLines(difference.Back),
             EntryLines(difference.Gone));
}

} // namespace

// Rows keep the order they are given in, and the first row starts selected. Without compare there
// is no comparison pane, the window is shorter, and no worker thread starts. Restore stays
// disabled when there are no rows.
HistoryWindow::HistoryWindow(const QString &file, const QString &folder, const QList<VersionRow> &rows,
                             QWidget *parent, Compare compare, const QString &entries)
    : QDialog(parent), m_entries(entries), m_compare(std::move(compare)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("历史版本"));
    Label_file = NamedLabel("Label_file", QDir::toNativeSeparators(ShownPath(file)), this);
    LV_versions = Named(new QTreeWidget(this), "LV_versions");
    LV_versions->setRootIsDecorated(false);
    LV_versions->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("大小"), QStringLiteral("物品数")});
    for (const VersionRow &row : rows)
        LV_versions->addTopLevelItem(new QTreeWidgetItem(QStringList{row.Time, row.Size, row.Items}));
    LV_versions->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (!rows.isEmpty())
        LV_versions->setCurrentItem(LV_versions->topLevelItem(0));
    Label_folder =
        NamedLabel("Label_folder",
                   QStringLiteral("保存位置：%1").arg(QDir::toNativeSeparators(ShownPath(folder))), this);
    Cmd_restore = Named(DialogButton(QStringLiteral("恢复"), this), "Cmd_restore");
    Cmd_restore->setEnabled(!rows.isEmpty());
    Cmd_restore->setDefault(true);
    Cmd_close = Named(DialogButton(QStringLiteral("关闭"), this), "Cmd_close");

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cmd_restore);
    buttons->addWidget(Cmd_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label_file);
    layout->addWidget(LV_versions);
    TXT_compare = Named(new QPlainTextEdit(this), "TXT_compare");
    TXT_compare->setReadOnly(true);
    TXT_compare->setVisible(bool(m_compare));
    layout->addWidget(TXT_compare);
    layout->addWidget(Label_folder);
    layout->addLayout(buttons);
    resize(640, m_compare ? 560 : 360);

    connect(Cmd_restore, &QPushButton::clicked, this, &HistoryWindow::Cmd_restore_Click);
    // A double-click restores the row, just as the button does; the slot ignores the item and
    // column that the signal passes.
    connect(LV_versions, &QTreeWidget::itemDoubleClicked, this, &HistoryWindow::Cmd_restore_Click);
    connect(Cmd_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(LV_versions, &QTreeWidget::currentItemChanged, this, &HistoryWindow::ShowSelected);
    // This runs last because it sizes the per-row state from the rows already added, and
    // ShowSelected needs the pane created.
    StartComparing();
}

// The worker checks m_stop only between comparisons, so the destructor can wait for the m_compare
// call in progress to finish.
HistoryWindow::~HistoryWindow() {
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

// The result and taken lists are sized even when there is nothing to compare, so that ShowSelected
// and AllCompared can index them. ShowSelected runs before the thread starts, which makes the
// current row the first one wanted.
void HistoryWindow::StartComparing() {
    const int rows = LV_versions->topLevelItemCount();
    m_results.resize(rows);
    m_taken.resize(rows);
    if (!m_compare || rows == 0)
        return;
    ShowSelected();
    m_worker = std::thread([this] { CompareRows(); });
}

// The row the user looks at first, then the others in order.
std::optional<int> HistoryWindow::NextRow() {
    // This runs under the mutex, so each row is handed out once. For example, with 5 rows and row
    // 0 in progress, selecting row 3 makes it next, followed by rows 1, 2 and 4.
    const std::lock_guard lock(m_mutex);
    if (m_wanted >= 0 && m_wanted < m_taken.size() && !m_taken[m_wanted]) {
        m_taken[m_wanted] = true;
        return m_wanted;
    }
    const qsizetype next = m_taken.indexOf(false);
    if (next < 0)
        return std::nullopt;
    m_taken[next] = true;
    return int(next);
}

// This runs on the worker thread, so m_compare is called off the GUI thread. Each result is posted
// back as a queued call, so m_results and the tree are touched only on the GUI thread. The loop
// ends when every row is taken or m_stop is set.
void HistoryWindow::CompareRows() {
    while (!m_stop) {
        const std::optional<int> row = NextRow();
        if (!row)
            return;
        VersionDifference difference = m_compare(*row);
        // Dropped with the window if it is gone by then.
        QMetaObject::invokeMethod(
            this, [this, row = *row, difference = std::move(difference)] { Compared(row, difference); },
            Qt::QueuedConnection);
    }
}

// The item count is written only into an empty third column, so counts given with the rows are
// kept. The pane is refreshed only when this row is the current one.
void HistoryWindow::Compared(int row, const VersionDifference &difference) {
    m_results[row] = difference;
    if (QTreeWidgetItem *item = LV_versions->topLevelItem(row); item && item->text(2).isEmpty())
        item->setText(2, difference.Readable ? QStringLiteral("%1 %2").arg(difference.Count).arg(m_entries)
                                             : QStringLiteral("格式错误"));
    if (row == LV_versions->indexOfTopLevelItem(LV_versions->currentItem()))
        ShowSelected();
}

// This is true once every row has a result, and it is also true when there are no rows.
bool HistoryWindow::AllCompared() const {
    return std::all_of(m_results.cbegin(), m_results.cend(), [](const auto &result) { return bool(result); });
}

// A cached result is shown at once. Otherwise the pane shows a waiting text, and m_wanted is set
// under the lock so that NextRow hands this row out next, unless it is already taken.
void HistoryWindow::ShowSelected() {
    if (!m_compare)
        return;
    const int row = LV_versions->indexOfTopLevelItem(LV_versions->currentItem());
    if (row < 0 || row >= m_results.size())
        return;
    if (m_results[row]) {
        TXT_compare->setPlainText(DifferenceText(*m_results[row], m_entries));
        return;
    }
    TXT_compare->setPlainText(QStringLiteral("正在读取这个版本，与文件现在的内容比较……"));
    const std::lock_guard lock(m_mutex);
    m_wanted = row;
}

// m_chosen records the index of the current row for the caller to read. With no current row, the
// dialog stays open.
void HistoryWindow::Cmd_restore_Click() {
    QTreeWidgetItem *row = LV_versions->currentItem();
    if (!row)
        return;
    m_chosen = LV_versions->indexOfTopLevelItem(row);
    accept();
}

} // namespace varnok
