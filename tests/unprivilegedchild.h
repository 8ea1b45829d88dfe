#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace varnok::test {

// What the helper program printed: the operation's result and its reason text.
struct ChildOutcome {
    bool Ran = false; // the helper ran and printed a result
    QString Failure;  // why not, when it did not
    int Result = -1;
    QString Reason;
};

// The user the helper runs as. As root the tests drop to "nobody", since root
// passes every permission check; otherwise the helper runs as the current user.
inline uid_t ChildUid() {
    return geteuid() == 0 ? uid_t(65534) : geteuid();
}

inline gid_t ChildGid() {
    return geteuid() == 0 ? gid_t(65534) : getegid();
}

// Empty when the helper can be started as ChildUid(); otherwise why not.
inline QString ChildUnavailable() {
    if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is not available to drop root privileges");
    return QString();
}

// Gives path to the helper's user with the given mode.
inline bool GiveToChild(const QString &path, mode_t mode) {
    const QByteArray native = QFile::encodeName(path);
    return ::chown(native.constData(), ChildUid(), ChildGid()) == 0 && ::chmod(native.constData(), mode) == 0;
}

// The helper copied to where the child's user can run it: the build folder may
// lie below a folder that only its owner can enter. Empty when the copy failed.
inline QString ReachableHelper() {
    static QTemporaryDir dir;
    static const QString copy = [] {
        const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/varnok_core_child");
        const QString target = dir.filePath(QStringLiteral("varnok_core_child"));
        const bool copied = dir.isValid() && QFile::copy(source, target) &&
                            ::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0 &&
                            ::chmod(QFile::encodeName(target).constData(), 0755) == 0;
        return copied ? target : QString();
    }();
    return copy;
}

// Runs the helper program with args as ChildUid().
inline ChildOutcome RunAsChild(const QStringList &args) {
    ChildOutcome outcome;
    const QString helper = ReachableHelper();
    if (helper.isEmpty()) {
        outcome.Failure =
            QStringLiteral("the helper varnok_core_child could not be copied from the test's folder");
        return outcome;
    }
    QString program = helper;
    QStringList arguments = args;
    if (geteuid() == 0) {
        program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), helper} +
                    args;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        outcome.Failure = QStringLiteral("the helper did not finish: ") + process.errorString();
        return outcome;
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const qsizetype tab = out.indexOf(u'\t');
    if (process.exitCode() != 0 || tab < 1 || !out.endsWith(u'\n')) {
        outcome.Failure = QStringLiteral("the helper failed (exit %1): %2 %3")
                              .arg(process.exitCode())
                              .arg(out, QString::fromUtf8(process.readAllStandardError()));
        return outcome;
    }
    outcome.Ran = true;
    outcome.Result = out.left(tab).toInt();
    outcome.Reason = out.mid(tab + 1).chopped(1);
    return outcome;
}

// A folder inside tmp that the helper's user owns, writable by it or not.
// QTemporaryDir makes tmp reachable by its owner only, so tmp is opened up for
// reading; the destructor makes the folder writable again so that it can be removed.
class ChildFolder {
public:
    ChildFolder(const QString &tmp, bool writable, const QString &name = QStringLiteral("child"))
        : m_path(tmp + u'/' + name) {
        m_ok = ::chmod(QFile::encodeName(tmp).constData(), 0755) == 0 && QDir(tmp).mkdir(name) &&
               GiveToChild(m_path, writable ? 0755 : 0555);
    }
    ~ChildFolder() { ::chmod(QFile::encodeName(m_path).constData(), 0755); }
    ChildFolder(const ChildFolder &) = delete;
    ChildFolder &operator=(const ChildFolder &) = delete;
    bool ok() const { return m_ok; }
    QString path() const { return m_path; }
    QString file(const QString &name) const { return m_path + u'/' + name; }

private:
    QString m_path;
    bool m_ok = false;
};

} // namespace varnok::test
