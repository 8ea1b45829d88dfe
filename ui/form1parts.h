// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/userdialogs.h"

#include <QString>

class QWidget;

// What the parts of the main window (its commands, its grid links, its menus
// and versions) share.
namespace varnok {

// Messages about database.txt have no title of their own: the program's name stands there.
inline const QString DatabaseTitle;

inline void Tell(QWidget *parent, const QString &text, const QString &title) {
    UserDialogs::Current().Message(parent, text, title);
}

} // namespace varnok
