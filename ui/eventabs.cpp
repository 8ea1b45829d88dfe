// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/eventabs.h"

#include <QTabBar>

#include <algorithm>

namespace varnok {

namespace {

class EvenTabBar : public QTabBar {
public:
    EvenTabBar(int rowWidth, int rowHeight) : RowWidth(rowWidth), RowHeight(rowHeight) {
        setExpanding(false);
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideNone);
    }

protected:
    QSize tabSizeHint(int index) const override {
        // With no tabs this still divides by 1 rather than 0.
        const int tabs = std::max(count(), 1);
        // The last tab takes what an uneven division leaves over.
        const int width = index == tabs - 1 ? RowWidth - (tabs - 1) * (RowWidth / tabs) : RowWidth / tabs;
        return QSize(width, RowHeight);
    }
    // The minimum equals the hint, so the bar never squeezes a tab below its share.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    int RowWidth;
    int RowHeight;
};

} // namespace

EvenTabWidget::EvenTabWidget(QWidget *parent, const QRect &place, int rowHeight) : QTabWidget(parent) {
    // The row width is taken from place once, so a later resize of the widget leaves the tab
    // widths as they are.
    setTabBar(new EvenTabBar(place.width(), rowHeight));
    setGeometry(place);
}

} // namespace varnok
