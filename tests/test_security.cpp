// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/fileat.h"
#include "core/fileerror.h"
#include "core/recordremoval.h"
#include "core/stashwriter.h"
#include "core/versionstore.h"
#include "core/wholefile.h"

#include "tests/support/stashfixtures.h"
#include "tests/support/testpass.h"
#include "tests/support/unprivileged.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnok;
using namespace varnok::test;

namespace {

const QByteArray Secret("SECRET: never to be overwritten\n");

struct stat LstatOf(const QString &path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Puts something else at a name in one step, as another user who may write
// the folder would: a symbolic link to target, or a file of their own.
bool SwapIn(const QString &name, const QString &kind, const QString &target) {
    const QString temp = name + QStringLiteral(".swap");
    const QByteArray native = QFile::encodeName(temp);
    if (kind == u"symlink") {
        if (::symlink(QFile::encodeName(target).constData(), native.constData()) != 0)
            return false;
    } else if (!WriteBytes(temp, QByteArray("JM\x01\x00", 4) + "attacker's own bytes")) {
        return false;
    }
    return ::rename(native.constData(), QFile::encodeName(name).constData()) == 0;
}

// The second user, played through the file step's hook: at one step of an
// operation on one file, it swaps a symbolic link or a file in, once.
class SecondUser {
public:
    SecondUser(FileStep step, const QString &file, const QString &kind, const QString &target) {
        SetFileStepHook([=, this](FileStep now, const QString &path) {
            if (now == step && path == file && !m_swapped)
                m_swapped = SwapIn(file, kind, target);
            return 0;
        });
    }
    ~SecondUser() { SetFileStepHook({}); }
    SecondUser(const SecondUser &) = delete;
    SecondUser &operator=(const SecondUser &) = delete;
    bool Swapped() const { return m_swapped; }

private:
    bool m_swapped = false;
};

// Fails the given steps of a write with the given cause, as a disk that gives out.
class FailingDisk {
public:
    FailingDisk(QList<FileStep> steps, int error) {
        SetFileStepHook([=](FileStep now, const QString &) { return steps.contains(now) ? error : 0; });
    }
    ~FailingDisk() { SetFileStepHook({}); }
    FailingDisk(const FailingDisk &) = delete;
    FailingDisk &operator=(const FailingDisk &) = delete;
};

} // namespace

// What another user who may write a stash's folder can do to a write, and
// what no file may do to a read: Varnok writes only to the file it read.
class TestSecurity : public QObject {
    Q_OBJECT

private slots:
    void init() { VARNOK_SLOW_CASES("swapDuringWriteIsRefused"); }
    void swapDuringWriteIsRefused_data();
    void swapDuringWriteIsRefused();
    void linkInSharedFolder_data();
    void linkInSharedFolder();
    void linksInFoldersAbove_data();
    void linksInFoldersAbove();
    void rootRefusesSharedFolder_data();
    void rootRefusesSharedFolder();
    void accessListMakesFolderShared_data();
    void accessListMakesFolderShared();
    void failedWriteInPlace_data();
    void failedWriteInPlace();
    void storeFolderRules_data();
    void storeFolderRules();
    void plantedLinksInStore_data();
    void plantedLinksInStore();
    void pruneRemovesOnlyOwnNames();
    void modesOfWhatIsMade_data();
    void modesOfWhatIsMade();
    void longNamesAreVersioned_data();
    void longNamesAreVersioned();
    void readLimits_data();
    void readLimits();
    void readWithoutMemoryIsAMessage();
};

void TestSecurity::swapDuringWriteIsRefused_data() {
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<QString>("op");
    QTest::addColumn<FileStep>("step");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("hardLinked");

    for (const bool unprivileged : {false, true})
        for (const char *op : {"append", "clear", "remove", "restore", "replace as read"})
            for (const FileStep step : {FileStep::AfterRead, FileStep::BeforeReplace})
                for (const char *kind : {"symlink", "file"})
                    for (const bool hardLinked : {false, true}) {
                        // A restore's own read is of the version; its stash was read before.
                        if (QByteArrayView(op) == "restore" && step == FileStep::AfterRead && hardLinked)
                            continue;
                        QTest::addRow("%s, %s, %s %s%s", unprivileged ? "unprivileged" : "as this user", op,
                                      kind,
                                      step == FileStep::AfterRead ? "after the read" : "before the replace",
                                      hardLinked ? ", hard-linked (in place)" : "")
                            << unprivileged << op << step << kind << hardLinked;
                    }
}

// After the read or right before the replace, the stash's name is made to
// refer to something else: a link to the victim, or the other user's own
// file. The write is refused as changed since read, with the file named; the
// victim and the file swapped in keep their bytes, mode and owner.
void TestSecurity::swapDuringWriteIsRefused() {
    QFETCH(bool, unprivileged);
    QFETCH(QString, op);
    QFETCH(FileStep, step);
    QFETCH(QString, kind);
    QFETCH(bool, hardLinked);
    if (unprivileged && MustDropPrivileges()) {
        RerunCurrentTestUnprivileged();
        return;
    }
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("game")) &&
            QDir(dir.path()).mkpath(QStringLiteral("own")));
    const QString path = dir.filePath(QStringLiteral("game/stash.vlk"));
    const QString victim = dir.filePath(QStringLiteral("own/secret.txt"));
    QVERIFY(WriteBytes(path, TwoRuneStash()));
    QVERIFY(WriteBytes(victim, Secret));
    QCOMPARE(::chmod(QFile::encodeName(victim).constData(), 0600), 0);
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("game/backup.vlk"))).constData()),
                 0);
    VersionStore store(dir.filePath(QStringLiteral("versions")));
    KeptVersion version;
    if (op == u"restore") {
        QCOMPARE(ResetStash(path, nullptr, &store), WriteResult::Done);
        version = store.Versions(path).value(0);
        QVERIFY(!version.Path.isEmpty());
        if (hardLinked)
            QCOMPARE(::link(QFile::encodeName(path).constData(),
                            QFile::encodeName(dir.filePath(QStringLiteral("game/backup2.vlk"))).constData()),
                     0);
    }
    const struct stat victimBefore = LstatOf(victim);

    WriteResult result = WriteResult::Done;
    QString reason;
    {
        SecondUser other(step, path, kind, victim);
        if (op == u"append") {
            result = AppendCopies(path, RuneItemText(0, 0), 1, 1, 1, 1, 0, &reason, &store);
        } else if (op == u"clear") {
            result = ResetStash(path, &reason, &store);
        } else if (op == u"remove") {
            result = Report(RemoveRecordFromFile(path, TwoRuneStash(), {15, 24}, &store), &reason);
        } else {
            QByteArray bytes;
            FileState read;
            QVERIFY2(ReadWholeFile(path, &bytes, &reason, &read), qPrintable(reason));
            result = op == u"restore" ? store.Restore(path, version, &read, &reason)
                                      : ReplaceFileAsRead(path, EmptyStash(), &read, &reason, &store);
        }
        QVERIFY(other.Swapped());
    }
    // An import appends to what the file holds now: it reads the stash again
    // and appends there, or refuses what is no stash. Every other write is
    // refused as changed since read.
    const bool appendsAgain = op == u"append";
    if (appendsAgain && kind == u"file") {
        QCOMPARE(result, WriteResult::Done);
    } else if (appendsAgain) {
        QVERIFY(result != WriteResult::Done);
        QVERIFY2(reason.contains(path), qPrintable(reason));
    } else {
        QCOMPARE(result, WriteResult::ChangedOnDisk);
        QVERIFY2(reason.contains(path) && reason.contains(QStringLiteral("在读取之后已被")),
                 qPrintable(reason));
    }
    QCOMPARE(ReadAll(victim), Secret);
    const struct stat victimAfter = LstatOf(victim);
    QCOMPARE(victimAfter.st_mode, victimBefore.st_mode);
    QCOMPARE(victimAfter.st_uid, victimBefore.st_uid);
    QCOMPARE(victimAfter.st_ino, victimBefore.st_ino);
    if (kind == u"file" && appendsAgain)
        QVERIFY(ReadAll(path).contains("attacker's own bytes" + RuneRecord(1, 0)));
    else if (kind == u"file")
        QCOMPARE(ReadAll(path), QByteArray("JM\x01\x00", 4) + "attacker's own bytes");
    else
        QVERIFY(QFileInfo(path).isSymLink());
}

