// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sys/types.h>

// The one way the tests run something as a user whom file permissions bind.
// Root passes every permission check, so as root the child drops to "nobody"
// (uid and gid 65534, no supplementary groups) through setpriv; any other user
// is bound already and runs the child as itself. A child that was meant to drop
// and still runs as root says so and fails instead of passing.
namespace varnok::test {

uid_t UnprivilegedUid();
gid_t UnprivilegedGid();

// True when a permission test must run in an unprivileged child: this process is root.
bool MustDropPrivileges();

// Empty when an unprivileged child can be started here; otherwise why not.
// Only a missing setpriv, as root, is a reason: anything else is a failure.
QString UnprivilegedUnavailable();

// True in a child that was meant to run unprivileged but still runs as root.
bool StillRootAfterDrop();

// Gives path to the unprivileged user with the given mode.
bool GiveToUnprivileged(const QString &path, mode_t mode);

// A copy of program in a folder that the unprivileged user may enter and run
// from: the build folder may lie below one that only its owner can enter.
// Copied once per process; empty when the copy failed.
QString ReachableCopy(const QString &program);

struct UnprivilegedRun {
    bool Finished = false; // the program ran to its end; otherwise Failure says why
    QString Failure;
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// The environment a child starts with: this process's, with HOME and TMPDIR in
// /tmp, since the unprivileged user may not enter root's.
QProcessEnvironment UnprivilegedEnvironment();

// Runs program with args as the unprivileged user, from /tmp. Call only when
// UnprivilegedUnavailable() is empty.
UnprivilegedRun RunUnprivileged(const QString &program, const QStringList &args,
                                const QProcessEnvironment &env = UnprivilegedEnvironment(),
                                int timeoutMs = 120000);

// Runs the current test function, on its current data row, of this test
// executable again as the unprivileged user and checks that it passed there.
// Skips only when UnprivilegedUnavailable() says why; the caller returns after it:
//     if (MustDropPrivileges()) { RerunCurrentTestUnprivileged(); return; }
void RerunCurrentTestUnprivileged();

// What the core helper program printed: the operation's result and its reason text.
struct ChildOutcome {
    bool Ran = false; // the helper ran and printed a result
    QString Failure;  // why not, when it did not
    int Result = -1;
    QString Reason;
};

// Runs the core helper program varnok_core_child, built beside the test, with
// args as the unprivileged user.
ChildOutcome RunCoreChild(const QStringList &args);

// A folder inside tmp that the unprivileged user owns, writable by it or not.
// QTemporaryDir makes tmp reachable by its owner only, so tmp is opened up for
// reading; the destructor makes the folder writable again so that it can be removed.
class UnprivilegedFolder {
public:
    UnprivilegedFolder(const QString &tmp, bool writable, const QString &name = QStringLiteral("child"));
    ~UnprivilegedFolder();
    UnprivilegedFolder(const UnprivilegedFolder &) = delete;
    UnprivilegedFolder &operator=(const UnprivilegedFolder &) = delete;
    bool ok() const { return m_ok; }
    QString path() const { return m_path; }
    QString file(const QString &name) const { return m_path + u'/' + name; }

private:
    QString m_path;
    bool m_ok = false;
};

} // namespace varnok::test

// Skips the calling test function, with the reason, when no unprivileged child can be started here.
#define VARNOK_SKIP_UNLESS_UNPRIVILEGED_CHILD()                                                              \
    do {                                                                                                     \
        if (const QString varnokWhyNot = ::varnok::test::UnprivilegedUnavailable(); !varnokWhyNot.isEmpty()) \
            QSKIP(qPrintable(varnokWhyNot));                                                                 \
    } while (false)
