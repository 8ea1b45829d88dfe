// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/wholefile.h"

#include "tests/filesizelimit.h"
#include "tests/support/stashfixtures.h"
#include "tests/support/unprivileged.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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
    void read_reasonNamesTheFile();
    void read_failsPartWay_data();
    void read_failsPartWay();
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
    if (!exists)
        return;
    QCOMPARE(StatOf(path).st_mode & 07777, mode_t(mode));
    QVERIFY(GiveToUnprivileged(path, 0644));
    QCOMPARE(ReadAll(path), written ? After : Before);
    if (!written)
        QVERIFY2(outcome.Reason.contains(path), qPrintable(outcome.Reason));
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
    QVERIFY2(reason.contains(path), qPrintable(reason));
    QCOMPARE(ReadAll(path), Before);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("stash.vlk")});
}

void TestWholeFile::replace_folderMissing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nowhere/database.txt"));
    QString reason;
    QVERIFY(!ReplaceWholeFile(path, After, &reason));
    QVERIFY2(reason.contains(path), qPrintable(reason));
    QVERIFY(Entries(dir.path()).isEmpty());
}

void TestWholeFile::read_reasonNamesTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent.vlk"));
    QByteArray bytes;
    QString reason;
    QVERIFY(!ReadWholeFile(path, &bytes, &reason));
    QVERIFY2(reason.contains(path), qPrintable(reason));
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
