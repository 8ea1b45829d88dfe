// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLatin1String>
#include <QString>

class QDialog;
class QPushButton;
class QWidget;

// Small pieces that the windows share.
namespace varnok {

// Gives the widget the name that the window's design gives it, so tests find it.
template <typename Widget> Widget *Named(Widget *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A dialog button that Enter in a text box does not press behind the user's back.
QPushButton *DialogButton(const QString &caption, QWidget *parent);

void PlaceInTwips(QWidget *widget, int left, int top, int width, int height);

// A fixed-size modal dialog with a close button only: no minimise, maximise or help button.
void MakeFixedDialog(QDialog *dialog, const QString &caption, int widthTwips, int heightTwips);

// Moves the dialog so that it stands centred over the main window.
void CentreOver(QDialog *dialog, const QWidget &main);

} // namespace varnok
