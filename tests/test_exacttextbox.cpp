// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/exacttextbox.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using namespace varnok;

namespace {

constexpr qsizetype Chunk = ExactTextBox::ChunkLength;

QString HexLine(qsizetype length) {
    QString line;
    line.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        line += QLatin1Char("0123456789ABCDEF"[(i * 7) % 16]);
    return line;
}

// The longest paragraph of the document: what the box has to lay out at once.
int LongestParagraph(const ExactTextBox &box) {
    int longest = 0;
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next())
        longest = qMax(longest, block.length() - 1);
    return longest;
}

// Puts the cursor at a position of the shown document, cuts counted.
void MoveTo(ExactTextBox &box, qsizetype shownPosition) {
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(int(shownPosition));
    box.setTextCursor(cursor);
}

enum class Edit { Type, Backspace, Delete, ReplaceAll, Paste };

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestExactTextBox : public QObject {
    Q_OBJECT

private slots:
    void keepsTextAsGiven_data();
    void keepsTextAsGiven();
    void editsChangeOnlyWhatTheyTouch_data();
    void editsChangeOnlyWhatTheyTouch();
    void undoOfAShortTextFollows();
    void largeTextShowsItsStart_data();
    void largeTextShowsItsStart();
};

// Characters that a plain text box changes on the way out, and lines far longer
// than one shown paragraph, come back exactly; no paragraph is longer than a cut.
void TestExactTextBox::keepsTextAsGiven_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("item text") << QStringLiteral("1000A0000500F87CEF03");
    QTest::newRow("no-break space") << QStringLiteral("a\u00A0b");
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c");
    QTest::newRow("CR LF, lone CR, lone LF") << QStringLiteral("a\r\nb\rc\nd");
    QTest::newRow("trailing line feed") << QStringLiteral("abc\n");
    QTest::newRow("frame characters") << QStringLiteral("a\uFDD0b\uFDD1c");
    QTest::newRow("line of exactly one cut") << HexLine(Chunk);
    QTest::newRow("line one longer than a cut") << HexLine(Chunk + 1);
    QTest::newRow("long line between short ones")
        << QStringLiteral("x\r\n") + HexLine(3 * Chunk + 5) + QStringLiteral("\u2029y\u00A0");
    QTest::newRow("5 MB record") << HexLine(10'000'000);
}

void TestExactTextBox::keepsTextAsGiven() {
    QFETCH(QString, text);
    ExactTextBox box;
    box.resize(217, 81);
    box.show();
    box.SetExactText(text);
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.ExactText(), text);
    QVERIFY(LongestParagraph(box) <= Chunk);
}

// Each edit is made to the kept text at the place the user sees, also next to
// a cut, and the characters that a plain box would change elsewhere stay.
void TestExactTextBox::editsChangeOnlyWhatTheyTouch_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("at");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("expected");

    const QString special = QStringLiteral("a\u00A0b\r\nc\u2029d\u2028e");
    QTest::newRow("type at the end keeps the rest")
        << special << special.size() << Edit::Type << special + QStringLiteral("XY");
    QTest::newRow("type after CR LF")
        << special << qsizetype(5) << Edit::Type << QStringLiteral("a\u00A0b\r\nXYc\u2029d\u2028e");
    QTest::newRow("backspace removes the CR shown as a symbol")
        << special << qsizetype(4) << Edit::Backspace << QStringLiteral("a\u00A0b\nc\u2029d\u2028e");
    QTest::newRow("delete removes a paragraph separator")
        << special << qsizetype(6) << Edit::Delete << QStringLiteral("a\u00A0b\r\ncd\u2028e");
    QTest::newRow("paste with a line break")
        << special << qsizetype(1) << Edit::Paste << QStringLiteral("aP\nQ\u00A0b\r\nc\u2029d\u2028e");
    QTest::newRow("replace all") << special << qsizetype(0) << Edit::ReplaceAll << QStringLiteral("XY");

    // Cuts are shown at positions Chunk and 2 * Chunk + 1 of this line.
    const QString longLine = HexLine(2 * Chunk + 10);
    QTest::newRow("type just before a cut")
        << longLine << Chunk << Edit::Type << QString(longLine).insert(Chunk, QStringLiteral("XY"));
    QTest::newRow("type just after a cut")
        << longLine << Chunk + 1 << Edit::Type << QString(longLine).insert(Chunk, QStringLiteral("XY"));
    QTest::newRow("type in the third piece") << longLine << 2 * Chunk + 5 << Edit::Type
                                             << QString(longLine).insert(2 * Chunk + 3, QStringLiteral("XY"));
    QTest::newRow("delete just before a cut")
        << longLine << Chunk << Edit::Delete << QString(longLine).remove(Chunk, 1);
    QTest::newRow("backspace just after a cut")
        << longLine << Chunk + 1 << Edit::Backspace << QString(longLine).remove(Chunk - 1, 1);
    QTest::newRow("paste a line break just after a cut")
        << longLine << Chunk + 1 << Edit::Paste << QString(longLine).insert(Chunk, QStringLiteral("P\nQ"));
    QTest::newRow("replace a long line")
        << longLine << qsizetype(0) << Edit::ReplaceAll << QStringLiteral("XY");
}

