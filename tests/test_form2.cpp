// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The details dialog on its own: a record in, the record to save out.

#include "ui/form2.h"

#include "tests/support/formtestsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

using namespace varnok;
using namespace varnok::test;

namespace {

// StashItem and OriginItem are fixed item texts; the tests expect a stash item saved at size index
// 4, or at the default first size, to come out as OriginItem.
const QString StashItem = QStringLiteral("1000A000058CF97CEF03"); // the item at X 3, Y 6
const QString OriginItem = QStringLiteral("1000A0000500F87CEF03");

// Builds a record from up to four strings in the order name, size code, description, item text;
// QStringList::value gives an empty string for any missing position, so shorter lists are allowed.
DatabaseRecord Record(const QStringList &fields) {
    return {fields.value(0), fields.value(1), fields.value(2), fields.value(3)};
}

// Mirrors Record with the same field order, so a saved record can be compared directly with the
// list that built it.
QStringList Fields(const DatabaseRecord &record) {
    return {record.Name, record.SizeCode, record.Description, record.ItemText};
}

// Reads what the four widgets display, in the same order as Fields; the two multi-line boxes are
// read as plain text.
QStringList Shown(const Form2 &dialog) {
    return {dialog.TXT_name->text(), dialog.Combo_size->currentText(), dialog.TXT_detail->toPlainText(),
            dialog.TXT_data->toPlainText()};
}

} // namespace

// Each test builds a Form2 from a record and an ItemSource, drives its widgets or its add button,
// then checks RecordToSave and any messages the dialog raised through RecordingUserDialogs.
class TestForm2 : public QObject {
    Q_OBJECT

private slots:
    void fillsFromTheShownItem_data() {
        QTest::addColumn<bool>("fromStash");
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<QStringList>("shown");
        // The entries column is the expected count of size choices: seven standard ones, plus one
        // when the record's size code is not among them.
        QTest::addColumn<int>("entries");
        // Shown as listed, not yet in origin form; the user picks name, size and description.
        QTest::newRow("stash item") << true << QStringList{"ignored", "2X4", "ignored", StashItem}
                                    << QStringList{"", "1X1", "", StashItem} << 7;
        // A database record is shown field for field, its size code included.
        QTest::newRow("database record") << false << QStringList{"伊斯", "2X3", "6号符文", StashItem}
                                         << QStringList{"伊斯", "2X3", "6号符文", StashItem} << 7;
        // A size code of a hand-edited file is kept as an extra last entry.
        QTest::newRow("unknown size code") << false << QStringList{"big", "3X3", "hand-edited", OriginItem}
                                           << QStringList{"big", "3X3", "hand-edited", OriginItem} << 8;
    }

    void fillsFromTheShownItem() {
        QFETCH(bool, fromStash);
        QFETCH(QStringList, record);
        QFETCH(QStringList, shown);
        QFETCH(int, entries);
        Form2 dialog(Record(record), fromStash ? ItemSource::Stash : ItemSource::Database);
        QCOMPARE(Shown(dialog), shown);
        // With 3X3 the count is 8 while index 6 below stays 2X4, so an unknown code is appended
        // after the standard list rather than inserted into it.
        QCOMPARE(dialog.Combo_size->count(), entries);
        QCOMPARE(dialog.Combo_size->itemText(6), QStringLiteral("2X4"));
        // Opening the dialog prepares nothing to save; only a successful add fills RecordToSave.
        QVERIFY(!dialog.RecordToSave());
    }

    void saveFromStashItem_data() {
        QTest::addColumn<QString>("typedData");
        QTest::addColumn<int>("sizeIndex");
        QTest::addColumn<QString>("savedData");
        // The expected results are pinned by the rows: typed stash data is rewritten on save even
        // when empty, short or not hexadecimal. For example, 12 typed characters give 13, and 16
        // non-hex characters give 16. No message is raised for any of them.
        QTest::newRow("item at 3,6 as 2X2") << StashItem << 4 << OriginItem;
        QTest::newRow("emptied data") << QString() << 0 << QStringLiteral("008");
        QTest::newRow("12 characters")
            << QStringLiteral("1000A0000500") << 6 << QStringLiteral("1000A00005008");
        QTest::newRow("not hex") << QStringLiteral("xyzxyzxyzxyzxyzq") << 1
                                 << QStringLiteral("xyzxyzxyzx00x8zq");
    }

