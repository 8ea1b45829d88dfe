// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "document/listsearch.h"

#include <QFrame>
#include <QPointer>
#include <QStringView>
#include <QTreeView>

#include <functional>

class QLineEdit;
class QToolButton;

namespace varnok {

// The find bar: a field that floats over the bottom of a list, on top of it,
// so that no control of the window moves. Typing selects and scrolls to the
// first row that holds the text; Enter and F3 go to the next such row,
// Shift+F3 to the previous one, round the end of the list. A text that no row
// holds turns the field red. Escape closes the bar and hands the keyboard to
// the list, whose selected row is the match, so the list's keys act on it.
class FindBar : public QFrame {
    Q_OBJECT

public:
    // Whether a row of the list holds what was typed.
    using RowMatcher = std::function<bool(int row, QStringView typed)>;

    explicit FindBar(QWidget *window);

    // Shows the bar over the bottom of the list, which it searches with matches,
    // and gives it the keyboard with its text selected.
    void Open(QTreeView *list, RowMatcher matches);
    // Hides the bar; the list it searched gets the keyboard when focusList is set.
    void Close(bool focusList = true);
    QTreeView *List() const { return m_list; }
    QLineEdit *Field() const { return m_field; }
    // True while the text in the field is held by no row.
    bool NothingFound() const { return m_nothingFound; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Find(FindStep step);
    void ShowFound(bool found);
    // Over the bottom of the list, or its top where the bottom would hide hiddenRow.
    void PlaceOver(QTreeView *list, int hiddenRow);

    QLineEdit *m_field;
    QToolButton *m_close;
    QPointer<QTreeView> m_list;
    RowMatcher m_matches;
    bool m_nothingFound = false;
};

} // namespace varnok
