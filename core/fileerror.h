// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace varnok {

// The cause of a failed file operation as a message shows it. The common
// causes are said in Chinese whatever the locale, so that a message does not
// mix the window's language with the system's; any other cause keeps the
// system's own text.
QString ErrorCauseText(int errnum, const QString &systemText);
// The same with the system's text for errnum.
QString ErrorCauseText(int errnum);

} // namespace varnok
