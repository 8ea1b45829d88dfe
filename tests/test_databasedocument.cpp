// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/databasedocument.h"

#include "core/versionstore.h"
#include "document/databasemodel.h"
#include "tests/support/stashfixtures.h"
#include "tests/support/testpass.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace varnok;
using namespace varnok::test;

Q_DECLARE_METATYPE(varnok::WriteResult)

namespace {

const DatabaseRecord Shield{QStringLiteral("盾"), QStringLiteral("2X2"), QStringLiteral("说明"),
                            QStringLiteral("0011")};
const DatabaseRecord Rune{QStringLiteral("符文"), QStringLiteral("1X1"), QString(), QStringLiteral("00")};

QByteArray Lines(const QStringList &lines) {
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return DatabaseBytes(text);
}

ino_t Inode(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// The item database without a window: every change written at once, merged
// with what another program wrote, nothing written that the file holds
// already, undo and redo over its history, and the versions' thinning.
class TestDatabaseDocument : public QObject {
    Q_OBJECT

private slots:
    void init();
    void changesAreWrittenAtOnce();
    void outsideChangeIsMerged_data();
    void outsideChangeIsMerged();
    void twoDocumentsKeepBothRecords();
    void identicalContentIsNotWritten();
    void noVersionStopsTheWriteUnlessAllowed();
    void undoAndRedoWalkTheHistory();
    void legacyOrUnreadableFile_data();
    void legacyOrUnreadableFile();
    void readOnlySessionWritesNothing();
    void largeFileReadWhileWaiting_data();
    void largeFileReadWhileWaiting();
    void versionRecordCount();

private:
    std::unique_ptr<DatabaseDocument> Loaded(const QByteArray &bytes);
    QString m_path;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VersionStore> m_versions;
};

void TestDatabaseDocument::init() {
    VARNOK_SLOW_CASES("largeFileReadWhileWaiting");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("database.txt"));
    m_versions = std::make_unique<VersionStore>(m_dir->filePath(QStringLiteral("versions")));
}

std::unique_ptr<DatabaseDocument> TestDatabaseDocument::Loaded(const QByteArray &bytes) {
    if (!bytes.isNull())
        WriteBytes(m_path, bytes);
    auto doc = std::make_unique<DatabaseDocument>(m_path, m_versions.get());
    if (!doc->Seed().ok() || !doc->Load().ok())
        return nullptr;
    return doc;
}

void TestDatabaseDocument::changesAreWrittenAtOnce() {
    const auto doc = Loaded(Lines({"伊斯|1X1|6号符文|1000A0000500F87CEF03"}));
    QVERIFY(doc);
    QVERIFY(doc->AddRecord(Shield).ok());
    QCOMPARE(ReadAll(m_path), Lines({"伊斯|1X1|6号符文|1000A0000500F87CEF03", "盾|2X2|说明|0011"}));
    QVERIFY(doc->DeleteRow(0).ok());
    QCOMPARE(ReadAll(m_path), Lines({"盾|2X2|说明|0011"}));
    QVERIFY(!doc->HasUnwrittenChanges());
    // Each write kept what it replaced.
    QCOMPARE(doc->Versions().size(), 2);
}

void TestDatabaseDocument::outsideChangeIsMerged_data() {
    QTest::addColumn<QString>("change"); // what this document does after the file changed elsewhere
    QTest::addColumn<QByteArray>("elsewhere");
    QTest::addColumn<QByteArray>("after");

    const QByteArray handAdded = Lines({"甲|1X1||01", "乙|1X2||02"});
    QTest::newRow("added record goes after a line added by hand")
        << "add" << handAdded << Lines({"甲|1X1||01", "乙|1X2||02", "盾|2X2|说明|0011"});
    // The deleted row is the first record equal to it in all four fields, wherever it stands now.
    QTest::newRow("deleted record found where it is now")
        << "delete" << Lines({"乙|1X2||02", "甲|1X1||01"}) << Lines({"乙|1X2||02"});
    QTest::newRow("deleted record gone elsewhere: nothing to remove")
        << "delete" << Lines({"乙|1X2||02"}) << Lines({"乙|1X2||02"});
    // An editor that saves with LF only: the records are read again and written with CR LF.
    QTest::newRow("hand edit with LF line ends")
        << "add" << DatabaseBytes(QStringLiteral("甲|1X1||01\n丙|1X1||03\n"))
        << Lines({"甲|1X1||01", "丙|1X1||03", "盾|2X2|说明|0011"});
}

void TestDatabaseDocument::outsideChangeIsMerged() {
    QFETCH(QString, change);
    QFETCH(QByteArray, elsewhere);
    QFETCH(QByteArray, after);
    const auto doc = Loaded(Lines({"甲|1X1||01"}));
    QVERIFY(doc);
    QTest::qWait(20); // a later modification time than the read's
    WriteBytes(m_path, elsewhere);

    const Outcome written = change == u"add" ? doc->AddRecord(Shield) : doc->DeleteRow(0);
    QVERIFY2(written.ok(), qPrintable(written.Reason));
    QCOMPARE(ReadAll(m_path), after);
    // What the other program wrote is a version: nothing is lost either way.
    // A change that leaves the file as it is writes nothing.
    if (after == elsewhere)
        QVERIFY(doc->Versions().isEmpty());
    else
        QCOMPARE(ReadAll(doc->Versions().value(0).Path), elsewhere);
}

// Two windows, each adding a record, in either order of saving and closing.
void TestDatabaseDocument::twoDocumentsKeepBothRecords() {
    const auto first = Loaded(Lines({"甲|1X1||01"}));
    const auto second = Loaded(QByteArray());
    QVERIFY(first && second);
    QVERIFY(first->AddRecord(Shield).ok());
    QVERIFY(second->AddRecord(Rune).ok());
    int refused = -1;
    QVERIFY(first->Save(&refused).ok());
    QVERIFY(second->Save(&refused).ok());
    QCOMPARE(ReadAll(m_path), Lines({"甲|1X1||01", "盾|2X2|说明|0011", "符文|1X1||00"}));
}

// Start and close without a change: the file keeps its inode and its time, and no version is kept.
void TestDatabaseDocument::identicalContentIsNotWritten() {
    const QByteArray bytes = Lines({"甲|1X1||01"});
    const auto doc = Loaded(bytes);
    QVERIFY(doc);
    const ino_t inode = Inode(m_path);
    const std::optional<FileState> before = StateOf(m_path);
    int refused = -1;
    QVERIFY(doc->Save(&refused).ok());
    QCOMPARE(Inode(m_path), inode);
    QCOMPARE(StateOf(m_path), before);
    QVERIFY(doc->Versions().isEmpty());

    // A seeded file has no line end: the first save writes it once, the next leaves it.
    QFile::remove(m_path);
    const auto seeded = Loaded(QByteArray());
    QVERIFY(seeded);
    QVERIFY(seeded->Save(&refused).ok());
    QCOMPARE(ReadAll(m_path), Lines({SeedRecordText()}));
    const ino_t written = Inode(m_path);
    QVERIFY(seeded->Save(&refused).ok());
    QCOMPARE(Inode(m_path), written);
    QCOMPARE(seeded->Versions().size(), 1);
}

// The store's folder cannot be made: the write says so and writes nothing;
// allowed once, it goes ahead without a version.
void TestDatabaseDocument::noVersionStopsTheWriteUnlessAllowed() {
    const QByteArray bytes = Lines({"甲|1X1||01"});
    WriteBytes(m_dir->filePath(QStringLiteral("blocked")), "a file, not a folder");
    VersionStore blocked(m_dir->filePath(QStringLiteral("blocked/versions")));
    WriteBytes(m_path, bytes);
    DatabaseDocument doc(m_path, &blocked);
    QVERIFY(doc.Load().ok());

    const Outcome refused = doc.AddRecord(Shield);
    QCOMPARE(refused.Result, WriteResult::VersionNotKept);
    QVERIFY2(refused.Reason.contains(QStringLiteral("blocked")), qPrintable(refused.Reason));
    QCOMPARE(ReadAll(m_path), bytes);
    QVERIFY(doc.HasUnwrittenChanges());
    QCOMPARE(doc.Rows()->rowCount(), 2);

    blocked.AllowWithoutVersion(true);
    QVERIFY(doc.WritePending().ok());
    blocked.AllowWithoutVersion(false);
    QCOMPARE(ReadAll(m_path), Lines({"甲|1X1||01", "盾|2X2|说明|0011"}));
    QVERIFY(!doc.HasUnwrittenChanges());
}

void TestDatabaseDocument::undoAndRedoWalkTheHistory() {
    const QList<QByteArray> states{Lines({"甲|1X1||01"}), Lines({"甲|1X1||01", "盾|2X2|说明|0011"}),
                                   Lines({"甲|1X1||01", "盾|2X2|说明|0011", "符文|1X1||00"}),
                                   Lines({"盾|2X2|说明|0011", "符文|1X1||00"})};
    const auto doc = Loaded(states[0]);
    QVERIFY(doc);
    QVERIFY(doc->AddRecord(Shield).ok());
    QVERIFY(doc->AddRecord(Rune).ok());
    QVERIFY(doc->DeleteRow(0).ok());
    QCOMPARE(ReadAll(m_path), states[3]);

    for (const int state : {2, 1, 0}) {
        QVERIFY(doc->NextUndo());
        QVERIFY(doc->Undo().ok());
        QCOMPARE(ReadAll(m_path), states[state]);
        QCOMPARE(doc->Rows()->rowCount(), IndexDatabaseUtf8(states[state].mid(3)).Records.size());
    }
    QVERIFY(!doc->NextUndo());
    QCOMPARE(doc->Undo().Result, WriteResult::NoSuchRecord);
    for (const int state : {1, 2, 3}) {
        QVERIFY(doc->Redo().ok());
        QCOMPARE(ReadAll(m_path), states[state]);
    }
    QVERIFY(!doc->NextRedo());

    // A new change after an undo ends the redo chain.
    QVERIFY(doc->Undo().ok());
    QVERIFY(doc->AddRecord(Rune).ok());
    QVERIFY(!doc->NextRedo());
}

void TestDatabaseDocument::legacyOrUnreadableFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("legacy"); // read as GB18030; else neither encoding: read-only and empty

