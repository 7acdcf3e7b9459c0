#include "text/filenamemask.h"

#include "text/filenamecodec.h"
#include "text/utf8.h"

#include <cstring>

namespace {

// Masks of ASCII letters, digits, punctuation, '*' and '?' are matched on bytes; character
// classes and escapes go through the regular expression.
bool suitsBytes(const QString &mask)
{
    for (const QChar c : mask) {
        const ushort u = c.unicode();
        if (u < 0x20 || u >= 0x7F || u == '[' || u == ']' || u == '\\')
            return false;
    }
    return true;
}

// The length of the character at the start of `name`: a well-formed UTF-8 sequence, or one byte.
int characterLength(const uchar *name, int size)
{
    if (name[0] < 0x80)
        return 1;
    uchar secondMin = 0;
    uchar secondMax = 0;
    const int length = utf8::sequenceLength(name[0], &secondMin, &secondMax);
    if (length > 0 && utf8::sequenceIsComplete(name, size, length, secondMin, secondMax))
        return length;
    return 1;
}

// Whether the character of `length` bytes at `name` equals the mask's ASCII character, letter
// case aside. Two characters beyond ASCII are letters of it for a case-blind match: the
// Kelvin sign K (U+212A) and the long s (U+017F).
bool sameCharacter(uchar maskChar, const uchar *name, int length)
{
    const uchar lower = uchar(maskChar | 0x20);
    const bool letter = lower >= 'a' && lower <= 'z';
    if (length == 1)
        return name[0] == maskChar || (letter && uchar(name[0] | 0x20) == lower);
    if (lower == 'k')
        return length == 3 && std::memcmp(name, "\xE2\x84\xAA", 3) == 0;
    if (lower == 's')
        return length == 2 && std::memcmp(name, "\xC5\xBF", 2) == 0;
    return false;
}

}  // namespace

FileNameMask::FileNameMask(const QString &mask)
    : m_pattern(QRegularExpression::wildcardToRegularExpression(mask), QRegularExpression::CaseInsensitiveOption)
    , m_bytesOnly(suitsBytes(mask))
{
    if (m_bytesOnly)
        m_bytes = mask.toLatin1();
}

bool FileNameMask::matches(const QString &fileName) const
{
    if (!hasEscapedBytes(fileName))
        return m_pattern.match(fileName).hasMatch();
    QString standIn = fileName;
    for (int i = 0; i < standIn.size(); ++i) {
        if (isEscapedByteAt(fileName, i))
            standIn[i] = QChar::ReplacementCharacter;
    }
    return m_pattern.match(standIn).hasMatch();
}

bool FileNameMask::matchesBytes(const char *nameData, int size) const
{
    // A wildcard match that goes back only to the last '*': each '*' may stretch over
    // one more character of the name at a time.
    const uchar *name = reinterpret_cast<const uchar *>(nameData);
    const uchar *mask = reinterpret_cast<const uchar *>(m_bytes.constData());
    const int maskSize = m_bytes.size();
    int m = 0;
    int n = 0;
    int starMask = -1;  // the mask position after the last '*'
    int starName = 0;  // and the name position that '*' stretches to
    while (n < size) {
        const int length = characterLength(name + n, size - n);
        if (m < maskSize && mask[m] == '*') {
            starMask = ++m;
            starName = n;
            continue;
        }
        if (m < maskSize && (mask[m] == '?' || sameCharacter(mask[m], name + n, length))) {
            ++m;
            n += length;
            continue;
        }
        if (starMask < 0)
            return false;
        m = starMask;
        starName += characterLength(name + starName, size - starName);
        n = starName;
    }
    while (m < maskSize && mask[m] == '*')
        ++m;
    return m == maskSize;
}
