#pragma once

#include <QByteArray>
#include <QString>

// File names on Linux are bytes. The toolkit turns them into strings through the locale's codec,
// whose UTF-8 decoder makes every byte that is not valid UTF-8 a U+FFFD, which names no file: a
// folder copied from an old Windows or DOS disk, its Cyrillic names in windows-1251 or cp866
// bytes, would be left out of a search, and a listed file could be neither read nor written.
//
// The codec installed here is UTF-8 wherever the bytes are valid UTF-8 and keeps every other
// byte as a code point of its own: byte 0x80 + n becomes the lone low surrogate U+DC80 + n, and
// such a surrogate is written back as the byte (the scheme of Python's "surrogateescape").
// Valid UTF-8 never decodes to a lone surrogate, so no valid name can be mistaken for one with
// escaped bytes, and every name goes from bytes to string and back unchanged.

// Installs the codec as the locale's codec when the locale's charset is UTF-8, or ASCII (the C
// and POSIX locales, whose names are bytes as well). Under any other charset it changes nothing:
// the names on such a system are in that charset. Call it before the first file name is used;
// calling it again does nothing. Returns whether the codec is the locale's codec.
bool installFileNameCodec();

// Whether a locale whose charset is `codeset` (as nl_langinfo(CODESET) names it) gets the codec.
bool fileNameCodecSuitsCodeset(const QByteArray &codeset);

// The first and last code points that stand for a byte that was not valid UTF-8.
constexpr ushort kFirstEscapedByte = 0xDC80;
constexpr ushort kLastEscapedByte = 0xDCFF;

// A name's bytes through the codec, whether or not it is installed (readable forms need the
// bytes back under any locale).
QByteArray encodeFileNameBytes(const QString &name);

// Whether the character at `index` stands for an escaped byte: a low surrogate in the range above
// that is not the second half of a surrogate pair (U+1F4C4 is the pair D83D DCC4).
bool isEscapedByteAt(const QString &text, int index);
// True when `text` holds an escaped byte anywhere.
bool hasEscapedBytes(const QString &text);