    // "甲|1X1|说明|01" and "乙|2X2||02", in the legacy Chinese encoding.
    const QByteArray gb18030("\xBC\xD7|1X1|\xCB\xB5\xC3\xF7|01\r\n\xD2\xD2|2X2||02\r\n");
    QTest::newRow("GB18030") << gb18030 << true;
    QTest::newRow("GB18030 cut in a character") << gb18030 + "\xD2" << false;
    QTest::newRow("neither encoding") << QByteArray("a|1X1|b|\xFF\xFF\r\n") << false;
}

// A legacy file is read and left alone until something changes; then it is
// written as UTF-8 and the original kept as a version. A file in neither
// encoding makes the session read-only: the list is empty and nothing writes the file.
void TestDatabaseDocument::legacyOrUnreadableFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, legacy);
    const auto doc = Loaded(bytes);
    QVERIFY(doc);
    QCOMPARE(doc->EncodingNotice().has_value(), legacy);
    QCOMPARE(doc->ReadOnlyReason().has_value(), !legacy);
    if (!legacy)
        QVERIFY2(doc->ReadOnlyReason()->contains(m_path), qPrintable(*doc->ReadOnlyReason()));
    QCOMPARE(doc->Rows()->rowCount(), legacy ? 2 : 0);
    if (legacy)
        QCOMPARE(doc->Rows()->Record(0), (DatabaseRecord{"甲", "1X1", "说明", "01"}));

    int refused = -1;
    QVERIFY(doc->Save(&refused).ok());
    QCOMPARE(ReadAll(m_path), bytes);
    QVERIFY(doc->Versions().isEmpty());

    const Outcome added = doc->AddRecord(Shield);
    if (!legacy) {
        QCOMPARE(added.Result, WriteResult::ReadOnly);
        QCOMPARE(doc->Rows()->rowCount(), 0);
        QCOMPARE(ReadAll(m_path), bytes);
        return;
    }
    QVERIFY(added.ok());
    QCOMPARE(ReadAll(m_path), Lines({"甲|1X1|说明|01", "乙|2X2||02", "盾|2X2|说明|0011"}));
    QCOMPARE(ReadAll(doc->Versions().value(0).Path), bytes);
    // The original can be brought back, as it was.
    QVERIFY(doc->Undo().ok());
    QCOMPARE(ReadAll(m_path), bytes);
    QCOMPARE(doc->Rows()->rowCount(), 2);
}

