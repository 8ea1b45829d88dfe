// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/fileat.h"
#include "core/results.h"

#include <QString>

#include <chrono>
#include <functional>
#include <future>
#include <new>
#include <system_error>
#include <type_traits>

namespace varnok {

// Reading a file above this size is done on another thread, while the
// waiter (given by the window) shows that a read is under way.
constexpr qint64 LargeReadBytes = qint64(4) * 1024 * 1024;

// True for a read that waits with the waiter: large, and within the read
// limit (a file above it is refused without being read, at once).
constexpr bool IsLargeRead(qint64 size) {
    return size > LargeReadBytes && size <= MaxReadBytes;
}

// Called with the file being read and its size; returns once done() is true.
using ReadWaiter = std::function<void(const QString &path, qint64 size, const std::function<bool()> &done)>;

// Runs work, which reads path of the given size, on another thread while the
// waiter runs when the file is large, else at once. The work must not touch
// what the window's thread uses: that thread only waits meanwhile. An
// exception of the work (no memory, say) comes back to the caller.
template <typename Work>
std::invoke_result_t<Work &> ReadOffThreadWhenLarge(const ReadWaiter &waiter, const QString &path,
                                                    qint64 size, Work work) {
    if (!waiter || !IsLargeRead(size))
        return work();
    std::future<std::invoke_result_t<Work &>> running;
    try {
        running = std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        return work(); // no thread to be had
    }
    waiter(path, size,
           [&running] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return running.get();
}

// The text of an operation on path that found no memory for what it needed.
QString NoMemoryText(const QString &path);

// Runs work, an operation on path; when no memory is to be had for it, the
// outcome says so with the file instead of the exception ending the program.
// The file is then whole: every write replaces it in one step, or not at all.
template <typename Work> Outcome NoMemoryIsAMessage(const QString &path, Work work) {
    try {
        return work();
    } catch (const std::bad_alloc &) {
        return Outcome::Failed(WriteResult::FileError, NoMemoryText(path));
    }
}

} // namespace varnok
