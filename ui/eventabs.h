// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>
#include <QTabWidget>

namespace varnok {

// A tab control whose tabs stand in one row of the given height and share the
// control's width evenly, whatever the captions' length.
class EvenTabWidget : public QTabWidget {
public:
    EvenTabWidget(QWidget *parent, const QRect &place, int rowHeight);
};

} // namespace varnok