void TestDatabaseDocument::largeFileReadWhileWaiting_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("large");

    for (const bool large : {false, true}) {
        const char *size = large ? ", large" : ", small";
        QTest::addRow("read after an outside change%s", size) << "reread" << large;
        QTest::addRow("restore%s", size) << "restore" << large;
        QTest::addRow("undo%s", size) << "undo" << large;
    }
}

// A large database, or a large version of it, is read on another thread while
// the window's waiter runs (with the file read and its size, until the work
// is done); a small one at once. Either way the list and the file end right.
void TestDatabaseDocument::largeFileReadWhileWaiting() {
    QFETCH(QString, operation);
    QFETCH(bool, large);
    QStringList lines;
    for (qint64 bytes = 0; large ? bytes <= LargeReadBytes : lines.size() < 3;
         bytes += lines.last().toUtf8().size() + 2)
        lines.append(QStringLiteral("符文%1|1X1|%2|%3")
                         .arg(lines.size())
                         .arg(QString(40, u'说'))
                         .arg(qulonglong(lines.size()), 8, 16, QChar(u'0')));
    const QByteArray big = Lines(lines);
    const auto doc = Loaded(operation == u"reread" ? Lines({"甲|1X1||01"}) : big);
    QVERIFY(doc);
    QStringList calls;
    doc->SetLargeReadWaiter([&](const QString &file, qint64 size, const std::function<bool()> &done) {
        calls.append(QStringLiteral("%1 %2").arg(file).arg(size));
        while (!done())
            QThread::msleep(1);
    });
    QString read; // the file the operation reads
    if (operation == u"reread") {
        QVERIFY(WriteBytes(m_path, big));
        QVERIFY(doc->ReloadQuietly().ok());
        read = m_path;
    } else {
        QVERIFY(doc->DeleteRow(0).ok());
        calls.clear(); // the delete may read to compare; only the way back counts here
        read = doc->Versions().first().Path;
        QVERIFY(operation == u"undo" ? doc->Undo().ok() : doc->Restore(doc->Versions().first()).ok());
    }
    QCOMPARE(calls, large ? QStringList{QStringLiteral("%1 %2").arg(read).arg(big.size())} : QStringList());
    QCOMPARE(ReadAll(m_path), big);
    QCOMPARE(doc->Rows()->rowCount(), lines.size());
}

