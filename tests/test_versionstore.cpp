// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/versionstore.h"

#include "core/fileat.h"
#include "core/itemdatabase.h"
#include "core/pathbytes.h"
#include "core/recordremoval.h"
#include "core/stashwriter.h"
#include "tests/filesizelimit.h"
#include "tests/support/stashfixtures.h"
#include "tests/support/testpass.h"
#include "tests/support/unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnok;
using namespace varnok::test;

Q_DECLARE_METATYPE(varnok::KeepMethod)

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

ino_t Inode(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

mode_t Mode(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool SetModifiedSecondsAgo(const QString &path, qint64 seconds) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                                                               QFileDevice::FileModificationTime);
}

// Makes the folder and everything in it this process's user's again.
bool GiveBackToSelf(const QString &folder) {
    bool ok = ::lchown(QFile::encodeName(folder).constData(), ::geteuid(), ::getegid()) == 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), ::geteuid(), ::getegid()) == 0 && ok;
    return ok;
}

// The contents of the file's versions, newest first.
QList<QByteArray> KeptBytes(const VersionStore &store, const QString &file) {
    QList<QByteArray> contents;
    for (const KeptVersion &version : store.Versions(file))
        contents.append(ReadAll(version.Path));
    return contents;
}

// One write through the store, as each caller in the program makes it.
bool Write(const QString &op, const QString &path, VersionStore &store, QString *reason) {
    if (op == u"reset")
        return ResetStash(path, reason, &store) == WriteResult::Done;
    if (op == u"append")
        return AppendCopies(path, RuneItemText(0, 0), 1, 1, 1, 1, 0, reason, &store) == WriteResult::Done;
    if (op == u"remove") // the second of two runes, at positions 15-24
        return Report(RemoveRecordFromFile(path, ReadAll(path), {15, 24}, &store), reason) ==
               WriteResult::Done;
    if (op == u"savedb")
        return SaveDatabaseFile(
            path, {{QStringLiteral("盾"), QStringLiteral("2X2"), QString(), RuneItemText(0, 0)}}, reason,
            &store);
    if (op == u"writedb")
        return WriteDatabaseFile(path, QStringLiteral("x|1X1|y|00\r\n"), reason, &store);
    QByteArray bytes = QByteArray("replace ") + op.toUtf8();
    return ReplaceWholeFile(path, bytes, reason, &store);
}

} // namespace

class TestVersionStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void writeKeepsReplacedBytes_data();
    void writeKeepsReplacedBytes();
    void inPlaceReplaceKeepsACopy();
    void hardLinkedFileKeepsACopy_data();
    void hardLinkedFileKeepsACopy();
    void versionLeftAsLinkIsNoNameOfTheFile();
    void failedReplaceDropsItsVersion();
    void refusedWriteKeepsNothing_data();
    void refusedWriteKeepsNothing();
    void restoreAndRestoreOfRestore();
    void boundRemovesOldest();
    void heldHistoryIsNotThinned_data();
    void heldHistoryIsNotThinned();
    void holdMadeDuringAWriteIsHonoured();
    void dayEnds_data();
    void dayEnds();
    void parseLog_data();
    void parseLog();
    void hashLearnedForTheFirstOfASize();
    void contentStaysWhileAStateRefersToIt();
    void oldLayoutTakenOver();
    void contentWhoseLineWasLostIsTakenBack();
    void leftoverCopiesGoOnceOld();
    void sameNameInTwoFoldersKeepsTwoHistories();
    void symbolicLinkSharesTheTargetsHistory();
    void changedSinceLastWrite_data();
    void changedSinceLastWrite();
    void asUnprivilegedUser_data();
    void asUnprivilegedUser();
    void fullDiskWhileCopyingRefusesWrite();

private:
    QTemporaryDir m_data; // the user's data folder for the whole run
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestVersionStore::initTestCase() {
    QVERIFY(m_data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    QCoreApplication::setApplicationName(QStringLiteral("Varnok"));
    QCOMPARE(VersionStore::UserRoot(), m_data.path() + QStringLiteral("/Varnok/versions"));
}

void TestVersionStore::init() {
    VARNOK_SLOW_CASES("asUnprivilegedUser", "contentStaysWhileAStateRefersToIt", "boundRemovesOldest");
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QDir(VersionStore::UserRoot()).removeRecursively();
}

void TestVersionStore::writeKeepsReplacedBytes_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<KeepMethod>("method");

    const QByteArray stash = StashFile(1, RuneRecord(0, 0));
    const QByteArray db = Bom + "a|1X1|b|00\r\n";
    const QString vlk = QStringLiteral("stash.vlk");
    const QString txt = QStringLiteral("database.txt");
    for (const KeepMethod method : {KeepMethod::LinkWherePossible, KeepMethod::AlwaysCopy}) {
        const char *how = method == KeepMethod::AlwaysCopy ? "copy" : "link";
        QTest::addRow("reset, %s", how) << "reset" << vlk << stash << StashFile(0) << method;
        QTest::addRow("append, %s", how)
            << "append" << vlk << stash << StashFile(2, RuneRecord(0, 0) + RuneRecord(1, 0)) << method;
        QTest::addRow("record removal, %s", how)
            << "remove" << vlk << StashFile(2, RuneRecord(0, 0) + RuneRecord(1, 0))
            << StashFile(1, RuneRecord(0, 0)) << method;
        QTest::addRow("database save, %s", how)
            << "savedb" << txt << db << Bom + QStringLiteral("盾|2X2||1000A0000500F87CEF03\r\n").toUtf8()
            << method;
        QTest::addRow("database write, %s", how) << "writedb" << txt << db << Bom + "x|1X1|y|00\r\n"
                                                 << method;
    }
    QTest::newRow("empty file, link")
        << "other" << vlk << QByteArray() << QByteArray("replace other") << KeepMethod::LinkWherePossible;
    QTest::newRow("reset, a newline in the name, link")
        << "reset" << QStringLiteral("a\nb.vlk") << stash << StashFile(0) << KeepMethod::LinkWherePossible;
}