void TestSecurity::linkInSharedFolder_data() {
    QTest::addColumn<QString>("linkAt");      // "name": the stash's own name; "folder": a folder above it
    QTest::addColumn<int>("folderMode");      // of the folder that holds the link
    QTest::addColumn<QString>("folderOwner"); // "self" or "other"
    QTest::addColumn<int>("folderGroup");
    QTest::addColumn<QString>("linkOwner"); // "self", "other" or "folder's"
    QTest::addColumn<bool>("followed");

    struct Row {
        const char *name;
        int mode;
        const char *folderOwner;
        int group;
        const char *linkOwner;
        bool followed;
    };
    // 65534 is nogroup, the primary group of nobody; root's group has no other user.
    const Row rows[] = {
        {"own folder, own link", 0755, "self", 0, "self", true},
        {"own folder, another user's link", 0755, "self", 0, "other", true},
        {"1777 folder, own link", 01777, "self", 0, "self", true},
        {"1777 folder, another user's link", 01777, "self", 0, "other", false},
        {"0777 folder, own link", 0777, "self", 0, "self", true},
        {"0777 folder, another user's link", 0777, "self", 0, "other", false},
        {"0775 folder of a group with another user, another user's link", 0775, "self", 65534, "other",
         false},
        {"0775 folder of a group of the user alone, another user's link", 0775, "self", 0, "other", true},
        {"another user's folder, their link", 0755, "other", 0, "folder's", true},
        {"another user's 1777 folder, their link", 01777, "other", 0, "folder's", true},
        {"another user's 1777 folder, own link", 01777, "other", 0, "self", true},
    };
    for (const char *linkAt : {"name", "folder"})
        for (const Row &row : rows)
            QTest::addRow("%s, at the %s", row.name, linkAt)
                << linkAt << row.mode << row.folderOwner << row.group << row.linkOwner << row.followed;
}

