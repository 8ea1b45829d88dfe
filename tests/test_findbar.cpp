// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Finding a row with Ctrl+F on either page of the main window: the bar over
// the list, what typing, Enter, F3 and Shift+F3 select, a text found nowhere,
// and the list's keys on the match once Escape has closed the bar.
#include "core/itemdatabase.h"
#include "tests/support/formtestsupport.h"
#include "ui/findbar.h"
#include "ui/form1.h"
#include "ui/itemlists.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>

using namespace varnok;
using namespace varnok::test;

namespace {

// A database of the given number of records; record i is named after i.
QList<DatabaseRecord> Database(int records) {
    static const QString names[] = {QStringLiteral("伊斯"), QStringLiteral("拉尔"), QStringLiteral("乌姆"),
                                    QStringLiteral("乔丹之石")};
    QList<DatabaseRecord> list;
    for (int i = 0; i < records; ++i)
        list.append({names[i % 4] + QString::number(i), i % 2 ? QStringLiteral("1X1") : QStringLiteral("2X2"),
                     QStringLiteral("第%1号").arg(i),
                     QStringLiteral("1000A0000500F87CEF%1").arg(i, 6, 16, QLatin1Char('0'))});
    // The first record is the rune of the stash, in origin form.
    if (!list.isEmpty())
        list.first().ItemText = RuneItemText(0, 0);
    return list;
}

// Where every control of the window is, to see that the bar moves none.
QList<QRect> Places(const Form1 &form) {
    QList<QRect> places;
    for (const QWidget *widget : form.findChildren<QWidget *>())
        if (!form.FindBox->isAncestorOf(widget) && widget != form.FindBox)
            places.append(QRect(widget->mapTo(&form, QPoint(0, 0)), widget->size()));
    return places;
}

// Types text a character at a time, as an input method hands Chinese to the field.
void Type(QLineEdit *field, const QString &text) {
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

bool RowOnScreen(QTreeView *list, int row) {
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    return !rect.isEmpty() && list->viewport()->rect().contains(rect);
}

} // namespace

class TestFindBar : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<RecordingUserDialogs> m_dialogs;
    std::unique_ptr<Form1> m_form;

    // A window with a database of 3000 records and a stash of runes, both
    // opened; the database page is shown.
    Form1 &Started() {
        m_form.reset();
        m_dialogs.reset();
        m_dir = std::make_unique<TempAppDir>();
        m_dialogs = std::make_unique<RecordingUserDialogs>();
        const QByteArray text = SerializeDatabase(Database(3000)).toUtf8();
        m_dir->Write(QStringLiteral("database.txt"), QByteArray("\xEF\xBB\xBF") + text);
        QByteArray other = RuneRecord(4, 4);
        other[9] = char(0x05);
        m_dir->Write(QStringLiteral("stash.vlk"), StashFile(3, RuneRecord(1, 1) + other + RuneRecord(2, 2)));
        m_form = StartMainWindow(*m_dir);
        if (!m_form)
            return *m_form;
        OpenThroughFileDialog(*m_form, *m_dialogs, m_dir->File(QStringLiteral("stash.vlk")));
        m_dialogs->Messages.clear();
        QApplication::setActiveWindow(m_form.get());
        m_form->SSTab1->setCurrentIndex(1);
        m_form->LV_database->setFocus();
        return *m_form;
    }

private slots:
    void init() { QVERIFY(QTest::qWaitForWindowActive(&Started())); }
    void cleanup() {
        m_form.reset();
        m_dialogs.reset();
        m_dir.reset();
    }

    void ctrlFOpensTheBarOverTheList_data();
    void ctrlFOpensTheBarOverTheList();
    void typingFindsTheFirstRow_data();
    void typingFindsTheFirstRow();
    void stepsGoRoundTheList();
    void textFoundNowhereTurnsRed();
    void escapeHandsTheMatchToTheList();
    void stashPageFindsByNameAndText_data();
    void stashPageFindsByNameAndText();
    void anotherPageClosesTheBar();
};

void TestFindBar::ctrlFOpensTheBarOverTheList_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("database page") << 1;
    QTest::newRow("stash page") << 0;
}

