// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the details and the import dialog share: their design (places,
// captions, frame, tab order, drop-down entries) and that closing them in any
// way gives nothing back and writes nothing.

#include "grid/twips.h"
#include "tests/support/formtestsupport.h"
#include "ui/form2.h"
#include "ui/form3.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace varnok;
using namespace varnok::test;

namespace {

const QString OriginItem = QStringLiteral("1000A0000500F87CEF03");

std::unique_ptr<QDialog> MakeDialog(const QString &which, const QString &stashPath = QString()) {
    if (which == u"Form2")
        return std::make_unique<Form2>(DatabaseRecord{"伊斯", "1X1", "6号符文", OriginItem},
                                       ItemSource::Database);
    return std::make_unique<Form3>(stashPath, OriginItem, QStringLiteral("1X1"));
}

const QStringList CellEntries{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const QStringList SizeEntries{"1X1", "1X2", "1X3", "1X4", "2X2", "2X3", "2X4"};

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void controlsStandWhereDesigned_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("place");
        const auto row = [](const char *dialog, const char *name, const QString &caption, int left, int top,
                            int width, int height) {
            QTest::addRow("%s %s", dialog, name) << QString::fromLatin1(dialog) << QString::fromLatin1(name)
                                                 << caption << TwipsRect(left, top, width, height);
        };
        row("Form2", "Label1", "名称：", 240, 240, 855, 255);
        row("Form2", "TXT_name", "", 1680, 120, 1695, 375);
        row("Form2", "Label2", "占位大小：", 240, 960, 1095, 255);
        row("Form2", "Combo_size", "", 1680, 840, 1575, 300);
        row("Form2", "Label3", "描述：", 240, 1680, 975, 255);
        row("Form2", "TXT_detail", "", 360, 2160, 3135, 975);
        row("Form2", "Label4", "数据：", 360, 3480, 855, 375);
        row("Form2", "TXT_data", "", 240, 3960, 3255, 1215);
        row("Form2", "Cmd_add", "保存到数据库", 480, 5400, 1335, 615);
        row("Form2", "Cmd_close", "关闭", 2160, 5400, 1215, 615);
        row("Form3", "Label1", "导入位置：", 120, 120, 1095, 255);
        row("Form3", "Label2", "X:", 120, 480, 375, 255);
        row("Form3", "Combo_X", "", 720, 480, 855, 300);
        row("Form3", "Label3", "Y:", 1920, 480, 495, 255);
        row("Form3", "Combo_Y", "", 2400, 480, 975, 300);
        row("Form3", "Label5", "占位：", 120, 1080, 735, 375);
        row("Form3", "Combo_size", "", 1320, 1080, 1575, 300);
        row("Form3", "Label4", "导入数量：", 120, 1800, 1095, 255);
        row("Form3", "TXT_num", "", 1440, 1680, 1455, 375);
        row("Form3", "Label6", "导入数据：", 120, 2280, 1095, 255);
        row("Form3", "TXT_data", "", 240, 2760, 2895, 1215);
        row("Form3", "Cmd_insert", "导入", 360, 4320, 1215, 375);
        row("Form3", "Cmd_close", "关闭", 2040, 4320, 1215, 375);
    }

    void controlsStandWhereDesigned() {
        QFETCH(QString, dialog);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, place);
        CheckPlaced(*MakeDialog(dialog), name, caption, place);
    }

    void frameTabOrderAndEntries_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("tabOrder");
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<QList<QStringList>>("entries");
        QTest::newRow("Form2") << "Form2"
                               << "详细信息" << TwipsRect(0, 0, 3810, 6060).size()
                               << QStringList{"TXT_name", "Combo_size", "TXT_detail",
                                              "TXT_data", "Cmd_add",    "Cmd_close"}
                               << QStringList{"Combo_size"} << QList<QStringList>{SizeEntries};
        QTest::newRow("Form3") << "Form3"
                               << "导入共享仓库" << TwipsRect(0, 0, 3525, 4845).size()
                               << QStringList{"Combo_X",  "Combo_Y", "Combo_size", "Cmd_insert",
                                              "TXT_data", "TXT_num", "Cmd_close"}
                               << QStringList{"Combo_X", "Combo_Y", "Combo_size"}
                               << QList<QStringList>{CellEntries, CellEntries, SizeEntries};
    }

    // A fixed size, a close button only, modal for the whole program; no button
    // is the default one, so Enter in a box presses nothing; Tab leaves a
    // multi-line box; the drop-down lists take only their own entries.
    void frameTabOrderAndEntries() {
        QFETCH(QString, dialog);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(QStringList, tabOrder);
        QFETCH(QStringList, lists);
        QFETCH(QList<QStringList>, entries);
        const std::unique_ptr<QDialog> window = MakeDialog(dialog);
        QList<const QPushButton *> buttons;
        for (const QPushButton *button : window->findChildren<QPushButton *>())
            buttons << button;
        QCOMPARE(buttons.size(), 2);
        CheckFixedSizeDialog(*window, title, size, buttons);
        QCOMPARE(TabOrder(window.get(), tabOrder), tabOrder);
        QVERIFY(window->findChild<ExactTextBox *>("TXT_data")->tabChangesFocus());
        for (qsizetype i = 0; i < lists.size(); ++i) {
            const auto *combo = window->findChild<QComboBox *>(lists[i]);
            QVERIFY2(combo, qPrintable(lists[i]));
            QStringList texts;
            for (int e = 0; e < combo->count(); ++e)
                texts << combo->itemText(e);
            QCOMPARE(texts, entries[i]);
            QVERIFY(!combo->isEditable());
        }
    }

    void closingGivesNothingBack_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("how");
        for (const char *dialog : {"Form2", "Form3"})
            for (const char *how : {"Cmd_close", "close button", "Esc"})
                QTest::addRow("%s, %s", dialog, how)
                    << QString::fromLatin1(dialog) << QString::fromLatin1(how);
    }

    // Cmd_close, the window's close button and Esc all end the dialog the same
    // way: no record to save, no import, the stash file untouched.
    void closingGivesNothingBack() {
        QFETCH(QString, dialog);
        QFETCH(QString, how);
        RecordingUserDialogs messages;
        TempAppDir dir;
        QVERIFY(dir.Write("stash.vlk", OneRuneStash()));
        const std::unique_ptr<QDialog> window = MakeDialog(dialog, dir.File("stash.vlk"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (how == u"Cmd_close")
            QTest::mouseClick(window->findChild<QPushButton *>("Cmd_close"), Qt::LeftButton);
        else if (how == u"close button")
            QVERIFY(window->close());
        else
            QTest::keyClick(window.get(), Qt::Key_Escape);

        QVERIFY(!window->isVisible());
        QCOMPARE(window->result(), int(QDialog::Rejected));
        if (auto *details = qobject_cast<Form2 *>(window.get()))
            QVERIFY(!details->RecordToSave());
        else
            QVERIFY(!qobject_cast<Form3 *>(window.get())->Imported());
        QCOMPARE(dir.Read("stash.vlk"), OneRuneStash());
        QCOMPARE(Said(messages.Messages), QStringList());
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