// A link in a folder that others may write is followed only when it belongs
// to the user or to the folder's owner, as the kernel does in sticky folders;
// so is a link that stands for a folder above the stash.
void TestSecurity::linkInSharedFolder() {
    QFETCH(QString, linkAt);
    QFETCH(int, folderMode);
    QFETCH(QString, folderOwner);
    QFETCH(int, folderGroup);
    QFETCH(QString, linkOwner);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("giving a link to another user needs root");
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("own"))));
    const QString target = dir.filePath(QStringLiteral("own/stash.vlk"));
    QVERIFY(WriteBytes(target, OneRuneStash()));
    const bool atName = linkAt == u"name";
    const QString link = shared + (atName ? QStringLiteral("/stash.vlk") : QStringLiteral("/game"));
    const QString path = atName ? link : link + QStringLiteral("/stash.vlk");
    const QString linkTo = atName ? target : dir.filePath(QStringLiteral("own"));
    QCOMPARE(::symlink(QFile::encodeName(linkTo).constData(), QFile::encodeName(link).constData()), 0);
    const uid_t other = UnprivilegedUid();
    QCOMPARE(::chown(QFile::encodeName(shared).constData(), folderOwner == u"other" ? other : 0,
                     gid_t(folderGroup)),
             0);
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), mode_t(folderMode)), 0);
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), linkOwner == u"self" ? 0 : other, 0), 0);

    QByteArray bytes;
    QString reason;
    QCOMPARE(ReadWholeFile(path, &bytes, &reason), followed);
    if (followed) {
        QCOMPARE(bytes, OneRuneStash());
        QVERIFY2(ReplaceWholeFile(path, EmptyStash(), &reason), qPrintable(reason));
        QCOMPARE(ReadAll(target), EmptyStash());
        QVERIFY(QFileInfo(link).isSymLink());
        return;
    }
    QVERIFY2(reason.contains(path) && reason.contains(QStringLiteral("不跟随")), qPrintable(reason));
    QVERIFY(!ReplaceWholeFile(path, EmptyStash(), &reason));
    QVERIFY2(reason.contains(path) && reason.contains(QStringLiteral("不跟随")), qPrintable(reason));
    QCOMPARE(ReadAll(target), OneRuneStash());
    QVERIFY(!StateOf(path));
}

void TestSecurity::linksInFoldersAbove_data() {
    QTest::addColumn<QStringList>("links"); // "name>target"; "@" in a target stands for the test's folder
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reached"); // the file the path leads to, or empty
    QTest::addColumn<int>("error");       // the cause when it leads nowhere

    QTest::newRow("absolute link to a folder") << QStringList{"own/game>@/real"} << "own/game/stash.vlk"
                                               << "real/stash.vlk" << 0;
    QTest::newRow("relative link to a folder") << QStringList{"own/game>../real"} << "own/game/stash.vlk"
                                               << "real/stash.vlk" << 0;
    QTest::newRow("links to links to folders")
        << QStringList{"own/game>../hop", "hop>x", "x/deep>../real"} << "own/game/deep/stash.vlk"
        << "real/stash.vlk" << 0;
    // ".." in a link goes up from where the link led, not from the name it was reached by.
    QTest::newRow("\"..\" in a link in a folder reached through a link")
        << QStringList{"own/game>@/x/y", "x/y/up>../z"} << "own/game/up/stash.vlk"
        << "x/z/stash.vlk" << 0;
    QTest::newRow("\"..\" in a link to the stash in a linked folder")
        << QStringList{"own/game>@/x/y", "x/y/stash.vlk>../z/stash.vlk"} << "own/game/stash.vlk"
        << "x/z/stash.vlk" << 0;
    QStringList chain;
    for (int i = 1; i < 40; ++i)
        chain << QStringLiteral("own/l%1>l%2").arg(i).arg(i + 1);
    QTest::newRow("40 links in one lookup") << (chain + QStringList{"own/l40>../real"}) << "own/l1/stash.vlk"
                                            << "real/stash.vlk" << 0;
    QTest::newRow("41 links in one lookup")
        << (chain + QStringList{"own/l40>l41", "own/l41>../real"}) << "own/l1/stash.vlk"
        << "" << ELOOP;
    QTest::newRow("two links to each other") << QStringList{"own/a>b", "own/b>a"} << "own/a/stash.vlk"
                                             << "" << ELOOP;
    QTest::newRow("link to a missing folder") << QStringList{"own/game>../missing"} << "own/game/stash.vlk"
                                              << "" << ENOENT;
    QTest::newRow("missing folder") << QStringList{} << "own/missing/stash.vlk"
                                    << "" << ENOENT;
    QTest::newRow("file where a folder is")
        << QStringList{"own/game>../real/stash.vlk"} << "own/game/stash.vlk"
        << "" << ENOTDIR;
}