void TestExactTextBox::editsChangeOnlyWhatTheyTouch() {
    QFETCH(QString, text);
    QFETCH(qsizetype, at);
    QFETCH(Edit, edit);
    QFETCH(QString, expected);

    ExactTextBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.SetExactText(text);
    box.setFocus();
    MoveTo(box, at);
    switch (edit) {
    case Edit::Type:
        QTest::keyClicks(&box, QStringLiteral("XY"));
        break;
    case Edit::Backspace:
        QTest::keyClick(&box, Qt::Key_Backspace);
        break;
    case Edit::Delete:
        QTest::keyClick(&box, Qt::Key_Delete);
        break;
    case Edit::ReplaceAll:
        box.selectAll();
        QTest::keyClicks(&box, QStringLiteral("XY"));
        break;
    case Edit::Paste:
        box.insertPlainText(QStringLiteral("P\nQ"));
        break;
    }
    QCOMPARE(box.ExactText(), expected);
}

// On a text without cuts the box keeps its undo, and undoing goes back to the given text.
void TestExactTextBox::undoOfAShortTextFollows() {
    const QString text = QStringLiteral("a\u00A0b\r\nc");
    ExactTextBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.SetExactText(text);
    box.setFocus();
    MoveTo(box, 2);
    QTest::keyClicks(&box, QStringLiteral("XY"));
    QCOMPARE(box.ExactText(), QStringLiteral("a\u00A0XYb\r\nc"));
    box.undo();
    QCOMPARE(box.ExactText(), text);
}

// A text above LargeTextBytes of UTF-8 is shown by its start and its size,
// read-only; what the box gives back, and what a copy takes, is the whole text.
void TestExactTextBox::largeTextShowsItsStart_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("large");

    const qsizetype limit = ExactTextBox::LargeTextBytes;
    QTest::newRow("hex of exactly the limit") << HexLine(limit) << false;
    QTest::newRow("hex of one more") << HexLine(limit + 1) << true;
    // Three bytes a character in UTF-8.
    QTest::newRow("Chinese just within the limit") << QString(limit / 3, u'说') << false;
    QTest::newRow("Chinese one character more") << QString(limit / 3 + 1, u'说') << true;
    QTest::newRow("line breaks and a CR in a large text")
        << QStringLiteral("a\r\nb\rc\u2029") + HexLine(2 * limit) << true;
}

void TestExactTextBox::largeTextShowsItsStart() {
    QFETCH(QString, text);
    QFETCH(bool, large);
    ExactTextBox box;
    box.resize(217, 81);
    box.show();
    box.SetExactText(text);
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.ExactText(), text);
    QCOMPARE(box.ShowsStartOnly(), large);
    QCOMPARE(box.isReadOnly(), large);
    const QString shown = box.toPlainText();
    if (!large) {
        QCOMPARE(shown.size(), text.size() + qsizetype(text.size() - 1) / Chunk);
        return;
    }
    QVERIFY(shown.size() < ExactTextBox::LargeTextShownCharacters + 200);
    QVERIFY(shown.contains(QStringLiteral("共 %1 字节").arg(text.toUtf8().size())));
    QCOMPARE(shown.left(10).remove(QChar(0x21B5)).remove(QChar(0x240D)),
             QString(text.left(10)).remove(u'\r').remove(u'\n').remove(QChar(0x2029)));
    QVERIFY(LongestParagraph(box) <= Chunk);

    QGuiApplication::clipboard()->clear();
    QTextCursor part = box.textCursor();
    part.setPosition(2);
    part.setPosition(7, QTextCursor::KeepAnchor);
    box.setTextCursor(part);
    box.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    box.selectAll();
    box.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
}

QTEST_MAIN(TestExactTextBox)
#include "test_exacttextbox.moc"
