// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/listmodel.h"
#include "ui/itemlists.h"

#include <QFile>
#include <QTest>
#include <QTreeView>

#include <sys/resource.h>

using namespace varnok;

namespace {

// As many rows as asked for, over a file of the given size, each row its number.
class CountedRows final : public FlatListModel {
public:
    CountedRows(int rows, qsizetype heldBytes) : Rows(rows), Held(heldBytes) {}

    qsizetype HeldBytes() const override { return Held; }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(QString::number(index.row())) : QVariant();
    }

private:
    int Rows;
    qsizetype Held;
};

// The process's address space as /proc says, in bytes.
rlim_t AddressSpaceInUse() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').first().toULongLong()) * 1024;
    return 0;
}

constexpr qsizetype MiB = 1024 * 1024;

} // namespace

// A list lays out its rows (about 40 bytes each, kept) only when the memory is
// there and within what the rows' file may cost; a list it would not fit shows
// no row and says so once, where the toolkit would end the program.
class TestListLayout : public QObject {
    Q_OBJECT

private slots:
    void layoutOnlyWhatFits_data();
    void layoutOnlyWhatFits();
};

void TestListLayout::layoutOnlyWhatFits_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<qsizetype>("heldBytes");
    QTest::addColumn<bool>("tightMemory");
    QTest::addColumn<bool>("laidOut");

    QTest::newRow("the largest database") << 32766 << 2 * MiB << false << true;
    QTest::newRow("a million rows of a file of 32 MiB") << 1000000 << 32 * MiB << false << true;
    QTest::newRow("67 million empty records in 256 MiB") << 67000000 << 256 * MiB << false << false;
    QTest::newRow("26 million records in 256 MiB") << 26000000 << 256 * MiB << false << false;
    QTest::newRow("rows that fit the file, memory that is not there")
        << 4000000 << 256 * MiB << true << false;
}

void TestListLayout::layoutOnlyWhatFits() {
    QFETCH(int, rows);
    QFETCH(qsizetype, heldBytes);
    QFETCH(bool, tightMemory);
    QFETCH(bool, laidOut);
#if defined(__SANITIZE_ADDRESS__)
    if (tightMemory)
        QSKIP("AddressSanitizer keeps address space that a limit on it would take away");
#endif
    CountedRows model(rows, heldBytes);
    QTreeView *list = MakeList("LV_test", &model, {600, 600}, 9);
    const std::unique_ptr<QTreeView> owner(list);
    QList<qsizetype> told;
    OnLayoutRefused(list, [&told](qsizetype refused) { told.append(refused); });
    list->resize(300, 200);

    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_AS, &old), 0);
    if (tightMemory) {
        rlimit tight = old;
        tight.rlim_cur = AddressSpaceInUse() + rlim_t(64 * MiB);
        QCOMPARE(::setrlimit(RLIMIT_AS, &tight), 0);
    }
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    list->viewport()->repaint();
    QCoreApplication::processEvents();
    list->update();
    QCoreApplication::processEvents();
    QCOMPARE(::setrlimit(RLIMIT_AS, &old), 0);

    const QRect firstRow = list->visualRect(model.index(0, 0));
    QCOMPARE(firstRow.isValid(), laidOut);
    QCOMPARE(told, laidOut ? QList<qsizetype>{} : QList<qsizetype>{rows});
    if (laidOut)
        QCOMPARE(list->indexAt(firstRow.center()).row(), 0);
}

QTEST_MAIN(TestListLayout)
#include "test_listlayout.moc"
