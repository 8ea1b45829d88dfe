// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The files the tests start from, built byte by byte, and the few file helpers
// that every test uses to put them in place and to look at what is left.
namespace varnok::test {

QByteArray Hex(const char *hex);

// The rune record 10 00 A0 00 05 xx yy 7C EF 03 with its cell (x, y) encoded in
// bytes +5 and +6, and its item text in origin form.
QByteArray RuneRecord(int x, int y);
QString RuneItemText(int x, int y);

// "JM", the count little-endian (low 16 bits), then the records back to back.
QByteArray StashFile(int count, const QByteArray &records = QByteArray());
QByteArray StashFile(int count, const QList<QByteArray> &records);
// The 14-byte file with one rune at (0, 0).
QByteArray OneRuneStash();
QByteArray EmptyStash();
// Two runes, at (2, 1) and (10, 11): the second lies beyond the drawn grid.
QByteArray TwoRuneStash();

// Bytes that pass no record start test anywhere (0xFF fails byte +0).
QByteArray Filler(qsizetype n);
// count records of 5 bytes, a start every 5 bytes: the shape of a file that
// holds as many records as its size allows.
QByteArray TinyRecords(qsizetype count);

// The UTF-8 byte-order mark and the text in UTF-8, as the database file holds it.
QByteArray DatabaseBytes(const QString &text);

bool WriteBytes(const QString &path, const QByteArray &bytes);
// The file's bytes; a null array when it cannot be read (an empty file gives an empty, non-null one).
QByteArray ReadAll(const QString &path);
// Every name in a folder, hidden ones included: a temporary file left behind shows here.
QStringList Entries(const QString &folder);

} // namespace varnok::test
