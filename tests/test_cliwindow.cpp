// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window and varnok-cli on the same files at once: what the command line
// writes, the open window shows.

#include "core/versionstore.h"
#include "core/wholefile.h"
#include "tests/support/formtestsupport.h"
#include "ui/form1.h"

#include <QProcess>
#include <QTreeView>
#include <QtTest>

using namespace varnok;
using namespace varnok::test;

class TestCliWindow : public QObject {
    Q_OBJECT

private slots:
    void recordAddedByCliAppears();
    void stashChangedByCliIsReloaded();
    void openWindowHoldsTheHistory();

private:
    static int Cli(const TempAppDir &dir, const QStringList &arguments) {
        // The command line's versions stay in the test's folders, out of the user's.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.File(QStringLiteral("data")));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.Path());
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral(VARNOK_CLI), arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }
};

void TestCliWindow::recordAddedByCliAppears() {
    TempAppDir dir;
    QVERIFY(dir.IsValid());
    RecordingUserDialogs dialogs;
    const std::unique_ptr<Form1> form = StartMainWindow(dir);
    QVERIFY(form);
    const int rows = RowCount(form->LV_database);
    QCOMPARE(Cli(dir, {"db", "add", "盾|2X2|盾牌|0A0B", "--db", dir.File("database.txt")}), 0);
    QTRY_COMPARE(RowCount(form->LV_database), rows + 1);
    QCOMPARE(CellText(form->LV_database, rows, 0), QStringLiteral("盾"));
    // The window's own next change keeps the record the command line added.
    QVERIFY(form->close());
    QVERIFY(dir.Read("database.txt").contains("盾|2X2|盾牌|0A0B\r\n"));
}

void TestCliWindow::stashChangedByCliIsReloaded() {
    TempAppDir dir;
    QVERIFY(dir.IsValid());
    RecordingUserDialogs dialogs;
    const std::unique_ptr<Form1> form = StartMainWindow(dir);
    QVERIFY(form);
    QVERIFY(dir.Write("stash.vlk", OneRuneStash()));
    OpenThroughFileDialog(*form, dialogs, dir.File("stash.vlk"));
    QCOMPARE(RowCount(form->LV_stash), 1);
    QCOMPARE(Cli(dir, {"import", "stash.vlk", RuneItemText(0, 0), "--from", "4,4", "--copies", "2"}), 0);
    QTRY_COMPARE(Rows(form->LV_stash), StashRows({{0, 0}, {4, 4}, {5, 4}}));
    QCOMPARE(Cli(dir, {"clear", "stash.vlk"}), 0);
    QTRY_COMPARE(RowCount(form->LV_stash), 0);
}

// While the window shows the stash, the writes of other programs thin none of
// its states: its undo can walk back through all of them. Once the window
// has gone, the next write thins to the newest 50.
void TestCliWindow::openWindowHoldsTheHistory() {
    TempAppDir dir;
    QVERIFY(dir.IsValid());
    RecordingUserDialogs dialogs;
    std::unique_ptr<Form1> form = StartMainWindow(dir);
    QVERIFY(form);
    // The store the command line uses, in the test's data folder.
    const QString root = dir.File(QStringLiteral("data/Varnok/versions"));
    form->SetVersionRoot(root);
    const QString stash = dir.File(QStringLiteral("stash.vlk"));
    QVERIFY(dir.Write("stash.vlk", OneRuneStash()));
    OpenThroughFileDialog(*form, dialogs, stash);
    VersionStore other(root);
    QString reason;
    for (int i = 1; i <= VersionStore::MaxVersions; ++i)
        QVERIFY2(ReplaceWholeFile(stash, i % 2 == 1 ? EmptyStash() : OneRuneStash(), &reason, &other),
                 qPrintable(reason));
    QCOMPARE(Cli(dir, {"import", "stash.vlk", RuneItemText(0, 0), "--from", "4,4", "--copies", "1"}), 0);
    QCOMPARE(other.Versions(stash).size(), VersionStore::MaxVersions + 1);
    form.reset();
    QCOMPARE(Cli(dir, {"import", "stash.vlk", RuneItemText(0, 0), "--from", "5,4", "--copies", "1"}), 0);
    QCOMPARE(other.Versions(stash).size(), VersionStore::MaxVersions);
}

QTEST_MAIN(TestCliWindow)
#include "test_cliwindow.moc"