// A file the user may not write: every change is refused with why, the list unchanged.
void TestDatabaseDocument::readOnlySessionWritesNothing() {
    const QByteArray bytes = Lines({"甲|1X1||01"});
    const auto doc = Loaded(bytes);
    QVERIFY(doc);
    doc->SetReadOnly(QStringLiteral("只读"));
    QCOMPARE(doc->AddRecord(Shield).Result, WriteResult::ReadOnly);
    QCOMPARE(doc->DeleteRow(0).Result, WriteResult::ReadOnly);
    QCOMPARE(doc->Rows()->rowCount(), 1);
    int refused = -1;
    QVERIFY(doc->Save(&refused).ok());
    QCOMPARE(ReadAll(m_path), bytes);
    QVERIFY(doc->Versions().isEmpty());
}

// The history counts the records of a version it can read cheaply; a larger
// one is listed with its size only, never read whole.
void TestDatabaseDocument::versionRecordCount() {
    const QString small = m_dir->filePath(QStringLiteral("small.txt"));
    WriteBytes(small, Lines({"甲|1X1||01", "乙|1X2||02"}));
    QCOMPARE(DatabaseDocument::VersionRecordCount({small, {}, QFileInfo(small).size()}), qsizetype(2));
    const QString large = m_dir->filePath(QStringLiteral("large.txt"));
    QFile file(large);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(DatabaseDocument::CountedVersionBytes + 1)); // sparse: nothing to read cheaply
    file.close();
    QCOMPARE(DatabaseDocument::VersionRecordCount({large, {}, QFileInfo(large).size()}), std::nullopt);
}

QTEST_GUILESS_MAIN(TestDatabaseDocument)
#include "test_databasedocument.moc"
