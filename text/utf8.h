#pragma once

#include <QByteArray>
#include <QChar>

// Small UTF-8 helpers of the text services.
namespace utf8 {

constexpr int kMib = 106;  // the toolkit's number for its UTF-8 codec
constexpr int kMaxCarry = 3;  // a sequence has at most four bytes

// Where a piece of UTF-8 may end: before a lead byte among the last three whose sequence may go
// on past them. Anything else ends a piece safely, since an invalid byte is replaced on its own.
int pieceEnd(const char *data, int size);

// UTF-8 of a piece without surrogates, written straight into `out`; false when the piece holds a
// surrogate, which the codec then encodes (with its own handling of unpaired ones). For everything
// else UTF-8 has exactly one encoding, so this gives the codec's bytes, only faster on Cyrillic.
bool encodeBmp(const QChar *chars, int count, QByteArray &out);
// The same, appended to `out`, which keeps its content when it fails.
bool appendBmp(const QChar *chars, int count, QByteArray &out);

// Surrogates without their partner: the one thing UTF-8 can't encode. `firstAt` gets the index of
// the first (when there is one and `firstAt` is given).
qint64 countLoneSurrogates(const QChar *chars, int count, int *firstAt = nullptr);

// The length of the sequence that `lead` starts and the range its second byte must lie in
// (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF); 0 for a byte that can't
// start a sequence.
int sequenceLength(uchar lead, uchar *secondMin, uchar *secondMax);
// Whether the `length` bytes at `bytes` (of which `available` are there) form a valid sequence.
bool sequenceIsComplete(const uchar *bytes, qint64 available, int length, uchar secondMin, uchar secondMax);
// Whether `bytes` is the beginning of a valid sequence that the end of the data cut off.
bool isCutSequence(const uchar *bytes, qint64 size);

// The offset of the first byte above 0x7F, or `size` when there is none.
qint64 firstNonAscii(const uchar *data, qint64 size);

// The offset of the first byte that starts no well-formed sequence (overlong forms, surrogates,
// code points beyond U+10FFFF, stray continuation bytes and cut sequences alike), or -1.
qint64 firstIllFormed(const char *data, qint64 size);

// How many UTF-16 units the well-formed UTF-8 `data` decodes to.
qint64 unitsIn(const char *data, qint64 size);

}  // namespace utf8