// The version holds exactly the bytes the write replaced: the old file itself
// (same inode) where a link is possible, a copy (another inode) where asked.
void TestVersionStore::writeKeepsReplacedBytes() {
    QFETCH(QString, op);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(KeepMethod, method);
    const QString path = m_dir->filePath(fileName);
    QVERIFY(WriteBytes(path, before));
    const ino_t oldInode = Inode(path);
    VersionStore store(VersionStore::UserRoot(), method);

    QString reason;
    QVERIFY2(Write(op, path, store, &reason), qPrintable(reason));
    QCOMPARE(ReadAll(path), after);
    const QList<KeptVersion> versions = store.Versions(path);
    QCOMPARE(versions.size(), 1);
    QCOMPARE(ReadAll(versions[0].Path), before);
    QCOMPARE(versions[0].Size, before.size());
    QCOMPARE(Inode(versions[0].Path) == oldInode, method == KeepMethod::LinkWherePossible);
    QVERIFY(qAbs(versions[0].Time.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(QFileInfo(versions[0].Path).path(), store.FolderFor(path));
    // The file's whole path, whatever bytes it holds.
    QString recorded;
    QVERIFY(PathFromRecord(ReadAll(store.FolderFor(path) + QStringLiteral("/path.txt")), &recorded));
    QCOMPARE(recorded, path);
    QCOMPARE(Entries(m_dir->path()), QStringList{fileName});
    // The old contents are the user's alone, whoever may read the files themselves.
    QCOMPARE(Mode(store.FolderFor(path)), mode_t(0700));
    QCOMPARE(Mode(store.Root()), mode_t(0700));
}

// A write in place overwrites the old inode, so a link would change with it.
void TestVersionStore::inPlaceReplaceKeepsACopy() {
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, StashFile(1, RuneRecord(0, 0))));
    VersionStore store;
    QString reason;
    QVERIFY2(store.BeforeReplace(path, ReplaceKind::InPlace, &reason), qPrintable(reason));
    QVERIFY(WriteBytes(path, StashFile(0)));
    store.AfterReplace(path, true);
    QCOMPARE(KeptBytes(store, path), QList<QByteArray>{StashFile(1, RuneRecord(0, 0))});
}

void TestVersionStore::hardLinkedFileKeepsACopy_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    const QByteArray stash = StashFile(1, RuneRecord(0, 0));
    QTest::newRow("reset") << "reset"
                           << "stash.vlk" << stash << StashFile(0);
    QTest::newRow("append") << "append"
                            << "stash.vlk" << stash << StashFile(2, RuneRecord(0, 0) + RuneRecord(1, 0));
    QTest::newRow("database save") << "savedb"
                                   << "database.txt" << Bom + "a|1X1|b|00\r\n"
                                   << Bom + QStringLiteral("盾|2X2||1000A0000500F87CEF03\r\n").toUtf8();
}

// A file with a second hard link is written in place, so that both names show
// the new content; its version is then a copy, since a link would change with
// the file. The store links where it can.
void TestVersionStore::hardLinkedFileKeepsACopy() {
    QFETCH(QString, op);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString path = m_dir->filePath(fileName);
    const QString other = m_dir->filePath(QStringLiteral("other name"));
    QVERIFY(WriteBytes(path, before));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const ino_t inode = Inode(path);
    VersionStore store(VersionStore::UserRoot(), KeepMethod::LinkWherePossible);

    QString reason;
    QVERIFY2(Write(op, path, store, &reason), qPrintable(reason));
    QCOMPARE(ReadAll(path), after);
    QCOMPARE(ReadAll(other), after);
    QCOMPARE(Inode(path), inode);
    const QList<KeptVersion> versions = store.Versions(path);
    QCOMPARE(versions.size(), 1);
    QCOMPARE(ReadAll(versions[0].Path), before);
    QVERIFY(Inode(versions[0].Path) != inode);
}

// A write stopped between keeping its version as a link and the rename leaves
// a version that is the file itself. That link is no name of the user's: the
// next write replaces the file by a rename as usual, and the version keeps
// its content (it is not kept a second time: it is the newest version already).
void TestVersionStore::versionLeftAsLinkIsNoNameOfTheFile() {
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    const QByteArray before = StashFile(1, RuneRecord(0, 0));
    QVERIFY(WriteBytes(path, before));
    VersionStore store(VersionStore::UserRoot(), KeepMethod::LinkWherePossible);
    const QString folder = store.FolderFor(path);
    QVERIFY(QDir().mkpath(folder));
    const QString leftOver = folder + QStringLiteral("/20200101-000000-000-00.vlk");
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(leftOver).constData()), 0);
    const ino_t inode = Inode(path);

    QString reason;
    QVERIFY2(Write(QStringLiteral("reset"), path, store, &reason), qPrintable(reason));
    QCOMPARE(ReadAll(path), StashFile(0));
    QVERIFY(Inode(path) != inode);
    QCOMPARE(ReadAll(leftOver), before);
    QCOMPARE(KeptBytes(store, path), QList<QByteArray>{before});
}

