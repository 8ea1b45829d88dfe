// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program as the desktop starts it: a stash file named on the command
// line or dropped on the window, where the item database lives, what
// `varnok --help` says, and the files that `cmake --install` puts in place for
// the menu, the icon theme, the file type, the software centre and `man`.

#include "app/commandline.h"
#include "core/fileat.h"
#include "core/itemdatabase.h"
#include "core/pathbytes.h"
#include "document/datafolder.h"
#include "grid/stashgrid.h"
#include "tests/support/formtestsupport.h"
#include "tests/support/testpass.h"
#include "tests/support/unprivileged.h"
#include "ui/form1.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnok;
using namespace varnok::test;

namespace {

// What the user sees of the main window after an open.
struct Seen {
    QStringList Messages;
    QString Path;
    QList<QStringList> Rows;
    bool ClearEnabled = false;
    bool InsertEnabled = false;
    friend bool operator==(const Seen &, const Seen &) = default;
};

Seen SeenOn(const Form1 &form, const RecordingUserDialogs &dialogs) {
    return {Said(dialogs.Messages), form.TXT_fn->text(), Rows(form.LV_stash), form.Cmd_clear->isEnabled(),
            form.Cmd_insert->isEnabled()};
}

char *ToString(const Seen &seen) {
    return QTest::toString(QStringLiteral("messages %1; path %2; %3 rows; clear %4, import %5")
                               .arg(seen.Messages.join(u'/'), seen.Path)
                               .arg(seen.Rows.size())
                               .arg(seen.ClearEnabled)
                               .arg(seen.InsertEnabled));
}

QMimeData *Urls(const QList<QUrl> &urls) {
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

QMimeData *Text(const QString &text) {
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

// Runs a program to the end; its exit code and everything it printed.
struct Ran {
    int ExitCode = -1;
    QString Output;
};

Ran Run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {-1, QStringLiteral("%1 did not run: %2").arg(program, process.errorString())};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

const QString AppId = QStringLiteral(VARNOK_APP_ID);

// The environment of a program that answers on the terminal: no display.
QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// The text of an installed file, unpacked when it is gzipped.
QString InstalledText(const QString &path) {
    if (path.endsWith(QLatin1String(".gz")))
        return Run(QStringLiteral("gzip"), {QStringLiteral("-dc"), path}).Output;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The options and arguments that `--help` lists: the first column of its
// "Options:" and "Arguments:" sections, without the options' values.
QStringList HelpOptions(const QString &help) {
    QStringList names;
    bool inList = false;
    for (const QString &line : help.split(u'\n')) {
        if (line == QLatin1String("Options:") || line == QLatin1String("Arguments:"))
            inList = true;
        else if (line.trimmed().isEmpty())
            inList = false;
        else if (inList && line.startsWith(QLatin1String("  ")) && line.at(2) != u' ')
            for (const QString &name :
                 line.mid(2).section(QStringLiteral("  "), 0, 0).split(QStringLiteral(", ")))
                names << name.section(u' ', 0, 0);
    }
    names.sort();
    return names;
}

// The options and arguments that the manual page's OPTIONS section lists: the
// tag line after each .TP, its font macro and troff escapes taken away.
QStringList ManualPageOptions(const QString &page) {
    QStringList names;
    const QStringList lines = page.split(u'\n');
    bool inOptions = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String(".SH")))
            inOptions = lines[i] == QLatin1String(".SH OPTIONS");
        else if (inOptions && lines[i] == QLatin1String(".TP") && i + 1 < lines.size()) {
            QString tag = lines[i + 1].section(u' ', 1);
            tag.replace(QLatin1String("\\-"), QLatin1String("-")).remove(u'"');
            names << tag.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        }
    }
    names.sort();
    return names;
}

// The newest version and its date, as one installed file states them.
struct Stamp {
    QString Version;
    QString Date; // yyyy-MM-dd
};

Stamp StampOf(const QString &kind, const QString &text) {
    const auto first = [&](const char *pattern) {
        return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::MultilineOption)
            .match(text);
    };
    if (kind == QLatin1String("man")) {
        const auto th = first(R"re(^\.TH VARNOK 1 "([^"]*)" "Varnok ([^"]*)")re");
        return {th.captured(2), th.captured(1)};
    }
    if (kind == QLatin1String("metainfo")) {
        const auto release = first(R"re(<release version="([^"]*)" date="([^"]*)")re");
        return {release.captured(1), release.captured(2)};
    }
    // The Debian changelog: its first entry's heading and the trailer below it.
    const auto heading = first(R"re(^varnok \(([^)]*)\))re");
    const auto trailer = first(R"re(^ -- .*>  (.*)$)re");
    return {heading.captured(1),
            QDateTime::fromString(trailer.captured(1), Qt::RFC2822Date).date().toString(Qt::ISODate)};
}

} // namespace

namespace QTest {
template <> char *toString(const Seen &seen) {
    return ToString(seen);
}
} // namespace QTest

class TestDesktop : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix; // where this build is installed for the desktop file checks
    QString m_installLog;

