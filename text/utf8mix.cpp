#include "text/utf8mix.h"

#include "text/utf8.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// One bad byte per this many valid multi-byte sequences still makes a text UTF-8 with stray bytes.
constexpr qint64 kValidPerStrayByte = 4;

// Letters of the Cyrillic block that Russian, Ukrainian and Belarusian use: U+0400..U+045F, Ґ ґ.
bool isCyrillicLetter(uint codePoint)
{
    return (codePoint >= 0x400 && codePoint <= 0x45F) || codePoint == 0x490 || codePoint == 0x491;
}

inline bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed sequence at `at`, or 0 when the byte there starts none (RFC 3629:
// no overlong forms, no surrogates, nothing above U+10FFFF). Written out here, since most bytes
// of a single-byte text come this way.
inline int validSequenceAt(const uchar *data, qint64 size, qint64 at)
{
    const uchar lead = data[at];
    const qint64 left = size - at;
    if (lead < 0xC2 || lead > 0xF4 || left < 2)
        return 0;
    const uchar second = data[at + 1];
    if (lead <= 0xDF)
        return isContinuation(second) ? 2 : 0;
    if (lead <= 0xEF) {
        const uchar secondMin = lead == 0xE0 ? 0xA0 : 0x80;
        const uchar secondMax = lead == 0xED ? 0x9F : 0xBF;
        return left >= 3 && second >= secondMin && second <= secondMax && isContinuation(data[at + 2]) ? 3 : 0;
    }
    const uchar secondMin = lead == 0xF0 ? 0x90 : 0x80;
    const uchar secondMax = lead == 0xF4 ? 0x8F : 0xBF;
    return left >= 4 && second >= secondMin && second <= secondMax && isContinuation(data[at + 2]) &&
            isContinuation(data[at + 3])
        ? 4
        : 0;
}

// A Cyrillic letter in UTF-8: D0 80..BF, D1 80..9F, D2 90 or D2 91.
inline bool isCyrillicLetterAt(const uchar *data)
{
    const uchar lead = data[0];
    const uchar second = data[1];
    if (lead == 0xD0)
        return isContinuation(second);
    if (lead == 0xD1)
        return second >= 0x80 && second <= 0x9F;
    return lead == 0xD2 && (second == 0x90 || second == 0x91);
}

// One flag (the top bit) in each byte of `word` that equals the byte of `pattern` under `mask`.
inline quint64 bytesMatching(quint64 word, quint64 mask, quint64 pattern)
{
    const quint64 low7 = Q_UINT64_C(0x7F7F7F7F7F7F7F7F);
    const quint64 differs = (word & mask) ^ pattern;
    return ~(((differs & low7) + low7) | differs) & ~low7;
}

// Where the first two UTF-8 Cyrillic letters in a row start, from `from` on; -1 when nowhere.
// A lead byte is never a continuation byte, so the pair found is where a full reading finds it.
qint64 findCyrillicPair(const uchar *data, qint64 size, qint64 from)
{
    const quint64 leadMask = Q_UINT64_C(0xFCFCFCFCFCFCFCFC);
    const quint64 lead = Q_UINT64_C(0xD0D0D0D0D0D0D0D0);
    const quint64 continuationMask = Q_UINT64_C(0xC0C0C0C0C0C0C0C0);
    const quint64 continuation = Q_UINT64_C(0x8080808080808080);
    qint64 i = from;
    // Eight bytes at a time, four starts each: a pair's four bytes D0..D3, 80..BF, D0..D3, 80..BF
    // are looked for with word arithmetic, and only a start that has them all is read closely.
    for (; i + 8 <= size; i += 4) {
        // Byte k of the text is byte k of the word, counted from its lowest.
        const quint64 word = qFromLittleEndian<quint64>(data + i);
        const quint64 letter =
            bytesMatching(word, leadMask, lead) & (bytesMatching(word, continuationMask, continuation) >> 8);
        const quint64 pair = letter & (letter >> 16) & Q_UINT64_C(0x80808080);
        if (Q_LIKELY(pair == 0))
            continue;
        for (int k = 0; k < 4; ++k) {
            if ((pair >> (8 * k + 7)) & 1 && isCyrillicLetterAt(data + i + k) && isCyrillicLetterAt(data + i + k + 2))
                return i + k + 2;
        }
    }
    for (; i + 3 < size; ++i) {
        if ((data[i] & 0xFC) == 0xD0 && isCyrillicLetterAt(data + i) && isCyrillicLetterAt(data + i + 2))
            return i + 2;
    }
    return -1;
}

// Bytes that can only lead a sequence (C0..FF) and continuation bytes (80..BF).
void countLeadsAndContinuations(const uchar *data, qint64 size, qint64 *leads, qint64 *continuations)
{
    qint64 high = 0;  // 80..FF
    qint64 top = 0;  // C0..FF
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        const quint64 ones = Q_UINT64_C(0x0101010101010101);
        // Each byte's top bit, and its top two bits both set, summed in the top byte.
        high += qint64((((word >> 7) & ones) * ones) >> 56);
        top += qint64(((((word >> 7) & (word >> 6)) & ones) * ones) >> 56);
    }
    for (; i < size; ++i) {
        high += data[i] >> 7;
        top += data[i] >= 0xC0;
    }
    *leads = top;
    *continuations = high - top;
}

