#include "core/stashwriter.h"

#include "core/itemrecord.h"
#include "core/stashreader.h"
#include "core/wholefile.h"

#include <QFileInfo>

#include <optional>

namespace varnok {

namespace {

WriteResult Refuse(WriteResult result, QString *reason, const QString &text) {
    if (reason)
        *reason = text;
    return result;
}

WriteResult ReplaceFile(const QString &path, const QByteArray &bytes, QString *reason) {
    return ReplaceWholeFile(path, bytes, reason) ? WriteResult::Done : WriteResult::FileError;
}

bool IsOrdinaryFile(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The item text as bytes; nullopt when some pair is not two hexadecimal digits.
std::optional<QByteArray> DecodeItemText(const QString &itemText) {
    QByteArray bytes(itemText.size() / 2, Qt::Uninitialized);
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        const int high = HexDigitValue(itemText[2 * k]);
        const int low = HexDigitValue(itemText[2 * k + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[k] = char(high * 16 + low);
    }
    return bytes;
}

// The cells of n copies: the band of rows from startY is filled rightwards from
// startX as long as a further copy fits up to column 9, then the next band starts.
// The row and the fit test are 64-bit: n bands of a tall item may pass INT_MAX
// before the row byte check refuses them, and so may twice a huge width.
template <typename Visit> void ForEachCell(int n, int itemW, int itemH, int startX, int startY, Visit visit) {
    int x = startX;
    qint64 y = startY;
    for (int i = 0; i < n; ++i) {
        visit(x, y);
        if (x + 2 * qint64(itemW) - 1 > 9) {
            y += itemH;
            x = startX;
        } else {
            x += itemW;
        }
    }
}

// The row of the last copy, the lowest one: byte +6 grows with it.
qint64 LastRow(int n, int itemW, int itemH, int startX, int startY) {
    qint64 last = startY;
    ForEachCell(n, itemW, itemH, startX, startY, [&](int, qint64 y) { last = y; });
    return last;
}

WriteResult CheckItemText(const QString &itemText, int n, QString *reason) {
    if (n < 0)
        return Refuse(WriteResult::NegativeCount, reason,
                      QStringLiteral("导入数量 %1 不是 0 或正整数。").arg(n));
    if (itemText.isEmpty() && n > 0)
        return Refuse(WriteResult::EmptyItem, reason, QStringLiteral("导入数据为空。"));
    if (itemText.size() > MaxItemTextLength)
        return Refuse(WriteResult::TextTooLong, reason,
                      QStringLiteral("导入数据有 %1 个字符，最多只能有 %2 个。")
                          .arg(itemText.size())
                          .arg(MaxItemTextLength));
    return WriteResult::Done;
}

} // namespace

WriteResult ResetStash(const QString &path, QString *reason) {
    if (path.isEmpty())
        return Refuse(WriteResult::NoPath, reason, QString());
    if (!IsOrdinaryFile(path))
        return Refuse(WriteResult::Missing, reason, QStringLiteral("文件%1不存在。").arg(QuotedPath(path)));
    return ReplaceFile(path, QByteArray("JM\0\0", 4), reason);
}

WriteResult AppendCopies(const QString &path, const QString &itemText, int n, int itemW, int itemH,
                         int startX, int startY, QString *reason) {
    if (!IsOrdinaryFile(path))
        return Refuse(WriteResult::Missing, reason, QStringLiteral("文件%1不存在。").arg(QuotedPath(path)));
    if (itemText.size() % 2 != 0)
        return Refuse(WriteResult::OddLength, reason, QString());
    if (const WriteResult checked = CheckItemText(itemText, n, reason); checked != WriteResult::Done)
        return checked;
    const std::optional<QByteArray> item = DecodeItemText(itemText);
    if (!item)
        return Refuse(WriteResult::NotHex, reason,
                      QStringLiteral("导入数据不是十六进制文本：每两个字符必须是 0-9、A-F 中的两个数字。"));
    if (startX < 0 || startX > 9 || startY < 0 || startY > 9 || itemW < 1 || itemH < 1)
        return Refuse(WriteResult::BadPlacement, reason,
                      QStringLiteral("导入位置 (%1, %2) 或大小 %3X%4 无效。")
                          .arg(startX)
                          .arg(startY)
                          .arg(itemW)
                          .arg(itemH));

    QByteArray bytes;
    if (!ReadWholeFile(path, &bytes, reason))
        return WriteResult::FileError;

    if (bytes.size() < 4 || bytes[0] != 'J' || bytes[1] != 'M')
        return Refuse(WriteResult::NotStashFile, reason,
                      QStringLiteral("文件%1不是共享仓库文件（开头不是“JM”）。").arg(QuotedPath(path)));
    const int stored = quint8(bytes[2]) + 256 * quint8(bytes[3]);
    if (stored > MaxStashCount)
        return Refuse(WriteResult::StoredCountTooLarge, reason,
                      QStringLiteral("文件%1中的物品数 %2 超出上限 %3。")
                          .arg(QuotedPath(path))
                          .arg(stored)
                          .arg(MaxStashCount));
    if (n > MaxStashCount - stored)
        return Refuse(WriteResult::CountOverflow, reason,
                      QStringLiteral("文件%1已有 %2 件物品，再导入 %3 件将超出上限 %4。")
                          .arg(QuotedPath(path))
                          .arg(stored)
                          .arg(n)
                          .arg(MaxStashCount));
    // The reader ignores what follows the header of a file that counts no items
    // and holds no record, but copies appended behind those bytes would not start
    // at position 5, and the file would no longer read.
    if (stored == 0 && bytes.size() > 4 && n > 0)
        return Refuse(WriteResult::StrayBytes, reason,
                      QStringLiteral("文件%1记录的物品数为 0，但头部之后还有 %2 个字节；"
                                     "导入的物品会排在这些字节之后，文件将无法读取。请先清空共享仓库。")
                          .arg(QuotedPath(path))
                          .arg(bytes.size() - 4));
    const bool hasRowByte = item->size() > 6;
    if (hasRowByte && n > 0 && quint8(item->at(6)) + LastRow(n, itemW, itemH, startX, startY) / 4 > 255)
        return Refuse(WriteResult::RowByteOverflow, reason,
                      QStringLiteral("导入数据的第 7 个字节加上行号后超过 255（FF），无法放置。"));

    const int count = stored + n;
    bytes[2] = char(count % 256);
    bytes[3] = char(count / 256);
    const qsizetype oldSize = bytes.size();
    bytes.resize(oldSize + qsizetype(n) * item->size());
    char *out = bytes.data() + oldSize;
    ForEachCell(n, itemW, itemH, startX, startY, [&](int x, qint64 y) {
        std::copy(item->cbegin(), item->cend(), out);
        if (item->size() > 5)
            out[5] = char(4 * x + (y % 4) * 64);
        if (hasRowByte)
            out[6] = char(quint8(item->at(6)) + y / 4);
        out += item->size();
    });
    return ReplaceFile(path, bytes, reason);
}

} // namespace varnok
