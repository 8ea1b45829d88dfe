// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/findbar.h"

#include "ui/dialogkit.h"
#include "ui/itemlists.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>

namespace varnok {

namespace {

// The red of a find field whose text is found nowhere, as common editors show it.
constexpr QRgb kNothingFoundColour = 0xFFFF6666;
// The bar leaves the start of a row visible beside it: the cell and the start
// of the item text, or the name.
constexpr int kWidthPercent = 70;

} // namespace

FindBar::FindBar(QWidget *window) : QFrame(window) {
    setObjectName(QStringLiteral("FindBar"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("查找："), this));
    m_field = Named(new QLineEdit(this), "FindText");
    m_field->setClearButtonEnabled(false);
    m_field->installEventFilter(this);
    layout->addWidget(m_field, 1);
    m_close = Named(new QToolButton(this), "FindClose");
    m_close->setText(QStringLiteral("×"));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_close);
    connect(m_field, &QLineEdit::textEdited, this, [this] { Find(FindStep::First); });
    connect(m_close, &QToolButton::clicked, this, [this] { Close(); });
    hide();
}

void FindBar::Open(QTreeView *list, RowMatcher matches) {
    m_list = list;
    m_matches = std::move(matches);
    ShowFound(true);
    PlaceOver(list, -1);
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

// The bar lies on the window, over the list's bottom right corner, and moves
// nothing: the list keeps its place and size. A list scrolled to its end
// shows its last rows under the bar; for a match there the bar stands at the
// top of the rows instead, below the column captions.
void FindBar::PlaceOver(QTreeView *list, int hiddenRow) {
    const int width = list->width() * kWidthPercent / 100;
    const int height = sizeHint().height();
    const QPoint bottomRight = list->mapTo(parentWidget(), QPoint(list->width(), list->height()));
    QRect place(bottomRight.x() - width, bottomRight.y() - height, width, height);
    if (hiddenRow >= 0) {
        const QRect row = list->visualRect(list->model()->index(hiddenRow, 0));
        const QRect rowOnWindow(list->viewport()->mapTo(parentWidget(), row.topLeft()), row.size());
        if (rowOnWindow.bottom() >= place.top())
            place.moveTop(list->viewport()->mapTo(parentWidget(), QPoint(0, 0)).y());
    }
    setGeometry(place);
}

void FindBar::Close(bool focusList) {
    hide();
    if (focusList && m_list)
        m_list->setFocus(Qt::OtherFocusReason);
}

// A step from the selected row, where the last match is unless the user chose another row since.
void FindBar::Find(FindStep step) {
    const QString typed = m_field->text();
    if (!m_list || typed.isEmpty()) {
        ShowFound(true);
        return;
    }
    const std::optional<int> row = FindRow(m_list->model()->rowCount(), SelectedRow(m_list), step,
                                           [&](int candidate) { return m_matches(candidate, typed); });
    ShowFound(row.has_value());
    if (!row)
        return;
    SelectRow(m_list, *row);
    // In the middle of the list where it can be: the bar covers its bottom rows.
    m_list->scrollTo(m_list->model()->index(*row, 0), QAbstractItemView::PositionAtCenter);
    PlaceOver(m_list, *row);
}

void FindBar::ShowFound(bool found) {
    m_nothingFound = !found;
    if (found) {
        m_field->setPalette(QPalette()); // the window's colours again
        return;
    }
    QPalette red = m_field->palette();
    red.setColor(QPalette::Base, QColor::fromRgb(kNothingFoundColour));
    m_field->setPalette(red);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Find(FindStep::Next);
        return true;
    case Qt::Key_F3:
        Find(shift ? FindStep::Previous : FindStep::Next);
        return true;
    case Qt::Key_Escape:
        Close();
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}

} // namespace varnok
