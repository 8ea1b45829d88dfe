// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/databasedocument.h"

#include "core/fileat.h"
#include "core/versionstore.h"
#include "document/databasemodel.h"
#include "tests/support/stashfixtures.h"
#include "tests/support/testpass.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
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

QByteArray Gb18030(const QString &text) {
    QStringEncoder encoder("GB18030");
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : QByteArray();
}

QByteArray Utf16(const QString &text, bool littleEndian) {
    QStringEncoder encoder(littleEndian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
    return (littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) +
           QByteArray(encoder.encode(text));
}

// The lines a file holds, each record once: the names of its records.
QStringList NamesIn(const QString &path) {
    const IndexedDatabase file = ReadIndexedDatabaseUtf8OrGb18030(path);
    QStringList names;
    for (const LineSpan &span : file.Index.Records)
        names.append(RecordAt(file.Utf8Text(), span).Name);
    return names;
}

QStringList NamesShown(const DatabaseDocument &doc) {
    QStringList names;
    for (int row = 0; row < doc.Rows()->rowCount(); ++row)
        names.append(doc.Rows()->Record(row).Name);
    return names;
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
    void oddFilesEditOnlyTheirLine_data();
    void oddFilesEditOnlyTheirLine();
    void linesAddedOutsideAreRecords();
    void renameDuringWriteKeepsBoth_data();
    void renameDuringWriteKeepsBoth();
    void deleteRowsTakesOutTheirLines_data();
    void deleteRowsTakesOutTheirLines();
    void undoTakesBackOnlyOwnChange_data();
    void undoTakesBackOnlyOwnChange();
    void undoOfRestoreWritesTheFileBack();
    void restoreDropsWhatTheVersionLacks_data();
    void restoreDropsWhatTheVersionLacks();
    void declinedWriteLeavesTheFile();
    void twoProcessesKeepEveryWrite_data();
    void twoProcessesKeepEveryWrite();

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
    // An editor that saves with LF only: the record is added with the file's LF line end.
    QTest::newRow("hand edit with LF line ends")
        << "add" << DatabaseBytes(QStringLiteral("甲|1X1||01\n丙|1X1||03\n"))
        << DatabaseBytes(QStringLiteral("甲|1X1||01\n丙|1X1||03\n盾|2X2|说明|0011\n"));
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
    QTest::addColumn<bool>("legacy"); // read as GB18030; else as UTF-8 with lines that are no UTF-8
    QTest::addColumn<int>("rows");
    QTest::addColumn<QByteArray>("saved"); // the file after adding a record

    // "甲|1X1|说明|01" and "乙|2X2||02", in the legacy Chinese encoding.
    const QByteArray gb18030("\xBC\xD7|1X1|\xCB\xB5\xC3\xF7|01\r\n\xD2\xD2|2X2||02\r\n");
    const QByteArray added = QByteArray("盾|2X2|说明|0011\r\n");
    QTest::newRow("GB18030") << gb18030 << true << 2
                             << Lines({"甲|1X1|说明|01", "乙|2X2||02", "盾|2X2|说明|0011"});
    QTest::newRow("GB18030 cut in a character")
        << gb18030 + "\xD2" << false << 2 << gb18030 + "\xD2\r\n" + added;
    QTest::newRow("neither encoding")
        << QByteArray("a|1X1|b|\xFF\xFF\r\n") << false << 1 << QByteArray("a|1X1|b|\xFF\xFF\r\n") + added;
}

// A legacy file is read and left alone until something changes; then it is
// written as UTF-8 and the original kept as a version. A file that is no
// text in either encoding is read as UTF-8, its bad bytes marked and kept.
void TestDatabaseDocument::legacyOrUnreadableFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, legacy);
    QFETCH(int, rows);
    QFETCH(QByteArray, saved);
    const auto doc = Loaded(bytes);
    QVERIFY(doc);
    QVERIFY(doc->EncodingNotice().has_value());
    QVERIFY2(doc->EncodingNotice()->contains(m_path), qPrintable(*doc->EncodingNotice()));
    QVERIFY(!doc->ReadOnlyReason());
    QCOMPARE(doc->Rows()->rowCount(), rows);
    if (legacy)
        QCOMPARE(doc->Rows()->Record(0), (DatabaseRecord{"甲", "1X1", "说明", "01"}));

    int refused = -1;
    QVERIFY(doc->Save(&refused).ok());
    QCOMPARE(ReadAll(m_path), bytes);
    QVERIFY(doc->Versions().isEmpty());

    QVERIFY(doc->AddRecord(Shield).ok());
    QCOMPARE(ReadAll(m_path), saved);
    QCOMPARE(ReadAll(doc->Versions().value(0).Path), bytes);
    QCOMPARE(doc->TakeWriteNotice().has_value(), legacy);
    // The undo takes the record out again; the original is still a version.
    QVERIFY(doc->Undo().ok());
    QCOMPARE(doc->Rows()->rowCount(), rows);
    QCOMPARE(ReadAll(m_path), saved.chopped(RecordLine(Shield).size() + 2));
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
    // Large still without its first line, which the operations delete.
    for (qint64 bytes = 0; large ? bytes <= LargeReadBytes + 1024 : lines.size() < 3;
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
    QString read; // the file the operation reads first, and its size
    qint64 size = big.size();
    QStringList more; // what it reads after that
    if (operation == u"reread") {
        QVERIFY(WriteBytes(m_path, big));
        QVERIFY(doc->ReloadQuietly().ok());
        read = m_path;
    } else {
        QVERIFY(doc->DeleteRow(0).ok());
        calls.clear(); // the delete may read to compare; only the way back counts here
        // An undo puts the deleted line back into the file as it is now; a restore reads the version.
        read = operation == u"undo" ? m_path : doc->Versions().first().Path;
        size = operation == u"undo" ? ReadAll(m_path).size() : big.size();
        // A restore then writes the file in one checked step, which reads it first.
        if (operation == u"restore")
            more.append(QStringLiteral("%1 %2").arg(m_path).arg(ReadAll(m_path).size()));
        QVERIFY(operation == u"undo" ? doc->Undo().ok() : doc->Restore(doc->Versions().first()).ok());
    }
    QCOMPARE(calls, large ? QStringList{QStringLiteral("%1 %2").arg(read).arg(size)} + more : QStringList());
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

namespace {

const QString Kept = QStringLiteral("甲|1X1|一|1000A0000500F87CEF03");
const QString Gone = QStringLiteral("删|1X1|删除|2000");
const QString Last = QStringLiteral("丙|2X2|三|3000");
const QString Added = QStringLiteral("盾|2X2|说明|0011");

} // namespace

void TestDatabaseDocument::oddFilesEditOnlyTheirLine_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");   // the file after saving Added
    QTest::addColumn<QByteArray>("deleted"); // the file after deleting the record "删"
    QTest::addColumn<QByteArray>("undone");  // and after the undo of that delete

    const QByteArray mark("\xEF\xBB\xBF");
    const auto utf8 = [&](const QString &text) {
        return mark + text.toUtf8();
    };
    const QString crlf = Kept + "\r\n" + Gone + "\r\n" + Last + "\r\n";
    const QString withAdded = crlf + Added + "\r\n";
    const QString withoutGone = Kept + "\r\n" + Last + "\r\n";
    QTest::newRow("CR LF") << utf8(crlf) << utf8(withAdded) << utf8(withoutGone) << utf8(crlf);
    QTest::newRow("no byte-order mark")
        << crlf.toUtf8() << withAdded.toUtf8() << withoutGone.toUtf8() << crlf.toUtf8();
    const QString lf = Kept + "\n" + Gone + "\n" + Last + "\n";
    QTest::newRow("LF only") << utf8(lf) << utf8(lf + Added + "\n") << utf8(Kept + "\n" + Last + "\n")
                             << utf8(lf);
    // A bare LF after a record's item text ends that record.
    const QString mixed = Kept + "\r\n" + Gone + "\n" + Last + "\r\n";
    QTest::newRow("mixed line ends") << utf8(mixed) << utf8(mixed + Added + "\r\n") << utf8(withoutGone)
                                     << utf8(mixed);
    const QString open = Kept + "\r\n" + Gone + "\r\n" + Last;
    QTest::newRow("no final line end")
        << utf8(open) << utf8(open + "\r\n" + Added + "\r\n") << utf8(Kept + "\r\n" + Last) << utf8(open);
    const QString others = Kept + "\r\n\r\n# 我的物品\r\n" + Gone + "\r\n一|二\r\n\r\n" + Last + "\r\n";
    QTest::newRow("empty lines and lines that are no records")
        << utf8(others) << utf8(others + Added + "\r\n")
        << utf8(Kept + "\r\n\r\n# 我的物品\r\n一|二\r\n\r\n" + Last + "\r\n")
        // The record goes back right before the record that followed it.
        << utf8(Kept + "\r\n\r\n# 我的物品\r\n一|二\r\n\r\n" + Gone + "\r\n" + Last + "\r\n");
    // A bare LF inside a description stays a character of it.
    const QString inField = QStringLiteral("多|1X1|第一行\n第二行|5000\r\n") + Gone + "\r\n";
    QTest::newRow("bare LF in a description")
        << utf8(inField) << utf8(inField + Added + "\r\n")
        << utf8(QStringLiteral("多|1X1|第一行\n第二行|5000\r\n")) << utf8(inField);
    // One Latin-1 byte: the file stays UTF-8, that line is kept byte for byte.
    const QByteArray stray = mark + Kept.toUtf8() + "\r\nCaf\xE9|1X1|x|4000\r\n" + Gone.toUtf8() + "\r\n";
    QTest::newRow("stray invalid byte") << stray << stray + Added.toUtf8() + "\r\n"
                                        << mark + Kept.toUtf8() + "\r\nCaf\xE9|1X1|x|4000\r\n"
                                        << stray;
    // Legacy encodings are written as UTF-8 with a byte-order mark at the first change.
    if (!Gb18030(crlf).isEmpty())
        QTest::newRow("GB18030") << Gb18030(crlf) << utf8(withAdded) << utf8(withoutGone) << utf8(crlf);
    QTest::newRow("UTF-16 LE") << Utf16(crlf, true) << utf8(withAdded) << utf8(withoutGone) << utf8(crlf);
    QTest::newRow("UTF-16 BE") << Utf16(crlf, false) << utf8(withAdded) << utf8(withoutGone) << utf8(crlf);
}

