// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "document/stashdocument.h"

#include "core/fileat.h"
#include "core/versionstore.h"
#include "document/filewatcher.h"
#include "document/stashmodel.h"
#include "tests/support/stashfixtures.h"
#include "tests/support/testpass.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnok;
using namespace varnok::test;

Q_DECLARE_METATYPE(varnok::WriteResult)
Q_DECLARE_METATYPE(varnok::ScanOutcome)

namespace {

// The cells of the rows a document shows.
QList<QPoint> RowCells(const StashDocument &doc) {
    QList<QPoint> cells;
    for (int row = 0; row < doc.Rows()->rowCount(); ++row)
        cells << QPoint(doc.Rows()->Place(row).X, doc.Rows()->Place(row).Y);
    return cells;
}

// What a folder of the store takes on the disk: the files that hold contents
// (every name but the store's own records) with the blocks they take, and the
// log's length.
struct StoreUse {
    QStringList Contents;
    qint64 ContentBytesOnDisk = 0;
    qint64 LogBytes = 0;
};

StoreUse UseOf(const QString &folder) {
    StoreUse use;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        struct stat info {};
        if (::lstat(QFile::encodeName(folder + u'/' + name).constData(), &info) != 0)
            return StoreUse{};
        if (name == QLatin1String("log.txt")) {
            use.LogBytes = info.st_size;
        } else if (name != QLatin1String("path.txt") && name != QLatin1String("last-write.txt")) {
            use.Contents.append(name);
            use.ContentBytesOnDisk += qint64(info.st_blocks) * 512;
        }
    }
    return use;
}

