/*
 * Converts between bytes and text for the catalogue's charsets. decodeBytes and encodeText work on
 * whole buffers through QTextCodec. recodeContent first refuses non-text content, then feeds the
 * content to a ByteRecoder in 64 KiB pieces, keeping output only while the recoding stays exact.
 * encodePiece tries one bulk conversion and goes character by character only when something was
 * lost. placeByte and placeInText turn the first offender's offset into a line and column, and the
 * describe functions build the user texts from a fault.
 */
#include "text/conversion.h"

#include "text/charsetcatalogue.h"

#include "text/byterecoder.h"
#include "text/charsetcodec.h"
#include "text/conversionpieces.h"
#include "text/lookalikes.h"
#include "text/textlimits.h"
#include "text/utf8.h"

#include <QCoreApplication>
#include <QTextCodec>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstring>

namespace {

// Content is recoded piece by piece, so that the whole text is never held besides the bytes.
constexpr int kPieceBytes = 64 * 1024;
// The UTF-8 mark: decodeBytes skips it before looking for the first bad byte, and it is written
// first for "utf-8 (BOM)".
const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);

QString tr(const char *text)
{
    return QCoreApplication::translate("TextFile", text);
}

// The codec is recognised by its MIB number, not by its name.
bool isUtf8(const QTextCodec *codec)
{
    return codec->mibEnum() == utf8::kMib;
}

// Encodes a few characters without any loss, or says it can't.
bool encodeExactly(QTextCodec *codec, const QChar *chars, int count, QByteArray &out)
{
    // UTF-8 can encode every code point, so here the only losses are lone surrogates; they are
    // counted before encoding.
    if (isUtf8(codec)) {
        if (utf8::countLoneSurrogates(chars, count) > 0)
            return false;
        out = QString::fromRawData(chars, count).toUtf8();
        return true;
    }
    // Other charsets report the characters they lack as the converter state's invalidChars.
    QTextCodec::ConverterState state;
    out = codec->fromUnicode(chars, count, &state);
    return state.invalidChars == 0;
}

// The slow way, for a piece that lost characters: one character at a time, so that each one
// the charset lacks is known, counted and, where allowed, given its look-alike.
PieceLoss encodeCharByChar(QTextCodec *codec, const QChar *chars, int count, bool useLookAlikes, QByteArray &out)
{
    PieceLoss loss;
    QByteArray unit;
    for (int i = 0; i < count;) {
        // A high surrogate followed by a low one is one character; a lone surrogate is taken as a
        // one-unit character of its own.
        const bool pair = chars[i].isHighSurrogate() && i + 1 < count && chars[i + 1].isLowSurrogate();
        const int units = pair ? 2 : 1;
        const uint codePoint = pair ? QChar::surrogateToUcs4(chars[i], chars[i + 1]) : chars[i].unicode();
        if (codePoint < 0x80) {
            // Every charset of the catalogue holds ASCII as it is.
            out += char(codePoint);
            i += units;
            continue;
        }
        // The character is tried first, then its look-alike; only when both fail does it count as
        // unmappable and become "?".
        bool exact = encodeExactly(codec, chars + i, units, unit);
        if (!exact && useLookAlikes) {
            const QString alike = lookAlikeFor(codePoint);
            if (!alike.isEmpty() && encodeExactly(codec, alike.constData(), alike.size(), unit)) {
                exact = true;
                ++loss.lookAlikes;
            }
        }
        if (!exact) {
            // Only the first unmappable character's index within `chars` and its code point are
            // kept.
            if (loss.unmappable == 0) {
                loss.firstAt = i;
                loss.firstChar = codePoint;
            }
            ++loss.unmappable;
            unit = QByteArrayLiteral("?");
        }
        out += unit;
        i += units;
    }
    return loss;
}

