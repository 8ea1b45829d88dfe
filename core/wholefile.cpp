#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace varnok {

namespace {

bool Fail(QString *reason, const QString &text) {
    if (reason)
        *reason = text;
    return false;
}

// Qt 6.4's commit() renames the file even when its final flush stopped short
// (a full disk, a file size limit), so the bytes are written unbuffered until a
// write fails outright: that failure carries the system's reason.
bool WriteAll(QSaveFile &file, const QByteArray &bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

QString QuotedPath(const QString &path) {
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
}

bool ReadWholeFile(const QString &path, QByteArray *bytes, QString *reason) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        *bytes = file.readAll();
        if (file.error() == QFileDevice::NoError)
            return true;
    }
    return Fail(reason, QStringLiteral("无法读取文件%1：%2").arg(QuotedPath(path), file.errorString()));
}

bool ReplaceWholeFile(const QString &path, const QByteArray &bytes, QString *reason) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && WriteAll(file, bytes) && file.commit())
        return true;
    return Fail(reason, QStringLiteral("无法写入文件%1：%2").arg(QuotedPath(path), file.errorString()));
}

} // namespace varnok
