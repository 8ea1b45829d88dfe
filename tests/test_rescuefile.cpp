// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/rescuefile.h"

#include "core/fileat.h"
#include "core/versionstore.h"
#include "document/databasedocument.h"
#include "tests/support/stashfixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace varnok;
using namespace varnok::test;

Q_DECLARE_METATYPE(varnok::WriteResult)

namespace {

const DatabaseRecord kRune{QStringLiteral("伊斯"), QStringLiteral("1X1"), QStringLiteral("6号符文"),
                           QStringLiteral("1000A0000500F87CEF03")};
const DatabaseRecord kOther{QStringLiteral("乙"), QStringLiteral("2X2"), QStringLiteral("说明"),
                            QStringLiteral("0011")};
const QDateTime kWhen(QDate(2026, 12, 13), QTime(4, 55, 1), Qt::UTC);

} // namespace

// The records that could not reach database.txt at the end: written to a
// private file of their own, found again at the next start, and added back
// in one write.
class TestRescueFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void writtenAndReadBack_data();
    void writtenAndReadBack();
    void neverOverAnExistingFile();
    void folderThatCannotBeWritten();
    void onlyRescueFilesAreFound();
    void unwrittenRecordsAndTheirAddition();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRescueFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestRescueFile::writtenAndReadBack_data() {
    QTest::addColumn<QList<DatabaseRecord>>("records");
    QTest::addColumn<QList<DatabaseRecord>>("kept");
    QTest::addColumn<int>("left");

    QTest::newRow("one record") << QList<DatabaseRecord>{kRune} << QList<DatabaseRecord>{kRune} << 0;
    QTest::newRow("two records, in order")
        << QList<DatabaseRecord>{kOther, kRune} << QList<DatabaseRecord>{kOther, kRune} << 0;
    // The file format cannot hold it: the others are still rescued.
    QTest::newRow("one the format cannot hold")
        << QList<DatabaseRecord>{kRune,
                                 {QStringLiteral("a|b"), QStringLiteral("1X1"), {}, QStringLiteral("00")}}
        << QList<DatabaseRecord>{kRune} << 1;
}

// Named after the time in UTC, readable by the user only, and in
// database.txt's own format.
void TestRescueFile::writtenAndReadBack() {
    QFETCH(QList<DatabaseRecord>, records);
    QFETCH(QList<DatabaseRecord>, kept);
    QFETCH(int, left);
    QString path;
    int leftOut = -1;
    const Outcome written = WriteRescueFile(m_dir->path(), records, kWhen, &path, &leftOut);
    QVERIFY2(written.ok(), qPrintable(written.Reason));
    QCOMPARE(path, m_dir->filePath(QStringLiteral("database-rescue-20261213-045501.txt")));
    QCOMPARE(leftOut, left);
    QCOMPARE(QFileInfo(path).permissions() &
                 ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
             QFileDevice::Permissions());
    QCOMPARE(ReadAll(path), SerializeDatabase(kept).toUtf8());
    QString reason;
    QCOMPARE(ReadRescueFile(path, &reason), std::optional<QList<DatabaseRecord>>(kept));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

void TestRescueFile::neverOverAnExistingFile() {
    QString first;
    QString second;
    QVERIFY(WriteRescueFile(m_dir->path(), {kRune}, kWhen, &first).ok());
    QVERIFY(WriteRescueFile(m_dir->path(), {kOther}, kWhen, &second).ok());
    QCOMPARE(second, m_dir->filePath(QStringLiteral("database-rescue-20261213-045501-2.txt")));
    QCOMPARE(ReadAll(first), SerializeDatabase({kRune}).toUtf8());
    QCOMPARE(ReadAll(second), SerializeDatabase({kOther}).toUtf8());
    QCOMPARE(RescueFiles(m_dir->path()), (QStringList{first, second}));
}

// Nowhere to write: the failure names the file it would have been and why,
// so that the message can say the records are lost.
void TestRescueFile::folderThatCannotBeWritten() {
    const QString gone = m_dir->filePath(QStringLiteral("gone"));
    QString path;
    const Outcome written = WriteRescueFile(gone, {kRune}, kWhen, &path);
    QCOMPARE(written.Result, WriteResult::FileError);
    QVERIFY2(written.Reason.contains(gone + QStringLiteral("/database-rescue-20261213-045501.txt")),
             qPrintable(written.Reason));
    QVERIFY(path.isEmpty());
    const QString text = RescueWrittenText(QStringLiteral("/d/database.txt"), 1, written, path);
    QVERIFY2(text.contains(QStringLiteral("丢失")) && text.contains(written.Reason), qPrintable(text));
}

// Only the program's own rescue files are offered: no link, no folder, no
// other text file of the data folder.
void TestRescueFile::onlyRescueFilesAreFound() {
    QString older;
    QString newer;
    QVERIFY(WriteRescueFile(m_dir->path(), {kRune}, kWhen.addDays(-1), &older).ok());
    QVERIFY(WriteRescueFile(m_dir->path(), {kRune}, kWhen, &newer).ok());
    QVERIFY(WriteBytes(m_dir->filePath(QStringLiteral("database.txt")), "x"));
    QVERIFY(WriteBytes(m_dir->filePath(QStringLiteral("notes.txt")), "x"));
    QVERIFY(QFile::link(newer, m_dir->filePath(QStringLiteral("database-rescue-link.txt"))));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("database-rescue-folder.txt")));
    QCOMPARE(RescueFiles(m_dir->path()), (QStringList{older, newer}));
}

// A record whose write failed is unwritten until a later write takes it
// along; one added and deleted again is not. Added back, several records
// are one write, so one undo step takes them back.
void TestRescueFile::unwrittenRecordsAndTheirAddition() {
    const QString path = m_dir->filePath(QStringLiteral("database.txt"));
    QVERIFY(WriteBytes(path, SerializeDatabase({kOther}).toUtf8()));
    VersionStore versions(m_dir->filePath(QStringLiteral("versions")));
    DatabaseDocument doc(path, &versions);
    QVERIFY(doc.Load().ok());
    int writes = 0;
    SetFileStepHook([&](FileStep step, const QString &file) {
        if (step != FileStep::BeforeReplace || file != path)
            return 0;
        ++writes;
        return EIO;
    });
    QVERIFY(!doc.AddRecord(kRune).ok());
    QVERIFY(!doc.AddRecord(kOther).ok());
    QVERIFY(!doc.DeleteRow(2).ok());
    QCOMPARE(doc.UnwrittenRecords(), QList<DatabaseRecord>{kRune});

    SetFileStepHook([&](FileStep step, const QString &file) {
        if (step == FileStep::BeforeReplace && file == path)
            ++writes;
        return 0;
    });
    writes = 0;
    QVERIFY(doc.AddRecords({kOther, kRune}).ok());
    SetFileStepHook({});
    QCOMPARE(writes, 1);
    QCOMPARE(doc.UnwrittenRecords(), QList<DatabaseRecord>{});
    // The file had no byte-order mark: an edit adds none.
    QCOMPARE(ReadAll(path), SerializeDatabase({kOther, kRune, kOther, kRune}).toUtf8());
    QVERIFY(doc.Undo().ok());
    QCOMPARE(ReadAll(path), SerializeDatabase({kOther}).toUtf8());
}

QTEST_GUILESS_MAIN(TestRescueFile)
#include "test_rescuefile.moc"
