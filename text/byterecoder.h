#pragma once

#include "text/conversionpieces.h"
#include "text/conversion.h"

#include <QByteArray>
#include <QString>

class SingleByteCharset;

// Recodes bytes from one catalogue charset to another straight through the charset tables,
// piece by piece, with no text in between. Pieces may end anywhere: a UTF-8 sequence cut by the
// end of a piece is carried into the next one. It counts what it can't recode exactly: bytes
// the source charset doesn't define (or ill-formed UTF-8, one per byte, as the toolkit's decoder
// counts them) and characters the target lacks (after look-alikes, when allowed), and remembers
// where the first of each starts in the input.
class ByteRecoder
{
public:
    // `toCharset` may be "utf-8 (BOM)": the output starts with the
    // mark. A UTF-8 source's leading mark is dropped.
    ByteRecoder(const QString &fromCharset, const QString &toCharset, bool useLookAlikes);

    // Whether both charsets are known; otherwise nothing is recoded.
    bool isValid() const { return m_valid; }
    // Whether a catalogue name (not "utf-8 (BOM)") is one this recoder knows.
    static bool knows(const QString &charset);

    // Recodes the next piece of input, appending the output to `out`; with `out` null it only
    // counts (for a content already refused, or a check before anything is written).
    void feed(const char *data, qint64 size, QByteArray *out);
    // Ends the input: a sequence still cut off counts as invalid bytes.
    void finish(QByteArray *out);

    // The most bytes one input byte can become, for sizing buffers.
    int maxExpansion() const;

    const ConversionFault &invalid() const { return m_invalid; }
    const ConversionFault &unmappable() const { return m_unmappable; }
    qint64 lookAlikes() const { return m_lookAlikes; }
    // Input offsets of the first invalid byte and of the first byte of the first unmappable
    // character; -1 when there is none.
    qint64 invalidOffset() const { return m_invalidOffset; }
    qint64 unmappableOffset() const { return m_unmappableOffset; }
    // Where the text starts in the input: after a UTF-8 source's mark.
    qint64 textStart() const { return m_textStart; }
    bool sourceIsUtf8() const { return m_fromUtf8; }
    bool isExact() const { return m_invalid.isExact() && m_unmappable.isExact(); }
    // Whether the output so far is byte for byte the input consumed so far.
    bool outputIsInput() const { return m_same; }
    qint64 consumed() const { return m_consumed; }

private:
    // Decides whether the input starts with a UTF-8 mark, from its first bytes.
    void start(const uchar *head, qint64 size, QByteArray *out);
    // Recodes bytes that start at input offset `offset`, writing to `to` when it isn't null;
    // returns how many it took. Unless `final`, a UTF-8 sequence cut off by the end is left.
    qint64 recodePiece(const uchar *data, qint64 size, qint64 offset, bool final, char *&to);
    qint64 fromSingleByteToUtf8(const uchar *data, qint64 size, qint64 offset, char *&to);
    qint64 fromSingleByteToSingleByte(const uchar *data, qint64 size, qint64 offset, char *&to);
    qint64 fromUtf8(const uchar *data, qint64 size, qint64 offset, bool final, char *&to);
    // Writes the character in the single-byte target, or counts it as unmappable.
    void putCharacter(uint codePoint, qint64 offset, char *&to);
    void countInvalid(uchar byte, qint64 offset);
    void countUnmappable(uint codePoint, qint64 offset);

    const SingleByteCharset *m_from = nullptr;  // null for UTF-8
    const SingleByteCharset *m_to = nullptr;
    bool m_fromUtf8 = false;
    bool m_toUtf8 = false;
    bool m_withBom = false;
    bool m_valid = false;
    bool m_useLookAlikes = false;
    bool m_started = false;  // the leading mark has been dealt with
    bool m_same = true;
    short m_byteMap[256];  // single-byte to single-byte: the target byte, or -1
    uchar m_carry[8];  // the start of a UTF-8 sequence the last piece cut off
    int m_carried = 0;
    qint64 m_consumed = 0;  // input bytes taken so far, the carried ones included
    qint64 m_textStart = 0;
    ConversionFault m_invalid;
    ConversionFault m_unmappable;
    qint64 m_invalidOffset = -1;
    qint64 m_unmappableOffset = -1;
    qint64 m_lookAlikes = 0;
    QByteArray m_lookAlikeBytes;  // scratch for one look-alike
};
