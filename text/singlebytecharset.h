#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <vector>

// One of the catalogue's single-byte charsets as tables: the character of every byte, its UTF-8
// bytes, and the byte of every character. The tables know which bytes the charset leaves
// undefined (0x98 of windows-1251) and which characters it lacks, so recoding through them
// needs neither a codec nor UTF-16.
class SingleByteCharset
{
public:
    // The charset of a catalogue name, or nullptr when the name is no single-byte charset.
    static const SingleByteCharset *forName(const QString &name);

    const QString &name() const { return m_name; }

    bool isDefined(uchar byte) const { return m_codePoints[byte] != kNone; }
    // The byte's code point; only for a defined byte.
    uint codePoint(uchar byte) const { return m_codePoints[byte]; }
    // The byte's character in UTF-8: `utf8Length` bytes at `utf8`, 0 for an undefined byte.
    const char *utf8(uchar byte) const { return m_utf8[byte]; }
    int utf8Length(uchar byte) const { return m_utf8[byte][3]; }
    // Two bytes at once in UTF-8, by `first | second << 8`: up to six bytes of UTF-8, then the
    // length in the eighth byte, kUndefinedPair there when either byte is undefined. Half a MiB,
    // made on the first call and kept: for long texts only.
    static constexpr uchar kUndefinedPair = 0xFF;
    const quint64 *utf8Pairs() const;
    // The bytes the charset leaves undefined, in order (0x98 alone for windows-1251).
    const std::vector<uchar> &undefinedBytes() const { return m_undefined; }
    // The byte of a character, or -1 when the charset lacks it.
    int byteFor(uint codePoint) const { return codePoint < m_bytes.size() ? m_bytes[codePoint] : -1; }

private:
    static constexpr unsigned short kNone = 0xFFFF;

    SingleByteCharset(const char *name, const unsigned short *codePoints);

    QString m_name;
    unsigned short m_codePoints[256];
    char m_utf8[256][4];  // up to three bytes, then the length
    std::vector<short> m_bytes;  // by code point, up to the highest one the charset holds
    std::vector<uchar> m_undefined;
    mutable std::once_flag m_pairsMade;
    mutable std::vector<quint64> m_utf8Pairs;
};