// Links in the user's own folders lead a stash's path anywhere, as the kernel
// would lead it: the stash is read and written there, its folder is named by
// the physical path, and its history is the one of the file reached directly.
// A path that leads nowhere fails with the cause and writes nothing.
void TestSecurity::linksInFoldersAbove() {
    QFETCH(QStringList, links);
    QFETCH(QString, path);
    QFETCH(QString, reached);
    QFETCH(int, error);
    QTemporaryDir temporary;
    const QString dir = QFileInfo(temporary.path()).canonicalFilePath();
    const QStringList files{QStringLiteral("real/stash.vlk"), QStringLiteral("x/z/stash.vlk"),
                            QStringLiteral("own/stash.vlk")};
    for (const QString &file : files) {
        QVERIFY(QDir(dir).mkpath(QFileInfo(file).path()));
        QVERIFY(WriteBytes(dir + u'/' + file, file.toUtf8()));
    }
    QVERIFY(QDir(dir).mkpath(QStringLiteral("x/y")));
    for (const QString &link : links) {
        const QString name = dir + u'/' + link.section(u'>', 0, 0);
        const QString target = link.section(u'>', 1).replace(u'@', dir);
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
    }
    path = dir + u'/' + path;

    FileAt at;
    QString cause;
    QCOMPARE(LocateFile(path, &at, &cause), error == 0);
    QByteArray bytes;
    QString reason;
    VersionStore store(dir + QStringLiteral("/versions"));
    if (error != 0) {
        QCOMPARE(cause, ErrorCauseText(error));
        QVERIFY(!ReadWholeFile(path, &bytes, &reason));
        QVERIFY2(reason.contains(path) && reason.contains(ErrorCauseText(error)), qPrintable(reason));
        QVERIFY(!ReplaceWholeFile(path, EmptyStash(), &reason, &store));
        QVERIFY2(reason.contains(path) && reason.contains(ErrorCauseText(error)), qPrintable(reason));
        for (const QString &file : files)
            QCOMPARE(ReadAll(dir + u'/' + file), file.toUtf8());
        return;
    }
    QCOMPARE(at.FolderPath, dir + u'/' + QFileInfo(reached).path());
    QCOMPARE(at.Path(), dir + u'/' + reached);
    QVERIFY2(ReadWholeFile(path, &bytes, &reason), qPrintable(reason));
    QCOMPARE(bytes, reached.toUtf8());
    QVERIFY2(ReplaceWholeFile(path, EmptyStash(), &reason, &store), qPrintable(reason));
    for (const QString &file : files)
        QCOMPARE(ReadAll(dir + u'/' + file), file == reached ? EmptyStash() : file.toUtf8());
    for (const QString &link : links)
        QVERIFY(QFileInfo(dir + u'/' + link.section(u'>', 0, 0)).isSymLink());
    QCOMPARE(store.FolderFor(path), store.FolderFor(dir + u'/' + reached));
    const QList<KeptVersion> versions = store.Versions(dir + u'/' + reached);
    QCOMPARE(versions.size(), 1);
    QCOMPARE(ReadAll(versions.first().Path), reached.toUtf8());
}

void TestSecurity::rootRefusesSharedFolder_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<int>("folderGroup");
    QTest::addColumn<bool>("written");

    QTest::newRow("own folder 0755") << 0755 << false << 0 << true;
    QTest::newRow("own folder 0700") << 0700 << false << 0 << true;
    QTest::newRow("own folder 0775, group root: no other user in it") << 0775 << false << 0 << true;
    // nogroup is the primary group of nobody.
    QTest::newRow("own folder 0775, group nogroup: another user in it") << 0775 << false << 65534 << false;
    QTest::newRow("own folder 0757, group root: others may write") << 0757 << false << 0 << false;
    QTest::newRow("own folder 0777") << 0777 << false << 0 << false;
    QTest::newRow("own folder 1777") << 01777 << false << 0 << false;
    QTest::newRow("another user's folder 0755") << 0755 << true << 0 << false;
}

// Run as root, Varnok writes no file in a folder another user can write (the
// message names the folder), and never gives a file set-id or sticky bits.
void TestSecurity::rootRefusesSharedFolder() {
    QFETCH(int, folderMode);
    QFETCH(bool, otherOwner);
    QFETCH(int, folderGroup);
    QFETCH(bool, written);
    if (::geteuid() != 0)
        QSKIP("the rule is root's");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("game"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/stash.vlk");
    QVERIFY(WriteBytes(path, OneRuneStash()));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 06755), 0);
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), otherOwner ? UnprivilegedUid() : 0,
                     gid_t(folderGroup)),
             0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);

    QString reason;
    QCOMPARE(ReplaceWholeFile(path, EmptyStash(), &reason), written);
    if (written) {
        QCOMPARE(LstatOf(path).st_mode & 07777, mode_t(0755));
        return;
    }
    QCOMPARE(reason,
             QStringLiteral("Varnok 以 root 身份运行，不写入其他用户可以改动的文件夹“%1”中的文件“%2”。")
                 .arg(folder, path));
    QCOMPARE(ReadAll(path), OneRuneStash());
    QCOMPARE(Entries(folder), QStringList{QStringLiteral("stash.vlk")});
}

