// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/fileat.h"

#include <QString>

namespace varnok {

// An advisory lock (flock) that Varnok processes take around reading, editing
// and writing one file, so that their writes never interleave. The lock file
// lives in a folder of Varnok's own (the user's data folder), named after a
// hash of the locked file's full path; the locked file itself is never opened
// for it, and other programs need no lock for a write to stay safe: the check
// before the rename holds for them. Held until the object goes.
class FileLock {
public:
    // Waits up to waitMs for the lock. Without the lock (the folder cannot be
    // made, or another process holds it that long) Held() is false and the
    // write goes on with its check alone.
    FileLock(const QString &lockFolder, const QString &lockedFile, int waitMs = 10000);
    FileLock(FileLock &&) = default;
    bool Held() const { return m_fd.valid(); }

    // The lock file's name for the file.
    static QString LockFileName(const QString &lockedFile);

private:
    FileDescriptor m_fd;
};

} // namespace varnok