    void saveFromStashItem() {
        QFETCH(QString, typedData);
        QFETCH(int, sizeIndex);
        QFETCH(QString, savedData);
        RecordingUserDialogs messages;
        // The stash record's own name, size and description are not used; the test types new ones
        // before saving.
        Form2 dialog(Record({"", "", "", StashItem}), ItemSource::Stash);
        dialog.show();
        dialog.TXT_name->setText(QStringLiteral("新物品"));
        dialog.TXT_detail->setPlainText(QStringLiteral("说明"));
        dialog.TXT_data->setPlainText(typedData);
        dialog.Combo_size->setCurrentIndex(sizeIndex);
        // A real mouse click needs the dialog shown, hence show() above.
        QTest::mouseClick(dialog.Cmd_add, Qt::LeftButton);

        QCOMPARE(Said(messages.Messages), QStringList());
        // A successful save closes the dialog with the Accepted result.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.RecordToSave());
        QCOMPARE(Fields(*dialog.RecordToSave()),
                 (QStringList{"新物品", dialog.Combo_size->itemText(sizeIndex), "说明", savedData}));
    }

    void savingUnchangedKeepsEveryCharacter_data() {
        QTest::addColumn<QStringList>("record");
        const QString nbsp(QChar(0x00A0));
        const QString lineSep(QChar(QChar::LineSeparator));
        const QString paraSep(QChar(QChar::ParagraphSeparator));
        QTest::newRow("not in origin form") << QStringList{"伊斯", "2X3", "6号符文", StashItem};
        QTest::newRow("no-break space in description and data")
            << QStringList{"甲" + nbsp, "1X1", nbsp + "说明" + nbsp, "1000" + nbsp + "A0"};
        QTest::newRow("line and paragraph separators") << QStringList{
            "乙" + lineSep, "2X2", "a" + lineSep + "b" + paraSep + "c", paraSep + "00" + lineSep};
        // QLineEdit's default maximum length is 32767 characters, so 40000 checks that the name
        // box does not cut the text.
        QTest::newRow("name beyond a line edit's default length")
            << QStringList{QString(40000, QLatin1Char('n')), "1X4", "", OriginItem};
        // These lengths stay under the 1 MiB at which a field is shown only by its start, so the
        // texts are laid out whole and must still round-trip.
        QTest::newRow("long description and data")
            << QStringList{"长", "2X4", QString(70000, QChar(0x8BF4)), QString(200000, QLatin1Char('A'))};
        QTest::newRow("tabs, spaces and controls")
            << QStringList{" \t名\t ", "1X3", "\t \v\f" + QString(QChar(0x200B)), " 00 "};
        QTest::newRow("unknown size code") << QStringList{"big", "3X3", "hand-edited", OriginItem};
        // An empty size code matches no standard entry either, and must still come back empty.
        QTest::newRow("all empty") << QStringList{"", "", "", ""};
        // The file keeps a lone LF or CR inside its field, in any of the four.
        QTest::newRow("lone LF in every field") << QStringList{"甲\n乙", "1X\n2", "第一行\n第二行", "1000\n"};
        QTest::newRow("lone CR in every field") << QStringList{"甲\r乙", "\r1X2", "第一行\r第二行", "\r1000"};
        QTest::newRow("CR ending, LF starting the fields")
            << QStringList{"a\r", "\n1X1\r", "\nline\r", "\n00"};
        QTest::newRow("LF CR and CR CR") << QStringList{"\n\r", "2X2", "a\n\rb\r\rc", "\n\r\r"};
        // The size code here is a lone CR, so even a code made only of a line break must be kept.
        QTest::newRow("only line breaks") << QStringList{"\n", "\r", "\n\n", "\r\r"};
        // Shown by their start only; saved whole.
        QTest::newRow("fields above 1 MiB")
            << QStringList{QString(1100000, QLatin1Char('n')), "1X1", QString(400000, QChar(0x8BF4)),
                           OriginItem + QString(3000000, QLatin1Char('A'))};
    }