// The bar floats over the bottom of the current list, has the keyboard, and
// no control of the window moves or changes its size.
void TestFindBar::ctrlFOpensTheBarOverTheList() {
    QFETCH(int, page);
    Form1 &form = *m_form;
    form.SSTab1->setCurrentIndex(page);
    QTreeView *list = page == 0 ? form.LV_stash : form.LV_database;
    list->setFocus();
    const QList<QRect> before = Places(form);
    QVERIFY(!form.FindBox->isVisible());

    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_F));
    QVERIFY(form.FindBox->isVisible());
    QCOMPARE(form.FindBox->List(), list);
    QCOMPARE(QApplication::focusWidget(), form.FindBox->Field());
    const QRect listRect(list->mapTo(&form, QPoint(0, 0)), list->size());
    const QRect bar = form.FindBox->geometry();
    QVERIFY2(listRect.contains(bar), "the bar lies over the list");
    QCOMPARE(bar.bottom(), listRect.bottom());
    QVERIFY(bar.height() < listRect.height() / 4);
    QCOMPARE(Places(form), before);
}

void TestFindBar::typingFindsTheFirstRow_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("row");
    QTest::newRow("part of a name, far down the list") << "乔丹之石2999" << 2999;
    QTest::newRow("each keystroke: the first that holds it") << "拉尔" << 1;
    QTest::newRow("a size code in lower case") << "1x1" << 1;
    QTest::newRow("a description") << "第2500号" << 2500;
    QTest::newRow("item text, either case") << "ef000BB0" << 0xbb0;
}

// Each keystroke selects the first row that holds the text so far, and the
// list shows it.
void TestFindBar::typingFindsTheFirstRow() {
    QFETCH(QString, typed);
    QFETCH(int, row);
    Form1 &form = *m_form;
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_F));
    Type(form.FindBox->Field(), typed);
    QCOMPARE(Form1::SelectedRow(form.LV_database), row);
    QVERIFY(RowOnScreen(form.LV_database, row));
    QVERIFY(!form.FindBox->NothingFound());
    // The bar leaves the match in sight, also the list's last row.
    const QRect rowRect = form.LV_database->visualRect(form.LV_database->model()->index(row, 0));
    const QRect rowOnWindow(form.LV_database->viewport()->mapTo(&form, rowRect.topLeft()), rowRect.size());
    QVERIFY(!rowOnWindow.intersects(form.FindBox->geometry()));
    const QRect listRect(form.LV_database->mapTo(&form, QPoint(0, 0)), form.LV_database->size());
    QVERIFY(listRect.contains(form.FindBox->geometry()));
}

// Enter and F3 go on down, Shift+F3 back up, both round the end of the list.
void TestFindBar::stepsGoRoundTheList() {
    Form1 &form = *m_form;
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_F));
    QLineEdit *field = form.FindBox->Field();
    Type(field, QStringLiteral("乔丹之石299"));
    QList<int> seen{Form1::SelectedRow(form.LV_database)};
    const QList<QKeyCombination> keys = {Qt::Key_Return,         Qt::Key_F3,
                                         Qt::Key_Enter,          Qt::Key_F3,
                                         Qt::SHIFT | Qt::Key_F3, Qt::SHIFT | Qt::Key_F3,
                                         Qt::SHIFT | Qt::Key_F3};
    for (const QKeyCombination key : keys) {
        QTest::keyClick(field, key.key(), key.keyboardModifiers());
        seen.append(Form1::SelectedRow(form.LV_database));
    }
    // Rows named 乔丹之石299… : 299 and 2991, 2995, 2999 (every fourth row is 乔丹之石).
    QCOMPARE(seen, (QList<int>{299, 2991, 2995, 2999, 299, 2999, 2995, 2991}));
    QVERIFY(RowOnScreen(form.LV_database, 2991));
    QCOMPARE(field->text(), QStringLiteral("乔丹之石299"));
}

