// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace varnok::test {

namespace {

// The uid and gid the child drops to under setpriv, and the owner that files are given to when
// this process is root.
constexpr uid_t NobodyUid = 65534;
constexpr gid_t NobodyGid = 65534;

// Set in every child's environment: a child that sees it and is root was not dropped.
constexpr char DroppedMarker[] = "VARNOK_TEST_UNPRIVILEGED_CHILD";

// Empty when no setpriv lies on PATH, which UnprivilegedUnavailable reports as the reason to skip.
QString Setpriv() {
    return QStandardPaths::findExecutable(QStringLiteral("setpriv"));
}

} // namespace

// As root the child becomes 65534, so files meant for it must belong to 65534. As any other user
// the child runs as this process's own ids.
uid_t UnprivilegedUid() {
    return MustDropPrivileges() ? NobodyUid : ::geteuid();
}

gid_t UnprivilegedGid() {
    return MustDropPrivileges() ? NobodyGid : ::getegid();
}

bool MustDropPrivileges() {
    return ::geteuid() == 0;
}

QString UnprivilegedUnavailable() {
    if (MustDropPrivileges() && Setpriv().isEmpty())
        return QStringLiteral("setpriv is not available to drop root privileges");
    return QString();
}

// RunUnprivileged puts the marker into every child, but a child started as a non-root user finds
// it harmless here, because the check also needs root.
bool StillRootAfterDrop() {
    return MustDropPrivileges() && qEnvironmentVariableIsSet(DroppedMarker);
}

// Changes the owner first, then the mode, and stops at the first failing call.
bool GiveToUnprivileged(const QString &path, mode_t mode) {
    const QByteArray native = QFile::encodeName(path);
    return ::chown(native.constData(), UnprivilegedUid(), UnprivilegedGid()) == 0 &&
           ::chmod(native.constData(), mode) == 0;
}

// Both statics live until the process exits, so each copy stays runnable for later calls. A failed
// copy is not stored in the hash, so the next call for the same program tries again.
QString ReachableCopy(const QString &program) {
    static QTemporaryDir dir;
    static QHash<QString, QString> copies;
    if (const auto found = copies.constFind(program); found != copies.constEnd())
        return *found;
    const QString target = dir.filePath(QFileInfo(program).fileName());
    // QTemporaryDir makes its folder reachable by its owner only, so the folder and the copy are
    // opened up to 0755 before the other user runs the copy.
    const bool copied = dir.isValid() && QFile::copy(program, target) &&
                        ::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0 &&
                        ::chmod(QFile::encodeName(target).constData(), 0755) == 0;
    if (!copied)
        return QString();
    copies.insert(program, target);
    return target;
}

QProcessEnvironment UnprivilegedEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    return env;
}

