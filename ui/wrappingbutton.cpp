// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/wrappingbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace varnok {

void WrappingButton::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // Emptied so that the style paints the frame but no single-line caption.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    // The caption is painted here instead, word-wrapped and centred, in the disabled text colour
    // when the button is disabled.
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // The style's content area keeps the text clear of the frame.
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawText(contents, Qt::AlignCenter | Qt::TextWordWrap, caption);
}

} // namespace varnok
