// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How fuzz_appendcopies turns its input bytes into a stash file and the
// arguments of one append, shared with the seed generator so that the seeds
// describe meaningful appends. The layout, read from the front (missing bytes
// read as 0):
//   0      flags (AppendFlag)
//   1-2    the header count, little-endian, unless CountFromStarts
//   3-4    n: byte 3, or with bit 7 of byte 4 set byte 3 + 256 x (byte 4 & 0x7F)
//   5      size code: one of the seven by value modulo 7; 0xF9-0xFF give odd sizes
//   6, 7   start column and row: value modulo 10; 250-255 give bad cells
//   8      item length in bytes, modulo 64
//   9-10   length of the record bytes after the header: byte 9 + 256 x (byte 10 & 0x0F);
//          bits 4-7 of byte 10 choose how BreakMagic breaks the header
//   11-12  where SpoilHex puts which non-hexadecimal character
//   then the item bytes, the record bytes, and a mask for LowerCase.
#include "core/itemrecord.h"
#include "core/stashwriter.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <climits>
#include <iterator>

namespace varnok {

enum AppendFlag : quint8 {
    CountFromStarts = 0x01, // the header count equals the record starts, so the file reads Ok
    OriginForm = 0x02,      // the item's start bytes are forced into origin form
    LowerCase = 0x04,       // some hexadecimal letters of the item text are lower case
    BreakMagic = 0x08,      // the file does not begin with "JM" or is shorter than 4 bytes
    SpoilHex = 0x10,        // one character of the item text is not a hexadecimal digit
    OddLength = 0x20,       // the item text loses its last character
    TooLong = 0x40,         // the item text is padded past MaxItemTextLength
    NegativeN = 0x80,       // n is below zero
};

struct AppendCase {
    QByteArray OldFile;
    QByteArray Item; // the item bytes the text was made from
    QString ItemText;
    int N = 0;
    int ItemW = 1;
    int ItemH = 1;
    int StartX = 0;
    int StartY = 0;
};

class InputReader {
public:
    InputReader(const quint8 *data, size_t size) : m_data(data), m_size(size) {}
    quint8 Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    QByteArray Bytes(size_t count) {
        const size_t n = std::min(count, m_size - m_pos);
        QByteArray bytes(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return bytes;
    }
    bool AtEnd() const { return m_pos >= m_size; }
    QByteArray Rest() { return Bytes(m_size - m_pos); }

private:
    const quint8 *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

inline int StartFromByte(quint8 b) {
    static constexpr int bad[] = {-1, 10, 11, -7, 100, INT_MAX};
    return b < 250 ? b % 10 : bad[b - 250];
}

inline void SizeFromByte(quint8 b, int *w, int *h) {
    static constexpr int sizes[7][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}};
    // Sizes no size code gives: refused ones, and huge ones whose rows pass INT_MAX.
    static constexpr int odd[7][2] = {{-1, 2},      {1, 0},       {0, 1},      {INT_MIN, 1},
                                      {INT_MAX, 1}, {1, INT_MAX}, {2, 1 << 30}};
    const int *size = b >= 0xF9 ? odd[b - 0xF9] : sizes[b % 7];
    *w = size[0];
    *h = size[1];
}

inline void ToOrigin(QByteArray *item) {
    if (item->size() < 7)
        return;
    (*item)[0] = char((*item)[0] & 0x10);
    (*item)[1] = char((*item)[1] & 0x3F);
    (*item)[2] = char((*item)[2] & 0xF0);
    (*item)[5] = 0;
    (*item)[6] = char(((*item)[6] & 0xF0) | 0x08);
}

inline int CountStarts(QByteArrayView file) {
    int starts = 0;
    for (qsizetype p = 5; p <= file.size() - 6; ++p)
        starts += IsRecordStart(file, p) ? 1 : 0;
    return starts;
}

inline QByteArray MakeOldFile(quint8 flags, quint8 countLow, quint8 countHigh, quint8 breakHow,
                              const QByteArray &records) {
    QByteArray file = QByteArray("JM") + char(countLow) + char(countHigh) + records;
    if (flags & CountFromStarts) {
        const int starts = CountStarts(file);
        file[2] = char(starts % 256);
        file[3] = char(starts / 256);
    }
    if (flags & BreakMagic) {
        if (breakHow & 1)
            file.truncate((breakHow >> 1) & 3);
        else
            file[(breakHow >> 1) & 1] = 'm';
    }
    return file;
}

inline QString MakeItemText(quint8 flags, const QByteArray &item, quint8 spoilAt, quint8 spoilWith,
                            const QByteArray &mask) {
    static constexpr char16_t notHex[] = {u' ', u'G', u'g', u'\n', u'x', u'\u00E9', u'\uFF10', u'-'};
    QString text = QString::fromLatin1(item.toHex().toUpper());
    if (flags & TooLong) {
        while (text.size() <= MaxItemTextLength)
            text += QLatin1String("00");
    }
    if ((flags & LowerCase) && !mask.isEmpty()) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (quint8(mask[(i / 8) % mask.size()]) & (1u << (i % 8)))
                text[i] = text[i].toLower();
        }
    }
    if ((flags & SpoilHex) && !text.isEmpty())
        text[spoilAt % text.size()] = QChar(notHex[spoilWith % std::size(notHex)]);
    if ((flags & OddLength) && !text.isEmpty())
        text.chop(1);
    return text;
}