// As root, the real and effective uid and gid are set to 65534 and the supplementary groups are
// cleared, and the program and its args follow setpriv's options. Otherwise the program is started
// directly.
UnprivilegedRun RunUnprivileged(const QString &program, const QStringList &args,
                                const QProcessEnvironment &env, int timeoutMs) {
    UnprivilegedRun run;
    QString runner = program;
    QStringList arguments = args;
    if (MustDropPrivileges()) {
        runner = Setpriv();
        arguments = QStringList{QStringLiteral("--reuid=%1").arg(NobodyUid),
                                QStringLiteral("--regid=%1").arg(NobodyGid), QStringLiteral("--clear-groups"),
                                program} +
                    args;
    }
    QProcessEnvironment childEnv = env;
    childEnv.insert(QString::fromLatin1(DroppedMarker), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(childEnv);
    // /tmp is a working directory that either user may enter.
    process.setWorkingDirectory(QStringLiteral("/tmp"));
    process.start(runner, arguments);
    // Also false when the program never started, in which case errorString says why. The kill and
    // the second wait keep QProcess from being destroyed with a running child, and Finished stays
    // false.
    if (!process.waitForFinished(timeoutMs)) {
        run.Failure = QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    run.ExitCode = process.exitCode();
    run.Finished = process.exitStatus() == QProcess::NormalExit;
    if (!run.Finished)
        run.Failure = QStringLiteral("%1 crashed: %2").arg(program, QString::fromUtf8(run.Err));
    return run;
}

// The root check comes first, so that a child still running as root fails here rather than
// starting another child.
void RerunCurrentTestUnprivileged() {
    if (StillRootAfterDrop())
        QFAIL("the child meant to run unprivileged still runs as root");
    VARNOK_SKIP_UNLESS_UNPRIVILEGED_CHILD();
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    const QString program = ReachableCopy(QCoreApplication::applicationFilePath());
    QVERIFY2(!program.isEmpty(),
             "the test executable could not be copied where the unprivileged user reaches it");
    // QTest takes "function:tag" to select one data row, and the function name alone when the case
    // has no rows.
    const UnprivilegedRun run = RunUnprivileged(program, {tag.isEmpty() ? function : function + u':' + tag});
    const QString output = QString::fromUtf8(run.Out + run.Err);
    QVERIFY2(run.Finished, qPrintable(run.Failure));
    // ", 0 failed" comes from QTest's totals line, and exit code 0 must agree with it.
    QVERIFY2(run.ExitCode == 0 && output.contains(QStringLiteral(", 0 failed")), qPrintable(output));
    // Also requires a PASS line for this very function, so that a child that selected nothing does
    // not count.
    QVERIFY2(output.contains(QStringLiteral("PASS   : ")) &&
                 output.contains(QStringLiteral("::") + function + u'('),
             qPrintable(output));
    // A skip in the child, for example one of its own VARNOK_SKIP checks, must not pass as success
    // here.
    QVERIFY2(!output.contains(QStringLiteral("SKIP")), qPrintable(output));
}

// The helper must print one line: the result, a tab, the reason, then a newline. For "0\tok\n" the
// tab lies at 1, Result is 0 and Reason is "ok". An empty result (tab at 0) or a missing tab
// fails, as do a missing newline, a crash and a non-zero exit.
ChildOutcome RunCoreChild(const QStringList &args) {
    ChildOutcome outcome;
    const QString helper =
        ReachableCopy(QCoreApplication::applicationDirPath() + QStringLiteral("/varnok_core_child"));
    if (helper.isEmpty()) {
        outcome.Failure =
            QStringLiteral("the helper varnok_core_child could not be copied from the test's folder");
        return outcome;
    }
    const UnprivilegedRun run = RunUnprivileged(helper, args, UnprivilegedEnvironment(), 30000);
    const QString out = QString::fromUtf8(run.Out);
    const qsizetype tab = out.indexOf(u'\t');
    if (!run.Finished || run.ExitCode != 0 || tab < 1 || !out.endsWith(u'\n')) {
        outcome.Failure = QStringLiteral("the helper failed (exit %1): %2 %3 %4")
                              .arg(run.ExitCode)
                              .arg(run.Failure, out, QString::fromUtf8(run.Err));
        return outcome;
    }
    outcome.Ran = true;
    outcome.Result = out.left(tab).toInt();
    // chopped(1) drops the closing newline that the check above required.
    outcome.Reason = out.mid(tab + 1).chopped(1);
    return outcome;
}

// m_ok is false when any step fails. Later steps do not run after a failure, so a failed mkdir
// leaves nothing to give away.
UnprivilegedFolder::UnprivilegedFolder(const QString &tmp, bool writable, const QString &name)
    : m_path(tmp + u'/' + name) {
    m_ok = ::chmod(QFile::encodeName(tmp).constData(), 0755) == 0 && QDir(tmp).mkdir(name) &&
           GiveToUnprivileged(m_path, writable ? 0755 : 0555);
}

// The owner of a folder made read-only (0555) still may chmod it, and this opens it again before
// QTemporaryDir removes tmp.
UnprivilegedFolder::~UnprivilegedFolder() {
    ::chmod(QFile::encodeName(m_path).constData(), 0755);
}

} // namespace varnok::test
