// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/wholefile.h"

#include "core/fileerror.h"

#include "tests/filesizelimit.h"
#include "tests/support/stashfixtures.h"
#include "tests/support/unprivileged.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnok;
using namespace varnok::test;

namespace {

struct stat StatOf(const QString &path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

const QByteArray Before = StashFile(1, RuneRecord(0, 0));
const QByteArray After = StashFile(2, RuneRecord(0, 0) + RuneRecord(3, 6));

// A device that gives its content up to a point and fails every read from
// there, as a disk that stops part way through a file does. It tells its size
// or not, as a regular file or a pipe.
class FailingReadDevice : public QIODevice {
public:
    FailingReadDevice(const QByteArray &content, qint64 failAt, bool sized)
        : m_content(content), m_failAt(failAt), m_sized(sized) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return !m_sized; }
    qint64 size() const override { return m_sized ? m_content.size() : 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        if (m_failAt >= 0 && m_done >= m_failAt) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 end = m_failAt >= 0 ? m_failAt : m_content.size();
        const qint64 n = qMin(maxSize, end - m_done);
        std::memcpy(data, m_content.constData() + m_done, size_t(n));
        m_done += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_content;
    qint64 m_failAt; // -1: never
    bool m_sized;
    qint64 m_done = 0;
};

} // namespace

// The one step that replaces a file's whole content, for the stash and the
// item database alike: permissions, owner, links, full disks and users whom
// the file system stops.
class TestWholeFile : public QObject {
    Q_OBJECT

private slots:
    void replace_keepsMode_data();
    void replace_keepsMode();
    void replace_keepsOwnerAndGroup();
    void replace_throughSymlink_data();
    void replace_throughSymlink();
    void replace_asUnprivilegedUser_data();
    void replace_asUnprivilegedUser();
    void replace_failsOnFullDisk_data();
    void replace_failsOnFullDisk();
    void replace_folderMissing();
    void replace_keepsEveryHardLink_data();
    void replace_keepsEveryHardLink();
    void replace_hardLinkedFileOnFullDisk_data();
    void replace_hardLinkedFileOnFullDisk();
    void read_reasonNamesTheFile_data();
    void read_reasonNamesTheFile();
    void read_failsPartWay_data();
    void read_failsPartWay();
    void causeText_data();
    void causeText();
};

void TestWholeFile::replace_keepsMode_data() {
    QTest::addColumn<int>("mode");

    for (const int mode : {0640, 0600, 0604, 0644, 0664, 0666, 0755, 0444, 0400, 0000})
        QTest::addRow("%o", mode) << mode;
}

// Root writes whatever the mode; the file comes back with exactly the mode it had.
void TestWholeFile::replace_keepsMode() {
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, Before));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    if (!MustDropPrivileges() && (mode & 0200) == 0)
        QSKIP("only root may replace a file without write permission");

    QString reason;
    QVERIFY2(ReplaceWholeFile(path, After, &reason), qPrintable(reason));
    QCOMPARE(StatOf(path).st_mode & 07777, mode_t(mode));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    QCOMPARE(ReadAll(path), After);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("stash.vlk")});
}

// As root, a file that belongs to a player stays the player's.
void TestWholeFile::replace_keepsOwnerAndGroup() {
    if (!MustDropPrivileges())
        QSKIP("only root may give a file to another user");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, Before));
    // A group whose number is not the owner's, so that owner and group cannot be mistaken for each other.
    const gid_t group = UnprivilegedUid() - 1;
    QVERIFY(::chown(QFile::encodeName(path).constData(), UnprivilegedUid(), group) == 0);

    QString reason;
    QVERIFY2(ReplaceWholeFile(path, After, &reason), qPrintable(reason));
    QCOMPARE(StatOf(path).st_uid, UnprivilegedUid());
    QCOMPARE(StatOf(path).st_gid, group);
    QCOMPARE(ReadAll(path), After);
}

void TestWholeFile::replace_throughSymlink_data() {
    QTest::addColumn<bool>("relative");

    QTest::newRow("absolute link") << false;
    QTest::newRow("relative link") << true;
}

