// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Faults of the file system and hostile input, seen from the windows: buttons
// are clicked, the dialogs filled and answered as a user does, and afterwards
// the messages and the files are checked byte for byte.

#include "core/itemrecord.h"
#include "document/databasemodel.h"
#include "grid/stashgrid.h"
#include "tests/filesizelimit.h"
#include "tests/support/formtestsupport.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/form3.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace varnok;
using namespace varnok::test;

namespace {

const QString SeedText = QStringLiteral("伊斯|1X1|6号符文|1000A0000500F87CEF03");
const QString OriginItem = QStringLiteral("1000A0000500F87CEF03");

// A record that could not reach database.txt at the end goes to a rescue file
// beside it, or is said to be lost when that cannot be written either.
QStringList WithoutRescueFiles(QStringList names) {
    names.removeIf([](const QString &name) { return name.startsWith(QStringLiteral("database-rescue-")); });
    return names;
}

bool OnlyTheRescueTold(const QList<RecordingUserDialogs::Shown> &messages) {
    return messages.size() == 1 && messages[0].Text.contains(QStringLiteral("条新记录没能写入物品数据库"));
}
constexpr qint64 MiB = 1024 * 1024;

bool SetMode(const QString &path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QByteArray Sha256(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray FileSha256(const QString &path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

// Runs action while this process may write files of at most bytes each: a longer
// write fails with "file too large", as on a full disk, also for root.
template <typename Action> bool UnderSizeLimit(qint64 bytes, Action action) {
    if (bytes < 0) {
        action();
        return true;
    }
    FileSizeLimit limit{rlim_t(bytes)};
    if (!limit.active())
        return false;
    action();
    return true;
}

// A 64 KiB tmpfs mounted on a folder while it lives, so that a write runs out of
// space for real. Mounting needs root; Why() tells why it could not be done.
// The folder is root's own (a tmpfs is made 1777 otherwise, where root writes nothing).
class SmallDisk {
public:
    explicit SmallDisk(const QString &folder) : m_folder(folder) {
        QProcess mount;
        mount.setProcessChannelMode(QProcess::MergedChannels);
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=64k,mode=0700"), QStringLiteral("tmpfs"), folder});
        const bool finished = mount.waitForFinished(10000);
        m_mounted = finished && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        if (!m_mounted)
            m_why = QStringLiteral("a small tmpfs cannot be mounted here: ") + mount.errorString() + u' ' +
                    QString::fromLocal8Bit(mount.readAll()).trimmed();
    }
    ~SmallDisk() {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool Mounted() const { return m_mounted; }
    QString Why() const { return m_why; }

    // Writes one file until the disk has no room left; true when a write did fail.
    bool Fill() const {
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray chunk(4096, 'x');
        for (int i = 0; i < 64; ++i)
            if (filler.write(chunk) != chunk.size())
                return true;
        return false;
    }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_why;
};

// What the import dialog did when the main window's import command ran it.
struct ImportRun {
    bool Opened = false;
    bool OpenAfterCommit = false;
};

void ClickImport(Form3 &dialog) {
    QTest::mouseClick(dialog.Cmd_insert, Qt::LeftButton);
}

// Runs the main window's import command. When the import dialog shows, prepare
// fills it, commit presses its import button, and a dialog still open after
// that is closed with its close button, as the user would.
ImportRun ImportThroughWindow(Form1 &form, const std::function<void(Form3 &)> &prepare,
                              const std::function<void(Form3 &)> &commit = ClickImport) {
    ImportRun run;
    QTimer::singleShot(0, &form, [&] {
        auto *dialog = qobject_cast<Form3 *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        run.Opened = true;
        prepare(*dialog);
        commit(*dialog);
        run.OpenAfterCommit = dialog->isVisible();
        if (run.OpenAfterCommit)
            QTest::mouseClick(dialog->Cmd_close, Qt::LeftButton);
    });
    form.Cmd_insert->click();
    return run;
}

// One copy at cell (x, 0) of whatever the dialog holds.
std::function<void(Form3 &)> OneCopyAt(int x, const QString &data = QString()) {
    return [x, data](Form3 &dialog) {
        dialog.Combo_X->setCurrentIndex(x);
        if (!data.isNull())
            dialog.TXT_data->setPlainText(data);
        dialog.TXT_num->setText(QStringLiteral("1"));
    };
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Varnok")); }

    // ---- The stash file: permissions, files that vanished, links -----------

    void stashWriteRefusedByPermissionsSaysWhy_data() {
        QTest::addColumn<QString>("locked");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file, clear") << "file"
                                               << "clear"
                                               << "：权限不足";
        QTest::newRow("read-only file, import") << "file"
                                                << "import"
                                                << "：权限不足";
    }

    // Root writes anywhere, so the window runs as "nobody" in a child. The
    // message names the file and the cause; the file, the folder and the
    // window stay as they were, and the import dialog stays open.
    void stashWriteRefusedByPermissionsSaysWhy() {
        QFETCH(QString, locked);
        QFETCH(QString, command);
        QFETCH(QString, reason);
        if (MustDropPrivileges()) {
            RerunCurrentTestUnprivileged();
            return;
        }
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        QVERIFY(QDir(dir.Path()).mkdir("stash"));
        const QString folder = dir.File("stash");
        const QString path = dir.File("stash/two.vlk");
        QVERIFY(dir.Write("stash/two.vlk", TwoRuneStash()));
        OpenThroughFileDialog(*form, dialogs, path);
        QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|共有2件物品"});
        dialogs.Messages.clear();
        const QString lockedPath = locked == u"file" ? path : folder;
        QVERIFY(SetMode(lockedPath, locked == u"file" ? 0444 : 0555));

        ImportRun run;
        if (command == u"clear")
            form->Cmd_clear->click();
        else
            run = ImportThroughWindow(*form, OneCopyAt(0));
        QVERIFY(SetMode(lockedPath, locked == u"file" ? 0644 : 0755));

        QCOMPARE(dialogs.Messages.size(), 1);
        QCOMPARE(dialogs.Messages[0].Title, QStringLiteral("Zelk"));
        const QString &text = dialogs.Messages[0].Text;
        QVERIFY2(text.contains(path) && text.contains(reason), qPrintable(text));
        QCOMPARE(dir.Read("stash/two.vlk"), TwoRuneStash());
        QCOMPARE(Entries(folder), QStringList{"two.vlk"});
        QCOMPARE(Rows(form->LV_stash), StashRows({{2, 1}, {10, 11}}));
        QVERIFY(!form->Inserted);
        if (command == u"import")
            QVERIFY(run.Opened && run.OpenAfterCommit);
    }

    void commandOnAFileThatIsGoneSaysSo_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("command");
        QTest::newRow("vanished, import") << false << "import";
        QTest::newRow("a folder in its place, clear") << true << "clear";
        QTest::newRow("a folder in its place, import") << true << "import";
    }

    // Between the open and the command the file went, or a folder took its
    // place: "文件不存在", nothing is created or removed, no reload.
    void commandOnAFileThatIsGoneSaysSo() {
        QFETCH(bool, folder);
        QFETCH(QString, command);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        const QString path = dir.File("stash.vlk");
        QVERIFY(dir.Write("stash.vlk", TwoRuneStash()));
        OpenThroughFileDialog(*form, dialogs, path);
        dialogs.Messages.clear();
        const auto takeAway = [&] {
            QVERIFY(QFile::remove(path));
            if (folder)
                QVERIFY(QDir(dir.Path()).mkdir("stash.vlk"));
        };

        ImportRun run;
        if (command == u"clear") {
            takeAway();
            form->Cmd_clear->click();
        } else {
            // Taken away while the dialog is open, after the window read the file.
            run = ImportThroughWindow(*form, [&](Form3 &dialog) {
                takeAway();
                OneCopyAt(0)(dialog);
            });
            QVERIFY(run.Opened && run.OpenAfterCommit);
        }
        QCOMPARE(Said(dialogs.Messages), QStringList{"|文件不存在"});
        QCOMPARE(QFileInfo(path).isDir(), folder);
        QCOMPARE(QFileInfo::exists(path), folder);
        QVERIFY(Entries(path).isEmpty());
        QCOMPARE(Rows(form->LV_stash), StashRows({{2, 1}, {10, 11}}));
        QCOMPARE(form->TXT_fn->text(), path);
        QVERIFY(!form->Inserted);
    }

    void linksStayLinks_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("stash file behind a link, clear") << "clear";
        QTest::newRow("stash file behind a link, import") << "import";
        QTest::newRow("database.txt behind a link, exit") << "exit";
    }

    // The writes go to the link's target; the link stays a link to it.
    void linksStayLinks() {
        QFETCH(QString, command);
        TempAppDir dir;
        QVERIFY(QDir(dir.Path()).mkdir("real"));
        const bool database = command == u"exit";
        const QString name = database ? QStringLiteral("database.txt") : QStringLiteral("stash.vlk");
        const QString target = dir.File("real/" + name);
        const QString link = dir.File(name);
        QVERIFY(dir.Write("real/" + name, database ? DatabaseBytes(SeedText) : OneRuneStash()));
        QVERIFY(QFile::link(target, link));
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);

        QByteArray expected;
        if (command == u"exit") {
            QVERIFY(AddUnwrittenRecord(*form, {"甲", "2X2", "说明", "0011"}));
            form->Cmd_exit->click();
            QVERIFY(!form->isVisible());
            expected = DatabaseBytes(SeedText + "\r\n甲|2X2|说明|0011\r\n");
        } else {
            OpenThroughFileDialog(*form, dialogs, link);
            dialogs.Messages.clear();
            if (command == u"clear") {
                form->Cmd_clear->click();
                QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|共有0件物品"});
                expected = EmptyStash();
            } else {
                QVERIFY(ImportThroughWindow(*form, OneCopyAt(1)).Opened);
                QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|共有2件物品"});
                QCOMPARE(Rows(form->LV_stash), StashRows({{0, 0}, {1, 0}}));
                expected = StashFile(2, {RuneRecord(0, 0), RuneRecord(1, 0)});
            }
            QCOMPARE(form->TXT_fn->text(), link);
        }
        QCOMPARE(dir.Read("real/" + name), expected);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QCOMPARE(Entries(dir.File("real")), QStringList{name});
        QCOMPARE(dialogs.Questions.size(), 0);
    }

    void importOntoAFileChangedSinceTheOpen_data() {
        QTest::addColumn<QByteArray>("changed");
        QTest::addColumn<bool>("imported");
        QTest::newRow("replaced by a file that is no stash")
            << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8) << false;
        QTest::newRow("emptied to 0 bytes") << QByteArray("") << false;
        QTest::newRow("replaced by another stash") << TwoRuneStash() << true;
    }

    // The import works on the file as it is when the import button is pressed,
    // not as the window read it: a file that is no stash any more is refused
    // and kept; another stash gets the copy after its own records.
    void importOntoAFileChangedSinceTheOpen() {
        QFETCH(QByteArray, changed);
        QFETCH(bool, imported);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        const QString path = dir.File("stash.vlk");
        QVERIFY(dir.Write("stash.vlk", OneRuneStash()));
        OpenThroughFileDialog(*form, dialogs, path);
        dialogs.Messages.clear();

        const ImportRun run = ImportThroughWindow(*form, [&](Form3 &dialog) {
            QVERIFY(dir.Write("stash.vlk", changed));
            OneCopyAt(5)(dialog);
        });
        QVERIFY(run.Opened);
        QVERIFY(!form->Inserted);
        if (imported) {
            QVERIFY(!run.OpenAfterCommit);
            QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|共有3件物品"});
            QCOMPARE(Rows(form->LV_stash), StashRows({{2, 1}, {10, 11}, {5, 0}}));
            QCOMPARE(dir.Read("stash.vlk"),
                     StashFile(3, {RuneRecord(2, 1), RuneRecord(10, 11), RuneRecord(5, 0)}));
            return;
        }
        QVERIFY(run.OpenAfterCommit);
        QCOMPARE(dialogs.Messages.size(), 1);
        QCOMPARE(dialogs.Messages[0].Title, QStringLiteral("Zelk"));
        const QString &text = dialogs.Messages[0].Text;
        QVERIFY2(text.contains(path) && text.contains(QStringLiteral("JM")), qPrintable(text));
        QCOMPARE(dir.Read("stash.vlk"), changed);
        QCOMPARE(Rows(form->LV_stash), StashRows({{0, 0}}));
    }

    // ---- database.txt: unreadable at start, unwritable at exit -------------

    void databaseLockedAsNobody_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("locked");
        QTest::addColumn<QString>("reason");
        QTest::newRow("start: file not readable") << "start"
                                                  << "file"
                                                  << "：权限不足";
        QTest::newRow("start: folder not searchable") << "start"
                                                      << "folder"
                                                      << "：权限不足";
        QTest::newRow("exit: read-only file") << "exit"
                                              << "file"
                                              << "：权限不足";
    }

