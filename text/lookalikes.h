#pragma once

#include <QString>

// A plain replacement for a character that a charset may lack: typographic quotes and dashes,
// a few symbols, Ukrainian and Belarusian letters, box drawing and accented Latin letters become
// ASCII or Russian letters that every charset of the catalogue holds. Empty when there is none
// (emoji, CJK, most symbols): such a character can't be written without loss.
QString lookAlikeFor(uint codePoint);
