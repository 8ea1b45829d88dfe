// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace varnok {

// What a command takes from the world around it, replaceable in tests.
struct CliContext {
    // The item database the window uses, when no --db names another.
    QString DefaultDatabase;
    // False when the user may not write the default database (the window's rule).
    bool DefaultDatabaseWritable = true;
    // The version store's root.
    QString VersionRoot;
    // Asks the user a yes/no question; none when nobody can answer (no terminal).
    std::function<std::optional<bool>(const QString &question)> Ask;
};

} // namespace varnok
