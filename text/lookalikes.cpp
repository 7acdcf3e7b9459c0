/*
 * Maps one code point to a plain replacement string. Box drawing U+2500..U+257F goes through a
 * switch. Other characters are looked up by binary search in a sorted table. Accented Latin
 * letters in U+00C0..U+024F fall back to the first character of their Unicode decomposition, when
 * that is an ASCII letter. An empty result means there is no replacement.
 */
#include "text/lookalikes.h"

#include <QChar>

#include <algorithm>
#include <iterator>

namespace {

// One table entry; `character` is a BMP code point, compared against a uint code point in the
// search.
struct LookAlike
{
    ushort character;
    const char *replacement;  // UTF-8
};

// Sorted by character.
const LookAlike kTable[] = {
    {0x00A0, " "},   {0x00A6, "|"},  {0x00A9, "(C)"}, {0x00AB, "\""}, {0x00AD, "-"},   {0x00AE, "(R)"}, {0x00B0, "o"},
    {0x00B1, "+-"},  {0x00B7, "."},  {0x00BB, "\""},  {0x00D7, "x"},  {0x00F7, ":"},   {0x0404, "Е"},   {0x0406, "И"},
    {0x0407, "И"},   {0x040E, "У"},  {0x0454, "е"},   {0x0456, "и"},  {0x0457, "и"},   {0x045E, "у"},   {0x0490, "Г"},
    {0x0491, "г"},   {0x2010, "-"},  {0x2011, "-"},   {0x2012, "-"},  {0x2013, "-"},   {0x2014, "-"},   {0x2015, "-"},
    {0x2018, "'"},   {0x2019, "'"},  {0x201A, "'"},   {0x201C, "\""}, {0x201D, "\""},  {0x201E, "\""},  {0x2022, "*"},
    {0x2026, "..."}, {0x2030, "%o"}, {0x2039, "<"},   {0x203A, ">"},  {0x20AC, "EUR"}, {0x2116, "N"},   {0x2122, "TM"},
    {0x2212, "-"},
};

// Box drawing (U+2500..U+257F): lines become - | =, corners, tees and crosses become +.
QString boxDrawingLookAlike(uint c)
{
    switch (c) {
    case 0x2500:
    case 0x2501:
    case 0x2504:
    case 0x2505:
    case 0x2508:
    case 0x2509:
    case 0x254C:
    case 0x254D: return QStringLiteral("-");
    case 0x2502:
    case 0x2503:
    case 0x2506:
    case 0x2507:
    case 0x250A:
    case 0x250B:
    case 0x254E:
    case 0x254F:
    case 0x2551: return QStringLiteral("|");
    case 0x2550: return QStringLiteral("=");
    case 0x2571: return QStringLiteral("/");
    case 0x2572: return QStringLiteral("\\");
    case 0x2573: return QStringLiteral("X");
    default:
        // Reached only for unlisted code points; 0x2571..0x2573 are taken above, so everything
        // past 0x2570 here is 0x2574..0x257F.
        if (c <= 0x2570)
            return QStringLiteral("+");  // corners, tees, crosses and arcs
        return c % 2 == 0 ? QStringLiteral("-") : QStringLiteral("|");  // half lines: left and right are even
    }
}

}  // namespace

QString lookAlikeFor(uint codePoint)
{
    if (codePoint >= 0x2500 && codePoint <= 0x257F)
        return boxDrawingLookAlike(codePoint);
    const auto *end = std::end(kTable);
    // Needs kTable sorted ascending by character, or lower_bound can miss entries; for example,
    // 0x2019 lands on {0x2019, "'"}.
    const auto *found = std::lower_bound(std::begin(kTable), end, codePoint,
                                         [](const LookAlike &entry, uint c) { return entry.character < c; });
    // lower_bound gives the first entry not below the code point, so equality is checked: 0x2017
    // lands on 0x2018 and falls through.
    if (found != end && found->character == codePoint)
        return QString::fromUtf8(found->replacement);
    // An accented Latin letter: its base letter, when that is plain ASCII.
    if (codePoint >= 0x00C0 && codePoint <= 0x024F) {
        // U+00E9 decomposes to "e" plus U+0301, giving "e". A letter with no decomposition, such
        // as U+00D8, gives an empty result.
        const QString decomposed = QChar::decomposition(codePoint);
        if (!decomposed.isEmpty() && decomposed.at(0).unicode() < 0x80 && decomposed.at(0).isLetter())
            return decomposed.left(1);
    }
    return QString();
}
