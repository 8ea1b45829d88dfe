// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A writer killed with SIGKILL at any moment must leave the stash file or the
// database file whole: the complete old content or the complete new one, and
// nothing beside it that the open dialog would offer as a second stash. Every
// file of the version store that carries a content's name is a complete
// earlier content too: a copy cut short must never look like one. And every
// state the store's log lists reads back whole: a kill while a content is
// kept, while the log is appended to or rewritten, or while thinning removes
// contents never leaves a state without its content.
#include "tests/crashcycle.h"

#include "core/versionstore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace varnok::crashcycle;

namespace {

QByteArray FileHash(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

// The hash of the content after each step, how long the writer takes to
// start (the document reads the file) and how long one round of steps takes here.
// Empty when a round of steps does not come back to the content it started from.
QList<QByteArray> LegalHashes(Target target, qint64 *startMs, qint64 *cycleMs) {
    QTemporaryDir dir;
    const QString path = dir.filePath(FileName(target));
    varnok::VersionStore store(dir.filePath(QStringLiteral("versions")));
    Writer writer(target, path, &store);
    QList<QByteArray> hashes;
    if (!dir.isValid() || !Prepare(target, path))
        return hashes;
    QElapsedTimer timer;
    timer.start();
    if (!writer.Start())
        return hashes;
    *startMs = timer.restart();
    hashes.append(FileHash(path));
    timer.restart();
    for (int step = 1; step < StepCount(target); ++step) {
        if (!writer.Run(step))
            return {};
        hashes.append(FileHash(path));
    }
    if (!writer.Run(0) || FileHash(path) != hashes.first())
        return {};
    *cycleMs = timer.elapsed();
    return hashes;
}

// Every file below the store's root whose name is a content's: its hash in 32
// hexadecimal digits or the time it was kept, then at most the file's own
// suffix. The store's listing is not asked, so a content no state refers to is
// looked at too.
QStringList VersionFiles(const QString &root, int *others) {
    static const QRegularExpression stamp(
        QStringLiteral("^([0-9a-f]{32}|[0-9]{8}-[0-9]{6}-[0-9]{3}-[0-9]{2})"));
    static const QRegularExpression version(
        QStringLiteral("^([0-9a-f]{32}(-[0-9]+)?|[0-9]{8}-[0-9]{6}-[0-9]{3}-[0-9]{2})(\\.[^.]*)?$"));
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (version.match(name).hasMatch())
            files.append(path);
        else if (stamp.match(name).hasMatch())
            ++*others; // the temporary file of a copy, never listed as a version
    }
    return files;
}

// True when the process has a file of the folder other than the target open
// at this moment (the temporary file of a save, often unnamed), that is when
// a kill now lands inside a write.
bool WritingInto(qint64 pid, const QString &folder, const QString &target) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        const QString file = fd.symLinkTarget();
        if (file.startsWith(folder + u'/') && file != target)
            return true;
    }
    return false;
}

QStringList StrayEntries(const QString &folder, const QString &fileName) {
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.removeOne(fileName);
    return entries;
}

} // namespace

class TestCrashConsistency : public QObject {
    Q_OBJECT

private slots:
    void killedWriterLeavesWholeFile_data();
    void killedWriterLeavesWholeFile();
};

void TestCrashConsistency::killedWriterLeavesWholeFile_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("keep"); // how the versions are kept: hard links or copies
    QTest::newRow("stash through ResetStash and AppendCopies, versions linked")
        << QStringLiteral("stash") << QStringLiteral("link");
    QTest::newRow("stash through ResetStash and AppendCopies, versions copied")
        << QStringLiteral("stash") << QStringLiteral("copy");
    QTest::newRow("database through WriteDatabaseFile and SaveDatabaseFile, versions copied")
        << QStringLiteral("database") << QStringLiteral("copy");
    QTest::newRow("database through its document, a record saved and its row deleted, versions linked")
        << QStringLiteral("document") << QStringLiteral("link");
}

