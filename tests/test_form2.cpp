#include "ui/form2.h"

#include "tests/support/formtestsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace varnok;
using namespace varnok::test;

namespace {

const QString StashItem = QStringLiteral("1000A000058CF97CEF03"); // the item at X 3, Y 6
const QString OriginItem = QStringLiteral("1000A0000500F87CEF03");

} // namespace

class TestForm2 : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void windowHasCloseButtonOnlyAndFixedSize();
    void sizeCodesInOrderAndNotEditable();
    void tabOrder();
    void centredOverMainWindow();

    void fillsFromStashRow();
    void fillsFromDatabaseRow();
    void takesSelectedRowNotFirst();

    void saveFromStashPage_data();
    void saveFromStashPage();
    void saveFromDatabasePageKeepsTextAndSelection();
    void savingUnchangedKeepsEveryCharacter_data();
    void savingUnchangedKeepsEveryCharacter();
    void unknownSizeCodeIsKept();
    void pickedSizeCodeReplacesUnknownOne();

    void refusesWhatDatabaseCannotHold_data();
    void refusesWhatDatabaseCannotHold();

    void closeChangesNothing_data();
    void closeChangesNothing();
    void modalRunEndsWithSave();
    void saveThroughMainWindow_data();
    void saveThroughMainWindow();
};

void TestForm2::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");
    QTest::newRow("Label1") << "Label1"
                            << "名称：" << TwipsToPixels(240, 240, 855, 255);
    QTest::newRow("TXT_name") << "TXT_name"
                              << "" << TwipsToPixels(1680, 120, 1695, 375);
    QTest::newRow("Label2") << "Label2"
                            << "占位大小：" << TwipsToPixels(240, 960, 1095, 255);
    QTest::newRow("Combo_size") << "Combo_size"
                                << "" << TwipsToPixels(1680, 840, 1575, 300);
    QTest::newRow("Label3") << "Label3"
                            << "描述：" << TwipsToPixels(240, 1680, 975, 255);
    QTest::newRow("TXT_detail") << "TXT_detail"
                                << "" << TwipsToPixels(360, 2160, 3135, 975);
    QTest::newRow("Label4") << "Label4"
                            << "数据：" << TwipsToPixels(360, 3480, 855, 375);
    QTest::newRow("TXT_data") << "TXT_data"
                              << "" << TwipsToPixels(240, 3960, 3255, 1215);
    QTest::newRow("Cmd_add") << "Cmd_add"
                             << "保存到数据库" << TwipsToPixels(480, 5400, 1335, 615);
    QTest::newRow("Cmd_close") << "Cmd_close"
                               << "关闭" << TwipsToPixels(2160, 5400, 1215, 615);
}

void TestForm2::layout() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    MainWindowFixture f;
    f.SelectStashRow(f.AddStashRow("0", "0", OriginItem));
    Form2 dialog(f.Main);
    CheckPlaced(dialog, name, caption, place);
}

void TestForm2::windowHasCloseButtonOnlyAndFixedSize() {
    MainWindowFixture f;
    Form2 dialog(f.Main);
    // Enter in a box must not save: no button is the default one.
    CheckFixedSizeDialog(dialog, QStringLiteral("详细信息"), QSize(254, 404),
                         {dialog.Cmd_add, dialog.Cmd_close});
}

void TestForm2::sizeCodesInOrderAndNotEditable() {
    MainWindowFixture f;
    f.SelectStashRow(f.AddStashRow("0", "0", OriginItem));
    Form2 dialog(f.Main);
    QStringList entries;
    for (int i = 0; i < dialog.Combo_size->count(); ++i)
        entries << dialog.Combo_size->itemText(i);
    QCOMPARE(entries, QStringList({"1X1", "1X2", "1X3", "1X4", "2X2", "2X3", "2X4"}));
    QVERIFY(!dialog.Combo_size->isEditable());
}

void TestForm2::tabOrder() {
    MainWindowFixture f;
    Form2 dialog(f.Main);
    const QStringList expected{"TXT_name", "Combo_size", "TXT_detail", "TXT_data", "Cmd_add", "Cmd_close"};
    QCOMPARE(TabOrder(&dialog, expected), expected);
    // Tab leaves a multi-line box instead of typing a tab into it.
    QVERIFY(dialog.TXT_detail->tabChangesFocus());
    QVERIFY(dialog.TXT_data->tabChangesFocus());
}

