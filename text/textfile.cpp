#include "text/textfile.h"

#include "text/charsetcodec.h"
#include "text/inplacerewrite.h"
#include "text/specialfile.h"
#include "text/textlimits.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextCodec>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

// Files are converted piece by piece, so that no second whole copy of a big content is held.
constexpr int kReadChunkBytes = 64 * 1024;
constexpr int kWriteChunkChars = 32 * 1024;
constexpr int kUtf8Mib = 106;
constexpr int kMaxUtf8Carry = 3;  // a sequence has at most four bytes

// Where a piece of UTF-8 may end: before a lead byte among the last three whose sequence may go
// on past them. Anything else ends a piece safely, since an invalid byte is replaced on its own.
int utf8PieceEnd(const char *data, int size)
{
    for (int back = 1; back <= kMaxUtf8Carry && back <= size; ++back) {
        const uchar byte = uchar(data[size - back]);
        if ((byte & 0xC0) != 0x80)
            return byte >= 0xC0 ? size - back : size;
    }
    return size;
}

// A big text buffer is filled page by page; with huge pages that costs hundreds of page faults
// instead of a hundred thousand. Only a hint: where it isn't taken, nothing changes.
void adviseHugePages(void *data, qint64 bytes)
{
#ifdef Q_OS_LINUX
    constexpr quintptr kHugePage = 2 * 1024 * 1024;
    const quintptr begin = (quintptr(data) + kHugePage - 1) & ~(kHugePage - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data)
    Q_UNUSED(bytes)
#endif
}

// UTF-8 of a piece without surrogates, written straight into `out`; false when the piece holds a
// surrogate, which the codec then encodes (with its own handling of unpaired ones). For everything
// else UTF-8 has exactly one encoding, so this gives the codec's bytes, only faster on Cyrillic.
bool encodeBmpUtf8(const QChar *chars, int count, QByteArray &out)
{
    out.resize(count * 3);
    uchar *cursor = reinterpret_cast<uchar *>(out.data());
    for (int i = 0; i < count; ++i) {
        const ushort c = chars[i].unicode();
        if (c < 0x80) {
            *cursor++ = uchar(c);
        } else if (c < 0x800) {
            *cursor++ = uchar(0xC0 | (c >> 6));
            *cursor++ = uchar(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xE000) {
            return false;
        } else {
            *cursor++ = uchar(0xE0 | (c >> 12));
            *cursor++ = uchar(0x80 | ((c >> 6) & 0x3F));
            *cursor++ = uchar(0x80 | (c & 0x3F));
        }
    }
    out.resize(int(cursor - reinterpret_cast<uchar *>(out.data())));
    return true;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("TextFile", text);
}

QString unknownCharsetError(const QString &charset)
{
    return tr("Неизвестная кодировка: %1").arg(charset);
}

}  // namespace

TextFileReadResult readTextFile(const QString &path, const QString &charset)
{
    TextFileReadResult result;
    result.times = readFileTimes(path);
    result.created = result.times.created;
    result.lastModified = result.times.lastModified;

    QTextCodec *codec = codecForCharset(charset);
    if (!codec) {
        result.errorString = unknownCharsetError(charset);
        return result;
    }
    // Only something that exists can be a FIFO or a device.
    if (result.lastModified.isValid() && isSpecialFile(path)) {
        result.errorString = specialFileError();
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.errorString = file.errorString();
        return result;
    }
    const qint64 size = file.size();
    if (size > kMaxTextChars) {
        result.errorString = tr("Файл слишком велик: %1 байт").arg(size);
        return result;
    }

    // A UTF-8 piece never ends inside a sequence: the bytes of a sequence that the read cut off
    // wait for the next piece. The decoder then sees no piece boundary at all, and invalid bytes
    // come out exactly as in one conversion of the whole file.
    const bool isUtf8 = codec->mibEnum() == kUtf8Mib;
    QTextCodec::ConverterState state;
    QString text;
    text.reserve(int(std::max<qint64>(size, 0)));
    adviseHugePages(text.data(), qint64(text.capacity()) * qint64(sizeof(QChar)));
    QByteArray chunk(kReadChunkBytes + kMaxUtf8Carry, Qt::Uninitialized);
    int carried = 0;
    for (;;) {
        const qint64 count = file.read(chunk.data() + carried, kReadChunkBytes);
        if (count < 0) {
            result.errorString = file.errorString();
            return result;
        }
        const int available = carried + int(count);
        const int pieceEnd = isUtf8 && count > 0 ? utf8PieceEnd(chunk.constData(), available) : available;
        const QString piece = codec->toUnicode(chunk.constData(), pieceEnd, &state);
        if (text.size() + qint64(piece.size()) > kMaxTextChars) {
            result.errorString = tr("Файл слишком велик: %1 байт").arg(size);
            return result;
        }
        text += piece;
        // A mark (EF BB BF) is dropped only at the very start of the file.
        if (pieceEnd > 0)
            state.flags |= QTextCodec::IgnoreHeader;
        carried = available - pieceEnd;
        std::memmove(chunk.data(), chunk.constData() + pieceEnd, size_t(carried));
        if (count == 0)
            break;
    }
    // A sequence cut off by the end of the file: one replacement per byte, as a whole-file
    // conversion gives.
    if (state.remainingChars > 0)
        text += QString(state.remainingChars, QChar::ReplacementCharacter);
    result.ok = true;
    result.text = std::move(text);
    return result;
}

TextFileWriteResult writeTextFile(const QString &path, const QString &text, const QString &charset, bool textMode)
{
    TextFileWriteResult result;
    const bool withBom = charset.contains(QLatin1String("BOM"));
    const QString codecName = withBom ? QStringLiteral("utf-8") : charset;
    QTextCodec *codec = codecForCharset(codecName);
    if (!codec) {
        result.errorString = unknownCharsetError(codecName);
        return result;
    }
#ifdef Q_OS_WIN
    const bool crlfLineEnds = textMode;
#else
    Q_UNUSED(textMode)  // the platform's line end is the line feed itself
    const bool crlfLineEnds = false;
#endif

    InPlaceRewrite rewrite(path);
    if (!rewrite.open()) {
        result.errorString = rewrite.errorString();
        return result;
    }
    bool written = !withBom || rewrite.write("\xEF\xBB\xBF", 3);
    const bool isUtf8 = codec->mibEnum() == kUtf8Mib;
    const QChar *chars = text.constData();
    QByteArray bytes;
    int done = 0;
    while (written && done < text.size()) {
        int count = std::min(kWriteChunkChars, text.size() - done);
        // A surrogate pair is never split between two pieces.
        if (done + count < text.size() && chars[done + count - 1].isHighSurrogate())
            ++count;
        if (!isUtf8 || !encodeBmpUtf8(chars + done, count, bytes))
            bytes = codec->fromUnicode(chars + done, count);
        if (crlfLineEnds)
            bytes.replace("\n", "\r\n");
        written = rewrite.write(bytes);
        done += count;
    }
    if (written && rewrite.commit()) {
        result.ok = true;
        return result;
    }
    result.errorString = rewrite.errorString();
    return result;
}