// The file is replaced where the link points; the link itself stays a link.
void TestWholeFile::replace_throughSymlink() {
    QFETCH(bool, relative);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString target = dir.filePath(QStringLiteral("real/stash.vlk"));
    const QString link = dir.filePath(QStringLiteral("link.vlk"));
    QVERIFY(WriteBytes(target, Before));
    const QByteArray linkTo = relative ? QByteArray("real/stash.vlk") : QFile::encodeName(target);
    QCOMPARE(::symlink(linkTo.constData(), QFile::encodeName(link).constData()), 0);

    QString reason;
    QVERIFY2(ReplaceWholeFile(link, After, &reason), qPrintable(reason));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFile::symLinkTarget(link), target);
    QCOMPARE(ReadAll(target), After);
    QCOMPARE(Entries(dir.path()), (QStringList{QStringLiteral("link.vlk"), QStringLiteral("real")}));
    QCOMPARE(Entries(dir.filePath(QStringLiteral("real"))), QStringList{QStringLiteral("stash.vlk")});
}

// Run as a user whom the file system may stop. A writable file in a folder
// that the user may not write is written in place; anything else that stops
// the user fails with the path in the reason and leaves the file and its folder
// as they were.
void TestWholeFile::replace_asUnprivilegedUser_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("written");

    QTest::newRow("nothing stops it") << true << true << 0644 << true;
    QTest::newRow("folder not writable: written in place") << true << false << 0644 << true;
    QTest::newRow("folder not writable, file mode 600: written in place") << true << false << 0600 << true;
    QTest::newRow("file read-only") << true << true << 0444 << false;
    QTest::newRow("file read-only, folder not writable") << true << false << 0444 << false;
    QTest::newRow("new file in a folder not writable") << false << false << 0644 << false;
}

void TestWholeFile::replace_asUnprivilegedUser() {
    QFETCH(bool, exists);
    QFETCH(bool, folderWritable);
    QFETCH(int, mode);
    QFETCH(bool, written);
    VARNOK_SKIP_UNLESS_UNPRIVILEGED_CHILD();
    QTemporaryDir dir;
    UnprivilegedFolder folder(dir.path(), true);
    QVERIFY(folder.ok());
    const QString path = folder.file(QStringLiteral("stash.vlk"));
    if (exists) {
        QVERIFY(WriteBytes(path, Before));
        QVERIFY(GiveToUnprivileged(path, mode_t(mode)));
    }
    QVERIFY(GiveToUnprivileged(folder.path(), folderWritable ? 0755 : 0555));

    const ChildOutcome outcome =
        RunCoreChild({QStringLiteral("replace"), path, QString::fromLatin1(After.toHex())});
    QVERIFY2(outcome.Ran, qPrintable(outcome.Failure));
    QCOMPARE(outcome.Result, written ? 1 : 0);
    QVERIFY(GiveToUnprivileged(folder.path(), 0755));
    QCOMPARE(Entries(folder.path()), exists ? QStringList{QStringLiteral("stash.vlk")} : QStringList());
    if (!written)
        QCOMPARE(outcome.Reason, QStringLiteral("无法写入文件“%1”：权限不足").arg(path));
    if (!exists)
        return;
    QCOMPARE(StatOf(path).st_mode & 07777, mode_t(mode));
    QVERIFY(GiveToUnprivileged(path, 0644));
    QCOMPARE(ReadAll(path), written ? After : Before);
}

void TestWholeFile::replace_failsOnFullDisk_data() {
    QTest::addColumn<int>("room");

    QTest::newRow("no room") << 0;
    QTest::newRow("room for 2 bytes") << 2;
    QTest::newRow("room for all but the last byte") << int(After.size()) - 1;
}

// The new content does not fit: the write fails, the old file stays whole and
// the temporary file is gone.
void TestWholeFile::replace_failsOnFullDisk() {
    QFETCH(int, room);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stash.vlk"));
    QVERIFY(WriteBytes(path, Before));

    bool replaced = true;
    QString reason;
    {
        FileSizeLimit limit{rlim_t(room)};
        QVERIFY(limit.active());
        replaced = ReplaceWholeFile(path, After, &reason);
    }
    QVERIFY(!replaced);
    QCOMPARE(reason, QStringLiteral("无法写入文件“%1”：文件过大").arg(path));
    QCOMPARE(ReadAll(path), Before);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("stash.vlk")});
}

