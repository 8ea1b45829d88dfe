// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

class QObject;

namespace varnok {

// A logout, a shutdown or Ctrl+C in the terminal (SIGTERM, SIGHUP, SIGINT)
// ends the program as closing its window does: end runs on the event loop's
// thread, not inside the signal handler. False when the signals cannot be
// caught; they then end the program as the system's default does.
bool OnEndSignals(QObject *context, std::function<void()> end);

} // namespace varnok