// Line and column of the character at byte `offset` of text bytes that start at `start`.
void placeByte(const QByteArray &bytes, qint64 start, qint64 offset, bool utf8Bytes, ConversionFault &fault)
{
    const char *data = bytes.constData();
    fault.line = 1 + std::count(data + start, data + offset, '\n');
    qint64 lineStart = offset;
    while (lineStart > start && data[lineStart - 1] != '\n')
        --lineStart;
    qint64 column = offset - lineStart;
    if (utf8Bytes) {
        // Well-formed up to the offset: every byte but a continuation byte starts a character.
        column = std::count_if(data + lineStart, data + offset, [](char c) { return (uchar(c) & 0xC0) != 0x80; });
    }
    fault.column = column + 1;
}

QString hexByte(uint byte)
{
    // For example, 10 gives "0x0A".
    return QStringLiteral("0x") + QString::number(byte, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

QString placeText(const ConversionFault &fault)
{
    // A line of 0 means the place is not known, so nothing is appended.
    if (fault.line <= 0)
        return QString();
    return tr(" в строке %1, столбце %2").arg(fault.line).arg(fault.column);
}

}  // namespace

// A big text buffer is filled page by page; with huge pages that costs hundreds of page faults
// instead of a hundred thousand. Only a hint: where it isn't taken, nothing changes.
void adviseHugePages(void *data, qint64 bytes)
{
#ifdef Q_OS_LINUX
    // Begin is rounded up and end rounded down to 2 MiB, so only whole huge pages inside the
    // buffer get the advice. For data at 0x1001000 with 5 MiB, begin is 0x1200000 and end is
    // 0x1400000: one page. A smaller buffer gives end <= begin and no call.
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

PieceLoss encodePiece(QTextCodec *codec, const QChar *chars, int count, bool useLookAlikes, QByteArray &out)
{
    // UTF-8 of a piece without surrogates goes straight onto the end of `out`.
    if (isUtf8(codec) && utf8::appendBmp(chars, count, out))
        return PieceLoss();
    QByteArray bytes;
    qint64 lost = 0;
    // When UTF-8 text has lone surrogates, no bulk bytes are made, since the
    // character-by-character pass below writes the whole piece anyway.
    if (isUtf8(codec)) {
        lost = utf8::countLoneSurrogates(chars, count);
        if (lost == 0)
            bytes = codec->fromUnicode(chars, count);
    } else {
        QTextCodec::ConverterState state;
        bytes = codec->fromUnicode(chars, count, &state);
        lost = state.invalidChars;
    }
    // Nothing reaches `out` before this test, so the slower pass never duplicates bytes.
    if (lost == 0) {
        out += bytes;
        return PieceLoss();
    }
    return encodeCharByChar(codec, chars, count, useLookAlikes, out);
}

void placeInText(const QString &text, qint64 index, ConversionFault &fault)
{
    const QChar *chars = text.constData();
    // This mirrors placeByte over characters. A low surrogate is not counted, so a pair adds 1 to
    // the column.
    fault.line = 1 + std::count(chars, chars + index, QLatin1Char('\n'));
    qint64 lineStart = index;
    while (lineStart > 0 && chars[lineStart - 1] != QLatin1Char('\n'))
        --lineStart;
    // A surrogate pair is one character.
    fault.column = 1 + std::count_if(chars + lineStart, chars + index, [](QChar c) { return !c.isLowSurrogate(); });
}

DecodedText decodeBytes(const QByteArray &bytes, const QString &charset)
{
    DecodedText result;
    // For an unknown charset, `ok` stays false and the text stays empty.
    QTextCodec *codec = codecForCharset(charset);
    if (!codec)
        return result;
    result.ok = true;
    QTextCodec::ConverterState state;
    // Bytes cut off at the end are left in the state's remainingChars rather than decoded.
    result.text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // A sequence cut off by the end: one replacement per byte, as for any other invalid byte.
    if (state.remainingChars > 0)
        result.text += QString(state.remainingChars, QChar::ReplacementCharacter);
    result.invalid.count = state.invalidChars + state.remainingChars;
    if (result.invalid.count > 0 && isUtf8(codec)) {
        // firstIllFormed is run past the mark, so its offset is made absolute by adding `start`.
        const qint64 start = bytes.startsWith(kUtf8Mark) ? kUtf8Mark.size() : 0;
        const qint64 offset = utf8::firstIllFormed(bytes.constData() + start, bytes.size() - start);
        if (offset >= 0) {
            result.invalid.first = uchar(bytes.at(int(start + offset)));
            placeByte(bytes, start, start + offset, true, result.invalid);
        }
    }
    return result;
}

EncodedText encodeText(const QString &text, const QString &charset, bool useLookAlikes)
{
    EncodedText result;
    // "utf-8 (BOM)" is encoded with the plain UTF-8 codec, and the mark is put before the text.
    const bool withBom = CharsetCatalogue::writesByteOrderMark(charset);
    QTextCodec *codec = codecForCharset(withBom ? QStringLiteral("utf-8") : charset);
    if (!codec)
        return result;
    result.ok = true;
    if (withBom)
        result.bytes = kUtf8Mark;
    // The whole text goes in as one piece, so firstAt is already an index into `text`.
    const PieceLoss loss = encodePiece(codec, text.constData(), text.size(), useLookAlikes, result.bytes);
    result.lookAlikes = loss.lookAlikes;
    result.unmappable.count = loss.unmappable;
    if (loss.unmappable > 0) {
        result.unmappable.first = loss.firstChar;
        placeInText(text, loss.firstAt, result.unmappable);
    }
    return result;
}

QString binaryContentReason(const QByteArray &content)
{
    const uchar *bytes = reinterpret_cast<const uchar *>(content.constData());
    const int size = content.size();
    // FF FE or FE FF marks UTF-16; FF FE 00 00 marks UTF-32 little-endian, and then all four bytes
    // are shown.
    if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool utf32 = size >= 4 && bytes[0] == 0xFF && bytes[2] == 0 && bytes[3] == 0;
        return tr("файл в кодировке %1 (начинается с метки %2), это не текст в кодировках программы")
            .arg(utf32 ? QStringLiteral("UTF-32") : QStringLiteral("UTF-16"),
                 QString::fromLatin1(content.left(utf32 ? 4 : 2).toHex(' ').toUpper()));
    }
    if (size >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF)
        return tr("файл в кодировке UTF-32 (начинается с метки 00 00 FE FF), это не текст в кодировках программы");
    // The first NUL anywhere in the content makes it binary, and its offset is reported.
    const void *nul = std::memchr(bytes, 0, size_t(size));
    if (nul)
        return nulByteReason(static_cast<const uchar *>(nul) - bytes);
    return QString();
}

QString nulByteReason(qint64 offset)
{
    return tr("это двоичный файл, а не текст: нулевой байт по смещению %1").arg(offset);
}

ContentRecodeResult recodeContent(const QByteArray &content, const QString &fromCharset, const QString &toCharset,
                                  bool useLookAlikes)
{
    ContentRecodeResult result;
    // The binary check runs first, so content with a NUL byte or a UTF-16/UTF-32 mark never
    // reaches the recoder.
    result.reason = binaryContentReason(content);
    if (!result.reason.isEmpty())
        return result;
    ByteRecoder recoder(fromCharset, toCharset, useLookAlikes);
    // If the source charset is known, the unknown one must be the target. A BOM target is named
    // "utf-8", the charset actually recoded into.
    if (!recoder.isValid()) {
        const bool withBom = CharsetCatalogue::writesByteOrderMark(toCharset);
        result.reason =
            tr("Неизвестная кодировка: %1")
                .arg(ByteRecoder::knows(fromCharset) ? (withBom ? QStringLiteral("utf-8") : toCharset) : fromCharset);
        return result;
    }
    const qint64 size = content.size();
    QByteArray out;
    // Cyrillic takes two bytes in UTF-8 and one in the other charsets.
    const bool toUtf8 =
        !recoder.sourceIsUtf8() && (toCharset == QLatin1String("utf-8") || CharsetCatalogue::writesByteOrderMark(toCharset));
    // For example, 1000 bytes of windows-1251 into UTF-8 reserve 1000 * 2 + 3 + 64 = 2067 bytes;
    // the reserve is capped at half the in-memory limit.
    const qint64 expected = size * (toUtf8 ? 2 : 1) + kUtf8Mark.size() + 64;
    out.reserve(int(std::min<qint64>(expected, kMaxFileBytesInMemory / 2)));
    adviseHugePages(out.data(), out.capacity());
    // Fed piece by piece, so that the output needn't have room for the worst case at once; once
    // the content is refused only the count goes on.
    for (qint64 offset = 0; offset < size; offset += kPieceBytes) {
        const qint64 length = std::min<qint64>(kPieceBytes, size - offset);
        // Once the recoding is no longer exact, no output is passed, and the recoder only goes on
        // counting.
        recoder.feed(content.constData() + offset, length, recoder.isExact() ? &out : nullptr);
        // The first loss drops what was already written, since a refused content yields no bytes.
        if (!recoder.isExact() && !out.isEmpty())
            out = QByteArray();
        // This check only matters while output is kept; it refuses while four pieces' room is
        // still left below the limit.
        if (out.size() > kMaxFileBytesInMemory - 4 * kPieceBytes) {
            result.reason = tr("Файл слишком велик, чтобы перекодировать его в памяти: %1 байт").arg(size);
            return result;
        }
    }
    // finish flushes whatever the recoder still holds, such as a sequence split across pieces.
    recoder.finish(recoder.isExact() ? &out : nullptr);

    const qint64 start = recoder.textStart();
    // Invalid source bytes are reported before unmappable characters, and only one reason is
    // given.
    if (!recoder.invalid().isExact()) {
        result.invalid = recoder.invalid();
        placeByte(content, start, recoder.invalidOffset(), recoder.sourceIsUtf8(), result.invalid);
        result.reason = describeInvalidBytes(result.invalid, fromCharset);
        return result;
    }
    if (!recoder.unmappable().isExact()) {
        result.unmappable = recoder.unmappable();
        placeByte(content, start, recoder.unmappableOffset(), recoder.sourceIsUtf8(), result.unmappable);
        result.reason = describeUnmappable(result.unmappable, toCharset);
        if (useLookAlikes)
            result.reason += tr(" (похожей замены для них нет)");
        return result;
    }
    result.lookAlikes = recoder.lookAlikes();
    // When the output matches the input byte for byte, `bytes` stays empty and the caller keeps
    // its content.
    if (recoder.outputIsInput()) {
        result.outcome = ContentRecodeResult::Unchanged;
        return result;
    }
    result.outcome = ContentRecodeResult::Changed;
    result.bytes = std::move(out);
    return result;
}

QString describeCharacter(uint codePoint)
{
    const QString code =
        QStringLiteral("U+") + QString::number(codePoint, 16).rightJustified(4, QLatin1Char('0')).toUpper();
    // A non-printable or space character is given by its code alone: U+00A0 gives "U+00A0", while
    // U+20AC gives «€» (U+20AC).
    if (!QChar::isPrint(codePoint) || QChar::isSpace(codePoint))
        return code;
    const QString shown = QString::fromUcs4(&codePoint, 1);
    return QStringLiteral("«%1» (%2)").arg(shown, code);
}

QString describeInvalidBytes(const ConversionFault &fault, const QString &charset)
{
    if (fault.line <= 0)
        return tr("байтов, недопустимых в кодировке %1: %2").arg(charset).arg(fault.count);
    return tr("байтов, недопустимых в кодировке %1: %2, первый — %3%4")
        .arg(charset)
        .arg(fault.count)
        .arg(hexByte(fault.first), placeText(fault));
}

QString describeUnmappable(const ConversionFault &fault, const QString &charset)
{
    return tr("символов, которых нет в кодировке %1: %2, первый — %3%4")
        .arg(charset)
        .arg(fault.count)
        .arg(describeCharacter(fault.first), placeText(fault));
}