void TestWholeFile::replace_folderMissing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nowhere/database.txt"));
    QString reason;
    QVERIFY(!ReplaceWholeFile(path, After, &reason));
    QCOMPARE(reason, QStringLiteral("无法写入文件“%1”：找不到文件或文件夹").arg(path));
    QVERIFY(Entries(dir.path()).isEmpty());
}

void TestWholeFile::replace_keepsEveryHardLink_data() {
    QTest::addColumn<int>("names");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("throughSymlink");

    QTest::newRow("two names, longer content") << 2 << Before << After << false;
    QTest::newRow("two names, shorter content") << 2 << After << Before << false;
    QTest::newRow("two names, emptied") << 2 << After << QByteArray() << false;
    QTest::newRow("three names") << 3 << Before << After << false;
    QTest::newRow("through a symbolic link to one of two names") << 2 << After << Before << true;
}

// A file with several hard links is written in place: every name shows the
// new content, and the file stays the one inode they all share.
void TestWholeFile::replace_keepsEveryHardLink() {
    QFETCH(int, names);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, throughSymlink);
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < names; ++i)
        paths << dir.filePath(QStringLiteral("name%1.vlk").arg(i));
    QVERIFY(WriteBytes(paths[0], before));
    for (int i = 1; i < names; ++i)
        QCOMPARE(::link(QFile::encodeName(paths[0]).constData(), QFile::encodeName(paths[i]).constData()), 0);
    const QString written = throughSymlink ? dir.filePath(QStringLiteral("link.vlk")) : paths.last();
    if (throughSymlink)
        QCOMPARE(
            ::symlink(QFile::encodeName(paths.last()).constData(), QFile::encodeName(written).constData()),
            0);
    const ino_t inode = StatOf(paths[0]).st_ino;

    QString reason;
    QVERIFY2(ReplaceWholeFile(written, after, &reason), qPrintable(reason));
    for (const QString &path : paths) {
        QCOMPARE(ReadAll(path), after);
        QCOMPARE(StatOf(path).st_ino, inode);
        QCOMPARE(StatOf(path).st_nlink, nlink_t(names));
    }
    QVERIFY(QFileInfo(written).isSymLink() == throughSymlink);
    QCOMPARE(Entries(dir.path()).size(), names + (throughSymlink ? 1 : 0));
}

void TestWholeFile::replace_hardLinkedFileOnFullDisk_data() {
    QTest::addColumn<int>("room");

    QTest::newRow("no room beyond the old content") << int(Before.size());
    QTest::newRow("room for all but the last byte") << int(After.size()) - 1;
}

// Room for the longer content is taken before the first byte is written: when
// there is none, every name keeps the old content whole.
void TestWholeFile::replace_hardLinkedFileOnFullDisk() {
    QFETCH(int, room);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("stash.vlk"));
    const QString second = dir.filePath(QStringLiteral("backup.vlk"));
    QVERIFY(WriteBytes(first, Before));
    QCOMPARE(::link(QFile::encodeName(first).constData(), QFile::encodeName(second).constData()), 0);

    bool replaced = true;
    QString reason;
    {
        FileSizeLimit limit{rlim_t(room)};
        QVERIFY(limit.active());
        replaced = ReplaceWholeFile(first, After, &reason);
    }
    QVERIFY(!replaced);
    QCOMPARE(reason, QStringLiteral("无法写入文件“%1”：文件过大").arg(first));
    QCOMPARE(ReadAll(first), Before);
    QCOMPARE(ReadAll(second), Before);
    QCOMPARE(StatOf(first).st_size, off_t(Before.size()));
}

// The reason names the file and says the cause in the window's language.
void TestWholeFile::read_reasonNamesTheFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cause");
    QTest::newRow("absent") << "absent.vlk"
                            << "找不到文件或文件夹";
    QTest::newRow("folder missing") << "nowhere/stash.vlk"
                                    << "找不到文件或文件夹";
    QTest::newRow("a folder") << "folder"
                              << "是一个文件夹";
    QTest::newRow("below a file") << "file.vlk/stash.vlk"
                                  << "路径中有一部分不是文件夹";
    QTest::newRow("name too long") << QString(300, u'n') << "文件名过长";
}

