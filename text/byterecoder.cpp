#include "text/byterecoder.h"

#include "text/charsetcatalogue.h"

#include "text/lookalikes.h"
#include "text/singlebytecharset.h"
#include "text/utf8.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

const char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr int kMarkSize = 3;
// Up to this many undefined bytes a charset's text is searched for each of them in turn.
constexpr size_t kFewUndefinedBytes = 4;
// From this many bytes on a text to UTF-8 is worth the table of byte pairs.
constexpr qint64 kPairTableBytes = 256 * 1024;

// Makes room for `extra` more bytes at the end of `out` and returns where they start; `done`
// gives the unused part back.
char *grow(QByteArray &out, qint64 extra)
{
    const qint64 size = out.size();
    const qint64 wanted = size + extra;
    if (wanted > out.capacity())
        out.reserve(int(std::max<qint64>(wanted, std::min<qint64>(qint64(out.capacity()) * 3 / 2, INT_MAX - 64))));
    out.resize(int(wanted));
    return out.data() + size;
}

void done(QByteArray &out, const char *end)
{
    out.resize(int(end - out.constData()));
}

}  // namespace

ByteRecoder::ByteRecoder(const QString &fromCharset, const QString &toCharset, bool useLookAlikes)
    : m_useLookAlikes(useLookAlikes)
{
    const QString utf8Name = QStringLiteral("utf-8");
    m_withBom = CharsetCatalogue::writesByteOrderMark(toCharset);
    const QString targetName = m_withBom ? utf8Name : toCharset;
    m_fromUtf8 = fromCharset == utf8Name;
    m_toUtf8 = targetName == utf8Name;
    m_from = m_fromUtf8 ? nullptr : SingleByteCharset::forName(fromCharset);
    m_to = m_toUtf8 ? nullptr : SingleByteCharset::forName(targetName);
    m_valid = (m_fromUtf8 || m_from) && (m_toUtf8 || m_to);
    std::fill(std::begin(m_byteMap), std::end(m_byteMap), short(-1));
    if (m_from && m_to) {
        for (int byte = 0; byte < 256; ++byte) {
            if (m_from->isDefined(uchar(byte)))
                m_byteMap[byte] = short(m_to->byteFor(m_from->codePoint(uchar(byte))));
        }
    }
}

bool ByteRecoder::knows(const QString &charset)
{
    return charset == QLatin1String("utf-8") || SingleByteCharset::forName(charset);
}

int ByteRecoder::maxExpansion() const
{
    // A look-alike has at most three characters; a table character at most three UTF-8 bytes.
    if (m_useLookAlikes || (m_from && m_toUtf8))
        return 3;
    return 1;
}

void ByteRecoder::countInvalid(uchar byte, qint64 offset)
{
    if (m_invalid.count++ == 0) {
        m_invalid.first = byte;
        m_invalidOffset = offset;
    }
}

void ByteRecoder::countUnmappable(uint codePoint, qint64 offset)
{
    if (m_unmappable.count++ == 0) {
        m_unmappable.first = codePoint;
        m_unmappableOffset = offset;
    }
}

void ByteRecoder::putCharacter(uint codePoint, qint64 offset, char *&to)
{
    m_same = false;
    const int byte = m_to->byteFor(codePoint);
    if (byte >= 0) {
        if (to)
            *to++ = char(byte);
        return;
    }
    if (m_useLookAlikes) {
        const QString alike = lookAlikeFor(codePoint);
        bool all = !alike.isEmpty();
        for (int i = 0; all && i < alike.size(); ++i)
            all = m_to->byteFor(alike.at(i).unicode()) >= 0;
        if (all) {
            if (to) {
                for (const QChar c : alike)
                    *to++ = char(m_to->byteFor(c.unicode()));
            }
            ++m_lookAlikes;
            return;
        }
    }
    countUnmappable(codePoint, offset);
    if (to)
        *to++ = '?';
}

