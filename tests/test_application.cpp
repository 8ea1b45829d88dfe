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

int main(int argc, char **argv) {
    Application app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_application.moc"