// A replace that fails after its version was kept must not leave a version
// of a write that never happened.
void TestVersionStore::failedReplaceDropsItsVersion() {
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, StashFile(0)));
    VersionStore store;
    QString reason;
    QVERIFY(store.BeforeReplace(path, ReplaceKind::Rename, &reason));
    QCOMPARE(store.Versions(path).size(), 1);
    store.AfterReplace(path, false);
    QVERIFY(store.Versions(path).isEmpty());
}

void TestVersionStore::refusedWriteKeepsNothing_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("itemText");
    QTest::addColumn<int>("room");

    const QByteArray stash = StashFile(1, RuneRecord(0, 0));
    QTest::newRow("odd item text") << stash << QStringLiteral("123") << -1;
    QTest::newRow("not hexadecimal") << stash << QStringLiteral("1000A0000500F87CEFZZ") << -1;
    QTest::newRow("not a stash file") << QByteArray("no stash") << RuneItemText(0, 0) << -1;
    QTest::newRow("count would overflow") << StashFile(32767, RuneRecord(0, 0)) << RuneItemText(0, 0) << -1;
    QTest::newRow("new content does not fit on the disk") << stash << RuneItemText(0, 0) << 20;
}

// Versions are kept for writes that happen, not for refusals.
void TestVersionStore::refusedWriteKeepsNothing() {
    QFETCH(QByteArray, before);
    QFETCH(QString, itemText);
    QFETCH(int, room);
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, before));
    VersionStore store;
    WriteResult result = WriteResult::Done;
    {
        std::optional<FileSizeLimit> limit;
        if (room >= 0)
            QVERIFY(limit.emplace(rlim_t(room)).active());
        result = AppendCopies(path, itemText, 2, 1, 1, 0, 0, nullptr, &store);
    }
    QVERIFY(result != WriteResult::Done);
    QCOMPARE(ReadAll(path), before);
    QVERIFY(store.Versions(path).isEmpty());
}

// A restore is a write like the others: what it replaces is kept, so the
// restore itself can be taken back.
void TestVersionStore::restoreAndRestoreOfRestore() {
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    const QByteArray original = StashFile(2, RuneRecord(0, 0) + RuneRecord(5, 5));
    QVERIFY(WriteBytes(path, original));
    VersionStore store;
    QString reason;
    QCOMPARE(ResetStash(path, &reason, &store), WriteResult::Done);

    QVERIFY2(store.Restore(path, store.Versions(path).first(), &reason), qPrintable(reason));
    QCOMPARE(ReadAll(path), original);
    QCOMPARE(KeptBytes(store, path), (QList<QByteArray>{StashFile(0), original}));

    QVERIFY2(store.Restore(path, store.Versions(path).first(), &reason), qPrintable(reason));
    QCOMPARE(ReadAll(path), StashFile(0));
    QCOMPARE(KeptBytes(store, path), (QList<QByteArray>{original, StashFile(0), original}));
}

// Many writes in one millisecond still keep each version apart and in order;
// beyond the bound the oldest go first.
void TestVersionStore::boundRemovesOldest() {
    const QString path = m_dir->filePath(QStringLiteral("database.txt"));
    QVERIFY(WriteBytes(path, "content 0"));
    VersionStore store;
    const int writes = VersionStore::MaxVersions + 7;
    for (int i = 1; i <= writes; ++i) {
        QString reason;
        QVERIFY2(ReplaceWholeFile(path, "content " + QByteArray::number(i), &reason, &store),
                 qPrintable(reason));
    }
    QList<QByteArray> expected;
    for (int i = writes - 1; i >= writes - VersionStore::MaxVersions; --i)
        expected.append("content " + QByteArray::number(i));
    QCOMPARE(KeptBytes(store, path), expected);
    QCOMPARE(Entries(store.FolderFor(path)).size(),
             VersionStore::MaxVersions + 3); // path.txt, last-write.txt, log.txt
}

void TestVersionStore::heldHistoryIsNotThinned_data() {
    QTest::addColumn<bool>("historyFirst"); // the file has a history before the hold
    QTest::addColumn<QString>("holder");    // live, released, died
    QTest::addColumn<bool>("allKept");

    for (const bool first : {false, true}) {
        const char *history = first ? "file with a history" : "file without a history";
        QTest::addRow("%s, held by a live window", history) << first << QStringLiteral("live") << true;
        QTest::addRow("%s, hold released", history) << first << QStringLiteral("released") << false;
        QTest::addRow("%s, holder died", history) << first << QStringLiteral("died") << false;
    }
}

// Another store stands for another Varnok process: its thinning must honour
// a window's hold on the history, and only while the window holds it. A
// holder that died leaves its hold file unlocked, and that file goes.
void TestVersionStore::heldHistoryIsNotThinned() {
    QFETCH(bool, historyFirst);
    QFETCH(QString, holder);
    QFETCH(bool, allKept);
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, "content 0"));
    VersionStore writer;
    QString reason;
    int written = 0;
    const auto write = [&] {
        ++written;
        return ReplaceWholeFile(path, "content " + QByteArray::number(written), &reason, &writer);
    };
    if (historyFirst)
        QVERIFY2(write(), qPrintable(reason));
    const QString folder = writer.FolderFor(path);
    std::optional<VersionStore> window(std::in_place);
    if (holder == u"died") {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteBytes(folder + QStringLiteral("/hold-999999.AbCdEf"), QByteArray()));
    } else {
        window->HoldHistory(path);
        if (holder == u"released")
            window->ReleaseHistory(path);
    }
    while (written < VersionStore::MaxVersions + 7)
        QVERIFY2(write(), qPrintable(reason));
    QList<QByteArray> expected;
    for (int i = written - 1; i >= 0 && (allKept || expected.size() < VersionStore::MaxVersions); --i)
        expected.append("content " + QByteArray::number(i));
    QCOMPARE(KeptBytes(writer, path), expected);
    const QStringList holds = QDir(folder).entryList({QStringLiteral("hold-*")}, QDir::Files);
    QCOMPARE(holds.size(), holder == u"live" ? 1 : 0);
    // Once the window lets go, the next write thins to the bound.
    window.reset();
    QVERIFY(QDir(folder).entryList({QStringLiteral("hold-*")}, QDir::Files).isEmpty());
    QVERIFY2(write(), qPrintable(reason));
    QCOMPARE(KeptBytes(writer, path).size(), VersionStore::MaxVersions);
}

