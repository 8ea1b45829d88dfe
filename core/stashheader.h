// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace varnok {

// The largest item count the tool handles; the header's high byte stays below 0x80.
inline constexpr int MaxStashCount = 32767;

// The four bytes of a stash file that holds no item.
inline QByteArray EmptyStashBytes() {
    return QByteArray("JM\0\0", 4);
}

// True when the bytes begin with the magic "JM".
inline bool HasStashMagic(QByteArrayView bytes) {
    return bytes.size() >= 2 && bytes[0] == 'J' && bytes[1] == 'M';
}

// The item count of positions 3-4 (little-endian); nullopt when the bytes are
// too short for a header or do not begin with the magic.
inline std::optional<int> ReadStashCount(QByteArrayView bytes) {
    if (bytes.size() < 4 || !HasStashMagic(bytes))
        return std::nullopt;
    return quint8(bytes[2]) + 256 * quint8(bytes[3]);
}

// Rewrites positions 3-4 of bytes that hold a header.
inline void WriteStashCount(QByteArray &bytes, int count) {
    bytes[2] = char(count % 256);
    bytes[3] = char(count / 256);
}

} // namespace varnok
