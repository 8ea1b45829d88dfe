// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/pathbytes.h"

#include <sys/stat.h>

namespace varnok {

namespace {

// Adding a byte to this base gives its carried unit, so byte 0xC3 becomes U+DCC3. Only bytes
// 0x80-0xFF are ever carried, because every byte below 0x80 is a valid one-byte sequence.
constexpr char16_t CarriedBase = 0xDC00;

// True for the 128 units U+DC80..U+DCFF that PathFromBytes makes; any other low surrogate is not a
// carried byte.
bool IsCarried(char16_t unit) {
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// The length of the valid UTF-8 sequence at bytes[at], or 0 when there is
// none: no overlong form, no surrogate, nothing above U+10FFFF.
int SequenceLength(const QByteArray &bytes, qsizetype at, char32_t *code) {
    const auto byte = [&](qsizetype i) {
        return uchar(bytes[i]);
    };
    // The caller keeps at below bytes.size(); only the lead byte is read before the length is
    // checked against the end.
    const uchar lead = byte(at);
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;
    // The lead byte fixes the length and the least value that length may encode. A continuation
    // byte (0x80-0xBF) or 0xF8-0xFF as lead gives 0.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes is invalid, so a lone trailing 0xC3 is carried as
    // U+DCC3.
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // The least bound refuses overlong forms: C0 AF would give 0x2F ("/") but lies below 0x80.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

} // namespace

QString PathFromBytes(const QByteArray &bytes) {
    QString path;
    path.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t code = 0;
        const int length = SequenceLength(bytes, at, &code);
        // An invalid sequence carries only its first byte, and the scan resumes at the next byte,
        // which may begin a valid sequence.
        if (length == 0) {
            path.append(QChar(char16_t(CarriedBase + uchar(bytes[at]))));
            ++at;
            continue;
        }
        // Not fromUcs4, which would take a leading U+FEFF for a byte-order mark and drop it.
        if (QChar::requiresSurrogates(code))
            path.append(QChar(QChar::highSurrogate(code))).append(QChar(QChar::lowSurrogate(code)));
        else
            path.append(QChar(char16_t(code)));
        at += length;
    }
    return path;
}

bool PathToBytes(const QString &path, QByteArray *out) {
    QByteArray bytes;
    bytes.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        // A carried unit goes back as the single byte it stands for.
        if (IsCarried(unit)) {
            bytes.append(char(unit - CarriedBase));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            bytes.append(path.sliced(i, 2).toUtf8());
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            out->clear();
            return false;
        } else {
            bytes.append(QStringView(path).sliced(i, 1).toUtf8());
        }
    }
    // Carried bytes next to each other may spell valid UTF-8 ("\xC3" "\xA9"),
    // which would read back as a letter: such text came from no name.
    if (PathFromBytes(bytes) != path) {
        out->clear();
        return false;
    }
    *out = bytes;
    return true;
}

QByteArray PathBytes(const QString &path) {
    QByteArray bytes;
    // The result is ignored: on failure PathToBytes clears its out, so bytes stays empty.
    PathToBytes(path, &bytes);
    return bytes;
}

QString ShownPath(const QString &path) {
    QString shown;
    shown.reserve(path.size());
    for (const QChar c : path) {
        // U+DCC3, for example, is shown as \xC3; every other character passes as it is.
        if (IsCarried(c.unicode()))
            shown += QStringLiteral("\\x") +
                     QString::number(c.unicode() - CarriedBase, 16).toUpper().rightJustified(2, u'0');
        else
            shown += c;
    }
    return shown;
}

bool SurvivesToolkitDecoding(const QString &path) {
    return !path.contains(QChar(QChar::ReplacementCharacter));
}

QByteArray PathRecord(const QString &path) {
    const QByteArray bytes = PathBytes(path);
    // The number counts bytes, not QString units: "/é" is 3 bytes and gives "3 /é\n".
    return QByteArray::number(bytes.size()) + ' ' + bytes + '\n';
}

bool PathFromRecord(const QByteArray &record, QString *path) {
    // A length-prefixed record begins with a digit, so a leading "/" marks the plain form. That
    // form runs to the first newline, or to the end when there is none.
    if (record.startsWith('/')) {
        const qsizetype end = record.indexOf('\n');
        *path = PathFromBytes(end < 0 ? record : record.first(end));
        return true;
    }
    const qsizetype space = record.indexOf(' ');
    bool ok = false;
    // With no space, or a space at the start, ok stays false and the record is refused.
    const qsizetype length = space > 0 ? record.first(space).toLongLong(&ok) : 0;
    // The record must hold the length's bytes and then a newline. For "3 /ab\n", space is 1,
    // length 3 and size 6, so 4 bytes remain for the 4 needed, and record[5] is the newline.
    if (!ok || length < 0 || record.size() - space - 1 < length + 1 || record[space + 1 + length] != '\n')
        return false;
    *path = PathFromBytes(record.sliced(space + 1, length));
    return true;
}

bool PathIsFolder(const QString &path) {
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(PathBytes(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathIsFile(const QString &path) {
    struct stat info {};
    return ::stat(PathBytes(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathTaken(const QString &path) {
    struct stat info {};
    // lstat does not follow links, so a link whose target is missing still counts as taken.
    return ::lstat(PathBytes(path).constData(), &info) == 0;
}

} // namespace varnok