bool SetModified(const QString &path, const QDateTime &time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

// The open stash without a window: what a read shows, each write's refusal,
// an outside change, and a version brought back.
class TestStashDocument : public QObject {
    Q_OBJECT

private slots:
    void init();
    void read_data();
    void read();
    void unreadableFileChangesNothing();
    void clearAndReloadKeepVersions();
    void removeRefusedWhenChangedSinceRead();
    void removeTakesOneRecord();
    void outsideChangeAndVanishedFile();
    void restoreBringsVersionBack();
    void undoWalksTheWholeHistory_data();
    void undoWalksTheWholeHistory();
    void largeFileReadWhileWaiting_data();
    void largeFileReadWhileWaiting();
    void fileOverTheLimit_data();
    void fileOverTheLimit();
    void watcherReadsOnlyWhatCouldBeUnchanged_data();
    void watcherReadsOnlyWhatCouldBeUnchanged();
    void handEditSeenAfterEveryWrite_data();
    void handEditSeenAfterEveryWrite();

private:
    QString Stash(const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VersionStore> m_versions;
};

void TestStashDocument::init() {
    VARNOK_SLOW_CASES("undoWalksTheWholeHistory", "watcherReadsOnlyWhatCouldBeUnchanged",
                      "handEditSeenAfterEveryWrite", "largeFileReadWhileWaiting",
                      "outsideChangeAndVanishedFile");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_versions = std::make_unique<VersionStore>(m_dir->filePath(QStringLiteral("versions")));
}

QString TestStashDocument::Stash(const QByteArray &bytes) {
    const QString path = m_dir->filePath(QStringLiteral("shared.vlk"));
    WriteBytes(path, bytes);
    return path;
}

void TestStashDocument::read_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<WriteResult>("result");
    QTest::addColumn<ScanOutcome>("scan");
    QTest::addColumn<QList<QPoint>>("rows");
    QTest::addColumn<int>("placesFound");
    QTest::addColumn<bool>("pastLimit");

    QTest::newRow("two runes") << TwoRuneStash() << WriteResult::Done << ScanOutcome::Ok
                               << QList<QPoint>{{2, 1}, {10, 11}} << 2 << false;
    QTest::newRow("empty item list") << EmptyStash() << WriteResult::Done << ScanOutcome::Ok
                                     << QList<QPoint>{} << 0 << false;
    // The list shows nothing of a file that does not read; the grid still gets every record found.
    QTest::newRow("count too high") << StashFile(3, {RuneRecord(1, 1), RuneRecord(2, 2)})
                                    << WriteResult::NotReadable << ScanOutcome::CountMismatch
                                    << QList<QPoint>{} << 2 << false;
    QTest::newRow("no magic") << QByteArray("XM\x01\x00", 4) + RuneRecord(0, 0) << WriteResult::NotReadable
                              << ScanOutcome::BadMagic << QList<QPoint>{} << 0 << false;
    // Such a file cannot read whatever its header says; the message says why.
    QTest::newRow("more records than a count holds")
        << StashFile(MaxStashCount, TinyRecords(MaxScannedRecords + 10)) << WriteResult::NotReadable
        << ScanOutcome::CountMismatch << QList<QPoint>{} << int(MaxScannedRecords) << true;
}

void TestStashDocument::read() {
    QFETCH(QByteArray, bytes);
    QFETCH(WriteResult, result);
    QFETCH(ScanOutcome, scan);
    QFETCH(QList<QPoint>, rows);
    QFETCH(int, placesFound);
    QFETCH(bool, pastLimit);

    StashDocument doc(m_versions.get());
    QSignalSpy changed(&doc, &StashDocument::RecordsChanged);
    const QString path = Stash(bytes);
    const Outcome read = doc.Open(path);
    QCOMPARE(read.Result, result);
    if (pastLimit)
        QCOMPARE(read.Reason, QStringLiteral("格式错误\n\n文件“%1”中的物品多于 32767 件（物品数的上限），"
                                             "无法作为共享仓库读取。")
                                  .arg(path));
    else if (!read.ok())
        QCOMPARE(read.Reason, QStringLiteral("格式错误"));
    QCOMPARE(doc.Path(), path);
    QCOMPARE(doc.Bytes(), bytes);
    QCOMPARE(doc.Scan().Outcome, scan);
    QCOMPARE(doc.Scan().Places.size(), placesFound);
    QCOMPARE(RowCells(doc), rows);
    QCOMPARE(changed.size(), 1);
}

// A path that names no file, or a file that cannot be read, leaves the file on show as it was.
void TestStashDocument::unreadableFileChangesNothing() {
    StashDocument doc(m_versions.get());
    const QString path = Stash(TwoRuneStash());
    QVERIFY(doc.Open(path).ok());
    QSignalSpy changed(&doc, &StashDocument::RecordsChanged);

    QCOMPARE(doc.Open(m_dir->filePath(QStringLiteral("none.vlk"))).Result, WriteResult::Missing);
    QCOMPARE(doc.Open(m_dir->path()).Result, WriteResult::Missing);
    const Outcome folder = doc.Read(m_dir->path());
    QCOMPARE(folder.Result, WriteResult::FileError);
    QVERIFY2(folder.Reason.contains(m_dir->path()), qPrintable(folder.Reason));

    QCOMPARE(changed.size(), 0);
    QCOMPARE(doc.Path(), path);
    QCOMPARE(RowCells(doc), (QList<QPoint>{{2, 1}, {10, 11}}));
}

// A write leaves reading back to its caller; what it replaced is a version.
void TestStashDocument::clearAndReloadKeepVersions() {
    StashDocument doc(m_versions.get());
    const QString path = Stash(TwoRuneStash());
    QVERIFY(doc.Open(path).ok());

    QVERIFY(doc.Clear().ok());
    QCOMPARE(ReadAll(path), EmptyStash());
    QCOMPARE(doc.Rows()->rowCount(), 2);
    QVERIFY(doc.ReloadQuietly().ok());
    QCOMPARE(doc.Rows()->rowCount(), 0);

    QString reason;
    QCOMPARE(doc.AppendCopies(RuneItemText(0, 0), 3, 1, 1, 4, 4, &reason), WriteResult::Done);
    QVERIFY(doc.ReloadQuietly().ok());
    QCOMPARE(RowCells(doc), (QList<QPoint>{{4, 4}, {5, 4}, {6, 4}}));

    const QList<KeptVersion> versions = doc.Versions();
    QCOMPARE(versions.size(), 2);
    QCOMPARE(ReadAll(versions[0].Path), EmptyStash());
    QCOMPARE(ReadAll(versions[1].Path), TwoRuneStash());
    QCOMPARE(StashDocument::VersionItemCount(versions[1]), std::optional<int>(2));
}

// The removal checks the file against what was read: another program's save in between is never overwritten.
void TestStashDocument::removeRefusedWhenChangedSinceRead() {
    StashDocument doc(m_versions.get());
    const QString path = Stash(TwoRuneStash());
    QVERIFY(doc.Open(path).ok());
    const QByteArray game = StashFile(3, {RuneRecord(2, 1), RuneRecord(10, 11), RuneRecord(5, 5)});
    WriteBytes(path, game);

    const Outcome removed = doc.RemoveRow(0);
    QCOMPARE(removed.Result, WriteResult::ChangedOnDisk);
    QCOMPARE(ReadAll(path), game);
    QVERIFY(doc.Versions().isEmpty());
}

void TestStashDocument::removeTakesOneRecord() {
    StashDocument doc(m_versions.get());
    const QString path = Stash(TwoRuneStash());
    QVERIFY(doc.Open(path).ok());
    QVERIFY(doc.RemoveRow(0).ok());
    QCOMPARE(ReadAll(path), StashFile(1, RuneRecord(10, 11)));
    QVERIFY(doc.ReloadQuietly().ok());
    QCOMPARE(RowCells(doc), (QList<QPoint>{{10, 11}}));
}

// Another program's save is told once it settles; a reload of a file that is
// gone empties the list and says why, naming the file.
void TestStashDocument::outsideChangeAndVanishedFile() {
    StashDocument doc(m_versions.get());
    const QString path = Stash(TwoRuneStash());
    QVERIFY(doc.Open(path).ok());
    QSignalSpy outside(&doc, &StashDocument::ChangedOutside);

    WriteBytes(path, OneRuneStash());
    QTRY_COMPARE(outside.size(), 1);
    QVERIFY(doc.ReloadQuietly().ok());
    QCOMPARE(RowCells(doc), (QList<QPoint>{{0, 0}}));

    QVERIFY(QFile::remove(path));
    QTRY_COMPARE(outside.size(), 2);
    const Outcome gone = doc.ReloadQuietly();
    QCOMPARE(gone.Result, WriteResult::FileError);
    QVERIFY2(gone.Reason.contains(path), qPrintable(gone.Reason));
    QVERIFY(!doc.ReadSucceeded());
    QCOMPARE(doc.Rows()->rowCount(), 0);
}

void TestStashDocument::restoreBringsVersionBack() {
    StashDocument doc(m_versions.get());
    const QString path = Stash(TwoRuneStash());
    QVERIFY(doc.Open(path).ok());
    QVERIFY(doc.Clear().ok());
    QVERIFY(!doc.ChangedSinceLastWrite());

    const QList<KeptVersion> versions = doc.Versions();
    QCOMPARE(versions.size(), 1);
    QVERIFY(doc.Restore(versions.first()).ok());
    QCOMPARE(ReadAll(path), TwoRuneStash());
    // The emptied file is a version too: the restore can be taken back.
    QCOMPARE(ReadAll(doc.Versions().first().Path), EmptyStash());
}

void TestStashDocument::undoWalksTheWholeHistory_data() {
    QTest::addColumn<int>("aheadWrites"); // made first, with the clock 400 days ahead
    QTest::addColumn<int>("rightWrites"); // then with the clock right
    QTest::addColumn<bool>("held");       // a window's document, which holds the history
    QTest::addColumn<int>("reachable");   // how many undo steps the walk can take

    QTest::newRow("50 imports walk back to the empty stash") << 0 << 50 << true << 50;
    QTest::newRow("60 imports walk back to the empty stash") << 0 << 60 << true << 60;
    QTest::newRow("clock 400 days ahead for 50 writes, then right for 20") << 50 << 20 << true << 70;
    // A command's document holds nothing: its writes thin to the newest 50.
    QTest::newRow("60 imports without a hold walk back 50") << 0 << 60 << false << 50;
}

// Each import is one write and one state; undo walks them back in the order
// they were written, whatever their times, and redo forward again. Only the
// first undo keeps a new content (the file as the last import left it): every
// other step brings back a kept content and keeps one already there.
void TestStashDocument::undoWalksTheWholeHistory() {
    QFETCH(int, aheadWrites);
    QFETCH(int, rightWrites);
    QFETCH(bool, held);
    QFETCH(int, reachable);
    QDateTime clock = QDateTime::currentDateTimeUtc().addDays(aheadWrites > 0 ? 400 : 0);
    m_versions->SetClock([&clock] { return clock; });
    StashDocument doc(m_versions.get());
    if (held)
        doc.HoldHistoryWhileOpen();
    const QString path = Stash(EmptyStash());
    QVERIFY(doc.Open(path).ok());
    QList<QByteArray> states{EmptyStash()};
    for (int i = 0; i < aheadWrites + rightWrites; ++i) {
        if (i == aheadWrites)
            clock = QDateTime::currentDateTimeUtc();
        clock = clock.addSecs(1);
        QString reason;
        QCOMPARE(doc.AppendCopies(RuneItemText(0, 0), 1, 1, 1, i % 10, i / 10, &reason), WriteResult::Done);
        QVERIFY(SetModified(path, clock));
        states.append(ReadAll(path));
    }
    // The times set above are a change the document did not make: it reads the file again.
    QVERIFY(doc.ReloadQuietly().ok());
    const QString folder = m_versions->FolderFor(path);
    const Outcome firstUndo = doc.Undo();
    QVERIFY2(firstUndo.ok(), qPrintable(firstUndo.Reason));
    const StoreUse first = UseOf(folder);
    QVERIFY(!first.Contents.isEmpty());
    const int last = int(states.size()) - 1;
    QCOMPARE(ReadAll(path), states[last - 1]);
    for (int step = 2; step <= reachable; ++step) {
        clock = clock.addSecs(1);
        const Outcome undone = doc.Undo();
        QVERIFY2(undone.ok(), qPrintable(QStringLiteral("undo %1: %2").arg(step).arg(undone.Reason)));
        QVERIFY2(ReadAll(path) == states[last - step], qPrintable(QStringLiteral("undo %1").arg(step)));
    }
    QVERIFY(!doc.NextUndo());
    QCOMPARE(doc.Undo().Result, WriteResult::NoSuchRecord);
    for (int step = reachable - 1; step >= 0; --step) {
        const Outcome redone = doc.Redo();
        QVERIFY2(redone.ok(), qPrintable(QStringLiteral("redo to %1: %2").arg(step).arg(redone.Reason)));
        QVERIFY2(ReadAll(path) == states[last - step], qPrintable(QStringLiteral("redo to %1").arg(step)));
    }
    QVERIFY(!doc.NextRedo());
    // Not one content was written by the walk: the store grew by its log's
    // lines, one a step, and by nothing else on the disk.
    const StoreUse walked = UseOf(folder);
    QCOMPARE(walked.Contents, first.Contents);
    QCOMPARE(walked.ContentBytesOnDisk, first.ContentBytesOnDisk);
    const int steps = (reachable - 1) + reachable;
    QVERIFY2(walked.LogBytes - first.LogBytes <= steps * 160,
             qPrintable(QStringLiteral("the log grew by %1 bytes in %2 steps")
                            .arg(walked.LogBytes - first.LogBytes)
                            .arg(steps)));
    // A write ends the walk and thins: the newest states stay, by number, not by time.
    QVERIFY(doc.Clear().ok());
    const QList<KeptVersion> kept = doc.Versions();
    QVERIFY(kept.size() >= VersionStore::MaxVersions);
    QCOMPARE(ReadAll(kept.first().Path), states[last]);
    for (qsizetype i = 1; i < kept.size(); ++i)
        QVERIFY(kept[i].Sequence < kept[i - 1].Sequence);
}

void TestStashDocument::largeFileReadWhileWaiting_data() {
    QTest::addColumn<bool>("restore");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("waited");

    for (const bool restore : {false, true}) {
        const char *what = restore ? "restore" : "open";
        QTest::addRow("%s, small", what) << restore << qint64(OneRuneStash().size()) << false;
        QTest::addRow("%s, at the threshold", what) << restore << StashDocument::LargeReadBytes << false;
        QTest::addRow("%s, above the threshold", what)
            << restore << StashDocument::LargeReadBytes + 1 << true;
    }
}

// A large stash, or a large version to restore, is read on another thread
// while the window's waiter runs (called once, with the file read and its
// size, until the work is done); a small one at once. Either way the document
// holds the file's bytes.
void TestStashDocument::largeFileReadWhileWaiting() {
    QFETCH(bool, restore);
    QFETCH(qint64, size);
    QFETCH(bool, waited);
    StashDocument doc(m_versions.get());
    const QByteArray bytes = OneRuneStash() + QByteArray(size - OneRuneStash().size(), '\0');
    const QString path = Stash(bytes);
    QStringList calls;
    bool doneWhenReturned = false;
    const auto waiter = [&](const QString &file, qint64 fileSize, const std::function<bool()> &done) {
        calls.append(QStringLiteral("%1 %2").arg(file).arg(fileSize));
        while (!done())
            QThread::msleep(1);
        doneWhenReturned = done();
    };
    doc.SetLargeReadWaiter(waiter);
    QString read = path;
    if (restore) {
        doc.SetLargeReadWaiter({});
        QVERIFY(doc.Open(path).ok());
        QVERIFY(doc.Clear().ok());
        read = doc.Versions().first().Path;
        doc.SetLargeReadWaiter(waiter);
        QVERIFY(doc.Restore(doc.Versions().first()).ok());
        QCOMPARE(ReadAll(path), bytes);
    } else {
        doc.Open(path);
    }
    QCOMPARE(calls, waited ? QStringList{QStringLiteral("%1 %2").arg(read).arg(size)} : QStringList());
    QCOMPARE(doneWhenReturned, waited);
    QVERIFY(doc.ReadSucceeded());
    QCOMPARE(doc.Bytes(), bytes);
}

void TestStashDocument::fileOverTheLimit_data() {
    QTest::addColumn<bool>("open");

    QTest::newRow("opened") << true;
    QTest::newRow("grown past the limit while open") << false;
}

// A stash above the read limit is never read: opening it says so with its
// size, and one that grew past the limit while open empties the list on the
// next read, without any attempt to read it.
void TestStashDocument::fileOverTheLimit() {
    QFETCH(bool, open);
    StashDocument doc(m_versions.get());
    const QString path = Stash(TwoRuneStash());
    if (!open)
        QVERIFY(doc.Open(path).ok());
    const qint64 size = MaxReadBytes + 1;
    QCOMPARE(::truncate(QFile::encodeName(path).constData(), off_t(size)), 0);
    const Outcome read = open ? doc.Open(path) : doc.ReloadQuietly();
    QCOMPARE(read.Result, WriteResult::FileError);
    QVERIFY2(read.Reason.contains(path) && read.Reason.contains(QStringLiteral("有 %1 字节").arg(size)),
             qPrintable(read.Reason));
    QCOMPARE(doc.Rows()->rowCount(), 0);
}

void TestStashDocument::watcherReadsOnlyWhatCouldBeUnchanged_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("reads");

    QTest::newRow("written again with the same bytes") << "write" << TwoRuneStash() << false << 1;
    QTest::newRow("same size, other bytes")
        << "write" << StashFile(2, RuneRecord(5, 5) + RuneRecord(6, 6)) << true << 1;
    QTest::newRow("grown") << "write" << TwoRuneStash() + Filler(10) << true << 0;
    QTest::newRow("shrunk") << "write" << OneRuneStash() << true << 0;
    QTest::newRow("gone") << "remove" << QByteArray() << true << 0;
    // Another user's touch in a shared folder changes the folder, not the stash.
    QTest::newRow("another file of the folder") << "neighbour" << QByteArray("junk") << false << 0;
}