// Saving appends one line, deleting takes exactly one line out: every other
// byte of the file stays as it was. A start and a close change nothing.
void TestDatabaseDocument::oddFilesEditOnlyTheirLine() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    QFETCH(QByteArray, deleted);
    QFETCH(QByteArray, undone);
    const auto doc = Loaded(bytes);
    QVERIFY(doc);
    int refused = -1;
    QVERIFY(doc->Save(&refused).ok());
    QCOMPARE(ReadAll(m_path), bytes);

    const Outcome added = doc->AddRecord(Shield);
    QVERIFY2(added.ok(), qPrintable(added.Reason));
    QCOMPARE(ReadAll(m_path), saved);
    QCOMPARE(doc->Rows()->Record(doc->Rows()->rowCount() - 1), Shield);

    const auto again = Loaded(bytes);
    QVERIFY(again);
    int row = 0;
    while (row < again->Rows()->rowCount() && again->Rows()->Record(row).Name != QStringLiteral("删"))
        ++row;
    QVERIFY(row < again->Rows()->rowCount());
    const Outcome removed = again->DeleteRow(row);
    QVERIFY2(removed.ok(), qPrintable(removed.Reason));
    QCOMPARE(ReadAll(m_path), deleted);
    QVERIFY(again->Save(&refused).ok());
    QCOMPARE(ReadAll(m_path), deleted);
    // The undo puts the line back where it was, with its own line end.
    QVERIFY(again->Undo().ok());
    QCOMPARE(ReadAll(m_path), undone);
}