    // A field above 1 MiB shows its start and its size, and cannot be edited
    // there: no one edits a megabyte by hand, and laying it out took seconds.
    void largeFieldsShowTheirStart() {
        // 1100000 characters exceed 1 MiB (1048576), so the name is shown only by its start.
        const QString name(1100000, QLatin1Char('n'));
        const QString data = OriginItem + QString(3000000, QLatin1Char('A'));
        Form2 dialog(Record({name, "1X1", "短", data}), ItemSource::Database);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.TXT_name->isReadOnly());
        // The name box holds the first 4096 characters followed by a marker giving the total,
        // 1100000 for these ASCII characters. The size check below keeps the box far shorter than
        // the full name.
        QVERIFY(dialog.TXT_name->text().startsWith(name.left(4096) + QStringLiteral("……（共 1100000 字节")));
        QVERIFY(dialog.TXT_name->text().size() < 4200);
        // The short description stays under the limit, so it is shown whole.
        QVERIFY(!dialog.TXT_detail->ShowsStartOnly());
        QVERIFY(dialog.TXT_data->ShowsStartOnly());
        QVERIFY(dialog.TXT_data->toPlainText().startsWith(OriginItem + "AAAA"));
        // The total counts the 20 characters of OriginItem plus the 3000000 padding: 3000020.
        QVERIFY(dialog.TXT_data->toPlainText().contains(QStringLiteral("共 3000020 字节")));
    }

    // A database record opened and saved without a change comes back as an
    // identical record, character for character.
    void savingUnchangedKeepsEveryCharacter() {
        QFETCH(QStringList, record);
        RecordingUserDialogs messages;
        Form2 dialog(Record(record), ItemSource::Database);
        dialog.show();
        // Clicking add with no edits must raise no message and return each field unchanged. This
        // includes lone CR and LF, separators, the unknown size code and fields too large to show
        // whole.
        QTest::mouseClick(dialog.Cmd_add, Qt::LeftButton);
        QCOMPARE(Said(messages.Messages), QStringList());
        QVERIFY(dialog.RecordToSave());
        QCOMPARE(Fields(*dialog.RecordToSave()), record);
    }

    void pickedSizeCodeReplacesUnknownOne() {
        Form2 dialog(Record({"big", "", "no size", OriginItem}), ItemSource::Database);
        // An empty size code matches no entry, so the combo shows empty text.
        QCOMPARE(dialog.Combo_size->currentText(), QString());
        dialog.Combo_size->setFocus();
        QTest::keyClick(dialog.Combo_size, Qt::Key_Home); // the user picks the first entry
        // Calls the add handler directly rather than clicking, since this dialog is never shown.
        dialog.Cmd_add_Click();
        QVERIFY(dialog.RecordToSave());
        QCOMPARE(Fields(*dialog.RecordToSave()), (QStringList{"big", "1X1", "no size", OriginItem}));
    }

    void refusesWhatDatabaseCannotHold_data() {
        QTest::addColumn<bool>("fromStash");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("caption");
        // The caption is the field's label, which the message must start with. A bar and a CR LF
        // pair are refused in every field and for both sources, and so is an unpaired surrogate.
        QTest::newRow("bar in name") << false << "TXT_name"
                                     << "a|b"
                                     << "名称";
        QTest::newRow("bar in description") << false << "TXT_detail"
                                            << "a|b"
                                            << "描述";
        QTest::newRow("bar in data") << false << "TXT_data"
                                     << "1000|A0"
                                     << "数据";
        QTest::newRow("bar in stash data") << true << "TXT_data"
                                           << "1000A0000500F87CEF|3"
                                           << "数据";
        QTest::newRow("CR LF in description") << false << "TXT_detail"
                                              << "line 1\r\nline 2"
                                              << "描述";
        QTest::newRow("CR LF ending data") << false << "TXT_data"
                                           << "1000A0000500F87CEF03\r\n"
                                           << "数据";
        QTest::newRow("CR LF in stash data") << true << "TXT_data"
                                             << "1000A0000500F87C\r\nEF03"
                                             << "数据";
        QTest::newRow("lone surrogate in name") << false << "TXT_name" << QString(QChar(0xD800)) << "名称";
    }

    void refusesWhatDatabaseCannotHold() {
        QFETCH(bool, fromStash);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, caption);
        RecordingUserDialogs messages;
        Form2 dialog(Record({"伊斯", "1X1", "6号符文", OriginItem}),
                     fromStash ? ItemSource::Stash : ItemSource::Database);
        dialog.show();
        // Finds the box by object name; the name box is a QLineEdit and the other two are
        // ExactTextBox, so exactly one of the casts below succeeds.
        QWidget *box = dialog.findChild<QWidget *>(field);
        auto *line = qobject_cast<QLineEdit *>(box);
        auto *lines = qobject_cast<ExactTextBox *>(box);
        if (line)
            line->setText(value);
        else
            lines->SetExactText(value);
        const auto boxText = [&] {
            return line ? line->text() : lines->toPlainText();
        };
        // Taken before the click, so a refused save can be checked to leave the box as the user
        // left it.
        const QString shown = boxText();
        QTest::mouseClick(dialog.Cmd_add, Qt::LeftButton);

        QCOMPARE(messages.Messages.size(), 1);
        // Exactly one message, titled Zelk, is shown for a refused save.
        QCOMPARE(messages.Messages[0].Title, QStringLiteral("Zelk"));
        QVERIFY2(messages.Messages[0].Text.startsWith(caption), qPrintable(messages.Messages[0].Text));
        QVERIFY(!dialog.RecordToSave());
        // A refused save keeps the dialog open and leaves RecordToSave empty, so the user can
        // correct the field.
        QVERIFY(dialog.isVisible());
        QCOMPARE(boxText(), shown);
    }

    // Enter starts a new line of the description, kept as LF; after a CR that
    // the record holds, it would make the CR LF that ends a line of the file.
    void enterInDescription_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("saved");
        // Position 3 falls after the third character, so 第一行 and 第二行 end up on separate lines
        // joined by LF.
        QTest::newRow("between two words") << "第一行第二行" << 3 << 1 << "第一行\n第二行";
        QTest::newRow("twice, at the end") << "a" << 1 << 2 << "a\n\n";
        QTest::newRow("after a lone LF") << "a\nb" << 2 << 1 << "a\n\nb";
        // A null expected value marks a refused save. Position 2 puts the cursor right after the
        // CR, and the new LF joins it into CR LF.
        QTest::newRow("after a lone CR") << "a\rb" << 2 << 1 << QString();
    }

    void enterInDescription() {
        QFETCH(QString, description);
        QFETCH(int, position);
        QFETCH(int, presses);
        QFETCH(QString, saved);
        RecordingUserDialogs messages;
        Form2 dialog(Record({"名", "1X1", description, OriginItem}), ItemSource::Database);
        dialog.show();
        // Key presses reach the focused box only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.TXT_detail->setFocus();
        QTextCursor cursor = dialog.TXT_detail->textCursor();
        cursor.setPosition(position);
        dialog.TXT_detail->setTextCursor(cursor);
        for (int i = 0; i < presses; ++i)
            QTest::keyClick(dialog.TXT_detail, i == 0 ? Qt::Key_Return : Qt::Key_Enter);
        QTest::mouseClick(dialog.Cmd_add, Qt::LeftButton);

        // The refused case must raise one message naming the description and keep the dialog open.
        if (saved.isNull()) {
            QCOMPARE(messages.Messages.size(), 1);
            QVERIFY2(messages.Messages[0].Text.startsWith(QStringLiteral("描述")),
                     qPrintable(messages.Messages[0].Text));
            QVERIFY(!dialog.RecordToSave());
            QVERIFY(dialog.isVisible());
            return;
        }
        QCOMPARE(Said(messages.Messages), QStringList());
        QVERIFY(dialog.RecordToSave());
        QCOMPARE(Fields(*dialog.RecordToSave()), (QStringList{"名", "1X1", saved, OriginItem}));
    }

    void modalRunEndsWithSave() {
        Form2 dialog(Record({"", "", "", StashItem}), ItemSource::Stash);
        bool sawModal = false;
        // A zero-delay timer fires once exec has started its own event loop. So the check sees the
        // dialog as the active modal widget, and the click ends that loop.
        QTimer::singleShot(0, &dialog, [&] {
            sawModal = QApplication::activeModalWidget() == &dialog;
            dialog.TXT_name->setText(QStringLiteral("from the stash"));
            QTest::mouseClick(dialog.Cmd_add, Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(sawModal);
        QVERIFY(dialog.RecordToSave());
        // The size is the default first entry, and the stash data comes back as OriginItem.
        QCOMPARE(Fields(*dialog.RecordToSave()), (QStringList{"from the stash", "1X1", "", OriginItem}));
    }
};

QTEST_MAIN(TestForm2)
#include "test_form2.moc"
