// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Texts that more than one command shows.
namespace varnok {

// The title of the stash messages: counts, format errors and refusals.
inline const QString StashTitle = QStringLiteral("Zelk");
// The title of the copy confirmation.
inline const QString CopyTitle = QStringLiteral("kleZ");
inline const QString FileMissingText = QStringLiteral("文件不存在");

} // namespace varnok