// Lines appended by hand while Varnok runs, ended in LF in a CR LF file, are
// read as records; the save at exit keeps them.
void TestDatabaseDocument::linesAddedOutsideAreRecords() {
    const QByteArray bytes = Lines({Kept});
    const auto doc = Loaded(bytes);
    QVERIFY(doc);
    const QByteArray hand("Hand1|1X1|d|1000A0000500F87CEF03\nHand2|1X1|d|1000A0000500F87CEF04\n");
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(hand);
    file.close();
    QVERIFY(doc->ReloadQuietly().ok());
    QCOMPARE(doc->Rows()->rowCount(), 3);
    QCOMPARE(doc->Rows()->Record(2).Name, QStringLiteral("Hand2"));
    int refused = -1;
    QVERIFY(doc->Save(&refused).ok());
    QCOMPARE(ReadAll(m_path), bytes + hand);
    QVERIFY(doc->AddRecord(Shield).ok());
    QCOMPARE(ReadAll(m_path), bytes + hand + Added.toUtf8() + "\r\n");
}

void TestDatabaseDocument::renameDuringWriteKeepsBoth_data() {
    QTest::addColumn<int>("fillerLines");
    QTest::addRow("small file") << 0;
    QTest::addRow("8 MiB file") << 8 * 1024 * 1024 / 40;
}

