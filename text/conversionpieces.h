#pragma once

// Pieces of the exact conversions that the text-file services share.

#include <QByteArray>
#include <QChar>
#include <QString>

class QTextCodec;
struct ConversionFault;

// What encoding one piece of text lost.
struct PieceLoss
{
    qint64 unmappable = 0;  // characters the charset lacks (written as "?")
    qint64 lookAlikes = 0;  // characters replaced by a look-alike
    int firstAt = -1;  // index of the first unmappable character in the piece
    uint firstChar = 0;
};

// Appends the piece's bytes in `codec` to `out`. A piece without losses costs one conversion;
// only a piece that lost characters is gone through character by character.
PieceLoss encodePiece(QTextCodec *codec, const QChar *chars, int count, bool useLookAlikes, QByteArray &out);

// Line and column of the character at `index` of `text`.
void placeInText(const QString &text, qint64 index, ConversionFault &fault);

// A big buffer is filled page by page; with huge pages that costs hundreds of page faults instead
// of a hundred thousand. Only a hint: where it isn't taken, nothing changes.
void adviseHugePages(void *data, qint64 bytes);
