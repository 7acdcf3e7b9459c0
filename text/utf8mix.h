#pragma once

#include "text/conversion.h"

#include <QByteArray>

// What of a text that is not valid UTF-8 reads as UTF-8 all the same. Read in a single-byte
// charset, such a text would have its UTF-8 part encoded a second time.
struct Utf8Mix
{
    enum Kind {
        None,  // valid UTF-8, or no sign of UTF-8 in it
        StrayBytes,  // UTF-8 with a few bytes that aren't: at most one per four valid sequences
        Utf8Piece,  // a word of UTF-8 Cyrillic letters among bytes that aren't UTF-8
    };
    Kind kind = None;
    ConversionFault invalid;  // the bytes that aren't UTF-8: how many, the first, where
    qint64 pieceLine = 0;  // Utf8Piece: the line of the first UTF-8 word, from 1
};

// Two UTF-8 Cyrillic letters in a row (D0/D1 and a continuation byte, twice) never occur in Russian
// text in windows-1251, koi8-r, cp866 or ISO 8859-5, lower or upper case (none in the Russian Debian
// FAQ in any of them), while any UTF-8 word of two letters or more has them. Reads every byte once.
Utf8Mix findUtf8Mix(const QByteArray &bytes);