void TestSecurity::accessListMakesFolderShared_data() {
    QTest::addColumn<QString>("entries");  // for setfacl -m; "SELF" stands for the user running the test
    QTest::addColumn<bool>("daemonGroup"); // the folder's group is daemon's (only root can give it)
    QTest::addColumn<bool>("shared");

    // daemon (uid 1) is another user for root and for nobody alike, and the
    // only user of the group daemon.
    QTest::newRow("no entries beyond the mode") << "" << false << false;
    QTest::newRow("named user with write") << "u:daemon:rwx" << false << true;
    QTest::newRow("named user, read only") << "u:daemon:r-x" << false << false;
    QTest::newRow("named user with write, under a mask without") << "u:daemon:rwx,m::r-x" << false << false;
    QTest::newRow("the user itself named, with write") << "u:SELF:rwx" << false << false;
    QTest::newRow("named group of another user, with write") << "g:daemon:rwx" << false << true;
    QTest::newRow("named group of another user, read only") << "g:daemon:r-x" << false << false;
    QTest::newRow("named group with write, under a mask without") << "g:daemon:rwx,m::r-x" << false << false;
    QTest::newRow("group entry with write, another user's group") << "g::rwx,u:daemon:r-x" << true << true;
    QTest::newRow("group entry with write, under a mask without")
        << "g::rwx,u:daemon:r-x,m::r-x" << true << false;
    // The mode's group bits show the mask here (0775), not the group's own rights.
    QTest::newRow("group entry read only, under a mask with write")
        << "g::r-x,u:daemon:r-x,m::rwx" << true << false;
}

// An access list entry lets another user write a folder as the mode does:
// the folder counts as shared for the rule on links, and root writes nothing
// in it. Checked as root and as a player.
void TestSecurity::accessListMakesFolderShared() {
    QFETCH(QString, entries);
    QFETCH(bool, daemonGroup);
    QFETCH(bool, shared);
    if (daemonGroup && ::geteuid() != 0)
        QFAIL("only root gives a folder to daemon's group: this row runs as root");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("game"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    if (daemonGroup)
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, 1), 0);
    entries.replace(QStringLiteral("SELF"), QString::number(::geteuid()));
    if (!entries.isEmpty())
        QVERIFY2(QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-m"), entries, folder}) == 0,
                 "setfacl (Debian's package acl) sets the entries");

    const FileDescriptor fd(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    QVERIFY(fd.valid() && ::fstat(fd.get(), &info) == 0);
    QCOMPARE(OthersMayWrite(fd.get(), info), shared);
    if (::geteuid() != 0)
        return;

    const QString path = folder + QStringLiteral("/stash.vlk");
    QVERIFY(WriteBytes(path, OneRuneStash()));
    QString reason;
    QCOMPARE(ReplaceWholeFile(path, EmptyStash(), &reason), !shared);
    QCOMPARE(ReadAll(path), shared ? OneRuneStash() : EmptyStash());
    // A link that another user put there, to a file of root's.
    const QString secret = dir.filePath(QStringLiteral("secret.vlk"));
    QVERIFY(WriteBytes(secret, OneRuneStash()));
    const QString link = folder + QStringLiteral("/linked.vlk");
    QCOMPARE(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(link).constData()), 0);
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), UnprivilegedUid(), UnprivilegedGid()), 0);
    QByteArray bytes;
    QCOMPARE(ReadWholeFile(link, &bytes, &reason), !shared);
    if (shared)
        QVERIFY2(reason.contains(QStringLiteral("不跟随")), qPrintable(reason));
    if (!daemonGroup)
        RerunCurrentTestUnprivileged();
}

void TestSecurity::failedWriteInPlace_data() {
    QTest::addColumn<bool>("writeBackFails");

    QTest::newRow("the old bytes are written back") << false;
    QTest::newRow("writing them back fails too") << true;
}