// A window that opens the file while another process's write is under way
// (its version kept, its rename not made yet) holds the history from then:
// that write's thinning, which follows the rename, honours the hold.
void TestVersionStore::holdMadeDuringAWriteIsHonoured() {
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, "content 0"));
    VersionStore writer;
    QString reason;
    for (int i = 1; i <= VersionStore::MaxVersions; ++i)
        QVERIFY2(ReplaceWholeFile(path, "content " + QByteArray::number(i), &reason, &writer),
                 qPrintable(reason));
    QCOMPARE(writer.Versions(path).size(), VersionStore::MaxVersions);
    VersionStore window;
    SetFileStepHook([&](FileStep step, const QString &) {
        if (step == FileStep::BeforeReplace)
            window.HoldHistory(path);
        return 0;
    });
    const bool written = ReplaceWholeFile(path, "content last", &reason, &writer);
    SetFileStepHook({});
    QVERIFY2(written, qPrintable(reason));
    QCOMPARE(writer.Versions(path).size(), VersionStore::MaxVersions + 1);
}

void TestVersionStore::dayEnds_data() {
    QTest::addColumn<QList<QDateTime>>("stood"); // oldest first; invalid: not known
    QTest::addColumn<QList<QDateTime>>("replaced");
    QTest::addColumn<QList<bool>>("kept");

    const auto at = [](int year, int month, int day, int hour, int minute = 0) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
    };
    // Now is 2026-03-02 12:00 UTC; only the newest state is kept by count here.
    QTest::newRow("across midnight: the state current at it, not the newest of the day")
        << QList<QDateTime>{at(2026, 2, 28, 20), at(2026, 3, 1, 0, 30), at(2026, 3, 1, 23, 50),
                            at(2026, 3, 2, 10)}
        << QList<QDateTime>{at(2026, 3, 1, 0, 30), at(2026, 3, 1, 23, 50), at(2026, 3, 2, 10),
                            at(2026, 3, 2, 11)}
        << QList<bool>{true, false, true, true};
    QTest::newRow("replaced on the stroke of midnight: the next state stood then")
        << QList<QDateTime>{at(2026, 2, 28, 10), at(2026, 3, 1, 0), at(2026, 3, 2, 10)}
        << QList<QDateTime>{at(2026, 3, 1, 0), at(2026, 3, 1, 8), at(2026, 3, 2, 11)}
        << QList<bool>{false, true, true};
    QTest::newRow("month ends: December's and January's stay, thirteen months back goes")
        << QList<QDateTime>{at(2025, 2, 20, 9), at(2025, 12, 15, 9), at(2026, 1, 10, 9), at(2026, 1, 20, 9),
                            at(2026, 3, 2, 11)}
        << QList<QDateTime>{at(2025, 3, 10, 9), at(2026, 1, 10, 9), at(2026, 1, 20, 9), at(2026, 3, 2, 11),
                            at(2026, 3, 2, 11, 30)}
        << QList<bool>{false, true, false, true, true};
    QTest::newRow("clock set back: of two states current at midnight, the later written")
        << QList<QDateTime>{at(2026, 3, 1, 22), at(2026, 3, 2, 1), at(2026, 3, 1, 23), at(2026, 3, 2, 9)}
        << QList<QDateTime>{at(2026, 3, 2, 1), at(2026, 3, 1, 23), at(2026, 3, 2, 2), at(2026, 3, 2, 11)}
        << QList<bool>{false, false, true, true};
    QTest::newRow("clock ahead: states dated in the future stood at no midnight")
        << QList<QDateTime>{at(2026, 2, 27, 9), at(2027, 4, 6, 9), at(2027, 4, 6, 10)}
        << QList<QDateTime>{at(2027, 4, 6, 9), at(2027, 4, 6, 10), at(2026, 3, 2, 11)}
        << QList<bool>{true, false, true};
    QTest::newRow("taken over without the time it began: it stood since ever")
        << QList<QDateTime>{QDateTime(), at(2026, 3, 2, 10)}
        << QList<QDateTime>{at(2026, 3, 1, 6), at(2026, 3, 2, 11)} << QList<bool>{true, true};
}

// The day and month rules alone (the count rule keeps the newest state only):
// a state stays for a midnight when it was the file's content at that moment.
void TestVersionStore::dayEnds() {
    QFETCH(QList<QDateTime>, stood);
    QFETCH(QList<QDateTime>, replaced);
    QFETCH(QList<bool>, kept);
    QList<LoggedState> newestFirst;
    for (qsizetype i = 0; i < stood.size(); ++i) {
        LoggedState state;
        state.Sequence = i + 1;
        state.Stood = stood[i];
        state.Replaced = replaced[i];
        newestFirst.prepend(state);
    }
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
    QList<bool> keep = ThinnedStates(newestFirst, now, 1, VersionStore::KeptDays, VersionStore::KeptMonths);
    std::reverse(keep.begin(), keep.end());
    QCOMPARE(keep, kept);
}

