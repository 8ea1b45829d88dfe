// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/versionstore.h"
#include "document/databasedocument.h"
#include "document/databasemodel.h"
#include "document/largeread.h"
#include "document/stashdocument.h"
#include "document/stashmodel.h"
#include "tests/support/stashfixtures.h"
#include "tests/support/testpass.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>

using namespace varnok;
using namespace varnok::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;
// Large enough that a second copy of the file cannot be had under the limit,
// and above the size that is read on another thread, so that the large
// files' way is the one tested; small enough for the quick test loop.
constexpr qint64 FileBytes = 12 * MiB;
static_assert(FileBytes > 2 * LargeReadBytes);

// The largest block the allocator gives while a test runs without memory.
std::atomic<size_t> LargestBlock{SIZE_MAX};

// Runs work while no block above largest can be had, as on a machine whose
// memory is used up: less than one more copy of the file.
template <typename Work> auto WithoutLargeBlocks(size_t largest, Work work) {
    LargestBlock = largest;
    // Given back also when the work throws, so that the test can report it.
    const std::unique_ptr<std::atomic<size_t>, void (*)(std::atomic<size_t> *)> restore(
        &LargestBlock, [](std::atomic<size_t> *block) { *block = SIZE_MAX; });
    return work();
}

QByteArray LargeStash() {
    return StashFile(2, RuneRecord(0, 0) + Filler(FileBytes) + RuneRecord(1, 0));
}

QByteArray LargeDatabase() {
    QByteArray text = DatabaseBytes(QString());
    const QByteArray line =
        QStringLiteral("符文|1X1|%1|1000A0000500F87CEF03\r\n").arg(QString(60, u'说')).toUtf8();
    while (text.size() < FileBytes)
        text += line;
    return text;
}

} // namespace

// Every allocation of the process goes through these, the toolkit's and the
// C++ library's included; a block above the largest one allowed is refused.
// AddressSanitizer has an allocator of its own, which these would bypass.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_calloc(size_t count, size_t size);

void *malloc(size_t size) {
    if (size > LargestBlock) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

void *realloc(void *block, size_t size) {
    if (size > LargestBlock) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(block, size);
}

void *calloc(size_t count, size_t size) {
    if (size != 0 && count > LargestBlock / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}
}
#endif

// With no memory to be had for what a file needs, every operation on it ends
// with a message that names the file; the file is as it was, the document
// keeps what it showed, and the program goes on.
class TestMemory : public QObject {
    Q_OBJECT

private slots:
    void init();
    void stashWithoutMemory_data();
    void stashWithoutMemory();
    void databaseWithoutMemory_data();
    void databaseWithoutMemory();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VersionStore> m_versions;
};

void TestMemory::init() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps address space that a limit on it would take away");
#endif
    // One operation on each file stays in the quick pass.
    VARNOK_SLOW_CASES("stashWithoutMemory(append)", "stashWithoutMemory(remove a record)",
                      "stashWithoutMemory(repair the count)", "stashWithoutMemory(restore a version)",
                      "stashWithoutMemory(read again)", "databaseWithoutMemory(add a record)",
                      "databaseWithoutMemory(delete a record)", "databaseWithoutMemory(restore a version)",
                      "databaseWithoutMemory(read again after an outside change)");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_versions = std::make_unique<VersionStore>(m_dir->filePath(QStringLiteral("versions")));
}

void TestMemory::stashWithoutMemory_data() {
    QTest::addColumn<QString>("operation");

    QTest::newRow("open") << "open";
    QTest::newRow("append") << "append";
    QTest::newRow("remove a record") << "remove";
    QTest::newRow("repair the count") << "repair";
    QTest::newRow("restore a version") << "restore";
    QTest::newRow("read again") << "reload";
}

