/*
 * Checks, cuts and encodes UTF-8 without going through the toolkit's codec. sequenceLength gives
 * each lead byte's sequence length and the allowed range of its second byte. sequenceIsComplete,
 * isCutSequence and firstIllFormed each apply those ranges, and firstIllFormed hands runs of ASCII
 * to firstNonAscii. appendBmp writes text with no surrogates straight to bytes, and pieceEnd keeps
 * a sequence from being split between pieces. Every function is stateless.
 */
#include "text/utf8.h"

#include <cstring>

namespace utf8 {

int pieceEnd(const char *data, int size)
{
    for (int back = 1; back <= kMaxCarry && back <= size; ++back) {
        const uchar byte = uchar(data[size - back]);
        if ((byte & 0xC0) != 0x80)
            return byte >= 0xC0 ? size - back : size;
    }
    return size;
}

bool encodeBmp(const QChar *chars, int count, QByteArray &out)
{
    out.clear();
    return appendBmp(chars, count, out);
}

bool appendBmp(const QChar *chars, int count, QByteArray &out)
{
    const int start = out.size();
    // Three bytes per unit is the most a BMP character takes; the resize at the end trims the
    // rest.
    out.resize(start + count * 3);
    uchar *begin = reinterpret_cast<uchar *>(out.data());
    uchar *cursor = begin + start;
    for (int i = 0; i < count; ++i) {
        const ushort c = chars[i].unicode();
        if (c < 0x80) {
            *cursor++ = uchar(c);
        } else if (c < 0x800) {
            *cursor++ = uchar(0xC0 | (c >> 6));
            *cursor++ = uchar(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xE000) {
            // Shrinking back to `start` leaves whatever `out` held before the call.
            out.resize(start);
            return false;
        } else {
            *cursor++ = uchar(0xE0 | (c >> 12));
            *cursor++ = uchar(0x80 | ((c >> 6) & 0x3F));
            *cursor++ = uchar(0x80 | (c & 0x3F));
        }
    }
    out.resize(int(cursor - begin));
    return true;
}

qint64 countLoneSurrogates(const QChar *chars, int count, int *firstAt)
{
    qint64 lone = 0;
    for (int i = 0; i < count; ++i) {
        if (!chars[i].isSurrogate())
            continue;
        // A high surrogate followed by a low one is a valid pair, so both are skipped together.
        if (chars[i].isHighSurrogate() && i + 1 < count && chars[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (lone == 0 && firstAt)
            *firstAt = i;
        ++lone;
    }
    return lone;
}

int sequenceLength(uchar lead, uchar *secondMin, uchar *secondMax)
{
    *secondMin = 0x80;
    *secondMax = 0xBF;
    // C0 and C1 could only give overlong forms. E0 needs A0 or more (overlong), ED at most 9F
    // (surrogates), F0 at least 90 (overlong), F4 at most 8F (above U+10FFFF).
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0)
            *secondMin = 0xA0;
        else if (lead == 0xED)
            *secondMax = 0x9F;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0)
            *secondMin = 0x90;
        else if (lead == 0xF4)
            *secondMax = 0x8F;
        return 4;
    }
    return 0;
}

bool sequenceIsComplete(const uchar *bytes, qint64 available, int length, uchar secondMin, uchar secondMax)
{
    if (available < length)
        return false;
    // bytes[1] is read only here, after `available` has covered `length`, which is at least 2.
    if (bytes[1] < secondMin || bytes[1] > secondMax)
        return false;
    for (int k = 2; k < length; ++k) {
        if ((bytes[k] & 0xC0) != 0x80)
            return false;
    }
    return true;
}

bool isCutSequence(const uchar *bytes, qint64 size)
{
    uchar secondMin = 0;
    uchar secondMax = 0;
    const int length = size > 0 ? sequenceLength(bytes[0], &secondMin, &secondMax) : 0;
    // A sequence with all its bytes present is not cut, even if it is invalid.
    if (length == 0 || size >= length)
        return false;
    if (size > 1 && (bytes[1] < secondMin || bytes[1] > secondMax))
        return false;
    for (qint64 k = 2; k < size; ++k) {
        if ((bytes[k] & 0xC0) != 0x80)
            return false;
    }
    return true;
}

qint64 firstNonAscii(const uchar *data, qint64 size)
{
    qint64 i = 0;
    // memcpy reads the bytes unaligned. A word with any top bit set stops the scan, and the byte
    // loop below finds the exact offset.
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (i < size && data[i] < 0x80)
        ++i;
    return i;
}

qint64 firstIllFormed(const char *data, qint64 size)
{
    const uchar *bytes = reinterpret_cast<const uchar *>(data);
    qint64 i = 0;
    while (i < size) {
        const uchar lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            // Words are short: a long run of ASCII is worth a faster scan only once it shows.
            if (i < size && bytes[i] < 0x80)
                i += firstNonAscii(bytes + i, size - i);
            continue;
        }
        // Runs of two-byte sequences (all of Cyrillic) take the short way.
        if (lead >= 0xC2 && lead <= 0xDF && i + 1 < size) {
            do {
                if ((bytes[i + 1] & 0xC0) != 0x80)
                    return i;
                // The check on i + 1 keeps the second byte in range. A two-byte lead that is the
                // last byte of the data goes on to sequenceIsComplete, which rejects it.
                i += 2;
            } while (i + 1 < size && bytes[i] >= 0xC2 && bytes[i] <= 0xDF);
            continue;
        }
        uchar secondMin = 0;
        uchar secondMax = 0;
        const int length = sequenceLength(lead, &secondMin, &secondMax);
        if (length == 0 || !sequenceIsComplete(bytes + i, size - i, length, secondMin, secondMax))
            return i;
        i += length;
    }
    return -1;
}

qint64 unitsIn(const char *data, qint64 size)
{
    qint64 units = 0;
    for (qint64 i = 0; i < size; ++i) {
        const uchar byte = uchar(data[i]);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;  // four-byte sequences need a surrogate pair
    }
    return units;
}

}  // namespace utf8