// States that held the same content share one file; thinning removes a
// content only when no state it keeps refers to it.
void TestVersionStore::parseLog_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<qint64>>("sequences"); // of the states that stand, in order
    QTest::addColumn<qint64>("lastSequence");
    QTest::addColumn<QByteArray>("firstContent");

    const QByteArray hash(32, 'a');
    QTest::newRow("one state") << QByteArray("S 1 W 1000 2000 5 - abc.vlk\n") << QList<qint64>{1} << qint64(1)
                               << QByteArray("abc.vlk");
    QTest::newRow("a torn last line is skipped") << QByteArray("S 1 W 1000 2000 5 - abc\nS 2 W 1000 20")
                                                 << QList<qint64>{1} << qint64(1) << QByteArray("abc");
    QTest::newRow("a field too many")
        << QByteArray("S 1 W 1000 2000 5 - abc x\n") << QList<qint64>{} << qint64(0) << QByteArray();
    QTest::newRow("a field too few") << QByteArray("S 1 W 1000 2000 5 abc\n") << QList<qint64>{} << qint64(0)
                                     << QByteArray();
    QTest::newRow("two spaces") << QByteArray("S 1  W 1000 2000 5 - abc\n") << QList<qint64>{} << qint64(0)
                                << QByteArray();
    QTest::newRow("an empty line") << QByteArray("\nS 4 U - 2000 5 - abc\n") << QList<qint64>{4} << qint64(4)
                                   << QByteArray("abc");
    QTest::newRow("a name in percent form")
        << QByteArray("S 1 W - 2000 5 - a%20b%25\n") << QList<qint64>{1} << qint64(1) << QByteArray("a b%");
    QTest::newRow("a name with a slash")
        << QByteArray("S 1 W 1000 2000 5 - a%2Fb\n") << QList<qint64>{} << qint64(0) << QByteArray();
    QTest::newRow("a name that is the parent")
        << QByteArray("S 1 W 1000 2000 5 - ..\n") << QList<qint64>{} << qint64(0) << QByteArray();
    QTest::newRow("a hash") << QByteArray("S 1 W 1000 2000 5 " + hash + " " + hash + "\n") << QList<qint64>{1}
                            << qint64(1) << hash;
    QTest::newRow("a hash too short")
        << QByteArray("S 1 W 1000 2000 5 0123 abc\n") << QList<qint64>{} << qint64(0) << QByteArray();
    QTest::newRow("an unknown kind of write")
        << QByteArray("S 1 X 1000 2000 5 - abc\n") << QList<qint64>{} << qint64(0) << QByteArray();
    QTest::newRow("a negative size") << QByteArray("S 1 W 1000 2000 -5 - abc\n") << QList<qint64>{}
                                     << qint64(0) << QByteArray();
    QTest::newRow("no time replaced")
        << QByteArray("S 1 W 1000 - 5 - abc\n") << QList<qint64>{} << qint64(0) << QByteArray();
    QTest::newRow("a dropped state") << QByteArray("S 1 W - 2000 5 - a\nS 2 W - 3000 6 - b\nD 1\n")
                                     << QList<qint64>{2} << qint64(2) << QByteArray("b");
    QTest::newRow("a drop beyond the states")
        << QByteArray("S 1 W - 2000 5 - a\nD 7\n") << QList<qint64>{1} << qint64(7) << QByteArray("a");
    QTest::newRow("states in the order of their numbers")
        << QByteArray("S 3 R - 2000 5 - c\nS 2 T - 3000 6 - b\n") << QList<qint64>{2, 3} << qint64(3)
        << QByteArray("b");
}

// The log is read at every write: a line that does not parse whole stands
// for nothing, and the rest of the log stands.
void TestVersionStore::parseLog() {
    QFETCH(QByteArray, text);
    QFETCH(QList<qint64>, sequences);
    QFETCH(qint64, lastSequence);
    QFETCH(QByteArray, firstContent);
    const ParsedLog log = ParseLog(text);
    QList<qint64> parsed;
    for (const LoggedState &state : log.States)
        parsed.append(state.Sequence);
    QCOMPARE(parsed, sequences);
    QCOMPARE(log.LastSequence, lastSequence);
    QCOMPARE(log.States.isEmpty() ? QByteArray() : log.States.first().Content, firstContent);
    // What a state line writes reads back as the same state.
    for (const LoggedState &state : log.States) {
        const ParsedLog again = ParseLog(LogLine(state));
        QCOMPARE(again.States.size(), 1);
        QCOMPARE(again.States.first().Content, state.Content);
        QCOMPARE(again.States.first().Hash, state.Hash);
        QCOMPARE(again.States.first().Stood, state.Stood);
        QCOMPARE(again.States.first().Replaced, state.Replaced);
        QCOMPARE(again.States.first().Size, state.Size);
        QCOMPARE(int(again.States.first().Step), int(state.Step));
    }
}