private slots:
    void init() {
        VARNOK_SLOW_CASES("ignoredHangUpStaysIgnored", "helpNamesTheDatabaseFolder",
                          "endSignalsCloseAsTheWindowDoes");
    }
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("Varnok"));
        QVERIFY(m_prefix.isValid());
        const Ran install =
            Run(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(VARNOK_BUILD_DIR),
                                                QStringLiteral("--prefix"), m_prefix.path()});
        m_installLog = install.Output;
        QVERIFY2(install.ExitCode == 0, qPrintable(install.Output));
        // The file type below is looked up in the installed files alone.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_prefix.filePath(QStringLiteral("share"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_prefix.filePath(QStringLiteral("nohome"))));
    }

    // ---- A stash file given at start ---------------------------------------

    // Everything after "--" is a file name, taken out before the toolkit
    // sees the arguments; what comes before is left as it was.
    void fileArgumentsAfterDashes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("no dashes") << QStringList{"a.vlk"} << QStringList{"a.vlk"} << QStringList();
        QTest::newRow("a style sheet option as a name")
            << QStringList{"--", "-stylesheet=x.vlk"} << QStringList() << QStringList{"-stylesheet=x.vlk"};
        QTest::newRow("options before, names after")
            << QStringList{"-style", "fusion", "--", "-reverse", "--help"} << QStringList{"-style", "fusion"}
            << QStringList{"-reverse", "--help"};
        QTest::newRow("a second -- is a name")
            << QStringList{"--", "--"} << QStringList() << QStringList{"--"};
        QTest::newRow("nothing after") << QStringList{"b.vlk", "--"} << QStringList{"b.vlk"} << QStringList();
    }

    void fileArgumentsAfterDashes() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, left);
        QFETCH(QStringList, files);
        QList<QByteArray> storage{"varnok"};
        for (const QString &arg : args)
            storage.append(arg.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &arg : storage)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int argc = int(storage.size());
        // --help after "--" is a name, so the program still needs its window.
        QCOMPARE(AnswersOnTerminal(argc, argv.data()), false);
        QCOMPARE(TakeFileArguments(argc, argv.data()), files);
        QStringList remaining;
        for (int i = 1; i < argc; ++i)
            remaining.append(QString::fromUtf8(argv[size_t(i)]));
        QCOMPARE(remaining, left);
        QCOMPARE(argv[size_t(argc)], nullptr);
    }

    // The file is opened as the open command opens the file its dialog
    // returns: the same messages, path, rows and commands.
    void fileArgumentOpensAsTheOpenCommand_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("good stash") << OneRuneStash() << true << QStringList{"Zelk|共有1件物品"} << 1 << true;
        QTest::newRow("empty stash") << EmptyStash() << true << QStringList{"Zelk|共有0件物品"} << 0 << true;
        QTest::newRow("count wrong") << StashFile(2, {RuneRecord(3, 4)}) << true
                                     << QStringList{"Zelk|格式错误"} << 0 << false;
        QTest::newRow("no magic") << QByteArray("XM\x01\x00", 4) << true << QStringList{"Zelk|格式错误"} << 0
                                  << false;
        QTest::newRow("missing file")
            << QByteArray() << false << QStringList{"Zelk|文件不存在"} << 0 << false;
    }

    void fileArgumentOpensAsTheOpenCommand() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        QFETCH(QStringList, messages);
        QFETCH(int, rows);
        QFETCH(bool, enabled);
        TempAppDir dir;
        const QString path = dir.File(QStringLiteral("given.vlk"));
        if (exists)
            QVERIFY(dir.Write(QStringLiteral("given.vlk"), bytes));

        RecordingUserDialogs viaArgument;
        std::unique_ptr<Form1> started = StartMainWindow(dir);
        QVERIFY(started);
        started->OpenStashFile(path);
        const Seen argument = SeenOn(*started, viaArgument);
        QCOMPARE(argument.Messages, messages);
        QCOMPARE(argument.Rows.size(), rows);
        QCOMPARE(argument.ClearEnabled, enabled);
        QCOMPARE(argument.InsertEnabled, enabled);
        QCOMPARE(argument.Path, exists ? path : QString());
        QVERIFY(started->isVisible());

        RecordingUserDialogs viaDialog;
        std::unique_ptr<Form1> clicked = StartMainWindow(dir);
        QVERIFY(clicked);
        OpenThroughFileDialog(*clicked, viaDialog, path);
        QCOMPARE(argument, SeenOn(*clicked, viaDialog));
    }

    void fileArgumentShowsItsItemsAndCrosses() {
        TempAppDir dir;
        QVERIFY(dir.Write(QStringLiteral("two.vlk"), TwoRuneStash()));
        RecordingUserDialogs dialogs;
        std::unique_ptr<Form1> form = StartMainWindow(dir);
        QVERIFY(form);
        form->SSTab1->setCurrentIndex(1);
        form->OpenStashFile(dir.File(QStringLiteral("two.vlk")));
        QCOMPARE(Rows(form->LV_stash), StashRows({{2, 1}, {10, 11}}));
        QCOMPARE(form->SSTab1->currentIndex(), 0);
        const QImage picture = form->Pic_stash->grab().toImage();
        const QPoint origin = form->Pic_stash->contentsRect().topLeft();
        QVERIFY(CellHasInk(picture, origin, 2, 1));
        QVERIFY(!CellHasInk(picture, origin, 1, 2));
    }

    // ---- A file dropped on the window --------------------------------------

    void dropOpensOneLocalFileOnly_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::newRow("one local file") << "one" << true;
        QTest::newRow("two local files") << "two" << false;
        QTest::newRow("web address") << "web" << false;
        QTest::newRow("text naming the file") << "text" << false;
        QTest::newRow("no urls") << "none" << false;
    }

    void dropOpensOneLocalFileOnly() {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        TempAppDir dir;
        QVERIFY(dir.Write(QStringLiteral("a.vlk"), OneRuneStash()));
        QVERIFY(dir.Write(QStringLiteral("b.vlk"), EmptyStash()));
        const QString path = dir.File(QStringLiteral("a.vlk"));
        QMimeData *data = nullptr;
        if (kind == QLatin1String("one"))
            data = Urls({QUrl::fromLocalFile(path)});
        else if (kind == QLatin1String("two"))
            data = Urls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(dir.File(QStringLiteral("b.vlk")))});
        else if (kind == QLatin1String("web"))
            data = Urls({QUrl(QStringLiteral("https://example.org/a.vlk"))});
        else if (kind == QLatin1String("text"))
            data = Text(path);
        else
            data = Urls({});
        const std::unique_ptr<QMimeData> owned(data);

        RecordingUserDialogs dialogs;
        std::unique_ptr<Form1> form = StartMainWindow(dir);
        QVERIFY(form);
        const QPoint onList = form->LV_stash->mapTo(form.get(), form->LV_stash->rect().center());
        QDragEnterEvent enter(onList, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(form.get(), &enter);
        QCOMPARE(enter.isAccepted(), opens);
        QDropEvent drop(QPointF(onList), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QApplication::sendEvent(form.get(), &drop);
        QCOMPARE(drop.isAccepted(), opens);
        // The open runs once the drop has returned to the program that dragged.
        QVERIFY(dialogs.Messages.isEmpty());
        QCoreApplication::processEvents();
        const Seen expected =
            opens ? Seen{{"Zelk|共有1件物品"}, path, StashRows({{0, 0}}), true, true} : Seen{};
        QCOMPARE(SeenOn(*form, dialogs), expected);
    }

    // ---- File names that are not UTF-8 ---------------------------------------

    // The names the toolkit decodes are given back with the system's bytes.
    void argumentsKeepTheirBytes_data() {
        QTest::addColumn<QList<QByteArray>>("raw");
        QTest::addColumn<QList<QByteArray>>("positional"); // what the parser kept of them
        QTest::newRow("UTF-8") << QList<QByteArray>{"/tmp/仓库.vlk"} << QList<QByteArray>{"/tmp/仓库.vlk"};
        QTest::newRow("GBK") << QList<QByteArray>{"/tmp/\xB2\xD6.vlk"}
                             << QList<QByteArray>{"/tmp/\xB2\xD6.vlk"};
        QTest::newRow("0xFF after an option")
            << QList<QByteArray>{"--reverse", "mine\xFF.vlk"} << QList<QByteArray>{"mine\xFF.vlk"};
        QTest::newRow("the decoy's name and the real one")
            << QList<QByteArray>{"a\xEF\xBF\xBD", "a\xFF"} << QList<QByteArray>{"a\xEF\xBF\xBD", "a\xFF"};
    }

    void argumentsKeepTheirBytes() {
        QFETCH(QList<QByteArray>, raw);
        QFETCH(QList<QByteArray>, positional);
        QStringList decoded;
        QStringList exact;
        for (const QByteArray &argument : positional) {
            decoded << QFile::decodeName(argument);
            exact << PathFromBytes(argument);
        }
        QCOMPARE(ExactArguments(decoded, raw), exact);

        QList<QByteArray> storage{"varnok", "--"};
        storage += raw;
        std::vector<char *> argv;
        for (QByteArray &argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int argc = int(storage.size());
        QStringList taken;
        for (const QByteArray &argument : raw)
            taken << PathFromBytes(argument);
        QCOMPARE(TakeFileArguments(argc, argv.data()), taken);
    }

    // A stash whose name is not UTF-8 opens from the command line and by a
    // drop, byte for byte, and shows with its foreign bytes marked; the open
    // dialog, which cannot give such a name back, is refused with a message,
    // and never opens the file whose name has U+FFFD in their place.
    void byteNamesOpenTheFileItself_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("opens");
        const QByteArray gbk("\xB2\xD6\xBF\xE2.vlk"); // "仓库" in GBK
        const QByteArray ff("mine\xFF.vlk");
        for (const char *how : {"argument", "drop", "dialog"}) {
            const bool dialog = QByteArray(how) == "dialog";
            QTest::addRow("GBK, %s", how) << gbk << how << !dialog;
            QTest::addRow("0xFF beside a decoy, %s", how) << ff << how << !dialog;
            QTest::addRow("UTF-8, %s", how) << QByteArray("仓库.vlk") << how << true;
        }
    }

    void byteNamesOpenTheFileItself() {
        QFETCH(QByteArray, name);
        QFETCH(QString, how);
        QFETCH(bool, opens);
        TempAppDir dir;
        const QByteArray bytes = QFile::encodeName(dir.Path()) + '/' + name;
        {
            const QByteArray stash = OneRuneStash();
            const FileDescriptor made(
                ::open(bytes.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
            QVERIFY(made.valid() &&
                    ::write(made.get(), stash.constData(), size_t(stash.size())) == stash.size());
        }
        // The temporary folder's own clean-up cannot spell the name.
        const auto removed = qScopeGuard([&bytes] { ::unlink(bytes.constData()); });
        // What the toolkit's decoding names: another user's file.
        const QByteArray decoy = QFile::encodeName(QFile::decodeName(bytes));
        if (decoy != bytes)
            QVERIFY(WriteBytes(QFile::decodeName(decoy), EmptyStash()));

        RecordingUserDialogs dialogs;
        std::unique_ptr<Form1> form = StartMainWindow(dir);
        QVERIFY(form);
        if (how == u"argument") {
            form->OpenStashFile(AbsolutePath(ExactArguments({QFile::decodeName(bytes)}, {bytes}).first()));
        } else if (how == u"drop") {
            QMimeData data;
            data.setData(QStringLiteral("text/uri-list"), "file://" + bytes.toPercentEncoding("/") + "\r\n");
            const QPoint onList = form->LV_stash->mapTo(form.get(), form->LV_stash->rect().center());
            QDragEnterEvent enter(onList, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            enter.setAccepted(false);
            QApplication::sendEvent(form.get(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(onList), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &drop);
            QCoreApplication::processEvents();
        } else {
            OpenThroughFileDialog(*form, dialogs, QFile::decodeName(bytes));
        }
        const Seen seen = SeenOn(*form, dialogs);
        if (opens) {
            const Seen expected{
                {"Zelk|共有1件物品"}, ShownPath(PathFromBytes(bytes)), StashRows({{0, 0}}), true, true};
            QCOMPARE(seen, expected);
            QVERIFY(!form->TXT_fn->text().contains(QChar(QChar::ReplacementCharacter)));
            return;
        }
        QCOMPARE(seen.Messages.size(), 1);
        QVERIFY2(seen.Messages.first().contains(QStringLiteral("不是 UTF-8")),
                 qPrintable(seen.Messages.first()));
        QCOMPARE(seen.Path, QString());
        QVERIFY(seen.Rows.isEmpty());
    }

    // ---- Where the item database lives -------------------------------------

    // A database.txt beside the program is the database; only where there is
    // none and the program's folder may not be written is the data folder used.
    void databaseFolderFollowsTheProgramFolder_data() {
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("fileWritable");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("readOnly");
        const QString program = QStringLiteral("/opt/games/varnok");
        const QString data = QStringLiteral("/home/player/.local/share/Varnok");
        QTest::newRow("portable or build tree") << true << false << false << program << true << false;
        QTest::newRow("installed") << false << false << false << data << false << false;
        QTest::newRow("file beside, folder read-only: written in place")
            << false << true << true << program << true << false;
        QTest::newRow("file beside, read-only") << false << true << false << program << true << true;
        QTest::newRow("read-only file in a writable folder")
            << true << true << false << program << true << true;
        QTest::newRow("file beside in a writable folder") << true << true << true << program << true << false;
    }

    // The open dialog's first folder follows it too: beside the program, or
    // the user's home rather than the hidden data folder.
    void databaseFolderFollowsTheProgramFolder() {
        QFETCH(bool, folderWritable);
        QFETCH(bool, present);
        QFETCH(bool, fileWritable);
        QFETCH(QString, expected);
        QFETCH(bool, beside);
        QFETCH(bool, readOnly);
        QStringList asked;
        const auto answer = [&](bool value) {
            return [&asked, value](const QString &path) {
                asked << path;
                return value;
            };
        };
        const DataFolder folder = ChooseDataFolder(
            QStringLiteral("/opt/games/varnok"), QStringLiteral("/home/player/.local/share/Varnok"),
            {answer(folderWritable), answer(present), answer(fileWritable)});
        QCOMPARE(folder.Path, expected);
        QCOMPARE(folder.BesideProgram, beside);
        QCOMPARE(folder.ReadOnly, readOnly);
        // Only the program's folder and the file in it are looked at.
        for (const QString &path : asked)
            QVERIFY2(path == QStringLiteral("/opt/games/varnok") ||
                         path == QStringLiteral("/opt/games/varnok/database.txt"),
                     qPrintable(path));
        QCOMPARE(FirstOpenFolder(folder, QStringLiteral("/home/player")),
                 beside ? QStringLiteral("/opt/games/varnok") : QStringLiteral("/home/player"));
    }

    // Root may write anywhere; a program under /usr still keeps no user data there.
    void systemFoldersAreNeverTheDataFolder_data() {
        QTest::addColumn<QString>("dir");
        QTest::newRow("/usr/bin") << "/usr/bin";
        QTest::newRow("/usr/local/bin") << "/usr/local/bin";
        QTest::newRow("/usr") << "/usr";
        QTest::newRow("/usr/bin/../bin") << "/usr/bin/../bin";
    }

    void systemFoldersAreNeverTheDataFolder() {
        QFETCH(QString, dir);
        QVERIFY(!ProgramFolderWritable(dir));
    }

    void ownFolderIsWritable() {
        QTemporaryDir dir;
        QVERIFY(ProgramFolderWritable(dir.path()));
        QVERIFY(!ProgramFolderWritable(dir.filePath(QStringLiteral("missing"))));
    }

    void missingDataFolderIsMade() {
        QTemporaryDir home;
        const DataFolder folder{home.filePath(QStringLiteral(".local/share/Varnok")), false};
        QVERIFY(MakeDataFolder(folder));
        QVERIFY(QFileInfo(folder.Path).isDir());
        // Every folder made is the user's alone.
        for (const char *made : {".local", ".local/share", ".local/share/Varnok"})
            QCOMPARE(QFileInfo(home.filePath(QString::fromLatin1(made))).permissions(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        QVERIFY(MakeDataFolder(folder)); // already there
    }

    // A data folder that is not the user's own is named at start with the
    // reason; its database is then read-only. One beside the program is the
    // program's own business and not weighed here.
    void dataFolderNotTheUsersIsNamed_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QString>("why"); // empty: no message
        QTest::newRow("the user's own, 0700") << "0700" << false << "";
        QTest::newRow("the user's own, 0755") << "0755" << false << "";
        QTest::newRow("others may write it") << "0777" << false << "其他用户可以写入文件夹";
        QTest::newRow("its group may write it, another user in the group")
            << "group" << false << "其他用户可以写入文件夹";
        QTest::newRow("another user may write it by its access list")
            << "acl" << false << "其他用户可以写入文件夹";
        QTest::newRow("a link to a folder of the user's") << "link" << false << "是符号链接或者不是文件夹";
        QTest::newRow("another user's") << "other" << false << "属于另一个用户";
        QTest::newRow("beside the program, others may write it") << "0777" << true << "";
    }

    void dataFolderNotTheUsersIsNamed() {
        QFETCH(QString, fault);
        QFETCH(bool, beside);
        QFETCH(QString, why);
        if ((fault == u"other" || fault == u"group") && ::geteuid() != 0)
            QSKIP("giving a folder to another user or group needs root");
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("Varnok"));
        const QByteArray native = QFile::encodeName(folder);
        QVERIFY(QDir().mkpath(folder));
        if (fault == u"link") {
            const QString elsewhere = tmp.filePath(QStringLiteral("home"));
            QVERIFY(QDir().rename(folder, elsewhere));
            QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
        } else if (fault == u"acl") {
            QCOMPARE(::chmod(native.constData(), 0700), 0);
            QCOMPARE(QProcess::execute(QStringLiteral("setfacl"),
                                       {QStringLiteral("-m"), QStringLiteral("u:daemon:rwx"), folder}),
                     0);
        } else if (fault == u"other") {
            QCOMPARE(::chown(native.constData(), UnprivilegedUid(), UnprivilegedGid()), 0);
        } else if (fault == u"group") {
            // nogroup is the primary group of nobody.
            QCOMPARE(::chown(native.constData(), 0, 65534), 0);
            QCOMPARE(::chmod(native.constData(), 0770), 0);
        } else {
            QCOMPARE(::chmod(native.constData(), mode_t(fault.toInt(nullptr, 8))), 0);
        }
        const QString refusal = DataFolderRefusal(DataFolder{folder, beside, false});
        // The start makes the database read-only for the session for the same reason.
        QCOMPARE(DatabaseReadOnlyReason(DataFolder{folder, beside, false}), refusal);
        if (beside) // beside the program, only a file the user may not write is read-only
            QCOMPARE(DatabaseReadOnlyReason(DataFolder{folder, true, true}),
                     ReadOnlyDatabaseText(DataFolder{folder, true, true}));
        if (why.isEmpty()) {
            QCOMPARE(refusal, QString());
            return;
        }
        QVERIFY2(refusal.contains(why) && refusal.contains(QStringLiteral("“%1”").arg(folder)) &&
                     refusal.contains(folder + QStringLiteral("/database.txt")) &&
                     refusal.contains(QStringLiteral("只读")),
                 qPrintable(refusal));
    }

    // The real program, run by an unprivileged user from a folder that user
    // may write or not, with or without a database.txt there that the user may
    // write or not, says in --help which database it uses.
    void helpNamesTheDatabaseFolder_data() {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<int>("fileMode"); // -1: no database.txt beside the program
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("dataHome"); // XDG_DATA_HOME: "unset", "absolute", "relative" or "empty"
        const QString portable = QStringLiteral("(beside the program: a portable copy or a build tree)");
        const QString readOnly = QStringLiteral("(beside the program, read-only for this session");
        const QString data = QStringLiteral("(in your data folder");
        QTest::newRow("writable program folder") << true << -1 << true << portable << "unset";
        QTest::newRow("read-only program folder") << false << -1 << false << data << "unset";
        QTest::newRow("read-only program folder, writable file")
            << false << 0644 << true << portable << "unset";
        QTest::newRow("read-only program folder, read-only file")
            << false << 0444 << true << readOnly << "unset";
        QTest::newRow("writable program folder, read-only file")
            << true << 0444 << true << readOnly << "unset";
        QTest::newRow("read-only program folder, XDG_DATA_HOME given")
            << false << -1 << false << data << "absolute";
        // The XDG rules: a relative or empty value is ignored.
        QTest::newRow("read-only program folder, relative XDG_DATA_HOME")
            << false << -1 << false << data << "relative";
        QTest::newRow("read-only program folder, empty XDG_DATA_HOME")
            << false << -1 << false << data << "empty";
    }

    void helpNamesTheDatabaseFolder() {
        QFETCH(bool, writable);
        QFETCH(int, fileMode);
        QFETCH(bool, beside);
        QFETCH(QString, why);
        QFETCH(QString, dataHome);
        VARNOK_SKIP_UNLESS_UNPRIVILEGED_CHILD();
        QTemporaryDir tmp;
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 0755) == 0);
        const QString programDir = tmp.filePath(QStringLiteral("program"));
        const QString home = tmp.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(programDir) && QDir().mkpath(home));
        const QString program = programDir + QStringLiteral("/varnok");
        QVERIFY(QFile::copy(QStringLiteral(VARNOK_PROGRAM), program));
        QVERIFY(GiveToUnprivileged(program, 0755) && GiveToUnprivileged(home, 0755));
        const QString besideFile = programDir + QStringLiteral("/database.txt");
        const QByteArray held = QByteArray("\xEF\xBB\xBF") + "a|1X1|b|00\r\n";
        if (fileMode >= 0) {
            QFile file(besideFile);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(held) == held.size());
            file.close();
            QVERIFY(GiveToUnprivileged(besideFile, mode_t(fileMode)));
        }
        QVERIFY(GiveToUnprivileged(programDir, writable ? 0755 : 0555));

        QProcessEnvironment env = UnprivilegedEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        const QString absoluteHome = tmp.filePath(QStringLiteral("xdg"));
        if (dataHome != u"unset")
            env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome == u"absolute"   ? absoluteHome
                                                        : dataHome == u"relative" ? QStringLiteral("xdg")
                                                                                  : QString());
        env.remove(QStringLiteral("DISPLAY")); // the answer needs no display
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const UnprivilegedRun run = RunUnprivileged(program, {QStringLiteral("--help")}, env);
        ::chmod(QFile::encodeName(programDir).constData(), 0755);
        QVERIFY2(run.Finished, qPrintable(run.Failure));
        const Ran help{run.ExitCode, QString::fromUtf8(run.Out + run.Err)};
        QVERIFY2(help.ExitCode == 0, qPrintable(help.Output));
        const QString dataFolder = dataHome == u"absolute" ? absoluteHome + QStringLiteral("/Varnok")
                                                           : home + QStringLiteral("/.local/share/Varnok");
        const QString database = beside ? besideFile : dataFolder + QStringLiteral("/database.txt");
        QVERIFY2(help.Output.contains(QStringLiteral("Item database: ") + database + u'\n' + why),
                 qPrintable(help.Output));
        // --help only tells; nothing is made or changed for it.
        if (fileMode < 0) {
            QVERIFY(!QFileInfo::exists(database));
        } else {
            QFile file(besideFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), held);
        }
    }

    void endSignalsCloseAsTheWindowDoes_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM (logout, shutdown)") << int(SIGTERM);
        QTest::newRow("SIGHUP (terminal gone)") << int(SIGHUP);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    }

    // The signal ends the program through the window's own close: its exit
    // save runs (the seeded file gets its CR LF) and the program exits normally.
    void endSignalsCloseAsTheWindowDoes() {
        QFETCH(int, signal);
        QTemporaryDir tmp;
        const QString program = tmp.filePath(QStringLiteral("varnok"));
        QVERIFY(QFile::copy(QStringLiteral(VARNOK_PROGRAM), program));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("data")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, {});
        QVERIFY(process.waitForStarted());
        const QString database = tmp.filePath(QStringLiteral("database.txt"));
        // Seeded by the start, after the signals are caught: a signal from here on
        // waits for the window's event loop.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(database), 10000);
        QCOMPARE(process.state(), QProcess::Running);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QFile file(database);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), DatabaseBytes(SeedRecordText() + QStringLiteral("\r\n")));
    }

    // Started under nohup, the program outlives its terminal; it still ends
    // on SIGTERM as the window's close does.
    void ignoredHangUpStaysIgnored() {
        QTemporaryDir tmp;
        const QString program = tmp.filePath(QStringLiteral("varnok"));
        QVERIFY(QFile::copy(QStringLiteral(VARNOK_PROGRAM), program));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("data")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
        process.start(program, {});
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(tmp.filePath(QStringLiteral("database.txt"))), 10000);
        ::kill(pid_t(process.processId()), SIGHUP);
        QVERIFY(!process.waitForFinished(1500));
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    // A copy of the program in a folder named in bytes keeps its database
    // beside itself, in that very folder.
    void programFolderIsItsBytes() {
        QTemporaryDir tmp;
        const QByteArray folder = QFile::encodeName(tmp.path()) + "/port\xB2\xD6";
        const auto removed = qScopeGuard([&folder] {
            ::unlink((folder + "/varnok").constData());
            ::rmdir(folder.constData());
        });
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        QFile original(QStringLiteral(VARNOK_PROGRAM));
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray program = original.readAll();
        {
            const FileDescriptor copy(
                ::open((folder + "/varnok").constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0755));
            QVERIFY(copy.valid() &&
                    ::write(copy.get(), program.constData(), size_t(program.size())) == program.size());
        }
        // Started by a name the toolkit can spell; the system knows its folder by bytes.
        const QString link = tmp.filePath(QStringLiteral("run"));
        QCOMPARE(::symlink((folder + "/varnok").constData(), QFile::encodeName(link).constData()), 0);
        const Ran help = Run(link, {QStringLiteral("--help")}, WithoutDisplay());
        QVERIFY2(help.ExitCode == 0, qPrintable(help.Output));
        QVERIFY2(help.Output.contains(QStringLiteral("Item database: ") + tmp.path() +
                                      QStringLiteral("/port\\xB2\\xD6/database.txt\n(beside the program")),
                 qPrintable(help.Output));
    }

    // The window's start reads the database.txt of a folder named in bytes,
    // and leaves it as it is (the seed is for a missing one only).
    void databaseInAFolderNamedInBytesIsTheUsers() {
        QTemporaryDir tmp;
        const QByteArray folder = QFile::encodeName(tmp.path()) + "/port\xB2\xD6";
        const QByteArray file = folder + "/database.txt";
        const auto removed = qScopeGuard([&] {
            ::unlink(file.constData());
            ::rmdir(folder.constData());
        });
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        const QByteArray held = DatabaseBytes(QStringLiteral("我的|1X1|自己的|0011\r\n"));
        {
            const FileDescriptor made(
                ::open(file.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
            QVERIFY(made.valid() &&
                    ::write(made.get(), held.constData(), size_t(held.size())) == held.size());
        }
        RecordingUserDialogs dialogs;
        Form1 form(PathFromBytes(folder));
        QVERIFY(form.Form_Load());
        QCOMPARE(form.LV_database->model()->rowCount(), 1);
        QCOMPARE(form.LV_database->model()->index(0, 0).data().toString(), QStringLiteral("我的"));
        QByteArray now(held.size() + 16, '\0');
        const FileDescriptor read(::open(file.constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(read.valid());
        now.truncate(::read(read.get(), now.data(), size_t(now.size())));
        QCOMPARE(now, held);
    }

    void versionAnswersOnTheTerminal() {
        const Ran version =
            Run(QStringLiteral(VARNOK_PROGRAM), {QStringLiteral("--version")}, WithoutDisplay());
        QCOMPARE(version.ExitCode, 0);
        QCOMPARE(version.Output, QStringLiteral("Varnok " VARNOK_VERSION "\n"));
    }

    // The manual page lists the options and the argument that --help lists, no more, no fewer.
    void manualPageListsTheOptionsOfHelp() {
        const Ran help = Run(QStringLiteral(VARNOK_PROGRAM), {QStringLiteral("--help")}, WithoutDisplay());
        QVERIFY2(help.ExitCode == 0, qPrintable(help.Output));
        const QStringList options = HelpOptions(help.Output);
        QVERIFY2(options.contains(QStringLiteral("--version")) && options.contains(QStringLiteral("file")),
                 qPrintable(options.join(u' ')));
        const QString page = InstalledText(m_prefix.filePath(QStringLiteral("share/man/man1/varnok.1.gz")));
        QCOMPARE(ManualPageOptions(page), options);
    }

    // One version and its release date, CMake's project(): what `--version`
    // says is what the manual page, the AppStream release and the Debian
    // changelog's newest entry say.
    void installedFilesStateTheVersion_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::newRow("manual page") << "man"
                                     << "share/man/man1/varnok.1.gz";
        QTest::newRow("AppStream release") << "metainfo"
                                           << "share/metainfo/" + AppId + ".metainfo.xml";
        QTest::newRow("Debian changelog") << "changelog"
                                          << "share/doc/varnok/changelog.gz";
    }

    void installedFilesStateTheVersion() {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        const Stamp stamp = StampOf(kind, InstalledText(m_prefix.filePath(file)));
        QCOMPARE(stamp.Version, QStringLiteral(VARNOK_VERSION));
        QCOMPARE(stamp.Date, QStringLiteral(VARNOK_RELEASE_DATE));
    }

    // ---- What `cmake --install` puts in place ------------------------------

    void installedFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("program") << "bin/varnok";
        QTest::newRow("command line") << "bin/varnok-cli";
        QTest::newRow("command line's manual page") << "share/man/man1/varnok-cli.1.gz";
        QTest::newRow("command line's completion") << "share/bash-completion/completions/varnok-cli";
        QTest::newRow("menu entry") << "share/applications/" + AppId + ".desktop";
        QTest::newRow("metainfo") << "share/metainfo/" + AppId + ".metainfo.xml";
        QTest::newRow("file type") << "share/mime/packages/" + AppId + ".xml";
        QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/" + AppId + ".svg";
        QTest::newRow("manual page") << "share/man/man1/varnok.1.gz";
        QTest::newRow("copyright") << "share/doc/varnok/copyright";
        QTest::newRow("Debian changelog") << "share/doc/varnok/changelog.gz";
        QTest::newRow("lintian overrides") << "share/lintian/overrides/varnok";
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size)))
                << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
    }

    void installedFiles() {
        QFETCH(QString, file);
        QVERIFY2(QFileInfo(m_prefix.filePath(file)).isFile(), qPrintable(m_installLog));
    }

    void iconPixelSizes_data() {
        QTest::addColumn<int>("size");
        for (int size : {32, 48, 256})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    // Each picture has its size, the grid's light lines and a red cross in
    // the top-left cell, and is transparent around the rounded tile.
    void iconPixelSizes() {
        QFETCH(int, size);
        const QImage icon(
            m_prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId)));
        QCOMPARE(icon.size(), QSize(size, size));
        QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
        // The centre of cell (0, 0) on the 64-unit canvas is at 17, 17: a cross.
        const QColor cross = icon.pixelColor(qRound(17.0 * size / 64), qRound(17.0 * size / 64));
        QVERIFY2(cross.red() > 150 && cross.green() < 140, qPrintable(cross.name()));
        // The centre of cell (1, 0), at 27, 17, is empty: the tile's dark colour.
        const QColor empty = icon.pixelColor(qRound(27.0 * size / 64), qRound(17.0 * size / 64));
        QVERIFY2(empty.lightness() < 80 && empty.alpha() == 255, qPrintable(empty.name()));
    }

    void validators_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::newRow("desktop-file-validate")
            << "desktop-file-validate" << QStringList{} << "share/applications/" + AppId + ".desktop";
        QTest::newRow("appstreamcli validate")
            << "appstreamcli" << QStringList{"validate", "--pedantic", "--no-net"}
            << "share/metainfo/" + AppId + ".metainfo.xml";
    }

    void validators() {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        const QString program = QStandardPaths::findExecutable(tool);
        QVERIFY2(!program.isEmpty(),
                 qPrintable(tool + QStringLiteral(" is missing: bash scripts/install-deps.sh "
                                                  "\"desktop file validators\" desktop-file-utils "
                                                  "appstream")));
        const Ran check = Run(program, arguments << m_prefix.filePath(file));
        QVERIFY2(check.ExitCode == 0, qPrintable(check.Output));
        // desktop-file-validate exits 0 on warnings; they are faults here too.
        QVERIFY2(!check.Output.contains(QStringLiteral("warning"), Qt::CaseInsensitive),
                 qPrintable(check.Output));
    }

    void menuEntryOpensStashFiles() {
        QFile entry(
            m_prefix.filePath(QStringLiteral("share/applications/") + AppId + QStringLiteral(".desktop")));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split(u'\n');
        QVERIFY(lines.contains(QStringLiteral("Exec=varnok %f")));
        QVERIFY(lines.contains(QStringLiteral("Icon=") + AppId));
        QVERIFY(lines.contains(QStringLiteral("MimeType=application/x-varnok-stash;")));
    }

    // The installed file type, read by the desktop's own rules: the name
    // ending, or a stash's start in a file of any name ("JM", then a first
    // record or a count of none); a text that merely starts "JM" is no stash.
    void stashFileType_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("stash");
        QTest::newRow("by name") << "shared.vlk" << QByteArray("anything") << true;
        QTest::newRow("by content") << "shared.bin" << OneRuneStash() << true;
        QTest::newRow("empty list") << "shared.dat" << EmptyStash() << true;
        QTest::newRow("JM later") << "other.dat" << QByteArray("xJM\x01\x00", 5) << false;
        QTest::newRow("jm lower case") << "other.dat" << QByteArray("jm\x01\x00", 4) << false;
        QTest::newRow("text starting JM") << "notes" << QByteArray("JM notes: buy runes\n") << false;
        QTest::newRow("text starting JM, .txt") << "notes.txt" << QByteArray("JMJM\n") << false;
        QTest::newRow("JM and a count, then text") << "other.dat" << QByteArray("JM\x01\x00text", 8) << false;
    }

    void stashFileType() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, stash);
        TempAppDir dir;
        QVERIFY(dir.Write(name, bytes));
        const QMimeType type = QMimeDatabase().mimeTypeForFile(dir.File(name));
        QCOMPARE(type.name() == QLatin1String("application/x-varnok-stash"), stash);
    }
};

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