// Another program renames a new file over the database after Varnok read it
// and before its rename: the check sees it, the edit is applied again to the
// new file, and both that program's record and Varnok's are in the file.
void TestDatabaseDocument::renameDuringWriteKeepsBoth() {
    QFETCH(int, fillerLines);
    QByteArray bytes("\xEF\xBB\xBF");
    for (int i = 0; i < fillerLines; ++i)
        bytes += "填充" + QByteArray::number(i).rightJustified(8, '0') + "|1X1|填充记录|1000A0000500F87C\r\n";
    bytes += Kept.toUtf8() + "\r\n";
    const auto doc = Loaded(bytes);
    QVERIFY(doc);
    const QByteArray theirs = bytes + "外来|1X1||01\r\n";
    int renames = 0;
    SetFileStepHook([&](FileStep step, const QString &path) {
        if (step != FileStep::BeforeReplace || path != m_path || renames++ > 0)
            return 0;
        const QString temp = m_path + QStringLiteral(".other");
        WriteBytes(temp, theirs);
        return QFile::rename(temp, m_path) || (QFile::remove(m_path) && QFile::rename(temp, m_path)) ? 0 : 5;
    });
    const Outcome added = doc->AddRecord(Shield);
    SetFileStepHook({});
    QVERIFY2(added.ok(), qPrintable(added.Reason));
    QCOMPARE(renames, 2);
    QCOMPARE(ReadAll(m_path), theirs + Added.toUtf8() + "\r\n");
    QCOMPARE(doc->Rows()->rowCount(), fillerLines + 3);
}

