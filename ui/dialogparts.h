#pragma once

#include "core/placement.h"
#include "grid/twips.h"
#include "ui/form1.h"

#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

// Small pieces that the details and the import dialog share.
namespace varnok {

inline void PlaceInTwips(QWidget *widget, int left, int top, int width, int height) {
    widget->setGeometry(TwipsRect(left, top, width, height));
}

// A fixed-size modal dialog with a close button only: no minimise, maximise or help button.
inline void MakeFixedDialog(QDialog *dialog, const QString &caption, int widthTwips, int heightTwips) {
    dialog->setWindowTitle(caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFixedSize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));
}

// Moves the dialog so that it stands centred over the main window.
inline void CentreOver(QDialog *dialog, const QWidget &main) {
    const QPoint centre = main.frameGeometry().center();
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
}

// True when the main window shows the item database page; every other page is the stash.
inline bool DatabasePageShown(const Form1 &main) {
    return main.SSTab1->currentIndex() == 1;
}

} // namespace varnok