void TestForm2::centredOverMainWindow() {
    MainWindowFixture f;
    f.Main.move(40, 30);
    f.Main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.Main));
    Form2 dialog(f.Main);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint offset = dialog.frameGeometry().center() - f.Main.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));
}

void TestForm2::fillsFromStashRow() {
    MainWindowFixture f;
    f.SelectStashRow(f.AddStashRow("3", "6", StashItem));
    Form2 dialog(f.Main);
    QCOMPARE(dialog.TXT_data->toPlainText(), StashItem); // shown as listed, not yet in origin form
    QCOMPARE(dialog.Combo_size->currentText(), QStringLiteral("1X1"));
    QCOMPARE(dialog.TXT_name->text(), QString());
    QCOMPARE(dialog.TXT_detail->toPlainText(), QString());
}

void TestForm2::fillsFromDatabaseRow() {
    MainWindowFixture f;
    f.SelectDatabaseRow(f.AddDatabaseRow("伊斯", "2X3", "6号符文", StashItem));
    Form2 dialog(f.Main);
    QCOMPARE(dialog.TXT_name->text(), QStringLiteral("伊斯"));
    QCOMPARE(dialog.Combo_size->currentText(), QStringLiteral("2X3"));
    QCOMPARE(dialog.Combo_size->count(), 7);
    QCOMPARE(dialog.TXT_detail->toPlainText(), QStringLiteral("6号符文"));
    QCOMPARE(dialog.TXT_data->toPlainText(), StashItem);
}

void TestForm2::takesSelectedRowNotFirst() {
    MainWindowFixture f;
    f.AddDatabaseRow("first", "1X1", "a", "00");
    f.SelectDatabaseRow(f.AddDatabaseRow("second", "1X4", "b", "11"));
    f.AddDatabaseRow("third", "2X2", "c", "22");
    Form2 dialog(f.Main);
    QCOMPARE(dialog.TXT_name->text(), QStringLiteral("second"));
    QCOMPARE(dialog.Combo_size->currentText(), QStringLiteral("1X4"));
    QCOMPARE(dialog.TXT_data->toPlainText(), QStringLiteral("11"));
}

void TestForm2::saveFromStashPage_data() {
    QTest::addColumn<QString>("typedData");
    QTest::addColumn<int>("sizeIndex");
    QTest::addColumn<QString>("savedData");
    QTest::newRow("item at 3,6 as 2X2") << StashItem << 4 << OriginItem;
    QTest::newRow("emptied data") << QString() << 0 << QStringLiteral("008");
    QTest::newRow("12 characters") << QStringLiteral("1000A0000500") << 6 << QStringLiteral("1000A00005008");
    QTest::newRow("not hex") << QStringLiteral("xyzxyzxyzxyzxyzq") << 1 << QStringLiteral("xyzxyzxyzx00x8zq");
}