// A touch of the watched file is a change only when the content differs
// from what was read; a file of another size differs without being read
// (a large one is read once, by the document, with the window waiting), a
// file whose identity and times are as read is not read at all, and what is
// read is never read on the window's thread.
void TestStashDocument::watcherReadsOnlyWhatCouldBeUnchanged() {
    QFETCH(QString, change);
    QFETCH(QByteArray, after);
    QFETCH(bool, changed);
    QFETCH(int, reads);
    const QString path = Stash(TwoRuneStash());
    FileWatcher watcher;
    watcher.Watch(path, TwoRuneStash());
    QSignalSpy changes(&watcher, &FileWatcher::ChangedElsewhere);
    std::atomic<int> readsOfPath = 0;
    std::atomic<int> readsOnWindowThread = 0;
    QThread *const windowThread = QThread::currentThread();
    SetFileStepHook([&](FileStep step, const QString &file) {
        if (step == FileStep::AfterRead && file == path) {
            ++readsOfPath;
            if (QThread::currentThread() == windowThread)
                ++readsOnWindowThread;
        }
        return 0;
    });
    // Times of a file are kept in nanoseconds, yet some file systems tick
    // more coarsely: a write must not fall within the read's tick.
    QTest::qWait(20);
    if (change == u"remove")
        QVERIFY(QFile::remove(path));
    else if (change == u"neighbour")
        QVERIFY(WriteBytes(m_dir->filePath(QStringLiteral("junk")), after));
    else
        QVERIFY(WriteBytes(path, after));
    // The watcher settles 150 ms after the last touch, then looks.
    QTest::qWait(600);
    SetFileStepHook({});
    QCOMPARE(changes.size(), changed ? 1 : 0);
    QCOMPARE(readsOfPath.load(), reads);
    QCOMPARE(readsOnWindowThread.load(), 0);
}

