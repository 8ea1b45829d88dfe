// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace varnok {

// A file name is bytes, and any bytes but "/" and NUL make one: a stash from
// an archive made elsewhere may be named in GBK. Varnok carries a path in a
// QString without losing a byte: what is valid UTF-8 is decoded as such, and
// every other byte b becomes the lone surrogate U+DC00 + b (U+DC80..U+DCFF),
// which no decoded text holds. Every step that turns a path into bytes for
// the system uses PathToBytes, every step back PathFromBytes, never the
// toolkit's own conversion, which replaces such a byte with U+FFFD and so
// names another file.
QString PathFromBytes(const QByteArray &bytes);

// The exact bytes of a path that PathFromBytes made. False, with out left
// empty, for text that no bytes decode to: a lone surrogate outside
// U+DC80..U+DCFF, or a carried byte that would complete valid UTF-8 with its
// neighbours and so would not come back as itself.
bool PathToBytes(const QString &path, QByteArray *out);

// PathToBytes where the path is known to be carried exactly; text that is
// not gives the empty name, which the system refuses to look up (ENOENT).
QByteArray PathBytes(const QString &path);

// The path for the user's eyes: each carried byte shown as \xHH, so that two
// names that differ only in such bytes read differently, and a name shown is
// never mistaken for the one with U+FFFD in its place.
QString ShownPath(const QString &path);

// True when a path from a source that decodes names with the toolkit (the
// file dialog) may name the file the user saw: it has no U+FFFD, which such a
// source puts where the real name held bytes that are not UTF-8.
bool SurvivesToolkitDecoding(const QString &path);

// What is at a path, looked up by its exact bytes (the toolkit's QFileInfo
// would look up the name with U+FFFD in place of a byte that is not UTF-8):
// a folder or a regular file, following links as stat does; anything at all,
// a link that leads nowhere included.
bool PathIsFolder(const QString &path);
bool PathIsFile(const QString &path);
bool PathTaken(const QString &path);

// A path written to a text file so that every byte of it survives, a
// newline included: its length in bytes, a space, its bytes, a newline
// ("17 /home/a/b.vlk\n"). PathFromRecord reads that, and also the plain
// form of earlier files (the path, a newline), which begins with "/".
QByteArray PathRecord(const QString &path);
bool PathFromRecord(const QByteArray &record, QString *path);

} // namespace varnok
