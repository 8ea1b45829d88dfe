// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/datahome.h"
#include "core/fileat.h"
#include "core/itemdatabase.h"
#include "core/pathbytes.h"
#include "core/versionstore.h"
#include "core/wholefile.h"
#include "document/datafolder.h"
#include "document/filewatcher.h"

#include "tests/support/stashfixtures.h"
#include "tests/support/testpass.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnok;
using namespace varnok::test;

namespace {

// Removes a tree whose names the toolkit cannot spell.
void RemoveTree(const QByteArray &path) {
    ::nftw(
        path.constData(),
        [](const char *name, const struct stat *, int, struct FTW *) { return ::remove(name); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// What the file of exactly the path's bytes holds (the toolkit's files would
// open another name).
bool WriteExact(const QByteArray &path, const QByteArray &bytes) {
    const FileDescriptor fd(::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600));
    return fd.valid() && ::write(fd.get(), bytes.constData(), size_t(bytes.size())) == bytes.size();
}

QByteArray ReadExact(const QString &path) {
    const FileDescriptor fd(::open(PathBytes(path).constData(), O_RDONLY | O_CLOEXEC));
    QByteArray bytes(4096, '\0');
    const ssize_t got = fd.valid() ? ::read(fd.get(), bytes.data(), size_t(bytes.size())) : -1;
    return got < 0 ? QByteArray() : bytes.first(got);
}

} // namespace

// A file name is its bytes: every name the system can hold is carried through
// a QString and back unchanged, shown with its foreign bytes marked, and
// never confused with the name that has U+FFFD in their place.
class TestPathBytes : public QObject {
    Q_OBJECT

private slots:
    void init() { VARNOK_SLOW_CASES("watcherFollowsTheExactName"); }
    void everyNameComesBack_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("toolkitKeepsIt"); // the toolkit's own decoding gives it back

        QTest::newRow("ASCII") << QByteArray("/tmp/a.vlk") << "/tmp/a.vlk" << true;
        QTest::newRow("Chinese in UTF-8")
            << QByteArray("/tmp/\xE4\xBB\x93\xE5\xBA\x93.vlk") << "/tmp/仓库.vlk" << true;
        QTest::newRow("letter outside the first plane")
            << QByteArray("/tmp/\xF0\x9F\x98\x80.vlk") << QString::fromUtf8("/tmp/\xF0\x9F\x98\x80.vlk")
            << true;
        QTest::newRow("a lone 0xFF") << QByteArray("/tmp/mine\xFF.vlk") << "/tmp/mine\\xFF.vlk" << false;
        // "仓库" in GBK, as an archive made on Windows names it.
        // Its middle two bytes happen to be valid UTF-8 (U+05BF) and show as such.
        QTest::newRow("GBK") << QByteArray("/tmp/\xB2\xD6\xBF\xE2.vlk")
                             << QStringLiteral("/tmp/\\xB2") + QChar(0x05BF) + QStringLiteral("\\xE2.vlk")
                             << false;
        QTest::newRow("U+FFFD itself, valid UTF-8") << QByteArray("/tmp/mine\xEF\xBF\xBD.vlk")
                                                    << QString::fromUtf8("/tmp/mine\xEF\xBF\xBD.vlk") << true;
        QTest::newRow("overlong slash") << QByteArray("/tmp/\xC0\xAF") << "/tmp/\\xC0\\xAF" << false;
        QTest::newRow("encoded surrogate")
            << QByteArray("/tmp/\xED\xB3\xBF") << "/tmp/\\xED\\xB3\\xBF" << false;
        QTest::newRow("above U+10FFFF")
            << QByteArray("/tmp/\xF4\x90\x80\x80") << "/tmp/\\xF4\\x90\\x80\\x80" << false;
        QTest::newRow("cut-off sequence at the end")
            << QByteArray("/tmp/a\xE4\xBB") << "/tmp/a\\xE4\\xBB" << false;
        // Kept, although the toolkit's decoding drops a leading mark.
        QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBF"
                                                             "a")
                                               << QString(QChar(0xFEFF)) + u'a' << false;
        QTest::newRow("newline and backslash") << QByteArray("/tmp/a\nb\\c") << "/tmp/a\nb\\c" << true;
    }

