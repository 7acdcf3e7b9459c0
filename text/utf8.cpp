#include "text/utf8.h"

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

qint64 firstIllFormed(const char *data, qint64 size)
{
    const uchar *bytes = reinterpret_cast<const uchar *>(data);
    qint64 i = 0;
    while (i < size) {
        const uchar lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uchar low = 0x80;  // the range of the second byte, which rules out overlong forms,
        uchar high = 0xBF;  // surrogates and code points beyond U+10FFFF
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return i;
        }
        if (i + length > size)
            return i;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return i;
        for (int k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return i;
        }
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
