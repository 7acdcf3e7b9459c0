/*
 * Builds lookup tables for one single-byte charset from a 256-entry code-point table. For each
 * byte it stores the code point and that character's UTF-8 bytes, with the length kept in the
 * fourth byte. It also builds a reverse table from code point to byte. forName builds every
 * charset of the catalogue tables on its first call and then finds one by name. utf8Pairs builds,
 * at most once per charset, a 65536-entry table that encodes two bytes with a single look-up.
 */
#include "text/singlebytecharset.h"

#include "text/singlebytetables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

SingleByteCharset::SingleByteCharset(const char *name, const unsigned short *codePoints)
    : m_name(QString::fromLatin1(name))
{
    // The highest defined code point sizes the reverse table: with 0x2122 as the highest, m_bytes
    // gets 0x2123 entries.
    unsigned short highest = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const unsigned short c = codePoints[byte];
        m_codePoints[byte] = c;
        char *u = m_utf8[byte];
        u[0] = u[1] = u[2] = u[3] = 0;
        if (c == kNone) {
            m_undefined.push_back(uchar(byte));
            continue;
        }
        highest = std::max(highest, c);
        // Code points are unsigned short and 0xFFFF means undefined, so three UTF-8 bytes are
        // enough. For example, 0x0416 gives 0xC0|0x10 = 0xD0, then 0x80|0x16 = 0x96, with length
        // 2.
        if (c < 0x80) {
            u[0] = char(c);
            u[3] = 1;
        } else if (c < 0x800) {
            u[0] = char(0xC0 | (c >> 6));
            u[1] = char(0x80 | (c & 0x3F));
            u[3] = 2;
        } else {
            u[0] = char(0xE0 | (c >> 12));
            u[1] = char(0x80 | ((c >> 6) & 0x3F));
            u[2] = char(0x80 | (c & 0x3F));
            u[3] = 3;
        }
    }
    // -1 marks code points below the highest that the charset lacks; byteFor answers -1 for those
    // above it. When two bytes share a code point, the later byte wins.
    m_bytes.assign(size_t(highest) + 1, -1);
    for (int byte = 0; byte < 256; ++byte) {
        if (m_codePoints[byte] != kNone)
            m_bytes[m_codePoints[byte]] = short(byte);
    }
}

const quint64 *SingleByteCharset::utf8Pairs() const
{
    // call_once builds the table only once, even when the first calls come from several threads
    // together; later calls skip the lambda.
    std::call_once(m_pairsMade, [this] {
        m_utf8Pairs.resize(256 * 256);
        for (int first = 0; first < 256; ++first) {
            for (int second = 0; second < 256; ++second) {
                uchar entry[8] = {0, 0, 0, 0, 0, 0, 0, 0};
                const int firstLength = utf8Length(uchar(first));
                const int secondLength = utf8Length(uchar(second));
                std::memcpy(entry, utf8(uchar(first)), size_t(firstLength));
                std::memcpy(entry + firstLength, utf8(uchar(second)), size_t(secondLength));
                // An undefined byte has length 0, so the pair gets kUndefinedPair. At most 3 + 3 =
                // 6 bytes of UTF-8 sit before the eighth byte.
                entry[7] = firstLength && secondLength ? uchar(firstLength + secondLength) : kUndefinedPair;
                std::memcpy(&m_utf8Pairs[size_t(first | second << 8)], entry, sizeof entry);
            }
        }
    });
    return m_utf8Pairs.data();
}

const SingleByteCharset *SingleByteCharset::forName(const QString &name)
{
    // Built once, on the first look-up, and kept until the program ends.
    static const auto *charsets = [] {
        auto *all = new std::array<std::unique_ptr<SingleByteCharset>, kSingleByteTableCount>;
        for (int i = 0; i < kSingleByteTableCount; ++i)
            (*all)[size_t(i)].reset(new SingleByteCharset(kSingleByteTables[i].name, kSingleByteTables[i].codePoints));
        return all;
    }();
    for (const auto &charset : *charsets) {
        if (charset->name() == name)
            return charset.get();
    }
    return nullptr;
}
