// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A writer killed with SIGKILL at any moment must leave the stash file or the
// database file whole: the complete old content or the complete new one, and
// nothing beside it that the open dialog would offer as a second stash. Every
// version it kept of an earlier content is complete too.
#include "tests/crashcycle.h"

#include "core/versionstore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace varnok::crashcycle;

namespace {

Target TargetNamed(const QString &name) {
    return name == QLatin1String("stash") ? Target::Stash : Target::Database;
}

QByteArray FileHash(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

// The hash of the content after each step, and how long one round of steps takes here.
QList<QByteArray> LegalHashes(Target target, qint64 *cycleMs) {
    QTemporaryDir dir;
    const QString path = dir.filePath(FileName(target));
    QList<QByteArray> hashes;
    if (!dir.isValid() || !Prepare(target, path))
        return hashes;
    hashes.append(FileHash(path));
    QElapsedTimer timer;
    timer.start();
    for (int step = 1; step < StepCount(target); ++step) {
        if (!RunStep(target, path, step))
            return {};
        hashes.append(FileHash(path));
    }
    RunStep(target, path, 0);
    *cycleMs = timer.elapsed();
    return hashes;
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
    QTest::newRow("database through WriteDatabaseFile and SaveDatabaseFile, versions copied")
        << QStringLiteral("database") << QStringLiteral("copy");
}

void TestCrashConsistency::killedWriterLeavesWholeFile() {
    QFETCH(QString, target);
    QFETCH(QString, keep);
    const Target t = TargetNamed(target);
    // A fixed number of kills, so that every build checks the same amount and a
    // slow (sanitizer) build takes longer instead of checking less.
    constexpr int Kills = 200;

    qint64 cycleMs = 0;
    const QList<QByteArray> legal = LegalHashes(t, &cycleMs);
    QCOMPARE(legal.size(), StepCount(t));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(FileName(t));
    QVERIFY(Prepare(t, path));
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const varnok::VersionStore store(data.filePath(QStringLiteral("versions")));
    QSet<QString> wholeVersions; // a version never changes once present: each is hashed once

    const quint32 seed = QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);
    // Start-up of the child plus one round of its writes: a kill anywhere in it.
    const qint64 windowUs = (cycleMs + 30) * 1000;
    int state = 0;
    int kills = 0;
    int insideWrite = 0;
    QList<int> seen(legal.size(), 0);
    QStringList strays;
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
        for (const varnok::KeptVersion &version : store.Versions(path)) {
            if (wholeVersions.contains(version.Path))
                continue;
            QVERIFY2(legal.contains(FileHash(version.Path)),
                     qPrintable(QStringLiteral("kill %1 (seed %2) left the version %3 incomplete")
                                    .arg(kills + 1)
                                    .arg(seed)
                                    .arg(version.Path)));
            wholeVersions.insert(version.Path);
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
          "%lld whole versions checked; leftover temporary files: %lld %s",
          qPrintable(target), kills, seed, insideWrite,
          qPrintable(QString::number(seen[0]) + u'/' + QString::number(seen[1]) +
                     (seen.size() > 2 ? u'/' + QString::number(seen[2]) : QString())),
          qlonglong(wholeVersions.size()), qlonglong(strays.size()),
          qPrintable(strays.join(QStringLiteral(", "))));
    // Without kills inside a write the test would prove nothing.
    QVERIFY(insideWrite > 0);
    QVERIFY(!wholeVersions.isEmpty());
}

QTEST_GUILESS_MAIN(TestCrashConsistency)
#include "test_crashconsistency.moc"