void TestMemory::stashWithoutMemory() {
    QFETCH(QString, operation);
    const QString path = m_dir->filePath(QStringLiteral("shared.vlk"));
    const QByteArray large = LargeStash();
    QVERIFY(WriteBytes(path, large));
    StashDocument doc(m_versions.get());
    if (operation != u"open") {
        QVERIFY(doc.Open(path).ok());
        if (operation == u"restore") {
            QVERIFY(doc.Clear().ok());
            QVERIFY(WriteBytes(path, large)); // the version is the large file, and so is the file
            QVERIFY(doc.Open(path).ok());
        }
    }
    const int rows = doc.Rows()->rowCount();
    const QByteArray shown = doc.Bytes();
    const std::function<Outcome()> run = [&]() -> Outcome {
        if (operation == u"open")
            return doc.Open(path);
        if (operation == u"append") {
            QString reason;
            const WriteResult written = doc.AppendCopies(RuneItemText(0, 0), 2, 1, 1, 3, 0, &reason);
            return {written, reason};
        }
        if (operation == u"remove")
            return doc.RemoveRow(0);
        if (operation == u"repair")
            return doc.RepairCount();
        if (operation == u"restore")
            return doc.Restore(doc.Versions().first());
        return doc.ReloadQuietly();
    };
    const Outcome outcome = WithoutLargeBlocks(FileBytes / 2, run);
    QVERIFY(!outcome.ok());
    QVERIFY2(outcome.Reason.contains(path) || outcome.Reason.contains(QStringLiteral("versions")),
             qPrintable(outcome.Reason));
    QVERIFY2(outcome.Reason.contains(QStringLiteral("内存不足")), qPrintable(outcome.Reason));
    QCOMPARE(ReadAll(path), large);
    // A file that cannot be read again shows no records, as any unreadable file.
    if (operation != u"reload") {
        QCOMPARE(doc.Rows()->rowCount(), rows);
        QCOMPARE(doc.Bytes(), shown);
    }
}

void TestMemory::databaseWithoutMemory_data() {
    QTest::addColumn<QString>("operation");

    QTest::newRow("load") << "load";
    QTest::newRow("add a record") << "add";
    QTest::newRow("delete a record") << "delete";
    QTest::newRow("read again after an outside change") << "reload";
    QTest::newRow("restore a version") << "restore";
}

void TestMemory::databaseWithoutMemory() {
    QFETCH(QString, operation);
    const QString path = m_dir->filePath(QStringLiteral("database.txt"));
    const QByteArray large = LargeDatabase();
    QVERIFY(WriteBytes(path, large));
    // Made under the limit to load: its early read, too, finds no memory.
    std::unique_ptr<DatabaseDocument> doc;
    if (operation != u"load") {
        doc = std::make_unique<DatabaseDocument>(path, m_versions.get());
        QVERIFY(doc->Load().ok());
        if (operation == u"restore") {
            QVERIFY(doc->DeleteRow(0).ok());
            QVERIFY(WriteBytes(path, large));
            QVERIFY(doc->ReloadQuietly().ok());
        }
        if (operation == u"reload")
            QVERIFY(WriteBytes(path, large + large.right(large.indexOf('\n', 3) + 1)));
    }
    const QByteArray before = ReadAll(path);
    const int rows = doc ? doc->Rows()->rowCount() : 0;
    const std::function<Outcome()> run = [&]() -> Outcome {
        if (operation == u"load") {
            doc = std::make_unique<DatabaseDocument>(path, m_versions.get());
            return doc->Load();
        }
        if (operation == u"add")
            return doc->AddRecord(
                {QStringLiteral("盾"), QStringLiteral("2X2"), QString(), QStringLiteral("0011")});
        if (operation == u"delete")
            return doc->DeleteRow(0);
        if (operation == u"reload")
            return doc->ReloadQuietly();
        return doc->Restore(doc->Versions().first());
    };
    const Outcome outcome = WithoutLargeBlocks(FileBytes / 2, run);
    QVERIFY(!outcome.ok());
    QVERIFY2(outcome.Reason.contains(QStringLiteral("内存不足")), qPrintable(outcome.Reason));
    QCOMPARE(ReadAll(path), before);
    if (operation == u"add" || operation == u"delete") {
        // The change stays in the list, to be written with the next one.
        QVERIFY(doc->HasUnwrittenChanges());
        QCOMPARE(doc->Rows()->rowCount(), operation == u"add" ? rows + 1 : rows - 1);
    } else if (operation != u"reload") {
        QCOMPARE(doc->Rows()->rowCount(), rows);
    }
}

QTEST_GUILESS_MAIN(TestMemory)
#include "test_memory.moc"
