#include "text/filenamemask.h"

#include "text/filenamecodec.h"
#include "text/utf8.h"

#include <cstring>

namespace {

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

// The end of the piece of `mask` that starts at `start` and stands for one character: a set in
// brackets read as the toolkit reads it ("[!...]" negates, a ']' right after the opening one is
// a member), or a single character. -1 when the set is never closed or holds a '/', which make
// the toolkit's pattern invalid.
int pieceEnd(const QString &mask, int start)
{
    if (mask.at(start) != QLatin1Char('['))
        return start + 1;
    int i = start + 1;
    if (i < mask.size() && mask.at(i) == QLatin1Char('!'))
        ++i;
    if (i < mask.size() && mask.at(i) == QLatin1Char(']'))
        ++i;
    while (i < mask.size() && mask.at(i) != QLatin1Char(']')) {
        if (mask.at(i) == QLatin1Char('/'))
            return -1;
        ++i;
    }
    return i < mask.size() ? i + 1 : -1;
}

}  // namespace

FileNameMask::FileNameMask(const QString &mask)
    : m_pattern(QRegularExpression::wildcardToRegularExpression(mask), QRegularExpression::CaseInsensitiveOption)
{
    m_onBytes = m_pattern.isValid() && compileForBytes(mask);
}

bool FileNameMask::compileForBytes(const QString &mask)
{
    for (const QChar c : mask) {
        if (c.unicode() >= 0x80)
            return false;
    }
    // Each piece is asked of the toolkit's own pattern for it, so the byte match lets through
    // exactly what the whole pattern lets through, letter case and the toolkit's reading of
    // brackets included.
    const QString kelvinSign(QChar(0x212A));
    const QString longS(QChar(0x017F));
    const QString other(QChar::ReplacementCharacter);
    for (int start = 0; start < mask.size();) {
        if (mask.at(start) == QLatin1Char('*')) {
            m_steps.push_back(kAnyRun);
            ++start;
            continue;
        }
        const int end = pieceEnd(mask, start);
        if (end < 0)
            return false;
        const QRegularExpression piece(QRegularExpression::wildcardToRegularExpression(mask.mid(start, end - start)),
                                       QRegularExpression::CaseInsensitiveOption);
        if (!piece.isValid())
            return false;
        CharacterSet set;
        for (int byte = 0; byte < 128; ++byte)
            set.ascii[byte] = piece.match(QString(QChar(ushort(byte)))).hasMatch();
        set.kelvinSign = piece.match(kelvinSign).hasMatch();
        set.longS = piece.match(longS).hasMatch();
        set.otherCharacters = piece.match(other).hasMatch();
        m_steps.push_back(int(m_sets.size()));
        m_sets.push_back(set);
        start = end;
    }
    return true;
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

bool FileNameMask::lets(const CharacterSet &set, const uchar *character, int length) const
{
    if (character[0] < 0x80)
        return set.ascii[character[0]];
    if (length == 3 && std::memcmp(character, "\xE2\x84\xAA", 3) == 0)
        return set.kelvinSign;
    if (length == 2 && std::memcmp(character, "\xC5\xBF", 2) == 0)
        return set.longS;
    return set.otherCharacters;
}

bool FileNameMask::matchesBytes(const char *nameData, int size) const
{
    // A wildcard match that goes back only to the last '*': each '*' may stretch over one more
    // character of the name at a time. Every other step takes exactly one character.
    const uchar *name = reinterpret_cast<const uchar *>(nameData);
    const int stepCount = int(m_steps.size());
    int s = 0;
    int n = 0;
    int starStep = -1;  // the step after the last '*'
    int starName = 0;  // and the name position that '*' stretches to
    while (n < size) {
        if (s < stepCount && m_steps[s] == kAnyRun) {
            starStep = ++s;
            starName = n;
            continue;
        }
        const int length = name[n] < 0x80 ? 1 : characterLength(name + n, size - n);
        if (s < stepCount && lets(m_sets[size_t(m_steps[s])], name + n, length)) {
            ++s;
            n += length;
            continue;
        }
        if (starStep < 0)
            return false;
        s = starStep;
        starName += name[starName] < 0x80 ? 1 : characterLength(name + starName, size - starName);
        n = starName;
    }
    while (s < stepCount && m_steps[s] == kAnyRun)
        ++s;
    return s == stepCount;
}
