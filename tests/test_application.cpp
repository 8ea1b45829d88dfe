// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/application.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <new>

using namespace varnok;

// What no code of the documents catches: a click whose work finds no memory
// ends in a message, and the program goes on taking clicks.
class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void noMemoryInAClickIsAMessage();
    void qtTextsInChineseInAnyLocale_data();
    void qtTextsInChineseInAnyLocale();
};

void TestApplication::noMemoryInAClickIsAMessage() {
    QPushButton button(QStringLiteral("确定"));
    int clicks = 0;
    connect(&button, &QPushButton::clicked, this, [&clicks] {
        if (++clicks == 1)
            throw std::bad_alloc();
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QString message;
    QTimer::singleShot(0, this, [&message] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        message = box->text();
        box->accept();
    });
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(message, QStringLiteral("内存不足，操作没有完成。"));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
}

void TestApplication::qtTextsInChineseInAnyLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("Chinese") << QLocale(QLocale::Chinese, QLocale::China);
}

// The buttons Qt draws itself, under a Chinese question, speak Chinese in
// whatever locale the session runs.
void TestApplication::qtTextsInChineseInAnyLocale() {
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    QVERIFY2(Application::LoadQtChineseTexts(),
             "Qt's Chinese translation (qt6-translations-l10n) is missing");
    QMessageBox box(QMessageBox::Question, QStringLiteral("Varnok"), QStringLiteral("删除？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Retry | QMessageBox::Discard);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
    QVERIFY(!box.button(QMessageBox::Retry)->text().contains(QStringLiteral("Retry")));
    QVERIFY(!box.button(QMessageBox::Discard)->text().contains(QStringLiteral("Discard")));
}

int main(int argc, char **argv) {
    Application app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_application.moc"