void TestForm2::saveFromStashPage() {
    QFETCH(QString, typedData);
    QFETCH(int, sizeIndex);
    QFETCH(QString, savedData);
    RecordingUserDialogs messages;
    MainWindowFixture f;
    QTreeWidgetItem *stashRow = f.AddStashRow("3", "6", StashItem);
    f.SelectStashRow(stashRow);
    QTreeWidgetItem *kept = f.AddDatabaseRow("伊斯", "1X1", "6号符文", OriginItem);
    f.Main.LV_database->setCurrentItem(kept);
    const QList<QStringList> stashBefore = Rows(f.Main.LV_stash);

    Form2 dialog(f.Main);
    dialog.show();
    dialog.TXT_name->setText(QStringLiteral("新物品"));
    dialog.TXT_detail->setPlainText(QStringLiteral("说明"));
    dialog.TXT_data->setPlainText(typedData);
    dialog.Combo_size->setCurrentIndex(sizeIndex);
    QTest::mouseClick(dialog.Cmd_add, Qt::LeftButton);

    QVERIFY(messages.Messages.isEmpty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QStringList expectedRow{"新物品", dialog.Combo_size->itemText(sizeIndex), "说明", savedData};
    QCOMPARE(Rows(f.Main.LV_database),
             QList<QStringList>({{"伊斯", "1X1", "6号符文", OriginItem}, expectedRow}));
    QCOMPARE(f.Main.LV_database->selectedItems(), QList<QTreeWidgetItem *>{kept});
    QCOMPARE(f.Main.LV_database->currentItem(), kept);
    QCOMPARE(Rows(f.Main.LV_stash), stashBefore);
}

void TestForm2::saveFromDatabasePageKeepsTextAndSelection() {
    RecordingUserDialogs messages;
    MainWindowFixture f;
    f.AddDatabaseRow("other", "1X1", "", "00");
    // Not in origin form: the database keeps what the user stored.
    QTreeWidgetItem *opened = f.AddDatabaseRow("伊斯", "2X3", "6号符文", StashItem);
    f.SelectDatabaseRow(opened);
    const QList<QStringList> before = Rows(f.Main.LV_database);

    Form2 dialog(f.Main);
    dialog.show();
    QTest::mouseClick(dialog.Cmd_add, Qt::LeftButton);

    QVERIFY(messages.Messages.isEmpty());
    QVERIFY(!dialog.isVisible());
    const QStringList copy{"伊斯", "2X3", "6号符文", StashItem};
    QCOMPARE(Rows(f.Main.LV_database), before + QList<QStringList>{copy});
    QCOMPARE(f.Main.LV_database->selectedItems(), QList<QTreeWidgetItem *>{opened});
    QVERIFY(!f.Main.LV_database->topLevelItem(2)->isSelected());
}

void TestForm2::savingUnchangedKeepsEveryCharacter_data() {
    QTest::addColumn<QStringList>("record");
    const QString nbsp(QChar(0x00A0));
    const QString lineSep(QChar(QChar::LineSeparator));
    const QString paraSep(QChar(QChar::ParagraphSeparator));
    QTest::newRow("no-break space in description and data")
        << QStringList{"甲" + nbsp, "1X1", nbsp + "说明" + nbsp, "1000" + nbsp + "A0"};
    QTest::newRow("line and paragraph separators")
        << QStringList{"乙" + lineSep, "2X2", "a" + lineSep + "b" + paraSep + "c", paraSep + "00" + lineSep};
    QTest::newRow("name beyond a line edit's default length")
        << QStringList{QString(40000, QLatin1Char('n')), "1X4", "", OriginItem};
    QTest::newRow("long description and data")
        << QStringList{"长", "2X4", QString(70000, QChar(0x8BF4)), QString(200000, QLatin1Char('A'))};
    QTest::newRow("tabs, spaces and controls")
        << QStringList{" \t名\t ", "1X3", "\t \v\f" + QString(QChar(0x200B)), " 00 "};
    QTest::newRow("all empty, unknown size code") << QStringList{"", "", "", ""};
}

// A record opened on the database page and saved without a change comes back
// as an identical row, character for character.
void TestForm2::savingUnchangedKeepsEveryCharacter() {
    QFETCH(QStringList, record);
    RecordingUserDialogs messages;
    MainWindowFixture f;
    f.SelectDatabaseRow(f.AddDatabaseRow(record[0], record[1], record[2], record[3]));
    Form2 dialog(f.Main);
    dialog.show();
    QTest::mouseClick(dialog.Cmd_add, Qt::LeftButton);
    QCOMPARE(Said(messages.Messages), QStringList());
    QCOMPARE(Rows(f.Main.LV_database), (QList<QStringList>{record, record}));
}

void TestForm2::unknownSizeCodeIsKept() {
    MainWindowFixture f;
    f.SelectDatabaseRow(f.AddDatabaseRow("big", "3X3", "hand-edited", OriginItem));
    Form2 dialog(f.Main);
    QCOMPARE(dialog.Combo_size->currentText(), QStringLiteral("3X3"));
    QCOMPARE(dialog.Combo_size->count(), 8);
    QCOMPARE(dialog.Combo_size->itemText(6), QStringLiteral("2X4"));
    dialog.Cmd_add_Click();
    QCOMPARE(Rows(f.Main.LV_database).last(), QStringList({"big", "3X3", "hand-edited", OriginItem}));
}

void TestForm2::pickedSizeCodeReplacesUnknownOne() {
    MainWindowFixture f;
    f.SelectDatabaseRow(f.AddDatabaseRow("big", "", "no size", OriginItem));
    Form2 dialog(f.Main);
    QCOMPARE(dialog.Combo_size->currentText(), QString());
    dialog.Combo_size->setFocus();
    QTest::keyClick(dialog.Combo_size, Qt::Key_Home); // the user picks the first entry
    QCOMPARE(dialog.Combo_size->currentText(), QStringLiteral("1X1"));
    dialog.Cmd_add_Click();
    QCOMPARE(Rows(f.Main.LV_database).last(), QStringList({"big", "1X1", "no size", OriginItem}));
}

void TestForm2::refusesWhatDatabaseCannotHold_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("caption");
    QTest::newRow("bar in name") << 1 << "TXT_name"
                                 << "a|b"
                                 << "名称";
    QTest::newRow("bar in description") << 1 << "TXT_detail"
                                        << "a|b"
                                        << "描述";
    QTest::newRow("bar in data") << 1 << "TXT_data"
                                 << "1000|A0"
                                 << "数据";
    QTest::newRow("bar in stash data") << 0 << "TXT_data"
                                       << "1000A0000500F87CEF|3"
                                       << "数据";
    QTest::newRow("LF in description") << 1 << "TXT_detail"
                                       << "line 1\nline 2"
                                       << "描述";
    QTest::newRow("CR LF in description") << 1 << "TXT_detail"
                                          << "line 1\r\nline 2"
                                          << "描述";
    QTest::newRow("lone CR in description") << 1 << "TXT_detail"
                                            << "line 1\rline 2"
                                            << "描述";
    QTest::newRow("trailing LF in data") << 1 << "TXT_data"
                                         << "1000A0000500F87CEF03\n"
                                         << "数据";
    QTest::newRow("LF in stash data") << 0 << "TXT_data"
                                      << "1000A0000500\nF87CEF03"
                                      << "数据";
    QTest::newRow("LF in name") << 1 << "TXT_name"
                                << "a\nb"
                                << "名称";
    QTest::newRow("lone surrogate in name") << 1 << "TXT_name" << QString(QChar(0xD800)) << "名称";
}