void TestDatabaseDocument::deleteRowsTakesOutTheirLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QByteArray>("deleted");
    // Null where the undo is not looked at: once the line before it is gone, an
    // empty line after a bare LF is read as the start of the next record, whose
    // line is then no longer the one the undo puts the first line back before.
    QTest::addColumn<QByteArray>("undone");

    const QByteArray crlf = Lines({Gone, Kept, Gone, Last, Gone});
    QTest::newRow("the later of equal lines")
        << crlf << QList<int>{4, 2} << Lines({Gone, Kept, Last}) << crlf;
    QTest::newRow("the first of equal lines")
        << crlf << QList<int>{0} << Lines({Kept, Gone, Last, Gone}) << crlf;
    QTest::newRow("first and last line") << crlf << QList<int>{0, 4} << Lines({Kept, Gone, Last}) << crlf;
    QTest::newRow("every line, rows twice and rows that are none")
        << crlf << QList<int>{3, -1, 0, 1, 3, 2, 4, 5} << Lines({}) << crlf;
    const QByteArray mark("\xEF\xBB\xBF");
    const QByteArray open = mark + (Kept + "\r\n" + Gone + "\r\n" + Last).toUtf8();
    // The line put back at the end gets a line end: a line may follow it.
    QTest::newRow("the last line, without a line end")
        << open << QList<int>{2} << mark + (Kept + "\r\n" + Gone + "\r\n").toUtf8() << open + "\r\n";
    QTest::newRow("every line but one, without a final line end")
        << open << QList<int>{2, 0} << mark + (Gone + "\r\n").toUtf8() << open + "\r\n";
    // A bare LF after a record's item text ends that record; an empty line follows it.
    const QByteArray mixed = mark + (Kept + "\r\n" + Gone + "\n\n" + Last + "\r\n" + Gone + "\n").toUtf8();
    QTest::newRow("lines ended by a bare LF, an empty line after one")
        << mixed << QList<int>{1, 3} << mark + (Kept + "\r\n\n" + Last + "\r\n").toUtf8() << QByteArray();
    const QByteArray lf = mark + (Gone + "\n" + Kept + "\n" + Gone + "\n").toUtf8();
    QTest::newRow("LF only") << lf << QList<int>{0, 2} << mark + (Kept + "\n").toUtf8() << lf;
}

// One delete of several rows takes out exactly their lines, each found as
// the row it was among equal lines; its undo puts each back where it stood.
void TestDatabaseDocument::deleteRowsTakesOutTheirLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, rows);
    QFETCH(QByteArray, deleted);
    QFETCH(QByteArray, undone);
    const auto doc = Loaded(bytes);
    QVERIFY(doc);
    const Outcome removed = doc->DeleteRows(rows);
    QVERIFY2(removed.ok(), qPrintable(removed.Reason));
    QCOMPARE(ReadAll(m_path), deleted);
    QCOMPARE(NamesShown(*doc), NamesIn(m_path));
    QVERIFY(doc->Undo().ok());
    if (!undone.isNull())
        QCOMPARE(ReadAll(m_path), undone);
    QCOMPARE(NamesShown(*doc), NamesIn(m_path));
}

void TestDatabaseDocument::undoTakesBackOnlyOwnChange_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("changed");
    QTest::addColumn<QByteArray>("redone"); // the redo too applies to the file as it is then

    QTest::newRow("undo of a save") << "add" << Lines({Kept, Gone, Added, "符文|1X1||00"})
                                    << Lines({Kept, Gone, "符文|1X1||00", Added});
    // The deleted record goes back before the record that followed it.
    QTest::newRow("undo of a delete")
        << "delete" << Lines({Gone, "符文|1X1||00"}) << Lines({Gone, "符文|1X1||00"});
}

// Two windows on one file: the first changes it, the second saves a record,
// and the first's undo takes back its own change and nothing of the second's.
void TestDatabaseDocument::undoTakesBackOnlyOwnChange() {
    QFETCH(QString, change);
    QFETCH(QByteArray, changed);
    QFETCH(QByteArray, redone);
    const QByteArray bytes = Lines({Kept, Gone});
    const auto first = Loaded(bytes);
    QVERIFY(first);
    QVERIFY(change == u"add" ? first->AddRecord(Shield).ok() : first->DeleteRow(0).ok());
    const auto second = Loaded(QByteArray());
    QVERIFY(second);
    QVERIFY(second->AddRecord(Rune).ok());
    QCOMPARE(ReadAll(m_path), changed);

    QVERIFY(first->NextUndo() && !first->NextUndo()->WholeFile);
    QVERIFY(first->Undo().ok());
    const QByteArray undone = Lines({Kept, Gone, "符文|1X1||00"});
    QCOMPARE(ReadAll(m_path), undone);
    QCOMPARE(first->Rows()->rowCount(), 3);
    QVERIFY(first->Redo().ok());
    QCOMPARE(ReadAll(m_path), redone);
}