inline AppendCase DecodeAppendInput(const quint8 *data, size_t size) {
    InputReader in(data, size);
    AppendCase c;
    const quint8 flags = in.Byte();
    const quint8 countLow = in.Byte();
    const quint8 countHigh = in.Byte();
    const quint8 nLow = in.Byte();
    const quint8 nHigh = in.Byte();
    const bool bigN = nHigh & 0x80;
    c.N = bigN ? nLow + 256 * (nHigh & 0x7F) : nLow;
    if (flags & NegativeN)
        c.N = -1 - c.N;
    SizeFromByte(in.Byte(), &c.ItemW, &c.ItemH);
    c.StartX = StartFromByte(in.Byte());
    c.StartY = StartFromByte(in.Byte());
    // Many copies of a long item would only slow the fuzzer down.
    const int itemLength = bigN ? in.Byte() % 9 : in.Byte() % 64;
    const quint8 recordsLow = in.Byte();
    const quint8 recordsHigh = in.Byte();
    const quint8 spoilAt = in.Byte();
    const quint8 spoilWith = in.Byte();
    c.Item = in.Bytes(size_t(itemLength));
    if (flags & OriginForm)
        ToOrigin(&c.Item);
    const QByteArray records = in.Bytes(recordsLow + 256 * (recordsHigh & 0x0F));
    c.OldFile = MakeOldFile(flags, countLow, countHigh, recordsHigh >> 4, records);
    c.ItemText = MakeItemText(flags, c.Item, spoilAt, spoilWith, in.Rest());
    return c;
}

// The input bytes for one append, for the seed corpus.
struct AppendSeed {
    quint8 Flags = CountFromStarts | OriginForm;
    quint16 Count = 0;
    quint16 N = 1;
    quint8 Size = 0;
    quint8 StartX = 0;
    quint8 StartY = 0;
    QByteArray Item;
    QByteArray Records;
    QByteArray Mask;
};

inline QByteArray EncodeAppendInput(const AppendSeed &s) {
    QByteArray bytes;
    const bool bigN = s.N > 255;
    bytes += char(s.Flags);
    bytes += char(s.Count % 256);
    bytes += char(s.Count / 256);
    bytes += char(s.N % 256);
    bytes += char(bigN ? 0x80 | (s.N / 256) : 0);
    bytes += char(s.Size);
    bytes += char(s.StartX);
    bytes += char(s.StartY);
    bytes += char(s.Item.size());
    bytes += char(s.Records.size() % 256);
    bytes += char(s.Records.size() / 256);
    bytes += char(0);
    bytes += char(0);
    return bytes + s.Item + s.Records + s.Mask;
}

} // namespace varnok
