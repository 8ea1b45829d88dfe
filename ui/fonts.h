// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QStringList>

namespace varnok {

// "宋体" at the given size where it exists, otherwise a CJK font that shows the
// same captions; regular weight.
QFont SongTi(qreal pointSize);

} // namespace varnok
