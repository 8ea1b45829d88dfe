// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>

namespace varnok {

// The windows and the grid are designed in twips: 1440 to the inch, 15 to the
// logical pixel at 96 dots per inch.
inline constexpr int TwipsPerPixel = 15;

// A distance or position in twips as the nearest whole pixel. Whole twips never
// fall exactly half-way between two pixels, so no rule for halves is needed.
// Only positions inside a window are converted, so twips are never negative.
constexpr int TwipsToPixels(int twips) {
    return (2 * twips + TwipsPerPixel) / (2 * TwipsPerPixel);
}

inline QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

} // namespace varnok
