// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/historywindow.h"

#include "core/pathbytes.h"
#include "ui/dialogkit.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace varnok {

namespace {

QLabel *NamedLabel(const char *name, const QString &text, QWidget *parent) {
    auto *label = Named(new QLabel(text, parent), name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

HistoryWindow::HistoryWindow(const QString &file, const QString &folder, const QList<VersionRow> &rows,
                             QWidget *parent)
    : QDialog(parent) {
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
    layout->addWidget(Label_folder);
    layout->addLayout(buttons);
    resize(480, 360);

    connect(Cmd_restore, &QPushButton::clicked, this, &HistoryWindow::Cmd_restore_Click);
    connect(LV_versions, &QTreeWidget::itemDoubleClicked, this, &HistoryWindow::Cmd_restore_Click);
    connect(Cmd_close, &QPushButton::clicked, this, &QDialog::reject);
}

void HistoryWindow::Cmd_restore_Click() {
    QTreeWidgetItem *row = LV_versions->currentItem();
    if (!row)
        return;
    m_chosen = LV_versions->indexOfTopLevelItem(row);
    accept();
}

} // namespace varnok