void TestCrashConsistency::killedWriterLeavesWholeFile() {
    QFETCH(QString, target);
    QFETCH(QString, keep);
    const std::optional<Target> named = TargetNamed(target.toUtf8().constData());
    QVERIFY(named);
    const Target t = *named;
    // A fixed number of kills, so that every build checks the same amount and a
    // slow (sanitizer) build takes longer instead of checking less.
    constexpr int Kills = 200;

    qint64 startMs = 0;
    qint64 cycleMs = 0;
    const QList<QByteArray> legal = LegalHashes(t, &startMs, &cycleMs);
    QCOMPARE(legal.size(), StepCount(t));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(FileName(t));
    QVERIFY(Prepare(t, path));
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const varnok::VersionStore store(data.filePath(QStringLiteral("versions")));
    QSet<QString> wholeVersions; // a version never changes once present: each is hashed once
    int copiesUnderWay = 0;

    const quint32 seed = QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);
    // Start-up of the child plus one round of its writes: a kill anywhere in it.
    const qint64 windowUs = (startMs + cycleMs + 30) * 1000;
    int state = 0;
    int kills = 0;
    int insideWrite = 0;
    QList<int> seen(legal.size(), 0);
    QStringList strays;
    qint64 statesChecked = 0;
    QSet<QString> readStates;
    for (; kills < Kills; ++kills) {
        QProcess child;
        child.start(QStringLiteral(CRASHWRITER),
                    {target, path, QString::number((state + 1) % StepCount(t)), store.Root(), keep});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        QThread::usleep(random.bounded(windowUs));
        insideWrite += WritingInto(child.processId(), dir.path(), path) ? 1 : 0;
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY2(child.exitStatus() == QProcess::CrashExit, child.readAllStandardError().constData());

        state = int(legal.indexOf(FileHash(path)));
        QVERIFY2(state >= 0, qPrintable(QStringLiteral("kill %1 (seed %2) left %3 with a content that is "
                                                       "neither the old nor the new one")
                                            .arg(kills + 1)
                                            .arg(seed)
                                            .arg(path)));
        ++seen[state];
        for (const QString &version : VersionFiles(store.Root(), &copiesUnderWay)) {
            if (wholeVersions.contains(version))
                continue;
            QVERIFY2(legal.contains(FileHash(version)),
                     qPrintable(QStringLiteral("kill %1 (seed %2) left the version %3 incomplete")
                                    .arg(kills + 1)
                                    .arg(seed)
                                    .arg(version)));
            wholeVersions.insert(version);
        }
        // Every state the log lists still has its content, whole. A content
        // never changes once present: each is read once.
        for (const varnok::KeptVersion &version : store.LoggedVersions(path)) {
            QVERIFY2(version.Size >= 0,
                     qPrintable(QStringLiteral("kill %1 (seed %2): state %3 lost its content %4")
                                    .arg(kills + 1)
                                    .arg(seed)
                                    .arg(version.Sequence)
                                    .arg(version.Path)));
            if (!readStates.contains(version.Path)) {
                QByteArray bytes;
                QString reason;
                QVERIFY2(store.ReadVersion(version, -1, &bytes, &reason), qPrintable(reason));
                QVERIFY2(legal.contains(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)),
                         qPrintable(QStringLiteral("kill %1 (seed %2): state %3 reads back incomplete")
                                        .arg(kills + 1)
                                        .arg(seed)
                                        .arg(version.Sequence)));
                readStates.insert(version.Path);
            }
            ++statesChecked;
        }
        for (const QString &stray : StrayEntries(dir.path(), FileName(t))) {
            // The open dialog lists "*.vlk" only: a leftover must never look like a stash.
            QVERIFY2(!stray.endsWith(QLatin1String(".vlk"), Qt::CaseInsensitive), qPrintable(stray));
            // Told apart in the summary: a whole copy of some content, or a partial one.
            const bool whole = legal.contains(FileHash(dir.filePath(stray)));
            strays.append(stray + (whole ? QStringLiteral(" (whole)") : QStringLiteral(" (partial)")));
            QFile::remove(dir.filePath(stray));
        }
    }
    qInfo("%s: %d kills (seed %u), %d inside a write; contents after them per step: %s; "
          "%lld whole contents and %lld listed states checked, %d copies under way seen in the store; "
          "leftover temporary files: %lld %s",
          qPrintable(target), kills, seed, insideWrite,
          qPrintable(QString::number(seen[0]) + u'/' + QString::number(seen[1]) +
                     (seen.size() > 2 ? u'/' + QString::number(seen[2]) : QString())),
          qlonglong(wholeVersions.size()), qlonglong(statesChecked), copiesUnderWay, qlonglong(strays.size()),
          qPrintable(strays.join(QStringLiteral(", "))));
    // Without kills inside a write the test would prove nothing.
    QVERIFY(insideWrite > 0);
    QVERIFY(!wholeVersions.isEmpty());
}

QTEST_GUILESS_MAIN(TestCrashConsistency)
#include "test_crashconsistency.moc"