void TestDatabaseDocument::restoreDropsWhatTheVersionLacks_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("version"); // empty: a version that cannot be read
    QTest::addColumn<QStringList>("dropped");

    QTest::newRow("the version holds every record")
        << QStringList{Kept, Gone} << QStringList{Gone, Kept} << QStringList{};
    QTest::newRow("held twice, kept once: the later one goes")
        << QStringList{Gone, Kept, Gone, Last} << QStringList{Last, Gone, Kept} << QStringList{Gone};
    QTest::newRow("held once, kept twice")
        << QStringList{Gone, Kept} << QStringList{Gone, Kept, Gone} << QStringList{};
    QTest::newRow("three equal, one kept")
        << QStringList{Gone, Gone, Kept, Gone} << QStringList{Gone} << QStringList{Gone, Kept, Gone};
    QTest::newRow("unreadable version: all go")
        << QStringList{Kept, Gone} << QStringList{} << QStringList{Kept, Gone};
}

// What the question before a restore names: the list's records that the
// version lacks, in list order, equal records counted one by one.
void TestDatabaseDocument::restoreDropsWhatTheVersionLacks() {
    QFETCH(QStringList, list);
    QFETCH(QStringList, version);
    QFETCH(QStringList, dropped);
    const auto doc = Loaded(Lines(list));
    QVERIFY(doc);
    const QString kept = m_dir->filePath(QStringLiteral("kept.txt"));
    if (!version.isEmpty())
        WriteBytes(kept, Lines(version));
    QStringList names;
    for (const DatabaseRecord &record : doc->RecordsNotIn({kept, {}, QFileInfo(kept).size()}))
        names.append(record.Name + u'|' + record.SizeCode + u'|' + record.Description + u'|' +
                     record.ItemText);
    QCOMPARE(names, dropped);
}

// A restore writes the whole file; its undo writes back the file as it was before.
void TestDatabaseDocument::undoOfRestoreWritesTheFileBack() {
    const auto doc = Loaded(Lines({Kept}));
    QVERIFY(doc);
    QVERIFY(doc->AddRecord(Shield).ok());
    const QByteArray before = ReadAll(m_path);
    const KeptVersion original = doc->Versions().value(0);
    QCOMPARE(doc->RecordsNotIn(original), QList<DatabaseRecord>{Shield});
    QVERIFY(doc->Restore(original).ok());
    QCOMPARE(ReadAll(m_path), Lines({Kept}));
    const std::optional<DatabaseDocument::Step> undo = doc->NextUndo();
    QVERIFY(undo && undo->WholeFile && undo->Writes);
    QVERIFY(doc->Undo().ok());
    QCOMPARE(ReadAll(m_path), before);
    QCOMPARE(doc->Rows()->rowCount(), 2);
}

// Declining a write without a version leaves the file, and the list shows it.
void TestDatabaseDocument::declinedWriteLeavesTheFile() {
    const QByteArray bytes = Lines({Kept, Gone});
    WriteBytes(m_dir->filePath(QStringLiteral("blocked")), "a file, not a folder");
    VersionStore blocked(m_dir->filePath(QStringLiteral("blocked/versions")));
    WriteBytes(m_path, bytes);
    DatabaseDocument doc(m_path, &blocked);
    QVERIFY(doc.Load().ok());
    QCOMPARE(doc.DeleteRow(1).Result, WriteResult::VersionNotKept);
    QCOMPARE(doc.Rows()->rowCount(), 1);
    doc.DiscardUnwritten();
    QCOMPARE(doc.Rows()->rowCount(), 2);
    QCOMPARE(doc.AddRecord(Shield).Result, WriteResult::VersionNotKept);
    QCOMPARE(doc.UnwrittenRecords(), QList<DatabaseRecord>{Shield});
    doc.DiscardUnwritten();
    QVERIFY(doc.UnwrittenRecords().isEmpty());
    QCOMPARE(doc.Rows()->rowCount(), 2);
    int refused = -1;
    QVERIFY(doc.Save(&refused).ok());
    QCOMPARE(ReadAll(m_path), bytes);
}