// A text that no row holds: the field turns red and the selection stays;
// taking characters back until it is found again clears the red.
void TestFindBar::textFoundNowhereTurnsRed() {
    Form1 &form = *m_form;
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_F));
    QLineEdit *field = form.FindBox->Field();
    const QColor normal = field->palette().color(QPalette::Base);
    Type(field, QStringLiteral("乌姆1"));
    QCOMPARE(Form1::SelectedRow(form.LV_database), 10);
    Type(field, QStringLiteral("x"));
    QVERIFY(form.FindBox->NothingFound());
    const QColor red = field->palette().color(QPalette::Base);
    QVERIFY2(red.red() > 200 && red.green() < 150 && red.blue() < 150, qPrintable(red.name()));
    QCOMPARE(Form1::SelectedRow(form.LV_database), 10);
    QTest::keyClick(field, Qt::Key_F3);
    QCOMPARE(Form1::SelectedRow(form.LV_database), 10);

    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!form.FindBox->NothingFound());
    QCOMPARE(field->palette().color(QPalette::Base), normal);
    field->clear();
    Type(field, QStringLiteral("ж"));
    QVERIFY(form.FindBox->NothingFound());
    QTest::keyClick(field, Qt::Key_Backspace); // an empty field is no failure
    QVERIFY(!form.FindBox->NothingFound());
    QCOMPARE(Form1::SelectedRow(form.LV_database), 10);
}

// After Escape the list has the keyboard with the match selected: its keys act on it.
void TestFindBar::escapeHandsTheMatchToTheList() {
    Form1 &form = *m_form;
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_F));
    Type(form.FindBox->Field(), QStringLiteral("第1234号"));
    QTest::keyClick(form.FindBox->Field(), Qt::Key_Escape);
    QVERIFY(!form.FindBox->isVisible());
    QCOMPARE(QApplication::focusWidget(), form.LV_database);
    QCOMPARE(Form1::SelectedRow(form.LV_database), 1234);

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keySequence(form.LV_database, QKeySequence(Qt::CTRL | Qt::Key_C));
    QCOMPARE(QGuiApplication::clipboard()->text(), Database(1235).last().ItemText);
    QCOMPARE(Said(m_dialogs->Messages), QStringList{"kleZ|已复制"});
    QTest::keySequence(form.LV_database, QKeySequence(Qt::Key_Delete));
    QCOMPARE(RowCount(form.LV_database), 2999);
    QCOMPARE(CellText(form.LV_database, 1234, 0), QStringLiteral("乔丹之石1235"));

    // Opened again: the text is kept and selected, so typing replaces it.
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_F));
    QCOMPARE(form.FindBox->Field()->selectedText(), QStringLiteral("第1234号"));
}

void TestFindBar::stashPageFindsByNameAndText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("rows");
    // The runes at (1, 1) and (2, 2) are the database's first record, 伊斯0;
    // the other item is not in the database.
    QTest::newRow("the known name") << "伊斯0" << QList<int>{0, 2, 0};
    QTest::newRow("the item text at the item's cell") << "0510f97c" << QList<int>{1, 1, 1};
    QTest::newRow("bytes of all three") << "cef0" << QList<int>{0, 1, 2};
    QTest::newRow("a name that is in no row") << "拉尔1" << QList<int>{-1, -1, -1};
}

void TestFindBar::stashPageFindsByNameAndText() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, rows);
    Form1 &form = *m_form;
    form.SSTab1->setCurrentIndex(0);
    form.LV_stash->clearSelection();
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_F));
    QCOMPARE(form.FindBox->List(), form.LV_stash);
    Type(form.FindBox->Field(), typed);
    QList<int> seen{Form1::SelectedRow(form.LV_stash)};
    for (int step = 0; step < 2; ++step) {
        QTest::keyClick(form.FindBox->Field(), Qt::Key_Return);
        seen.append(Form1::SelectedRow(form.LV_stash));
    }
    QCOMPARE(seen, rows);
    QCOMPARE(form.FindBox->NothingFound(), rows.first() < 0);
}

void TestFindBar::anotherPageClosesTheBar() {
    Form1 &form = *m_form;
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_F));
    QVERIFY(form.FindBox->isVisible());
    form.SSTab1->setCurrentIndex(0);
    QVERIFY(!form.FindBox->isVisible());
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_F));
    QCOMPARE(form.FindBox->List(), form.LV_stash);
}

QTEST_MAIN(TestFindBar)
#include "test_findbar.moc"