void TestForm2::refusesWhatDatabaseCannotHold() {
    QFETCH(int, page);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, caption);
    RecordingUserDialogs messages;
    MainWindowFixture f;
    if (page == 0)
        f.SelectStashRow(f.AddStashRow("0", "0", OriginItem));
    else
        f.SelectDatabaseRow(f.AddDatabaseRow("伊斯", "1X1", "6号符文", OriginItem));
    const QList<QStringList> before = Rows(f.Main.LV_database);

    Form2 dialog(f.Main);
    dialog.show();
    QWidget *box = dialog.findChild<QWidget *>(field);
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->setText(value);
    else
        qobject_cast<QPlainTextEdit *>(box)->setPlainText(value);
    const QString shown = qobject_cast<QLineEdit *>(box) ? qobject_cast<QLineEdit *>(box)->text()
                                                         : qobject_cast<QPlainTextEdit *>(box)->toPlainText();
    QTest::mouseClick(dialog.Cmd_add, Qt::LeftButton);

    QCOMPARE(messages.Messages.size(), 1);
    QCOMPARE(messages.Messages[0].Title, QStringLiteral("Zelk"));
    QVERIFY2(messages.Messages[0].Text.startsWith(caption), qPrintable(messages.Messages[0].Text));
    QCOMPARE(Rows(f.Main.LV_database), before);
    QVERIFY(dialog.isVisible());
    const QString after = qobject_cast<QLineEdit *>(box) ? qobject_cast<QLineEdit *>(box)->text()
                                                         : qobject_cast<QPlainTextEdit *>(box)->toPlainText();
    QCOMPARE(after, shown);
}

