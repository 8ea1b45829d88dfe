// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace varnok {

// The folder of the stash file opened last, kept across runs in the user's
// configuration; the empty text when none is known or it no longer exists.
QString RememberedStashFolder();
// Remembers the folder that holds stashPath.
void RememberStashFolder(const QString &stashPath);

} // namespace varnok