void TestWholeFile::read_reasonNamesTheFile() {
    QFETCH(QString, name);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(WriteBytes(dir.filePath(QStringLiteral("file.vlk")), Before));
    const QString path = dir.filePath(name);
    QByteArray bytes;
    QString reason;
    QVERIFY(!ReadWholeFile(path, &bytes, &reason));
    QCOMPARE(reason, QStringLiteral("无法读取文件“%1”：%2").arg(path, cause));
}

// The common causes in Chinese whatever the locale; any other in the system's words.
void TestWholeFile::causeText_data() {
    QTest::addColumn<int>("errnum");
    QTest::addColumn<QString>("text");
    QTest::newRow("ENOENT") << ENOENT << "找不到文件或文件夹";
    QTest::newRow("EACCES") << EACCES << "权限不足";
    QTest::newRow("EPERM") << EPERM << "权限不足";
    QTest::newRow("EROFS") << EROFS << "只读文件系统";
    QTest::newRow("ENOSPC") << ENOSPC << "磁盘空间不足";
    QTest::newRow("EDQUOT") << EDQUOT << "超出磁盘配额";
    QTest::newRow("EFBIG") << EFBIG << "文件过大";
    QTest::newRow("EISDIR") << EISDIR << "是一个文件夹";
    QTest::newRow("ENOTDIR") << ENOTDIR << "路径中有一部分不是文件夹";
    QTest::newRow("EMLINK") << EMLINK << "链接过多";
    QTest::newRow("ELOOP") << ELOOP << "符号链接层数过多";
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << "文件名过长";
    QTest::newRow("EIO") << EIO << "输入/输出错误";
    QTest::newRow("EMFILE") << EMFILE << "打开的文件过多";
    QTest::newRow("ENFILE") << ENFILE << "打开的文件过多";
    QTest::newRow("ETXTBSY: the system's text") << ETXTBSY << QString::fromLocal8Bit(std::strerror(ETXTBSY));
    QTest::newRow("EBUSY: the system's text") << EBUSY << QString::fromLocal8Bit(std::strerror(EBUSY));
}

void TestWholeFile::causeText() {
    QFETCH(int, errnum);
    QFETCH(QString, text);
    QCOMPARE(ErrorCauseText(errnum), text);
    // Qt's own text for the same error is kept only where no text of ours exists.
    const QString qtText = QStringLiteral("Qt's words");
    QCOMPARE(ErrorCauseText(errnum, qtText),
             text == QString::fromLocal8Bit(std::strerror(errnum)) ? qtText : text);
}

// A read that fails after a good open is a failure, not a shorter file; what
// lies before the count asked for is read whatever follows.
void TestWholeFile::read_failsPartWay_data() {
    QTest::addColumn<bool>("sized");
    QTest::addColumn<qint64>("failAt");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("ok");

    for (const bool sized : {true, false}) {
        const char *kind = sized ? "size known" : "size unknown";
        QTest::addRow("fails after 5 bytes, %s", kind) << sized << qint64(5) << qint64(-1) << false;
        QTest::addRow("fails at once, %s", kind) << sized << qint64(0) << qint64(-1) << false;
        QTest::addRow("first 10 bytes, fails after 5, %s", kind) << sized << qint64(5) << qint64(10) << false;
        QTest::addRow("first 4 bytes, fails after 5, %s", kind) << sized << qint64(5) << qint64(4) << true;
        QTest::addRow("never fails, %s", kind) << sized << qint64(-1) << qint64(-1) << true;
    }
}

void TestWholeFile::read_failsPartWay() {
    QFETCH(bool, sized);
    QFETCH(qint64, failAt);
    QFETCH(qint64, count);
    QFETCH(bool, ok);
    FailingReadDevice device(After, failAt, sized);
    QByteArray bytes("untouched");
    QCOMPARE(ReadFrom(device, count, &bytes), ok);
    QCOMPARE(bytes, ok ? After.left(count < 0 ? After.size() : count) : QByteArray("untouched"));
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "test_wholefile.moc"
