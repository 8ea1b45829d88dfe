// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <vector>

namespace varnok {

// A multi-line box that keeps the exact text it was given, also a text of
// millions of characters, and lays out only what is shown.
//
// A plain text box changes text on the way out (a no-break space becomes a
// space, U+2028 and U+2029 become line breaks, CR LF becomes one break), and it
// lays out a whole line before it can show any of it: a record of a few
// megabytes is one line and takes seconds. This box keeps the text itself and
// shows it with one character on screen for each character of the text, a
// carriage return as the symbol U+240D; a line longer than ChunkLength is shown
// in pieces of that length, each a paragraph of its own, so that only the
// pieces on screen are laid out. Edits are applied to the kept text as they
// happen, so that what the user leaves alone stays exactly as given. A text
// above LargeTextBytes, which no one reads or edits by hand, costs no more
// than its start: laying out hundreds of megabytes took gigabytes.
class ExactTextBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ExactTextBox(QWidget *parent = nullptr);

    void SetExactText(const QString &text);
    QString ExactText() const;

    // Characters of one line shown as one paragraph before the box cuts it.
    static constexpr qsizetype ChunkLength = 4096;
    // A text of more UTF-8 bytes than this is not shown whole: the box shows
    // its start and its size, read-only, and a copy takes the whole text.
    static constexpr qsizetype LargeTextBytes = 1024 * 1024;
    static constexpr qsizetype LargeTextShownCharacters = 16 * ChunkLength;
    // True while the box shows only the start of its text.
    bool ShowsStartOnly() const { return StartOnly; }
    // True for a text above LargeTextBytes.
    static bool IsLargeText(QStringView text);
    // What follows the start of a large text: its size, and that the rest is kept.
    static QString StartOnlyNote(QStringView text, qsizetype shownCharacters);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    bool IsCut(int shownPosition) const;
    void ApplyChange(int position, int removed, int added);
    qsizetype TextPosition(int shownPosition) const;
    void RebuildFromShown();
    void ShowStart();

    QString Text;
    bool StartOnly = false;
    // Positions in the shown document of the breaks that only cut a long line.
    std::vector<int> CutPositions;
    bool Setting = false;
};

} // namespace varnok