    void everyNameComesBack() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(bool, toolkitKeepsIt);
        const QString path = PathFromBytes(bytes);
        QByteArray back;
        QVERIFY(PathToBytes(path, &back));
        QCOMPARE(back, bytes);
        QCOMPARE(PathBytes(path), bytes);
        QCOMPARE(ShownPath(path), shown);
        QCOMPARE(QFile::encodeName(QFile::decodeName(bytes)) == bytes, toolkitKeepsIt);
        QString recorded;
        QVERIFY(PathFromRecord(PathRecord(path), &recorded));
        QCOMPARE(recorded, path);
    }

    // Text that no bytes decode to names no file: it is refused, never
    // turned into some other name.
    void textOfNoNameIsRefused_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800));
        QTest::newRow("low surrogate below the carried bytes") << QString(QChar(0xDC41));
        // Two carried bytes that together are valid UTF-8 ("é") would read back as the letter.
        QTest::newRow("carried bytes that spell a letter") << (QString(QChar(0xDCC3)) + QChar(0xDCA9));
    }

    void textOfNoNameIsRefused() {
        QFETCH(QString, text);
        QByteArray bytes("kept");
        QVERIFY(!PathToBytes(QStringLiteral("/tmp/") + text, &bytes));
        QVERIFY(bytes.isEmpty());
        QVERIFY(PathBytes(QStringLiteral("/tmp/") + text).isEmpty());
    }

    // A dialog's result with U+FFFD may stand for a name it could not decode.
    void toolkitDecodingIsRecognised() {
        QVERIFY(!SurvivesToolkitDecoding(QFile::decodeName("/tmp/mine\xFF.vlk")));
        QVERIFY(SurvivesToolkitDecoding(QStringLiteral("/tmp/仓库.vlk")));
    }

    void recordsOfEarlierFilesAreRead_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain path and newline, as earlier files hold")
            << QByteArray("/home/a/仓库.vlk\n") << true << "/home/a/仓库.vlk";
        QTest::newRow("length form") << QByteArray("8 /a\nb.vlk\n") << true << "/a\nb.vlk";
        QTest::newRow("length past the end") << QByteArray("9 /a\nb.vlk\n") << false << "";
        QTest::newRow("no newline after the bytes") << QByteArray("7 /a\nb.vlk\n") << false << "";
        QTest::newRow("no length") << QByteArray("x /a.vlk\n") << false << "";
    }

    void recordsOfEarlierFilesAreRead() {
        QFETCH(QByteArray, record);
        QFETCH(bool, read);
        QFETCH(QString, path);
        QString got;
        QCOMPARE(PathFromRecord(record, &got), read);
        if (read)
            QCOMPARE(got, path);
    }

    // The file step reads and writes the file of those very bytes, not the
    // one whose name has U+FFFD in their place, which another user may have made.
    void fileStepUsesTheExactName_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("0xFF") << QByteArray("mine\xFF.vlk");
        QTest::newRow("GBK") << QByteArray("\xB2\xD6\xBF\xE2.vlk");
        QTest::newRow("newline") << QByteArray("a\nb.vlk");
    }

    void fileStepUsesTheExactName() {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + '/';
        const std::unique_ptr<QTemporaryDir, void (*)(QTemporaryDir *)> removed(
            &dir, [](QTemporaryDir *made) { RemoveTree(QFile::encodeName(made->path())); });
        const QByteArray decoy = QFile::encodeName(QFile::decodeName(folder + name));
        if (decoy != folder + name)
            QVERIFY(WriteBytes(QFile::decodeName(decoy), QByteArray("the decoy")));
        const FileDescriptor made(::open((folder + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        QVERIFY(made.valid() && ::write(made.get(), "mine", 4) == 4);

        const QString path = PathFromBytes(folder + name);
        QVERIFY(IsRegularFile(path));
        QByteArray bytes;
        QString reason;
        QVERIFY2(ReadWholeFile(path, &bytes, &reason), qPrintable(reason));
        QCOMPARE(bytes, QByteArray("mine"));
        VersionStore store(QFile::decodeName(folder) + QStringLiteral("versions"));
        QVERIFY2(ReplaceWholeFile(path, QByteArray("written"), &reason, &store), qPrintable(reason));
        bytes.clear();
        QVERIFY(ReadWholeFile(path, &bytes, &reason));
        QCOMPARE(bytes, QByteArray("written"));
        if (decoy != folder + name)
            QCOMPARE(ReadAll(QFile::decodeName(decoy)), QByteArray("the decoy"));
        // Its version, and the name the store records for it.
        const QList<KeptVersion> versions = store.Versions(path);
        QCOMPARE(versions.size(), 1);
        QVERIFY(store.ReadVersion(versions.first(), -1, &bytes, &reason));
        QCOMPARE(bytes, QByteArray("mine"));
        QString recorded;
        QVERIFY(PathFromRecord(ReadExact(store.FolderFor(path) + QStringLiteral("/path.txt")), &recorded));
        QCOMPARE(recorded, path);
        FileAt at;
        QVERIFY(LocateFile(path, &at, &reason));
        QCOMPARE(at.Name, name);
        QCOMPARE(at.Path(), path);
        // A relative path from a working folder named in bytes too.
        const QByteArray here = folder + "\xB2\xD6";
        QCOMPARE(::mkdir(here.constData(), 0700), 0);
        char previous[4096];
        QVERIFY(::getcwd(previous, sizeof previous));
        QCOMPARE(::chdir(here.constData()), 0);
        const QString relative = AbsolutePath(PathFromBytes("../" + name));
        QCOMPARE(::chdir(previous), 0);
        QCOMPARE(relative, path);
    }

    // The name the toolkit makes of a carried path: where a watch, a look-up
    // or a folder made through the toolkit would go instead of the file.
    static QByteArray ToolkitName(const QByteArray &bytes) { return QFile::encodeName(PathFromBytes(bytes)); }

    // The watcher watches the folder and the file of those very bytes: a
    // change there is seen, and one of the file whose name has U+FFFD in
    // their place is not.
    void watcherFollowsTheExactName_data() {
        QTest::addColumn<QByteArray>("folderName");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("GBK file") << QByteArray("plain") << QByteArray("\xB2\xD6\xBF\xE2.sss");
        QTest::newRow("GBK folder and file") << QByteArray("\xB2\xD6") << QByteArray("\xB2\xD6\xBF\xE2.sss");
        QTest::newRow("0xFF folder") << QByteArray("mine\xFF") << QByteArray("shared.vlk");
    }

    void watcherFollowsTheExactName() {
        QFETCH(QByteArray, folderName);
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        const std::unique_ptr<QTemporaryDir, void (*)(QTemporaryDir *)> removed(
            &dir, [](QTemporaryDir *made) { RemoveTree(QFile::encodeName(made->path())); });
        const QByteArray folder = QFile::encodeName(dir.path()) + '/' + folderName;
        const QByteArray file = folder + '/' + name;
        const QByteArray decoy = ToolkitName(file);
        QVERIFY(decoy != file);
        for (const QByteArray &made : {folder, ToolkitName(folder)})
            QVERIFY(::mkdir(made.constData(), 0700) == 0 || errno == EEXIST);
        QVERIFY(WriteExact(file, "mine"));
        QVERIFY(WriteExact(decoy, "the decoy"));

        FileWatcher watcher;
        watcher.Watch(PathFromBytes(file), QByteArray("mine"));
        QSignalSpy changes(&watcher, &FileWatcher::ChangedElsewhere);
        QVERIFY(WriteExact(decoy, "the decoy, changed"));
        QVERIFY(WriteExact(ToolkitName(folder) + "/new", "a new name in the decoy's folder"));
        QTest::qWait(400); // the watcher settles 150 ms after the last touch
        QCOMPARE(changes.size(), 0);
        QVERIFY(WriteExact(file, "mine, changed"));
        QTRY_COMPARE(changes.size(), 1);
        // A rename over it, as a safe save does, is seen in the folder.
        QVERIFY(WriteExact(folder + "/next", "mine again"));
        QCOMPARE(::rename((folder + "/next").constData(), file.constData()), 0);
        QTRY_COMPARE(changes.size(), 2);
    }

    // The data folder is made, found and reported by its bytes: making it
    // again finds it there, and nothing is made under the toolkit's name.
    void dataFolderIsMadeByItsBytes() {
        QTemporaryDir dir;
        const std::unique_ptr<QTemporaryDir, void (*)(QTemporaryDir *)> removed(
            &dir, [](QTemporaryDir *made) { RemoveTree(QFile::encodeName(made->path())); });
        const QByteArray home = QFile::encodeName(dir.path()) + "/\xB2\xD6"; // "仓" in GBK
        const QByteArray folder = home + "/Varnok";
        const DataFolder data{PathFromBytes(folder), false, false};
        QVERIFY(MakeDataFolder(data));
        QVERIFY(MakeDataFolder(data)); // there already
        struct stat info {};
        QCOMPARE(::stat(folder.constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        QCOMPARE(::lstat(ToolkitName(home).constData(), &info), -1);
        QVERIFY(ProgramFolderWritable(PathFromBytes(folder)));
        QVERIFY(PathIsFolder(PathFromBytes(folder)));
        QVERIFY(!PathIsFile(PathFromBytes(folder)));

        const QString database = PathFromBytes(folder + "/database.txt");
        QVERIFY(!DatabasePresent(database));
        QVERIFY(WriteExact(folder + "/database.txt", "records"));
        QVERIFY(DatabasePresent(database));
        QVERIFY(PathIsFile(database));
        QVERIFY(FileWritable(database));
        // Its messages show the bytes as \xB2, never as U+FFFD.
        for (const QString &text : {ReadOnlyDatabaseText(data), DescribeDataFolder(data)}) {
            QVERIFY2(text.contains(QStringLiteral("\\xB2\\xD6/Varnok/database.txt")), qPrintable(text));
            QVERIFY2(!text.contains(QChar(0xFFFD)), qPrintable(text));
        }
        // Made writable by others, it is refused by name.
        QCOMPARE(::chmod(folder.constData(), 0777), 0);
        const QString refusal = DataFolderRefusal(data);
        QVERIFY2(refusal.contains(QStringLiteral("\\xB2\\xD6/Varnok")), qPrintable(refusal));
    }

    // A database.txt already in a folder named in bytes is the user's: the
    // seed of a first start never writes over it.
    void seedKeepsTheDatabaseThere() {
        QTemporaryDir dir;
        const std::unique_ptr<QTemporaryDir, void (*)(QTemporaryDir *)> removed(
            &dir, [](QTemporaryDir *made) { RemoveTree(QFile::encodeName(made->path())); });
        const QByteArray folder = QFile::encodeName(dir.path()) + "/\xB2\xD6";
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        QVERIFY(WriteExact(folder + "/database.txt", "the user's records"));
        const QString database = PathFromBytes(folder + "/database.txt");
        QString reason;
        QVERIFY2(SeedDatabaseFile(database, &reason), qPrintable(reason));
        QCOMPARE(ReadExact(database), QByteArray("the user's records"));
    }

    // The data folder as the XDG rules place it: an empty or relative
    // XDG_DATA_HOME counts as unset.
    void dataFolderFollowsTheXdgRules_data() {
        QTest::addColumn<QByteArray>("dataHome");
        QTest::addColumn<QString>("folder");
        QTest::newRow("absolute") << QByteArray("/srv/data") << "/srv/data/Varnok";
        QTest::newRow("unset") << QByteArray() << "/home/p/.local/share/Varnok";
        QTest::newRow("relative") << QByteArray("shared/xdg") << "/home/p/.local/share/Varnok";
        QTest::newRow("dot") << QByteArray("./xdg") << "/home/p/.local/share/Varnok";
        QTest::newRow("bytes kept") << QByteArray("/srv/\xB2\xD6") << "/srv/\\xB2\\xD6/Varnok";
    }

    void dataFolderFollowsTheXdgRules() {
        QFETCH(QByteArray, dataHome);
        QFETCH(QString, folder);
        QCOMPARE(ShownPath(UserDataFolder(dataHome, "/home/p", QStringLiteral("Varnok"))), folder);
    }
};

QTEST_GUILESS_MAIN(TestPathBytes)
#include "test_pathbytes.moc"
