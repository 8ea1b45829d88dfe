// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace varnok {

// The user's data folder for this program, as the XDG rules place it:
// $XDG_DATA_HOME/<application name>, where $XDG_DATA_HOME is used only when
// it is an absolute path (the rules say an empty or relative one is
// ignored), else $HOME/.local/share/<application name>. The variables' bytes
// are kept (see PathFromBytes).
QString UserDataFolder();

// The same, from the given values of XDG_DATA_HOME and HOME.
QString UserDataFolder(const QByteArray &dataHome, const QByteArray &home, const QString &application);

} // namespace varnok
