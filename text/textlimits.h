#pragma once

#include <QtGlobal>
#include <limits>

// The largest content a file may have to be read whole: the toolkit's byte arrays and strings
// hold at most about 2 GiB, that is about 1 G characters. None of the catalogue's charsets
// decodes a byte into more than one character, so a file of this many bytes still fits.
constexpr qint64 kMaxTextChars = (std::numeric_limits<int>::max() - 64) / 2;
constexpr qint64 kMaxFileBytesInMemory = std::numeric_limits<int>::max() - 64;