// A write in place (a hard-linked stash) that fails half way keeps its
// version; the old bytes, read before, are written back, and when that fails
// too the message names the version that holds them.
void TestSecurity::failedWriteInPlace() {
    QFETCH(bool, writeBackFails);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    const QString other = dir.filePath(QStringLiteral("backup.vlk"));
    QVERIFY(WriteBytes(path, TwoRuneStash()));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    VersionStore store(dir.filePath(QStringLiteral("versions")));
    const QByteArray longer = StashFile(3, {RuneRecord(2, 1), RuneRecord(10, 11), RuneRecord(0, 0)});

    QString reason;
    bool replaced = true;
    {
        QList<FileStep> failing{FileStep::InPlaceWrite};
        if (writeBackFails)
            failing.append(FileStep::InPlaceWriteBack);
        FailingDisk disk(failing, EIO);
        replaced = ReplaceWholeFile(path, longer, &reason, &store);
    }
    QVERIFY(!replaced);
    const QList<KeptVersion> versions = store.Versions(path);
    QCOMPARE(versions.size(), 1);
    QCOMPARE(ReadAll(versions.first().Path), TwoRuneStash());
    QVERIFY2(reason.startsWith(QStringLiteral("无法写入文件“%1”：输入/输出错误").arg(path)),
             qPrintable(reason));
    if (!writeBackFails) {
        QCOMPARE(ReadAll(path), TwoRuneStash());
        QCOMPARE(ReadAll(other), TwoRuneStash());
        QVERIFY2(!reason.contains(versions.first().Path), qPrintable(reason));
        return;
    }
    QVERIFY(ReadAll(path) != TwoRuneStash());
    QVERIFY2(reason.contains(QStringLiteral("旧内容保存在版本文件“%1”中").arg(versions.first().Path)),
             qPrintable(reason));
}

void TestSecurity::storeFolderRules_data() {
    QTest::addColumn<QString>("which"); // "data", "store" or "file's"
    QTest::addColumn<QString>("fault");

    for (const char *which : {"data", "store", "file's"}) {
        QTest::addRow("%s folder owned by another user", which) << which << "other owner";
        QTest::addRow("%s folder writable by its group", which) << which << "0770";
        QTest::addRow("%s folder writable by others", which) << which << "0703";
        QTest::addRow("%s folder another user may write by its access list", which) << which << "acl";
    }
    QTest::newRow("data folder a link to a folder of the user's") << "data"
                                                                  << "link";
    QTest::newRow("store folder a link to a folder of the user's") << "store"
                                                                   << "link";
    QTest::newRow("file's folder a link to a folder of the user's") << "file's"
                                                                    << "link";
}

// The data folder, the store and a file's folder in it are used only when they
// are the user's and no one else may write them: otherwise the write stops as
// when no version can be kept, and the reason names the folder. Allowed to go
// without a version, it is written, and nothing lands where a link pointed.
void TestSecurity::storeFolderRules() {
    QFETCH(QString, which);
    QFETCH(QString, fault);
    if (fault == u"other owner" && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, OneRuneStash()));
    VersionStore store(data + QStringLiteral("/versions"));
    QVERIFY(QDir().mkpath(store.FolderFor(path)));
    const QString folder = which == u"data" ? data : which == u"store" ? store.Root() : store.FolderFor(path);
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    const QByteArray native = QFile::encodeName(folder);
    if (fault == u"link") {
        QVERIFY(QDir().rename(folder, elsewhere));
        QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
    } else if (fault == u"other owner") {
        QCOMPARE(::chown(native.constData(), UnprivilegedUid(), UnprivilegedGid()), 0);
    } else if (fault == u"acl") {
        QCOMPARE(::chmod(native.constData(), 0700), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("setfacl"),
                                   {QStringLiteral("-m"), QStringLiteral("u:daemon:rwx"), folder}),
                 0);
    } else {
        QCOMPARE(::chmod(native.constData(), mode_t(fault.toInt(nullptr, 8))), 0);
    }

    QString reason;
    QVERIFY(!ReplaceWholeFile(path, EmptyStash(), &reason, &store));
    QVERIFY(store.KeepFailed());
    QVERIFY2(reason.contains(QStringLiteral("无法在历史版本文件夹")) &&
                 reason.contains(QStringLiteral("文件没有改动")),
             qPrintable(reason));
    QVERIFY2(reason.contains(QStringLiteral("“%1”").arg(folder)), qPrintable(reason));
    QCOMPARE(ReadAll(path), OneRuneStash());

    store.AllowWithoutVersion(true);
    QVERIFY2(ReplaceWholeFile(path, EmptyStash(), &reason, &store), qPrintable(reason));
    QCOMPARE(ReadAll(path), EmptyStash());
    const QString ownFolder = QFileInfo(store.FolderFor(path)).fileName();
    if (fault == u"link")
        QVERIFY(Entries(which == u"data"    ? elsewhere + QStringLiteral("/versions/") + ownFolder
                        : which == u"store" ? elsewhere + u'/' + ownFolder
                                            : elsewhere)
                    .isEmpty());
    QVERIFY(store.Versions(path).isEmpty());
}

void TestSecurity::plantedLinksInStore_data() {
    QTest::addColumn<QString>("name");

    QTest::newRow("last-write.txt") << "last-write.txt";
    QTest::newRow("path.txt") << "path.txt";
    QTest::newRow("a version's name") << "20990101-000000-000-00.vlk";
}