// The first content of a size is kept without a hash; when a second content
// of that size comes, the first gets its hash, once, as a line of the log.
// A write that brings the first content back finds it by that hash and keeps
// no new content.
void TestVersionStore::hashLearnedForTheFirstOfASize() {
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, "aaaa"));
    VersionStore store;
    QString reason;
    const auto contents = [&] {
        QStringList names = Entries(store.FolderFor(path));
        names.removeIf([](const QString &name) { return name.endsWith(QLatin1String(".txt")); });
        return names.size();
    };
    QVERIFY2(ReplaceWholeFile(path, "bbbb", &reason, &store), qPrintable(reason));
    QVERIFY2(ReplaceWholeFile(path, "cccc", &reason, &store), qPrintable(reason));
    const QByteArray log = ReadAll(store.FolderFor(path) + QStringLiteral("/log.txt"));
    QVERIFY2(log.contains("\nH " + ContentHash(QByteArray("aaaa")).toHex() + ' '), log.constData());
    const ParsedLog parsed = ParseLog(log);
    QCOMPARE(parsed.States.size(), 2);
    QCOMPARE(parsed.States[0].Hash, ContentHash(QByteArray("aaaa")));
    QCOMPARE(parsed.States[1].Hash, ContentHash(QByteArray("bbbb")));
    QCOMPARE(contents(), 2);
    QVERIFY2(ReplaceWholeFile(path, "aaaa", &reason, &store), qPrintable(reason));
    QCOMPARE(contents(), 3); // "cccc"
    QVERIFY2(ReplaceWholeFile(path, "dddd", &reason, &store), qPrintable(reason));
    QCOMPARE(contents(), 3); // "aaaa" again: kept already
    QCOMPARE(KeptBytes(store, path), (QList<QByteArray>{"aaaa", "cccc", "bbbb", "aaaa"}));
}

void TestVersionStore::contentStaysWhileAStateRefersToIt() {
    const QString path = m_dir->filePath(QStringLiteral("database.txt"));
    QVERIFY(WriteBytes(path, "the first content"));
    VersionStore store;
    const int writes = VersionStore::MaxVersions + 10;
    for (int i = 0; i < writes; ++i) {
        QString reason;
        QVERIFY2(ReplaceWholeFile(path, i % 2 ? "content A" : "content B", &reason, &store),
                 qPrintable(reason));
    }
    const QList<KeptVersion> versions = store.Versions(path);
    QCOMPARE(versions.size(), VersionStore::MaxVersions);
    QSet<QString> files;
    for (const KeptVersion &version : versions) {
        QCOMPARE(ReadAll(version.Path), QByteArray(version.Sequence % 2 ? "content A" : "content B"));
        files.insert(version.Path);
    }
    QCOMPARE(files.size(), 2);
    QStringList entries = Entries(store.FolderFor(path));
    for (const QString &own :
         {QStringLiteral("path.txt"), QStringLiteral("last-write.txt"), QStringLiteral("log.txt")})
        QVERIFY(entries.removeOne(own));
    // The first content's only states were thinned away, and it went with them.
    QCOMPARE(entries.size(), 2);
}

// A folder as the store wrote it before it kept a log: one file per version,
// named by the time it was replaced, a duplicate content among them and a
// file's own suffix. Every version stays listed, in time order, and reads back;
// a content equal to one of them is not kept again.
void TestVersionStore::oldLayoutTakenOver() {
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    const QByteArray x = StashFile(1, RuneRecord(0, 0));
    const QByteArray y = StashFile(1, RuneRecord(3, 3));
    QVERIFY(WriteBytes(path, x));
    VersionStore store;
    const QString folder = store.FolderFor(path);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(WriteBytes(folder + QStringLiteral("/path.txt"), path.toUtf8() + '\n'));
    QVERIFY(WriteBytes(folder + QStringLiteral("/last-write.txt"),
                       QByteArray("00000000000000000019 00000000000000000001\n")));
    const QStringList old{QStringLiteral("20261101-100000-000-00.vlk"),
                          QStringLiteral("20261201-100000-000-00.vlk"),
                          QStringLiteral("20261201-100000-000-01.vlk")};
    const QList<QByteArray> oldBytes{StashFile(0), y, x};
    for (int i = 0; i < old.size(); ++i)
        QVERIFY(WriteBytes(folder + u'/' + old[i], oldBytes[i]));

    QList<QByteArray> listed = KeptBytes(store, path);
    QCOMPARE(listed, (QList<QByteArray>{x, y, StashFile(0)}));
    // The file holds the newest version's content: that one is not kept again.
    QString reason;
    QVERIFY2(ReplaceWholeFile(path, y, &reason, &store), qPrintable(reason));
    QVERIFY2(ReplaceWholeFile(path, x, &reason, &store), qPrintable(reason));
    const QList<KeptVersion> versions = store.Versions(path);
    QCOMPARE(KeptBytes(store, path), (QList<QByteArray>{y, x, y, StashFile(0)}));
    QCOMPARE(versions[1].Time, QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
    QCOMPARE(versions[3].Time, QDateTime(QDate(2026, 11, 1), QTime(10, 0), Qt::UTC));
    // The new state refers to the content the old layout kept.
    QCOMPARE(versions[0].Path, versions[2].Path);
    for (const QString &name : old)
        QVERIFY2(QFileInfo::exists(folder + u'/' + name), qPrintable(name));
    QCOMPARE(Entries(folder).size(), old.size() + 3);
}

// A state's line is appended to the log without waiting for the disk: a power
// cut may lose it while its content, kept before it, stays. Such contents are
// listed as states and outlive the next write's thinning, whether named by
// their time (the first of a size) or by their hash (a size kept already).
void TestVersionStore::contentWhoseLineWasLostIsTakenBack() {
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    const QByteArray a = StashFile(1, RuneRecord(0, 0));
    const QByteArray b = StashFile(1, RuneRecord(3, 3));
    QVERIFY(WriteBytes(path, a));
    VersionStore store;
    QString reason;
    for (const QByteArray &next : {b, StashFile(1, RuneRecord(5, 5))})
        QVERIFY2(ReplaceWholeFile(path, next, &reason, &store), qPrintable(reason));
    QVERIFY(WriteBytes(store.FolderFor(path) + QStringLiteral("/log.txt"), QByteArray()));
    QCOMPARE(KeptBytes(store, path), (QList<QByteArray>{b, a}));
    QVERIFY2(ReplaceWholeFile(path, StashFile(0), &reason, &store), qPrintable(reason));
    QCOMPARE(KeptBytes(store, path), (QList<QByteArray>{StashFile(1, RuneRecord(5, 5)), b, a}));
}

// A copy that was cut short leaves its temporary file in the folder. A write
// removes such a leftover once it is an hour old; a younger one may belong to a
// copy that another running Varnok is making, and stays.
void TestVersionStore::leftoverCopiesGoOnceOld() {
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, StashFile(0)));
    VersionStore store;
    const QString folder = store.FolderFor(path);
    QVERIFY(QDir().mkpath(folder));
    const QString old = folder + QStringLiteral("/20240101-120000-000-00.vlk.Ab12Cd");
    const QString young = folder + QStringLiteral("/20240101-120000-000-01.vlk.Ef34Gh");
    QVERIFY(WriteBytes(old, "JM") && SetModifiedSecondsAgo(old, 3600 + 60));
    QVERIFY(WriteBytes(young, "JM") && SetModifiedSecondsAgo(young, 3600 - 60));

    QString reason;
    QVERIFY2(ReplaceWholeFile(path, StashFile(1, RuneRecord(0, 0)), &reason, &store), qPrintable(reason));
    QVERIFY(!QFileInfo::exists(old));
    QVERIFY(QFileInfo::exists(young));
    QCOMPARE(KeptBytes(store, path), QList<QByteArray>{StashFile(0)});
}