qint64 ByteRecoder::fromSingleByteToUtf8(const uchar *data, qint64 size, qint64 offset, char *&to)
{
    uchar seen = 0;  // every byte or-ed together: whether there was anything but ASCII
    if (!to) {
        // Only checked: the system's search finds the few undefined bytes of a charset faster
        // than a look at every byte, and the bytes from the first of them on are counted one by one.
        qint64 from = 0;
        const std::vector<uchar> &undefined = m_from->undefinedBytes();
        if (undefined.size() <= kFewUndefinedBytes) {
            from = size;
            for (const uchar byte : undefined) {
                if (const void *found = std::memchr(data, byte, size_t(from)))
                    from = static_cast<const uchar *>(found) - data;
            }
            if (m_same) {
                for (qint64 i = 0; i < from; ++i)
                    seen |= data[i];
            }
        }
        for (qint64 i = from; i < size; ++i) {
            seen |= data[i];
            if (!m_from->isDefined(data[i]))
                countInvalid(data[i], offset + i);
        }
    } else {
        char *t = to;
        qint64 i = 0;
        // A long text two bytes at a time, through the table of pairs: half the steps, each
        // waiting on the last one's length. From a pair with an undefined byte on, the rest
        // goes byte by byte, where such bytes are counted.
        if (size >= kPairTableBytes) {
            const quint64 *pairs = m_from->utf8Pairs();
            for (; i + 2 <= size; i += 2) {
                const quint64 entry = pairs[data[i] | uint(data[i + 1]) << 8];
                // Eight bytes at once, of which the length are kept: the output has room for it.
                std::memcpy(t, &entry, sizeof entry);
                const uchar length = reinterpret_cast<const uchar *>(&entry)[7];
                if (Q_UNLIKELY(length == SingleByteCharset::kUndefinedPair))
                    break;
                t += length;
                seen |= data[i] | data[i + 1];
            }
        }
        for (; i < size; ++i) {
            const uchar byte = data[i];
            seen |= byte;
            const int length = m_from->utf8Length(byte);
            // Four bytes at once, of which the length are kept: the output has room for it.
            std::memcpy(t, m_from->utf8(byte), 4);
            t += length;
            if (Q_UNLIKELY(length == 0))
                countInvalid(byte, offset + i);
        }
        to = t;
    }
    if (seen & 0x80)
        m_same = false;
    return size;
}

qint64 ByteRecoder::fromSingleByteToSingleByte(const uchar *data, qint64 size, qint64 offset, char *&to)
{
    for (qint64 i = 0; i < size; ++i) {
        const uchar byte = data[i];
        const short mapped = m_byteMap[byte];
        if (Q_LIKELY(mapped >= 0)) {
            if (mapped != byte)
                m_same = false;
            if (to)
                *to++ = char(mapped);
        } else if (!m_from->isDefined(byte)) {
            countInvalid(byte, offset + i);
            if (to)
                *to++ = '?';
        } else {
            putCharacter(m_from->codePoint(byte), offset + i, to);
        }
    }
    return size;
}

qint64 ByteRecoder::fromUtf8(const uchar *data, qint64 size, qint64 offset, bool final, char *&to)
{
    // UTF-8 to UTF-8 copies the well-formed input as it is.
    char *copy = m_toUtf8 ? to : nullptr;
    if (m_toUtf8)
        to = nullptr;
    qint64 i = 0;
    while (i < size) {
        const uchar lead = data[i];
        if (lead < 0x80) {
            const qint64 run = 1 + utf8::firstNonAscii(data + i + 1, size - i - 1);
            if (to) {
                std::memcpy(to, data + i, size_t(run));
                to += run;
            }
            i += run;
            continue;
        }
        uint codePoint = 0;
        int length = 0;
        if (lead >= 0xC2 && lead <= 0xDF && i + 1 < size && (data[i + 1] & 0xC0) == 0x80) {
            codePoint = (uint(lead & 0x1F) << 6) | (data[i + 1] & 0x3F);
            length = 2;
            // Most of a Cyrillic text: a two-byte letter the target has, written straight away.
            const int byte = m_toUtf8 ? -1 : m_to->byteFor(codePoint);
            if (Q_LIKELY(byte >= 0)) {
                m_same = false;
                if (to)
                    *to++ = char(byte);
                i += 2;
                continue;
            }
        } else {
            uchar secondMin = 0;
            uchar secondMax = 0;
            length = utf8::sequenceLength(lead, &secondMin, &secondMax);
            if (length > 0 && !final && size - i < length && utf8::isCutSequence(data + i, size - i))
                break;  // the next piece holds the rest
            if (length == 0 || !utf8::sequenceIsComplete(data + i, size - i, length, secondMin, secondMax)) {
                // One invalid byte at a time, as the toolkit's decoder counts them.
                countInvalid(lead, offset + i);
                if (to)
                    *to++ = '?';
                ++i;
                continue;
            }
            codePoint = lead & (0xFF >> (length + 1));
            for (int k = 1; k < length; ++k)
                codePoint = (codePoint << 6) | (data[i + k] & 0x3F);
        }
        if (!m_toUtf8)
            putCharacter(codePoint, offset + i, to);
        i += length;
    }
    if (copy) {
        std::memcpy(copy, data, size_t(i));
        to = copy + i;
    }
    return i;
}