void TestStashDocument::handEditSeenAfterEveryWrite_data() {
    QTest::addColumn<QStringList>("writes");

    QTest::newRow("before any write") << QStringList{};
    QTest::newRow("after a clear") << QStringList{"clear"};
    QTest::newRow("after several writes") << QStringList{"append", "remove", "append", "clear", "append"};
    QTest::newRow("after another program's rename over it") << QStringList{"rename"};
    QTest::newRow("after an undo") << QStringList{"clear", "undo"};
}

// Each of the program's writes puts a new file at the stash's path (the
// old one lives on in the version store): an edit in place made after any
// of them, by hand or by the game, must still be seen within two seconds.
void TestStashDocument::handEditSeenAfterEveryWrite() {
    QFETCH(QStringList, writes);
    StashDocument doc(m_versions.get());
    const QString path = Stash(TwoRuneStash());
    QVERIFY(doc.Open(path).ok());
    QSignalSpy outside(&doc, &StashDocument::ChangedOutside);
    for (const QString &write : writes) {
        if (write == u"clear") {
            QVERIFY(doc.Clear().ok());
        } else if (write == u"append") {
            QCOMPARE(doc.AppendCopies(RuneItemText(0, 0), 1, 1, 1, 0, 0, nullptr), WriteResult::Done);
        } else if (write == u"remove") {
            QVERIFY(doc.RemoveRow(0).ok());
        } else if (write == u"undo") {
            QVERIFY(doc.Undo().ok());
        } else {
            // As the game saves: a new file renamed over the name, the old one still linked elsewhere.
            const QString kept = m_dir->filePath(QStringLiteral("old.vlk"));
            const QString fresh = m_dir->filePath(QStringLiteral("new.vlk"));
            QCOMPARE(::link(qPrintable(path), qPrintable(kept)), 0);
            QVERIFY(WriteBytes(fresh, OneRuneStash()));
            QCOMPARE(::rename(qPrintable(fresh), qPrintable(path)), 0);
            QTRY_COMPARE(outside.size(), 1);
        }
        QVERIFY(doc.ReloadQuietly().ok());
    }
    QTest::qWait(300); // the watcher has looked at the program's own writes
    const qsizetype before = outside.size();

    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(QByteArray(2, '\0')), qint64(2));
    file.close();
    QTRY_COMPARE_WITH_TIMEOUT(outside.size(), before + 1, 2000);
}

QTEST_GUILESS_MAIN(TestStashDocument)
#include "test_stashdocument.moc"