void TestForm2::closeChangesNothing_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Cmd_close") << true;
    QTest::newRow("window close button") << false;
}

void TestForm2::closeChangesNothing() {
    QFETCH(bool, byButton);
    RecordingUserDialogs messages;
    MainWindowFixture f;
    f.AddStashRow("3", "6", StashItem);
    f.SelectDatabaseRow(f.AddDatabaseRow("伊斯", "1X1", "6号符文", OriginItem));
    const QList<QStringList> stash = Rows(f.Main.LV_stash);
    const QList<QStringList> database = Rows(f.Main.LV_database);

    Form2 dialog(f.Main);
    dialog.show();
    dialog.TXT_name->setText(QStringLiteral("changed"));
    if (byButton)
        QTest::mouseClick(dialog.Cmd_close, Qt::LeftButton);
    else
        QVERIFY(dialog.close());

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(Rows(f.Main.LV_stash), stash);
    QCOMPARE(Rows(f.Main.LV_database), database);
    QVERIFY(messages.Messages.isEmpty());
}

void TestForm2::modalRunEndsWithSave() {
    MainWindowFixture f;
    f.SelectStashRow(f.AddStashRow("3", "6", StashItem));
    Form2 dialog(f.Main);
    bool sawModal = false;
    QTimer::singleShot(0, &dialog, [&] {
        sawModal = QApplication::activeModalWidget() == &dialog;
        dialog.TXT_name->setText(QStringLiteral("from the stash"));
        QTest::mouseClick(dialog.Cmd_add, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(sawModal);
    QCOMPARE(Rows(f.Main.LV_database), QList<QStringList>({{"from the stash", "1X1", "", OriginItem}}));
}

void TestForm2::saveThroughMainWindow_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("savedData");
    QTest::newRow("stash row") << 0 << OriginItem;
    QTest::newRow("database row") << 1 << StashItem;
}

// The whole road: a double-click on the main window's list opens the dialog,
// its save appends a row, and the row reaches database.txt at exit, not before.
void TestForm2::saveThroughMainWindow() {
    QFETCH(int, page);
    QFETCH(QString, savedData);
    RecordingUserDialogs messages;
    MainWindowFixture f;
    const QString dbPath = f.Dir.File("database.txt");
    QFile seeded(dbPath);
    QVERIFY(seeded.open(QIODevice::WriteOnly));
    seeded.write("\xEF\xBB\xBF" + QStringLiteral("伊斯|2X3|6号符文|%1\r\n").arg(StashItem).toUtf8());
    seeded.close();
    QVERIFY(f.Main.Form_Load());
    const QByteArray dbBefore = ReadAll(dbPath);
    messages.NextFileNames << f.PutStashFile(QByteArray("JM\x01\x00", 4) +
                                             QByteArray::fromHex(StashItem.toLatin1()));
    f.Main.Cmd_open_Click();
    QCOMPARE(f.Main.LV_stash->topLevelItemCount(), 1);
    f.Main.SSTab1->setCurrentIndex(page);

    QString opened;
    QTimer::singleShot(0, &f.Main, [&] {
        auto *dialog = qobject_cast<Form2 *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        opened = dialog->TXT_data->toPlainText();
        dialog->TXT_name->setText(QStringLiteral("saved"));
        dialog->Combo_size->setCurrentIndex(5);
        QTest::mouseClick(dialog->Cmd_add, Qt::LeftButton);
    });
    if (page == 0)
        f.Main.LV_stash_DblClick();
    else
        f.Main.LV_database_DblClick();

    QCOMPARE(opened, StashItem);
    const QStringList saved{"saved", "2X3", page == 0 ? "" : "6号符文", savedData};
    QCOMPARE(Rows(f.Main.LV_database).size(), 2);
    QCOMPARE(Rows(f.Main.LV_database).last(), saved);
    QCOMPARE(ReadAll(dbPath), dbBefore);
    f.Main.Cmd_exit->click();
    const QString written = QString::fromUtf8(ReadAll(dbPath));
    QVERIFY2(written.endsWith(saved.join(u'|') + QStringLiteral("\r\n")), qPrintable(written));
}

QTEST_MAIN(TestForm2)
#include "test_form2.moc"