// Line and column (in characters, a bad byte counting as one) of the byte at `offset`.
void placeOffset(const uchar *data, qint64 offset, ConversionFault &fault)
{
    qint64 lineStart = 0;
    fault.line = 1;
    for (qint64 i = 0; i < offset; ++i) {
        if (data[i] == '\n') {
            ++fault.line;
            lineStart = i + 1;
        }
    }
    fault.column = 1;
    for (qint64 i = lineStart; i < offset; ++fault.column) {
        const int length = data[i] < 0x80 ? 1 : validSequenceAt(data, offset, i);
        i += length > 0 ? length : 1;
    }
}

}  // namespace

Utf8Mix findUtf8Mix(const QByteArray &bytes)
{
    Utf8Mix mix;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (utf8::firstIllFormed(bytes.constData(), size) < 0)
        return mix;

    // Every byte from C0 up that starts no valid sequence is a bad one, and every valid sequence
    // holds a continuation byte. With more than five such leads to four continuations there can't
    // be as few as one bad byte per four valid sequences, and only a UTF-8 word is left to look
    // for. Most single-byte text is so, its letters being mostly leads.
    qint64 leads = 0;
    qint64 continuations = 0;
    countLeadsAndContinuations(data, size, &leads, &continuations);
    if (kValidPerStrayByte * leads > (kValidPerStrayByte + 1) * continuations) {
        const qint64 pairAt = findCyrillicPair(data, size, 0);
        if (pairAt >= 0) {
            mix.kind = Utf8Mix::Utf8Piece;
            mix.pieceLine = 1 + std::count(data, data + pairAt, uchar('\n'));
        }
        return mix;
    }

    qint64 valid = 0;  // multi-byte sequences
    qint64 firstInvalidAt = -1;
    qint64 pieceAt = -1;  // where the first two UTF-8 Cyrillic letters in a row end
    int letterRun = 0;  // Cyrillic letters in a row, nothing between them
    qint64 i = 0;
    while (i < size) {
        // Plain ASCII eight bytes at a time: it only ends a run of letters.
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, data + i, sizeof word);
            if ((word & Q_UINT64_C(0x8080808080808080)) == 0) {
                letterRun = 0;
                i += 8;
                continue;
            }
        }
        const uchar byte = data[i];
        if (byte < 0x80) {
            letterRun = 0;
            ++i;
            continue;
        }
        const int length = validSequenceAt(data, size, i);
        if (length == 0) {
            if (firstInvalidAt < 0)
                firstInvalidAt = i;
            ++mix.invalid.count;
            letterRun = 0;
            ++i;
            // Once too many bytes are bad for UTF-8 with stray bytes, only a UTF-8 word can count.
            if (mix.invalid.count * kValidPerStrayByte > valid + (size - i) / 2)
                break;
            continue;
        }
        ++valid;
        const uint codePoint = length == 2 ? (uint(byte & 0x1F) << 6) | uint(data[i + 1] & 0x3F) : 0;
        letterRun = isCyrillicLetter(codePoint) ? letterRun + 1 : 0;
        if (letterRun == 2 && pieceAt < 0)
            pieceAt = i;
        i += length;
    }
    if (i < size && pieceAt < 0)
        pieceAt = findCyrillicPair(data, size, i);
    if (i >= size && valid >= 2 && mix.invalid.count * kValidPerStrayByte <= valid) {
        mix.kind = Utf8Mix::StrayBytes;
        mix.invalid.first = data[firstInvalidAt];
        placeOffset(data, firstInvalidAt, mix.invalid);
    } else if (pieceAt >= 0) {
        mix.kind = Utf8Mix::Utf8Piece;
        mix.pieceLine = 1 + std::count(data, data + pieceAt, uchar('\n'));
    }
    return mix;
}
