#pragma once

#include <QByteArray>
#include <QString>

// Where a conversion lost something: the bytes a charset can't decode (each becomes U+FFFD), or
// the characters a charset can't encode (each becomes "?"). A count of 0 means the conversion
// was exact.
struct ConversionFault
{
    qint64 count = 0;
    uint first = 0;  // the first such byte's value, or the first such character's code point
    qint64 line = 0;  // where the first one is, counted from 1; 0 when not known
    qint64 column = 0;  // in characters, counted from 1

    bool isExact() const { return count == 0; }
};

struct DecodedText
{
    bool ok = false;  // the charset is known
    QString text;
    ConversionFault invalid;  // bytes the charset can't decode
};

struct EncodedText
{
    bool ok = false;  // the charset is known
    QByteArray bytes;
    ConversionFault unmappable;  // characters the charset lacks, after any look-alikes
    qint64 lookAlikes = 0;  // characters replaced by look-alikes
};

// Decodes bytes with the named charset, counting what it can't decode. A UTF-8 mark at the start
// is dropped, as the decoder does.
DecodedText decodeBytes(const QByteArray &bytes, const QString &charset);
// Encodes a text with the named charset ("utf-8 (BOM)" puts the mark first), counting the
// characters it lacks; with `useLookAlikes` those that have a look-alike get it instead.
EncodedText encodeText(const QString &text, const QString &charset, bool useLookAlikes = false);

// What became of a file's content recoded from one charset to another.
struct ContentRecodeResult
{
    enum Outcome { Changed, Unchanged, Refused };
    Outcome outcome = Refused;
    QString reason;  // why it was refused, as a user text
    QByteArray bytes;  // the new content, when Changed
    ConversionFault invalid;  // bytes the source charset can't decode
    ConversionFault unmappable;  // characters the target charset lacks
    qint64 lookAlikes = 0;
};

// Recodes a whole file's content, exactly or not at all: content that isn't text (a NUL byte, a
// UTF-16 or UTF-32 mark at the start), bytes the source charset can't decode and characters the
// target lacks (and that have no look-alike, with `useLookAlikes`) refuse it, with the first
// offender, where it is and how many there are. A content that comes out byte for byte the same
// is Unchanged. Decoding and encoding go piece by piece, so the whole text is never held.
ContentRecodeResult recodeContent(const QByteArray &content, const QString &fromCharset, const QString &toCharset,
                                  bool useLookAlikes);

// Why a content is not text in any charset of the catalogue; empty when it may be.
QString binaryContentReason(const QByteArray &content);
// The same reason for a NUL byte at `offset`.
QString nulByteReason(qint64 offset);

// A character as a user text: «€» (U+20AC); a control character by its code alone.
QString describeCharacter(uint codePoint);
// "N, the first one ... in line L, column C" for a fault, as the reasons of this file say it.
QString describeInvalidBytes(const ConversionFault &fault, const QString &charset);
QString describeUnmappable(const ConversionFault &fault, const QString &charset);