    // The start says why in a message and stops; the user's file is neither
    // replaced by the seed nor by an empty list at the end. The exit asks
    // whether to try again, naming the file and the cause; giving up leaves
    // the file as it was.
    void databaseLockedAsNobody() {
        QFETCH(QString, when);
        QFETCH(QString, locked);
        QFETCH(QString, reason);
        if (MustDropPrivileges()) {
            RerunCurrentTestUnprivileged();
            return;
        }
        const bool atStart = when == u"start";
        TempAppDir dir;
        const QByteArray db = DatabaseBytes(SeedText + (atStart ? "\r\n甲|2X2|说明|0011\r\n" : "\r\n"));
        QVERIFY(dir.Write("database.txt", db));
        const QString lockedPath = locked == u"file" ? dir.File("database.txt") : dir.Path();
        const mode_t lockedMode = locked == u"file" ? (atStart ? 0000 : 0444) : (atStart ? 0600 : 0500);
        RecordingUserDialogs dialogs;
        std::unique_ptr<Form1> form;
        if (atStart) {
            QVERIFY(SetMode(lockedPath, lockedMode));
            form = std::make_unique<Form1>(dir.Path());
            QVERIFY(!form->Form_Load());
            form->close();
        } else {
            form = StartMainWindow(dir);
            QVERIFY(form);
            QVERIFY(AddUnwrittenRecord(*form, {"甲", "2X2", "说明", "0011"}));
            QVERIFY(SetMode(lockedPath, lockedMode));
            form->Cmd_exit->click();
        }
        const bool stillShown = form->isVisible();
        form.reset();
        QVERIFY(SetMode(lockedPath, locked == u"file" ? 0644 : 0700));

        QVERIFY(!stillShown);
        const QList<RecordingUserDialogs::Shown> &told = atStart ? dialogs.Messages : dialogs.Questions;
        const QList<RecordingUserDialogs::Shown> &notAsked = atStart ? dialogs.Questions : dialogs.Messages;
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].Title, QString());
        QVERIFY2(told[0].Text.contains(dir.File("database.txt")) && told[0].Text.contains(reason),
                 qPrintable(told[0].Text));
        if (atStart)
            QCOMPARE(notAsked.size(), 0);
        else
            QVERIFY(OnlyTheRescueTold(notAsked));
        QCOMPARE(dir.Read("database.txt"), db);
        QCOMPARE(WithoutRescueFiles(Entries(dir.Path())), QStringList{"database.txt"});
    }

    // ---- Writes that do not fit --------------------------------------------

    void writeThatDoesNotFitFails_data() {
        QTest::addColumn<bool>("smallDisk");
        QTest::addColumn<qint64>("sizeLimit"); // -1: none
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reason");
        const QString full = QStringLiteral("：磁盘空间不足");
        const QString tooLarge = QStringLiteral("：文件过大");
        QTest::newRow("full disk, import") << true << qint64(-1) << "import" << full;
        QTest::newRow("full disk, clear") << true << qint64(-1) << "clear" << full;
        QTest::newRow("full disk, database at exit") << true << qint64(-1) << "exit" << full;
        // Limits between the old and the new size: part of the new file is written.
        QTest::newRow("size limit, import") << false << qint64(16) << "import" << tooLarge;
        QTest::newRow("size limit, clear") << false << qint64(2) << "clear" << tooLarge;
        QTest::newRow("size limit, database at exit") << false << qint64(46) << "exit" << tooLarge;
    }

    // A full disk or a file size limit: the command says which file and why,
    // the old file stays byte for byte, and no temporary file is left behind.
    void writeThatDoesNotFitFails() {
        QFETCH(bool, smallDisk);
        QFETCH(qint64, sizeLimit);
        QFETCH(QString, command);
        QFETCH(QString, reason);
        TempAppDir dir;
        std::unique_ptr<SmallDisk> disk;
        if (smallDisk) {
            disk = std::make_unique<SmallDisk>(dir.Path());
            if (!disk->Mounted())
                QSKIP(qPrintable(disk->Why()));
        }
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        const QString path = dir.File("stash.vlk");
        QVERIFY(dir.Write("stash.vlk", OneRuneStash()));
        OpenThroughFileDialog(*form, dialogs, path);
        dialogs.Messages.clear();
        QVERIFY(AddUnwrittenRecord(*form, {"甲", "2X2", "说明", "0011"}));
        const QByteArray dbBefore = dir.Read("database.txt");
        if (disk)
            QVERIFY(disk->Fill());
        const QStringList entries = Entries(dir.Path());

        ImportRun run;
        bool limited = true;
        if (command == u"import") {
            run = ImportThroughWindow(*form, OneCopyAt(1), [&](Form3 &dialog) {
                limited = UnderSizeLimit(sizeLimit, [&] { ClickImport(dialog); });
            });
        } else {
            QPushButton *button = command == u"clear" ? form->Cmd_clear : form->Cmd_exit;
            limited = UnderSizeLimit(sizeLimit, [&] { button->click(); });
        }
        QVERIFY2(limited, "the file size limit could not be set");

        const QList<RecordingUserDialogs::Shown> &said =
            command == u"exit" ? dialogs.Questions : dialogs.Messages;
        QCOMPARE(said.size(), 1);
        QCOMPARE(said[0].Title, command == u"exit" ? QString() : QStringLiteral("Zelk"));
        const QString expectedPath = command == u"exit" ? dir.File("database.txt") : path;
        QVERIFY2(said[0].Text.contains(expectedPath) && said[0].Text.contains(reason),
                 qPrintable(said[0].Text));
        QCOMPARE(dir.Read("stash.vlk"), OneRuneStash());
        QCOMPARE(dir.Read("database.txt"), dbBefore);
        QCOMPARE(WithoutRescueFiles(Entries(dir.Path())), entries);
        if (command == u"exit") {
            QVERIFY(!form->isVisible());
            QVERIFY(OnlyTheRescueTold(dialogs.Messages));
            return;
        }
        QCOMPARE(Rows(form->LV_stash), StashRows({{0, 0}}));
        QVERIFY(!form->Inserted);
        if (command == u"import")
            QVERIFY(run.Opened && run.OpenAfterCommit);
    }

    // ---- Hostile input -----------------------------------------------------

    void importDataText_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("refusal"); // part of the message; empty: no message
        QTest::addColumn<QByteArray>("fileAfter");
        const QByteArray unchanged = OneRuneStash();
        const QByteArray copied = StashFile(2, {RuneRecord(0, 0), RuneRecord(1, 0)});
        const QString notHex = QStringLiteral("十六进制");
        QTest::newRow("lower case: the same bytes as upper case")
            << "1000a0000500f87cef03" << QString() << copied;
        // One row per path of the window: imported, refused with a message (the
        // dialog stays open). The text rules
        // themselves are the writer's tables.
        QTest::newRow("a space at each end") << " 1000A0000500F87CEF03 " << notHex << unchanged;
        // Copies that the reader would not find as records would leave the count
        // above the records: refused like any other limit.
        QTest::newRow("a text that reads as no record") << "0011" << QStringLiteral("读回") << unchanged;
        // The box keeps one line break of the two: refused with the reason, not
        // taken for an odd length that imports nothing without a word.
        QTest::newRow("CR LF at the end (one line break)") << "1000A0000500F87CEF03\r\n"
                                                           << QStringLiteral("换行") << unchanged;
        // The longest item text the writer takes; the record after the rune is all 0xFF.
        const QString longest = OriginItem + QString(32766 - OriginItem.size(), u'F');
        QTest::newRow("32766 characters, the longest taken")
            << longest << QString()
            << StashFile(2, {RuneRecord(0, 0), RuneRecord(1, 0) + QByteArray(16373, '\xFF')});
    }

    // Item text typed into the import dialog, then imported through the window.
    void importDataText() {
        QFETCH(QString, data);
        QFETCH(QString, refusal);
        QFETCH(QByteArray, fileAfter);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        const QByteArray db = dir.Read("database.txt");
        QVERIFY(dir.Write("stash.vlk", OneRuneStash()));
        OpenThroughFileDialog(*form, dialogs, dir.File("stash.vlk"));
        dialogs.Messages.clear();

        const ImportRun run = ImportThroughWindow(*form, OneCopyAt(1, data));
        QVERIFY(run.Opened);
        QCOMPARE(dir.Read("stash.vlk"), fileAfter);
        QCOMPARE(dir.Read("database.txt"), db);
        const bool imported = fileAfter != OneRuneStash();
        QCOMPARE(run.OpenAfterCommit, !imported);
        if (imported) {
            QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|共有2件物品"});
            QCOMPARE(RowCount(form->LV_stash), 2);
            QCOMPARE(CellText(form->LV_stash, 1, 2),
                     QString::fromLatin1(fileAfter.mid(14).toHex().toUpper()));
        } else if (refusal.isEmpty()) {
            QCOMPARE(Said(dialogs.Messages), QStringList());
        } else {
            QCOMPARE(dialogs.Messages.size(), 1);
            QCOMPARE(dialogs.Messages[0].Title, QStringLiteral("Zelk"));
            QVERIFY2(dialogs.Messages[0].Text.contains(refusal), qPrintable(dialogs.Messages[0].Text));
        }
        if (!imported)
            QCOMPARE(Rows(form->LV_stash), StashRows({{0, 0}}));
    }

    void detailsFieldsThroughExitAndRestart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("refusedField"); // caption in the message; empty: saved
        QTest::newRow("mark U+FEFF inside a name") << QStringLiteral("甲\uFEFF乙") << ""
                                                   << "";
        QTest::newRow("mark at the start of the first name") << QStringLiteral("\uFEFF甲") << ""
                                                             << "";
        QTest::newRow("mark as the whole description") << "甲" << QStringLiteral("\uFEFF") << "";
        QTest::newRow("characters beyond the BMP")
            << QStringLiteral("𠀀🙂") << QStringLiteral("🙂") << "";
        QTest::newRow("| in the name") << "a|b"
                                       << ""
                                       << "名称";
        // A line break, typed or pasted, stays inside its field.
        QTest::newRow("line break in the description") << "甲"
                                                       << "x\ny\n"
                                                       << "";
        QTest::newRow("line separator U+2028 in the description") << "甲" << QStringLiteral("x\u2028y") << "";
    }

    // Text entered into the details dialog (a name, a description), saved, then
    // the program ends and starts again: what was taken comes back unchanged,
    // what the file cannot hold is refused at once and never reaches the file.
    void detailsFieldsThroughExitAndRestart() {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, refusedField);
        TempAppDir dir;
        QVERIFY(dir.Write("database.txt", ""));
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        QVERIFY(dir.Write("stash.vlk", OneRuneStash()));
        OpenThroughFileDialog(*form, dialogs, dir.File("stash.vlk"));
        dialogs.Messages.clear();

        bool openAfterSave = false;
        QTimer::singleShot(0, form.get(), [&] {
            auto *dialog = qobject_cast<Form2 *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Pasted, as a user brings in such characters.
            dialog->TXT_name->insert(name);
            dialog->TXT_detail->insertPlainText(description);
            QTest::mouseClick(dialog->Cmd_add, Qt::LeftButton);
            openAfterSave = dialog->isVisible();
            if (openAfterSave)
                QTest::mouseClick(dialog->Cmd_close, Qt::LeftButton);
        });
        const QRect row = RowRect(form->LV_stash, 0);
        QTest::mouseClick(form->LV_stash->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(form->LV_stash->viewport(), Qt::LeftButton, {}, row.center());

        const bool saved = refusedField.isEmpty();
        QCOMPARE(openAfterSave, !saved);
        if (saved) {
            QCOMPARE(Said(dialogs.Messages), QStringList());
        } else {
            QCOMPARE(dialogs.Messages.size(), 1);
            QVERIFY2(dialogs.Messages[0].Text.startsWith(refusedField), qPrintable(dialogs.Messages[0].Text));
        }
        const QList<QStringList> rows =
            saved ? QList<QStringList>{{name, "1X1", description, OriginItem}} : QList<QStringList>{};
        QCOMPARE(Rows(form->LV_database), rows);

        form->Cmd_exit->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(dialogs.Questions.size(), 0);
        const QString line = name + "|1X1|" + description + u'|' + OriginItem + "\r\n";
        // An empty file gets the byte-order mark with its first record; one
        // that got no record stays empty.
        QCOMPARE(dir.Read("database.txt"), saved ? DatabaseBytes(line) : QByteArray(""));

        auto again = StartMainWindow(dir);
        QVERIFY(again);
        QCOMPARE(Rows(again->LV_database), rows);
    }

    void databaseNotUtf8AtStart_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<QStringList>>("rows"); // empty: read-only for the session
        QTest::addColumn<QString>("said");
        const QByteArray seed = SeedText.toUtf8() + "\r\n";
        // One byte that is no UTF-8 leaves the file UTF-8: that line shows the
        // byte marked, and the file keeps it.
        QTest::newRow("a stray byte first")
            << QByteArray("\xFF") + seed
            << QList<QStringList>{{"\uFFFD伊斯", "1X1", "6号符文", "1000A0000500F87CEF03"}}
            << QStringLiteral("不是 UTF-8");
        QTest::newRow("a Latin-1 byte in a UTF-8 file with a mark")
            << QByteArray("\xEF\xBB\xBF") + seed + "caf\xE9|1X1||02\r\n" + "甲|1X1|说明|01\r\n"
            << QList<QStringList>{{"伊斯", "1X1", "6号符文", "1000A0000500F87CEF03"},
                                  {"caf\uFFFD", "1X1", "", "02"},
                                  {"甲", "1X1", "说明", "01"}}
            << QStringLiteral("第 2 行");
        // As Windows Notepad saves "Unicode": UTF-16 LE after its mark.
        const QString utf16 = QStringLiteral("甲|1X1|说明|01\r\n");
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") +
                                          QByteArray(reinterpret_cast<const char *>(utf16.utf16()),
                                                     utf16.size() * 2)
                                   << QList<QStringList>{{"甲", "1X1", "说明", "01"}}
                                   << QStringLiteral("UTF-16");
        // "甲|1X1|说明|01" in the legacy Chinese encoding.
        QTest::newRow("GB18030") << QByteArray("\xBC\xD7|1X1|\xCB\xB5\xC3\xF7|01\r\n")
                                 << QList<QStringList>{{"甲", "1X1", "说明", "01"}}
                                 << QStringLiteral("GB18030");
    }

    // A database.txt that is not UTF-8 no longer stops Varnok: a legacy file is
    // read, one that reads as neither makes the database read-only. The start
    // says so once, naming the file, and nothing writes over it in a session
    // without a change.
    void databaseNotUtf8AtStart() {
        QFETCH(QByteArray, file);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, said);
        TempAppDir dir;
        QVERIFY(dir.Write("database.txt", file));
        RecordingUserDialogs dialogs;
        {
            auto form = StartMainWindow(dir);
            QVERIFY(form);
            QCOMPARE(Rows(form->LV_database), rows);
            QCOMPARE(dialogs.Messages.size(), 1);
            QCOMPARE(dialogs.Messages[0].Title, QStringLiteral("Zelk"));
            const QString &text = dialogs.Messages[0].Text;
            QVERIFY2(text.contains(dir.File("database.txt")) && text.contains(said), qPrintable(text));
            if (rows.isEmpty()) {
                // Saving a stash item into the database says why it cannot, and changes nothing.
                QVERIFY(dir.Write("stash.vlk", OneRuneStash()));
                form->OpenStashFile(dir.File("stash.vlk"));
                dialogs.Messages.clear();
                ModalDialogCloser closer([](QDialog *dialog) {
                    if (auto *details = qobject_cast<Form2 *>(dialog)) {
                        details->TXT_name->setText(QStringLiteral("甲"));
                        QTest::mouseClick(details->Cmd_add, Qt::LeftButton);
                    }
                });
                form->LV_stash_DblClick();
                QCOMPARE(dialogs.Messages.size(), 1);
                QVERIFY2(dialogs.Messages[0].Text.contains(QStringLiteral("只读")),
                         qPrintable(dialogs.Messages[0].Text));
                QCOMPARE(Rows(form->LV_database), QList<QStringList>{});
                QFile::remove(dir.File("stash.vlk"));
            }
            form->Cmd_exit->click();
        }
        QCOMPARE(dialogs.Questions.size(), 0);
        QCOMPARE(dir.Read("database.txt"), file);
        QCOMPARE(Entries(dir.Path()), QStringList{"database.txt"});
    }

    void openShortStashFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QList<QStringList>>("rows");
        const QByteArray start7 = QByteArray::fromHex("1000A0000500F8"); // passes the start test at 5
        QTest::newRow("0 bytes") << QByteArray("") << "格式错误" << QList<QStringList>{};
        QTest::newRow("10 bytes, count 1: no record fits")
            << QByteArray("JM\1\0", 4) + start7.left(6) << "格式错误" << QList<QStringList>{};
        QTest::newRow("11 bytes, count 1: one 7-byte record")
            << QByteArray("JM\1\0", 4) + start7 << "共有1件物品"
            << QList<QStringList>{{"0", "0", "1000A0000500F8"}};
    }

    // Files too short for a header or a record, opened through the open command.
    void openShortStashFile() {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        QFETCH(QList<QStringList>, rows);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        const QByteArray db = dir.Read("database.txt");
        QVERIFY(dir.Write("short.vlk", file));

        OpenThroughFileDialog(*form, dialogs, dir.File("short.vlk"));
        QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|" + message});
        QCOMPARE(Rows(form->LV_stash), rows);
        QCOMPARE(form->TXT_fn->text(), dir.File("short.vlk"));
        const bool ok = message != u"格式错误";
        QCOMPARE(form->Cmd_clear->isEnabled(), ok);
        QCOMPARE(form->Cmd_insert->isEnabled(), ok);
        QCOMPARE(dir.Read("short.vlk"), file);
        QCOMPARE(dir.Read("database.txt"), db);
    }

    // A record that runs to the end of a file of half a megabyte: the details and
    // the import dialog show its whole text at once, and the import refuses it.
    void aLongRecordOpensInTheDialogs() {
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        const QByteArray file = OneRuneStash() + QByteArray(512 * 1024, '\xFF');
        const qsizetype textSize = 2 * (file.size() - 4);
        QVERIFY(dir.Write("long.vlk", file));
        OpenThroughFileDialog(*form, dialogs, dir.File("long.vlk"));
        QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|共有1件物品"});
        dialogs.Messages.clear();

        qsizetype detailsSize = 0;
        QTextOption::WrapMode detailsWrap = QTextOption::WordWrap;
        QTimer::singleShot(0, form.get(), [&] {
            if (auto *dialog = qobject_cast<Form2 *>(QApplication::activeModalWidget())) {
                dialog->repaint();
                detailsSize = dialog->TXT_data->ExactText().size();
                // Laid out as words, a text without spaces this long takes a minute.
                detailsWrap = dialog->TXT_data->wordWrapMode();
                QTest::mouseClick(dialog->Cmd_close, Qt::LeftButton);
            }
        });
        form->LV_stash_DblClick();
        qsizetype importSize = 0;
        QTextOption::WrapMode importWrap = QTextOption::WordWrap;
        const ImportRun run = ImportThroughWindow(*form, [&](Form3 &dialog) {
            dialog.repaint();
            importSize = dialog.TXT_data->ExactText().size();
            importWrap = dialog.TXT_data->wordWrapMode();
        });

        QCOMPARE(detailsSize, textSize);
        QCOMPARE(importSize, textSize);
        QCOMPARE(detailsWrap, QTextOption::WrapAnywhere);
        QCOMPARE(importWrap, QTextOption::WrapAnywhere);
        QVERIFY(run.Opened && run.OpenAfterCommit);
        QCOMPARE(dialogs.Messages.size(), 1);
        QVERIFY2(dialogs.Messages[0].Text.contains(QStringLiteral("32767")),
                 qPrintable(dialogs.Messages[0].Text));
        QCOMPARE(dir.Read("long.vlk"), file);
    }

    void openLargeFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");
        // A few megabytes show each path; the time and memory of 200 MB files are measured in bench/.
        QTest::newRow("4 MB of random bytes") << "random" << 4 * MiB << "格式错误";
        QTest::newRow("JM and 4 MB of random bytes") << "JM random" << 4 * MiB << "格式错误";
        QTest::newRow("JM, count 1, one record of 4 MB") << "one record" << 4 * MiB << "共有1件物品";
        QTest::newRow("JM, count 1, records all through 4 MB of random bytes")
            << "records in random" << 4 * MiB << "格式错误";
        // Above 4 MiB the file is read on another thread while the window shows that it waits.
        QTest::newRow("JM, count 1, one record of 6 MB, read on another thread")
            << "one record" << 6 * MiB << "共有1件物品";
        QTest::newRow("JM and 6 MB of random bytes, read on another thread")
            << "JM random" << 6 * MiB << "格式错误";
    }

    // Large files open without a crash, with the result that the reader's rules
    // give, and are left as they were.
    void openLargeFile() {
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        TempAppDir dir;
        RecordingUserDialogs dialogs;
        auto form = StartMainWindow(dir);
        QVERIFY(form);
        const QByteArray db = dir.Read("database.txt");
        const QString path = dir.File("large.vlk");
        QByteArray hash;
        {
            QByteArray bytes(size, Qt::Uninitialized);
            if (kind == u"one record") {
                // Only the record at 5 passes the start test: 0xFF never does.
                bytes.fill('\xFF');
                bytes.replace(0, 14, OneRuneStash());
            } else {
                QRandomGenerator random(20240601);
                random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
                if (kind == u"JM random")
                    bytes.replace(0, 2, "JM");
                // Count 1, a record at 5 and a second one halfway: the whole file is
                // scanned, and at least two records make the count wrong.
                if (kind == u"records in random") {
                    bytes.replace(0, 14, OneRuneStash());
                    bytes.replace(size / 2, 10, RuneRecord(3, 3));
                }
            }
            if (kind == u"random")
                QVERIFY(!bytes.startsWith("JM")); // the magic is wrong: a format error at once
            if (kind == u"JM random") {
                // No record at 5 and a count above 0: whatever follows, the reader
                // finds a misplaced first record or fewer records than counted.
                QVERIFY(!IsRecordStart(bytes, 5));
                QVERIFY(bytes[2] != 0 || bytes[3] != 0);
            }
            QVERIFY(dir.Write("large.vlk", bytes));
            hash = Sha256(bytes);
        }

        OpenThroughFileDialog(*form, dialogs, path);
        form->LV_stash->viewport()->repaint();
        form->Pic_stash->repaint();

        QCOMPARE(Said(dialogs.Messages), QStringList{"Zelk|" + message});
        if (kind == u"one record") {
            QCOMPARE(RowCount(form->LV_stash), 1);
            const QString itemText = CellText(form->LV_stash, 0, 2);
            QCOMPARE(itemText.size(), 2 * (size - 4));
            QVERIFY(itemText.startsWith(OriginItem + QStringLiteral("FFFF")));
        } else {
            QCOMPARE(RowCount(form->LV_stash), 0);
        }
        form.reset();
        QCOMPARE(FileSha256(path), hash);
        QCOMPARE(dir.Read("database.txt"), db);
    }
};

QTEST_MAIN(TestFaults)
#include "test_faults.moc"