qint64 ByteRecoder::recodePiece(const uchar *data, qint64 size, qint64 offset, bool final, char *&to)
{
    if (m_fromUtf8)
        return fromUtf8(data, size, offset, final, to);
    if (m_toUtf8)
        return fromSingleByteToUtf8(data, size, offset, to);
    return fromSingleByteToSingleByte(data, size, offset, to);
}

void ByteRecoder::start(const uchar *head, qint64 size, QByteArray *out)
{
    m_started = true;
    const bool marked = m_fromUtf8 && size >= kMarkSize && std::memcmp(head, kUtf8Mark, kMarkSize) == 0;
    if (marked)
        m_textStart = kMarkSize;
    if (marked != m_withBom)
        m_same = false;
    if (m_withBom && out)
        out->append(kUtf8Mark, kMarkSize);
}

void ByteRecoder::feed(const char *input, qint64 size, QByteArray *out)
{
    if (!m_valid || size <= 0)
        return;
    const uchar *data = reinterpret_cast<const uchar *>(input);
    if (!m_started) {
        if (m_carried + size < kMarkSize) {
            // Not yet enough to tell whether the input starts with the mark.
            std::memcpy(m_carry + m_carried, data, size_t(size));
            m_carried += int(size);
            m_consumed += size;
            return;
        }
        uchar head[kMarkSize];
        std::memcpy(head, m_carry, size_t(m_carried));
        std::memcpy(head + m_carried, data, size_t(kMarkSize - m_carried));
        start(head, kMarkSize, out);
        if (m_textStart > 0) {
            // The carried bytes were all of the mark's start; the rest of it is in this piece.
            const qint64 skip = kMarkSize - m_carried;
            m_carried = 0;
            data += skip;
            size -= skip;
            m_consumed += skip;
        }
    }
    // A sequence the last piece cut off (or the first bytes before the start was known),
    // completed by the first bytes of this piece.
    if (m_carried > 0 && size > 0) {
        uchar joined[8];
        const int carried = m_carried;
        const int taken = int(std::min<qint64>(size, 4));
        std::memcpy(joined, m_carry, size_t(carried));
        std::memcpy(joined + carried, data, size_t(taken));
        m_carried = 0;
        char *to = out ? grow(*out, 8 * maxExpansion() + 8) : nullptr;
        const qint64 used = recodePiece(joined, carried + taken, m_consumed - carried, false, to);
        if (out)
            done(*out, to);
        if (used <= carried) {
            // Still cut off: this piece is too short to complete the sequence.
            m_carried = carried + taken - int(used);
            std::memcpy(m_carry, joined + used, size_t(m_carried));
            m_consumed += taken;
            return;
        }
        const qint64 skip = used - carried;
        data += skip;
        size -= skip;
        m_consumed += skip;
    }
    if (size <= 0)
        return;
    char *to = out ? grow(*out, size * maxExpansion() + 8) : nullptr;
    const qint64 used = recodePiece(data, size, m_consumed, false, to);
    if (out)
        done(*out, to);
    m_carried = int(size - used);
    std::memcpy(m_carry, data + used, size_t(m_carried));
    m_consumed += size;
}

void ByteRecoder::finish(QByteArray *out)
{
    if (!m_valid)
        return;
    if (!m_started)
        start(m_carry, m_carried, out);
    if (m_carried > 0) {
        char *to = out ? grow(*out, m_carried * maxExpansion() + 8) : nullptr;
        const qint64 used = recodePiece(m_carry, m_carried, m_consumed - m_carried, true, to);
        Q_ASSERT(used == m_carried);
        Q_UNUSED(used)
        if (out)
            done(*out, to);
        m_carried = 0;
    }
}