void TestVersionStore::sameNameInTwoFoldersKeepsTwoHistories() {
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("a")) &&
            QDir(m_dir->path()).mkpath(QStringLiteral("b")));
    const QString a = m_dir->filePath(QStringLiteral("a/stash.vlk"));
    const QString b = m_dir->filePath(QStringLiteral("b/stash.vlk"));
    QVERIFY(WriteBytes(a, StashFile(1, RuneRecord(1, 1))));
    QVERIFY(WriteBytes(b, StashFile(1, RuneRecord(2, 2))));
    VersionStore store;
    QCOMPARE(ResetStash(a, nullptr, &store), WriteResult::Done);
    QCOMPARE(ResetStash(b, nullptr, &store), WriteResult::Done);

    QVERIFY(store.FolderFor(a) != store.FolderFor(b));
    for (const QString &folder : {store.FolderFor(a), store.FolderFor(b)})
        QVERIFY2(QFileInfo(folder).fileName().startsWith(QStringLiteral("stash.vlk-")), qPrintable(folder));
    QCOMPARE(KeptBytes(store, a), QList<QByteArray>{StashFile(1, RuneRecord(1, 1))});
    QCOMPARE(KeptBytes(store, b), QList<QByteArray>{StashFile(1, RuneRecord(2, 2))});
    QCOMPARE(ReadAll(store.FolderFor(b) + QStringLiteral("/path.txt")),
             QByteArray::number(b.toUtf8().size()) + ' ' + b.toUtf8() + '\n');
}

// A hard link to a symbolic link would keep the link, not the content.
void TestVersionStore::symbolicLinkSharesTheTargetsHistory() {
    const QString target = m_dir->filePath(QStringLiteral("real.vlk"));
    const QString link = m_dir->filePath(QStringLiteral("link.vlk"));
    QVERIFY(WriteBytes(target, StashFile(1, RuneRecord(3, 3))));
    QVERIFY(QFile::link(target, link));
    VersionStore store;
    QCOMPARE(ResetStash(link, nullptr, &store), WriteResult::Done);
    QCOMPARE(AppendCopies(target, RuneItemText(0, 0), 1, 1, 1, 0, 0, nullptr, &store), WriteResult::Done);

    QCOMPARE(store.FolderFor(link), store.FolderFor(target));
    QCOMPARE(KeptBytes(store, link), (QList<QByteArray>{StashFile(0), StashFile(1, RuneRecord(3, 3))}));
    for (const KeptVersion &version : store.Versions(link))
        QVERIFY(!QFileInfo(version.Path).isSymLink());
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestVersionStore::changedSinceLastWrite_data() {
    QTest::addColumn<QByteArray>("otherContent"); // null: no other program wrote
    QTest::addColumn<bool>("sameTime");           // the other program kept the modification time
    QTest::addColumn<bool>("changed");

    QTest::newRow("untouched since") << QByteArray() << false << false;
    QTest::newRow("other size") << StashFile(1, RuneRecord(4, 4)) << false << true;
    QTest::newRow("same size, other time") << QByteArray("JM\1\0", 4) << false << true;
    QTest::newRow("same size and time") << QByteArray("JM\1\0", 4) << true << false;
}

void TestVersionStore::changedSinceLastWrite() {
    QFETCH(QByteArray, otherContent);
    QFETCH(bool, sameTime);
    QFETCH(bool, changed);
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, StashFile(1, RuneRecord(0, 0))));
    VersionStore store;
    QVERIFY(!store.ChangedSinceLastWrite(path)); // no write of Varnok's yet: nothing known
    QCOMPARE(ResetStash(path, nullptr, &store), WriteResult::Done);
    struct stat written {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &written), 0);
    if (!otherContent.isNull()) {
        QVERIFY(WriteBytes(path, otherContent));
        timespec times[2] = {written.st_atim, written.st_mtim};
        if (!sameTime)
            times[1].tv_sec -= 5;
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    QCOMPARE(store.ChangedSinceLastWrite(path), changed);
}