void TestDatabaseDocument::twoProcessesKeepEveryWrite_data() {
    QTest::addColumn<bool>("secondLink");
    QTest::addColumn<bool>("appender");
    QTest::newRow("one name") << false << false;
    QTest::newRow("second hard link") << true << false;
    QTest::newRow("one name, a program appending with >>") << false << true;
}

// Two processes add records and append stash copies through the documents
// at once (and a shell appends lines in place): every write reported as done
// is in the files at the end, each record exactly once.
void TestDatabaseDocument::twoProcessesKeepEveryWrite() {
    QFETCH(bool, secondLink);
    QFETCH(bool, appender);
    // The soak in the README runs it with each writer adding 200.
    const int count = qEnvironmentVariableIsSet("VARNOK_SOAK_COUNT")
                          ? qEnvironmentVariableIntValue("VARNOK_SOAK_COUNT")
                          : 40;
    WriteBytes(m_path, Lines({Kept}));
    const QString stash = m_dir->filePath(QStringLiteral("stash.d2i"));
    WriteBytes(stash, EmptyStash());
    if (secondLink) {
        QVERIFY(::link(QFile::encodeName(m_path).constData(),
                       QFile::encodeName(m_dir->filePath(QStringLiteral("db-link"))).constData()) == 0);
        QVERIFY(::link(QFile::encodeName(stash).constData(),
                       QFile::encodeName(m_dir->filePath(QStringLiteral("stash-link"))).constData()) == 0);
    }
    QList<QProcess *> writers;
    for (const QString &tag : {QStringLiteral("A"), QStringLiteral("B")}) {
        auto *process = new QProcess(this);
        process->start(
            QStringLiteral(LOADWRITER),
            {m_path, stash, m_dir->filePath(QStringLiteral("versions")), QString::number(count), tag});
        writers.append(process);
    }
    QProcess shell;
    if (appender) {
        shell.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("i=0; while [ $i -lt %1 ]; do printf 'Sh-%s|1X1|d|1000A0000500F87CEF03\\n' $i "
                            ">> \"$0\"; i=$((i+1)); done")
                 .arg(count),
             m_path});
    }
    QStringList done;
    int stashDone = 0;
    for (QProcess *process : writers) {
        QVERIFY(process->waitForFinished(240000));
        QCOMPARE(process->exitCode(), 0);
        for (const QByteArray &line : process->readAllStandardOutput().split('\n'))
            if (line.startsWith("db "))
                done.append(QString::fromUtf8(line.mid(3)));
            else if (line == "stash")
                ++stashDone;
        delete process;
    }
    if (appender) {
        QVERIFY(shell.waitForFinished(60000));
        for (int i = 0; i < count; ++i)
            done.append(QStringLiteral("Sh-%1").arg(i));
    }
    QVERIFY(done.size() >= count);
    const QStringList names = NamesIn(m_path);
    for (const QString &name : done)
        QVERIFY2(names.count(name) == 1,
                 qPrintable(name + QStringLiteral(": %1 times").arg(names.count(name))));
    QCOMPARE(names.size(), done.size() + 1);
    QCOMPARE(ReadAll(stash).size(), 4 + qsizetype(stashDone) * 10);
}

QTEST_GUILESS_MAIN(TestDatabaseDocument)
#include "test_databasedocument.moc"
