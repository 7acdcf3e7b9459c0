#pragma once

#include <QString>
#include <QtGlobal>

// How plausible a sequence of characters is as Cyrillic text. Letters are scored by a bigram model
// of Russian (case-folded, word boundaries included); the letters that Ukrainian, Belarusian,
// Bulgarian and Serbian add are scored as a Russian letter of similar use, at a small cost. What
// Cyrillic text rarely holds costs more: box drawing and other symbols, control characters,
// replacement characters, letters of other scripts next to Cyrillic ones, a capital letter after
// a small one inside a word. All figures are in 1/64 nat (kCyrillicLogScale).

struct CyrillicChar
{
    enum Kind : quint8 { Gap, Latin, Letter, Foreign, Box };
    // Gap: spaces, digits, punctuation, symbols; Latin: ASCII letters (in a model without them);
    // Box: box drawing and block elements, which frame text in DOS tables and join each other.
    Kind kind = Gap;
    quint8 token = 0;  // the bigram token of a Letter; of a Box, its place in the block
    bool upper = false;
    qint16 cost = 0;  // what the character itself costs, >= 0
};

CyrillicChar classifyCyrillicChar(uint ucs);

// The score of `cur` following `prev`, cur's own cost included.
int cyrillicPairScore(const CyrillicChar &prev, const CyrillicChar &cur);

// The summed score of a text: its first character's cost and every pair after it. Higher is more
// plausible; real Cyrillic text scores well above zero, garbage below.
qint64 cyrillicTextScore(const QString &text);

// The same for the letter models of text/foreigncharsets.h: model 0 is the Cyrillic one above,
// the others score letters with their own tables and the same costs for everything else.
CyrillicChar classifyModelChar(int model, uint ucs);
int modelPairScore(int model, const CyrillicChar &prev, const CyrillicChar &cur);