void TestVersionStore::asUnprivilegedUser_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("filesMode");   // the folder of the file written
    QTest::addColumn<int>("dataMode");    // the user's data folder
    QTest::addColumn<int>("versionMode"); // the file's version folder; 0: not made beforehand
    QTest::addColumn<bool>("written");

    for (const char *op : {"reset", "writedb", "replace"}) {
        QTest::addRow("%s: nothing stops it", op) << op << 0755 << 0755 << 0 << true;
        QTest::addRow("%s: data folder not writable", op) << op << 0755 << 0555 << 0 << false;
        QTest::addRow("%s: version folder not writable", op) << op << 0755 << 0755 << 0555 << false;
    }
    // No temporary file beside the file: it is overwritten in place, so a
    // hard link would change with it and the version must be a copy.
    QTest::newRow("replace in place: version copied") << "replace" << 0555 << 0755 << 0 << true;
    QTest::newRow("replace in place: data folder not writable") << "replace" << 0555 << 0555 << 0 << false;
}

// As a user whom the file system stops, a version that cannot be kept stops
// the write: the reason names the folder, and the file stays as it was.
void TestVersionStore::asUnprivilegedUser() {
    QFETCH(QString, op);
    QFETCH(int, filesMode);
    QFETCH(int, dataMode);
    QFETCH(int, versionMode);
    QFETCH(bool, written);
    VARNOK_SKIP_UNLESS_UNPRIVILEGED_CHILD();
    UnprivilegedFolder files(m_dir->path(), true);
    UnprivilegedFolder data(m_dir->path(), true, QStringLiteral("data"));
    QVERIFY(files.ok() && data.ok());
    const QString path =
        files.file(op == u"writedb" ? QStringLiteral("database.txt") : QStringLiteral("stash.vlk"));
    const QByteArray before = StashFile(1, RuneRecord(0, 0));
    QVERIFY(WriteBytes(path, before));
    QVERIFY(GiveToUnprivileged(path, 0644));
    const VersionStore store(data.file(QStringLiteral("versions")));
    if (versionMode != 0) {
        QVERIFY(QDir().mkpath(store.FolderFor(path)));
        QVERIFY(GiveToUnprivileged(store.Root(), 0755));
        QVERIFY(GiveToUnprivileged(store.FolderFor(path), mode_t(versionMode)));
    }
    QVERIFY(GiveToUnprivileged(data.path(), mode_t(dataMode)));
    QVERIFY(GiveToUnprivileged(files.path(), mode_t(filesMode)));

    QStringList args{QStringLiteral("--versions"), store.Root(), op, path};
    if (op == u"writedb")
        args.append(QStringLiteral("a|b|c|d\r\n"));
    if (op == u"replace")
        args.append(QString::fromLatin1(StashFile(0).toHex()));
    const ChildOutcome outcome = RunCoreChild(args);
    QVERIFY(GiveToUnprivileged(data.path(), 0755));
    QVERIFY(GiveToUnprivileged(files.path(), 0755));
    if (versionMode != 0)
        QVERIFY(GiveToUnprivileged(store.FolderFor(path), 0755));
    QVERIFY2(outcome.Ran, qPrintable(outcome.Failure));
    const bool done = op == u"reset" ? WriteResult(outcome.Result) == WriteResult::Done : outcome.Result == 1;
    QCOMPARE(done, written);
    QCOMPARE(Entries(files.path()), QStringList{QFileInfo(path).fileName()});
    if (written) {
        QVERIFY(ReadAll(path) != before);
        // The store is the child user's; this process reads it only once it is its own.
        QVERIFY(GiveBackToSelf(data.path()));
        QCOMPARE(KeptBytes(store, path), QList<QByteArray>{before});
        return;
    }
    QVERIFY2(outcome.Reason.contains(QDir::toNativeSeparators(store.FolderFor(path))),
             qPrintable(outcome.Reason));
    QVERIFY2(outcome.Reason.contains(QStringLiteral("：权限不足。")), qPrintable(outcome.Reason));
    QCOMPARE(ReadAll(path), before);
    QVERIFY(store.Versions(path).isEmpty());
}

// The copy of the old content does not fit on the disk though the new,
// smaller content does: the write is refused and leaves no partial version.
void TestVersionStore::fullDiskWhileCopyingRefusesWrite() {
    const QString path = m_dir->filePath(QStringLiteral("stash.vlk"));
    const QByteArray before = StashFile(100, RuneRecord(0, 0).repeated(100));
    QVERIFY(WriteBytes(path, before));
    VersionStore store(VersionStore::UserRoot(), KeepMethod::AlwaysCopy);
    QVERIFY(QDir().mkpath(store.FolderFor(path))); // the small files beside the versions fit anyway
    WriteResult result = WriteResult::Done;
    QString reason;
    {
        FileSizeLimit limit{rlim_t(before.size() / 2)};
        QVERIFY(limit.active());
        result = ResetStash(path, &reason, &store);
    }
    QCOMPARE(result, WriteResult::FileError);
    QVERIFY2(reason.contains(store.FolderFor(path)), qPrintable(reason));
    QCOMPARE(ReadAll(path), before);
    QVERIFY(store.Versions(path).isEmpty());
    QStringList left = Entries(store.FolderFor(path));
    left.removeOne(QStringLiteral("path.txt"));
    QCOMPARE(left, QStringList());
    QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("stash.vlk")});
}

QTEST_GUILESS_MAIN(TestVersionStore)
#include "test_versionstore.moc"