// A link planted in a file's folder of the store, pointing at a file of the
// user's: no write goes through it, and it counts as no version.
void TestSecurity::plantedLinksInStore() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    const QString victim = dir.filePath(QStringLiteral("secret.txt"));
    QVERIFY(WriteBytes(path, OneRuneStash()));
    QVERIFY(WriteBytes(victim, Secret));
    VersionStore store(dir.filePath(QStringLiteral("versions")));
    QVERIFY(QDir().mkpath(store.FolderFor(path)));
    const QString planted = store.FolderFor(path) + u'/' + name;
    QCOMPARE(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(planted).constData()), 0);

    QString reason;
    QVERIFY2(ReplaceWholeFile(path, EmptyStash(), &reason, &store), qPrintable(reason));
    QVERIFY2(ReplaceWholeFile(path, TwoRuneStash(), &reason, &store), qPrintable(reason));
    QCOMPARE(ReadAll(victim), Secret);
    QVERIFY(QFileInfo(planted).isSymLink());
    const QList<KeptVersion> versions = store.Versions(path);
    QCOMPARE(versions.size(), 2);
    QCOMPARE(ReadAll(versions[0].Path), EmptyStash());
    QCOMPARE(ReadAll(versions[1].Path), OneRuneStash());
}

// Thinning removes versions and the store's own leftovers, nothing else that
// lies in a file's folder, however old.
void TestSecurity::pruneRemovesOnlyOwnNames() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, OneRuneStash()));
    VersionStore store(dir.filePath(QStringLiteral("versions")));
    const QString folder = store.FolderFor(path);
    QVERIFY(QDir().mkpath(folder));
    const QStringList foreign{QStringLiteral("notes.txt"),
                              QStringLiteral("20240101-120000-000-00.vlk.old.bak"),
                              QStringLiteral("stash.vlk.Ab12Cd")};
    for (const QString &name : foreign) {
        QVERIFY(WriteBytes(folder + u'/' + name, "keep me"));
        QFile file(folder + u'/' + name);
        QVERIFY(
            file.open(QIODevice::ReadWrite) &&
            file.setFileTime(QDateTime::currentDateTime().addDays(-400), QFileDevice::FileModificationTime));
    }
    QString reason;
    QVERIFY2(ReplaceWholeFile(path, EmptyStash(), &reason, &store), qPrintable(reason));
    for (const QString &name : foreign)
        QVERIFY2(QFileInfo::exists(folder + u'/' + name), qPrintable(name));
}

void TestSecurity::modesOfWhatIsMade_data() {
    QTest::addColumn<int>("stashMode");
    QTest::addColumn<int>("copyMode");

    QTest::newRow("0644 stash: 0600 copy") << 0644 << 0600;
    QTest::newRow("0600 stash: 0600 copy") << 0600 << 0600;
    QTest::newRow("0666 stash: 0600 copy") << 0666 << 0600;
    QTest::newRow("0640 stash: 0600 copy") << 0640 << 0600;
    QTest::newRow("0400 stash: 0400 copy") << 0400 << 0400;
    QTest::newRow("4755 stash: 0600 copy") << 04755 << 0600;
}

// A copy kept as a version is the user's alone and never wider than the file;
// the store's folders and path.txt are the user's alone. (umask 0 here, so
// nothing narrows what Varnok asks for.)
void TestSecurity::modesOfWhatIsMade() {
    QFETCH(int, stashMode);
    QFETCH(int, copyMode);
    const mode_t oldMask = ::umask(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, OneRuneStash()));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(stashMode)), 0);
    VersionStore store(dir.filePath(QStringLiteral("data/versions")), KeepMethod::AlwaysCopy);
    QString reason;
    const bool written = ReplaceWholeFile(path, EmptyStash(), &reason, &store);
    ::umask(oldMask);
    QVERIFY2(written, qPrintable(reason));
    const QList<KeptVersion> versions = store.Versions(path);
    QCOMPARE(versions.size(), 1);
    QCOMPARE(LstatOf(versions.first().Path).st_mode & 07777, mode_t(copyMode));
    QCOMPARE(LstatOf(path).st_mode & 07777, mode_t(stashMode & 0777));
    for (const QString &folder : {dir.filePath(QStringLiteral("data")), store.Root(), store.FolderFor(path)})
        QCOMPARE(LstatOf(folder).st_mode & 07777, mode_t(0700));
    QCOMPARE(LstatOf(store.FolderFor(path) + QStringLiteral("/path.txt")).st_mode & 07777, mode_t(0600));
}

void TestSecurity::longNamesAreVersioned_data() {
    QTest::addColumn<QString>("name");

    QTest::newRow("242 bytes") << QString(238, u'n') + QStringLiteral(".vlk");
    QTest::newRow("243 bytes") << QString(239, u'n') + QStringLiteral(".vlk");
    QTest::newRow("255 bytes") << QString(251, u'n') + QStringLiteral(".vlk");
    QTest::newRow("255 bytes of Chinese") << QString(85, QChar(0x4ED3));
    QTest::newRow("a 250-byte suffix") << QStringLiteral("a.") + QString(250, u's');
}

