// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/exacttextbox.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace varnok {

namespace {

constexpr QChar ShownCarriageReturn(0x240D);

// Characters that the document turns into a paragraph break of its own.
bool EndsParagraph(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
           c == QChar(0xFDD1);
}

// A character of the text as the document holds it.
QChar Shown(QChar c) {
    if (c == u'\r')
        return ShownCarriageReturn;
    return EndsParagraph(c) ? QChar::ParagraphSeparator : c;
}

bool ShownAs(QStringView text, QStringView shown) {
    return text.size() == shown.size() && std::equal(text.begin(), text.end(), shown.begin(),
                                                     [](QChar t, QChar s) { return Shown(t) == s; });
}

// A text's size in UTF-8, counted without converting it: a surrogate pair is
// four bytes, two a unit.
qsizetype Utf8Size(QStringView text) {
    qsizetype bytes = 0;
    for (const QChar c : text)
        bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
    return bytes;
}

// True when text takes more than limit bytes in UTF-8: at most three a unit.
bool MoreUtf8BytesThan(QStringView text, qsizetype limit) {
    if (text.size() > limit)
        return true;
    return text.size() * 3 > limit && Utf8Size(text) > limit;
}

} // namespace

ExactTextBox::ExactTextBox(QWidget *parent) : QPlainTextEdit(parent) {
    // Tab moves on to the next control, as in every other box of the dialogs.
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, &ExactTextBox::ApplyChange);
}

void ExactTextBox::SetExactText(const QString &text) {
    Text = text;
    CutPositions.clear();
    StartOnly = IsLargeText(text);
    setReadOnly(StartOnly);
    if (StartOnly) {
        ShowStart();
        return;
    }
    QString shown;
    shown.reserve(text.size() + text.size() / ChunkLength + 1);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !EndsParagraph(text[i]))
            continue;
        for (qsizetype from = lineStart; from < i; from += ChunkLength) {
            if (from > lineStart) {
                CutPositions.push_back(int(shown.size()));
                shown += u'\n';
            }
            shown += QStringView(text).mid(from, qMin(ChunkLength, i - from));
        }
        if (i < text.size())
            shown += text[i] == u'\r' ? ShownCarriageReturn : text[i];
        lineStart = i + 1;
    }
    Setting = true;
    setPlainText(shown);
    Setting = false;
    // Undoing the removal of a cut would bring it back as a line break of the text.
    document()->setUndoRedoEnabled(CutPositions.empty());
}

QString ExactTextBox::ExactText() const {
    return Text;
}

bool ExactTextBox::IsLargeText(QStringView text) {
    return MoreUtf8BytesThan(text, LargeTextBytes);
}

// The size in bytes of a text of hundreds of megabytes takes too long to count
// while the window waits: it is then said in characters alone.
QString ExactTextBox::StartOnlyNote(QStringView text, qsizetype shownCharacters) {
    const QString size = text.size() <= 16 * LargeTextBytes
                             ? QStringLiteral("%1 字节，%2 个字符").arg(Utf8Size(text)).arg(text.size())
                             : QStringLiteral("%1 个字符").arg(text.size());
    return QStringLiteral("……（共 %1，只显示开头 %2 个字符；复制和保存的是全部内容）")
        .arg(size)
        .arg(shownCharacters);
}

// The start as the whole text would show it, cut short of any line break, and
// a last paragraph that says how much there is.
void ExactTextBox::ShowStart() {
    const qsizetype shown = qMin(Text.size(), LargeTextShownCharacters);
    QString start;
    start.reserve(shown + 100);
    for (qsizetype from = 0; from < shown; from += ChunkLength) {
        if (from > 0)
            start += u'\n';
        for (const QChar c : QStringView(Text).mid(from, qMin(ChunkLength, shown - from)))
            start += EndsParagraph(c) ? QChar(0x21B5) : Shown(c);
    }
    start += u'\n' + StartOnlyNote(Text, shown);
    Setting = true;
    setPlainText(start);
    Setting = false;
    document()->setUndoRedoEnabled(false);
}

// Whatever is selected of a text shown by its start only, a copy or a drag
// takes the whole text: the part shown is no part the user could choose.
QMimeData *ExactTextBox::createMimeDataFromSelection() const {
    if (!StartOnly)
        return QPlainTextEdit::createMimeDataFromSelection();
    auto *data = new QMimeData;
    data->setText(Text);
    return data;
}

bool ExactTextBox::IsCut(int shownPosition) const {
    return std::binary_search(CutPositions.begin(), CutPositions.end(), shownPosition);
}

// A cut is no character of the text: deleting next to one deletes the
// character beyond it, as if the line had wrapped there by itself.
void ExactTextBox::keyPressEvent(QKeyEvent *event) {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier &&
            IsCut(cursor.position() - 1))
            cursor.movePosition(QTextCursor::PreviousCharacter);
        else if (event->matches(QKeySequence::Delete) && IsCut(cursor.position()))
            cursor.movePosition(QTextCursor::NextCharacter);
        setTextCursor(cursor);
    }
    QPlainTextEdit::keyPressEvent(event);
}

qsizetype ExactTextBox::TextPosition(int shownPosition) const {
    const auto cutsBefore = std::lower_bound(CutPositions.begin(), CutPositions.end(), shownPosition);
    return shownPosition - (cutsBefore - CutPositions.begin());
}

// The document reports each edit as a range of shown characters removed and
// added; the same edit is made to the kept text, without the cuts.
void ExactTextBox::ApplyChange(int position, int removed, int added) {
    if (Setting)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(qMin(position + added, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    QString inserted = cursor.selectedText();

    const qsizetype textPosition = TextPosition(position);
    const auto first = std::lower_bound(CutPositions.begin(), CutPositions.end(), position);
    const auto end = std::lower_bound(first, CutPositions.end(), position + removed);
    const qsizetype textRemoved = removed - (end - first);
    // A change of format reports the same characters as removed and added again.
    if (removed == added && first == end &&
        ShownAs(QStringView(Text).mid(textPosition, textRemoved), inserted))
        return;

    const auto next = CutPositions.erase(first, end);
    for (auto cut = next; cut != CutPositions.end(); ++cut)
        *cut += added - removed;
    inserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    Text.replace(textPosition, textRemoved, inserted);

    if (document()->characterCount() - 1 != Text.size() + qsizetype(CutPositions.size()))
        RebuildFromShown();
}

// Only if an edit was reported in a way the kept text cannot follow: the text
// is read back from what is shown, without the cuts.
void ExactTextBox::RebuildFromShown() {
    const QString shown = document()->toRawText();
    QString text;
    text.reserve(shown.size());
    std::vector<int> cuts;
    auto cut = CutPositions.begin();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        while (cut != CutPositions.end() && *cut < i)
            ++cut;
        if (cut != CutPositions.end() && *cut == i && c == QChar::ParagraphSeparator) {
            cuts.push_back(int(i));
            continue;
        }
        text += c == QChar::ParagraphSeparator ? QChar(u'\n') : c == ShownCarriageReturn ? QChar(u'\r') : c;
    }
    Text = text;
    CutPositions = std::move(cuts);
}

} // namespace varnok
