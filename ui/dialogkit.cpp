// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/dialogkit.h"

#include "grid/twips.h"

#include <QDialog>
#include <QPushButton>

namespace varnok {

QPushButton *DialogButton(const QString &caption, QWidget *parent) {
    auto *button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    return button;
}

void PlaceInTwips(QWidget *widget, int left, int top, int width, int height) {
    widget->setGeometry(TwipsRect(left, top, width, height));
}

void MakeFixedDialog(QDialog *dialog, const QString &caption, int widthTwips, int heightTwips) {
    dialog->setWindowTitle(caption);
    // CustomizeWindowHint turns off the default title-bar buttons, so only the hints listed with
    // it apply.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowModality(Qt::ApplicationModal);
    // The size is converted from twips once here and stays fixed afterwards.
    dialog->setFixedSize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));
}

void CentreOver(QDialog *dialog, const QWidget &main) {
    const QPoint centre = main.frameGeometry().center();
    // This uses the dialog's current size, so call it after the size is set. The frame geometry
    // includes the main window's title bar.
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
}

} // namespace varnok
