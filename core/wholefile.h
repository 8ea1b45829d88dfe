#pragma once

#include <QByteArray>
#include <QString>

namespace varnok {

// The path as the user sees it, in quotation marks, for messages.
QString QuotedPath(const QString &path);

// Reads the whole file. False when it cannot be read, with *reason naming the
// file and the system's cause.
bool ReadWholeFile(const QString &path, QByteArray *bytes, QString *reason);

// Replaces the file's whole content. The bytes go to a temporary file beside
// it, which is renamed over the file only when every byte is written, so a
// failure or a crash leaves the old file as it was. A file behind a symbolic
// link is replaced and the link stays; the new file keeps the old one's owner,
// group and mode. Where no temporary file can be made beside a writable file
// (its folder is not writable), the file is written in place in one write.
// False with *reason on failure.
bool ReplaceWholeFile(const QString &path, const QByteArray &bytes, QString *reason);

} // namespace varnok