// Any name the file system allows is written and versioned: the folder name
// is the file name shortened, with the hash of the whole path.
void TestSecurity::longNamesAreVersioned() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QCOMPARE(QFile::encodeName(name).size() <= 255, true);
    QVERIFY(WriteBytes(path, OneRuneStash()));
    VersionStore store(dir.filePath(QStringLiteral("versions")));
    QString reason;
    QVERIFY2(ReplaceWholeFile(path, EmptyStash(), &reason, &store), qPrintable(reason));
    QVERIFY2(ReplaceWholeFile(path, TwoRuneStash(), &reason, &store), qPrintable(reason));
    QCOMPARE(ReadAll(path), TwoRuneStash());
    const QList<KeptVersion> versions = store.Versions(path);
    QCOMPARE(versions.size(), 2);
    QCOMPARE(ReadAll(versions[1].Path), OneRuneStash());
    // A name that differs only past the shortened part has a history of its own.
    const QString sibling = dir.filePath(name.chopped(1) + u'z');
    QVERIFY(store.FolderFor(path) != store.FolderFor(sibling));
    QVERIFY(QFile::encodeName(QFileInfo(store.FolderFor(path)).fileName()).size() <= 255);
}

void TestSecurity::readLimits_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");

    QTest::newRow("sparse file one byte over the limit") << "sparse"
                                                         << "";
    QTest::newRow("sparse file of 100 GB") << "huge"
                                           << "";
    QTest::newRow("FIFO") << "fifo"
                          << "不是普通文件";
    QTest::newRow("character device") << "device"
                                      << "不是普通文件";
    QTest::newRow("folder") << "folder"
                            << "是一个文件夹";
}

// Only a regular file within the limit is read; anything else is refused at
// once, with the file named (and its size, when that is the reason).
void TestSecurity::readLimits() {
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("stash.vlk"));
    const QByteArray native = QFile::encodeName(path);
    qint64 size = 0;
    if (kind == u"sparse" || kind == u"huge") {
        size = kind == u"sparse" ? MaxReadBytes + 1 : qint64(100) * 1000 * 1000 * 1000;
        QVERIFY(WriteBytes(path, OneRuneStash()));
        QCOMPARE(::truncate(native.constData(), off_t(size)), 0);
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == u"device") {
        path = QStringLiteral("/dev/zero");
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes("untouched");
    QString reason;
    FileState state;
    QVERIFY(!ReadWholeFile(path, &bytes, &reason, &state));
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(bytes, QByteArray("untouched"));
    QVERIFY2(reason.contains(QStringLiteral("“%1”").arg(path)), qPrintable(reason));
    if (cause.isEmpty())
        QVERIFY2(reason.contains(QStringLiteral("有 %1 字节").arg(size)) &&
                     reason.contains(QStringLiteral("256 MiB")),
                 qPrintable(reason));
    else
        QVERIFY2(reason.contains(cause), qPrintable(reason));
    // A write over what is no regular file is refused as well, and leaves it as it is.
    if (kind == u"fifo" || kind == u"folder") {
        QVERIFY(!ReplaceWholeFile(path, EmptyStash(), &reason));
        QVERIFY2(reason.contains(cause), qPrintable(reason));
        QCOMPARE(LstatOf(path).st_mode & S_IFMT, mode_t(kind == u"fifo" ? S_IFIFO : S_IFDIR));
    }
}

// No memory for a file within the limit: the read fails with a message that
// names the file, and the process goes on.
void TestSecurity::readWithoutMemoryIsAMessage() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps address space that a limit on it would take away");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, OneRuneStash()));
    const qint64 size = qint64(200) * 1024 * 1024;
    QCOMPARE(::truncate(QFile::encodeName(path).constData(), off_t(size)), 0);
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_AS, &old), 0);
    QFile status(QStringLiteral("/proc/self/status"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    qint64 usedKiB = 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            usedKiB = line.mid(7).trimmed().split(' ').value(0).toLongLong();
    QVERIFY(usedKiB > 0);
    rlimit tight = old;
    tight.rlim_cur = rlim_t(usedKiB * 1024 + 64 * 1024 * 1024);
    QByteArray bytes("untouched");
    QString reason;
    QCOMPARE(::setrlimit(RLIMIT_AS, &tight), 0);
    const bool read = ReadWholeFile(path, &bytes, &reason);
    QCOMPARE(::setrlimit(RLIMIT_AS, &old), 0);
    QVERIFY(!read);
    QCOMPARE(bytes, QByteArray("untouched"));
    QCOMPARE(reason, QStringLiteral("无法读取文件“%1”：内存不足（文件有 %2 字节）").arg(path).arg(size));
#endif
}

QTEST_GUILESS_MAIN(TestSecurity)
#include "test_security.moc"
