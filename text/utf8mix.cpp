#include "text/utf8mix.h"

#include "text/utf8.h"

namespace {

// One bad byte per this many valid multi-byte sequences still makes a text UTF-8 with stray bytes.
constexpr qint64 kValidPerStrayByte = 4;

// Letters of the Cyrillic block that Russian, Ukrainian and Belarusian use: U+0400..U+045F, Ґ ґ.
bool isCyrillicLetter(uint codePoint)
{
    return (codePoint >= 0x400 && codePoint <= 0x45F) || codePoint == 0x490 || codePoint == 0x491;
}

}  // namespace

Utf8Mix findUtf8Mix(const QByteArray &bytes)
{
    Utf8Mix mix;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (utf8::firstIllFormed(bytes.constData(), size) < 0)
        return mix;

    qint64 valid = 0;  // multi-byte sequences
    int letterRun = 0;  // Cyrillic letters in a row, nothing between them
    qint64 line = 1;
    qint64 column = 1;  // in characters, a bad byte counting as one
    for (qint64 i = 0; i < size;) {
        const uchar byte = data[i];
        if (byte < 0x80) {
            letterRun = 0;
            if (byte == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
            ++i;
            continue;
        }
        uchar secondMin = 0;
        uchar secondMax = 0;
        const int length = utf8::sequenceLength(byte, &secondMin, &secondMax);
        if (length == 0 || !utf8::sequenceIsComplete(data + i, size - i, length, secondMin, secondMax)) {
            if (mix.invalid.count == 0) {
                mix.invalid.first = byte;
                mix.invalid.line = line;
                mix.invalid.column = column;
            }
            ++mix.invalid.count;
            letterRun = 0;
            ++column;
            ++i;
            continue;
        }
        ++valid;
        const uint codePoint = length == 2 ? (uint(byte & 0x1F) << 6) | uint(data[i + 1] & 0x3F) : 0;
        letterRun = isCyrillicLetter(codePoint) ? letterRun + 1 : 0;
        if (letterRun == 2 && mix.pieceLine == 0)
            mix.pieceLine = line;
        ++column;
        i += length;
    }
    if (valid >= 2 && mix.invalid.count * kValidPerStrayByte <= valid)
        mix.kind = Utf8Mix::StrayBytes;
    else if (mix.pieceLine > 0)
        mix.kind = Utf8Mix::Utf8Piece;
    return mix;
}
