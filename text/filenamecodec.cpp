#include "text/filenamecodec.h"

#include "text/utf8.h"

#include <QTextCodec>

#ifdef Q_OS_UNIX
#include <langinfo.h>
#endif

namespace {

constexpr int kUtf8Mib = 106;
constexpr int kFileNameCodecMib = -1106;

bool isEscapedByte(ushort c)
{
    return c >= kFirstEscapedByte && c <= kLastEscapedByte;
}

uint decodeSequence(const uchar *bytes, int length)
{
    static const uchar leadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    uint code = bytes[0] & leadMask[length];
    for (int k = 1; k < length; ++k)
        code = (code << 6) | (bytes[k] & 0x3F);
    return code;
}

// Whether all of `bytes` is valid UTF-8.
bool isValidUtf8(const uchar *bytes, int size)
{
    return utf8::firstIllFormed(reinterpret_cast<const char *>(bytes), size) < 0;
}

// Decodes `bytes` whole: a sequence cut off by the end is escaped byte by byte, like any other
// invalid one.
QString decodeWithEscapes(const uchar *bytes, int size)
{
    QString text;
    text.reserve(size);
    int i = 0;
    while (i < size) {
        const uchar lead = bytes[i];
        if (lead < 0x80) {
            text += QChar(ushort(lead));
            ++i;
            continue;
        }
        uchar secondMin = 0;
        uchar secondMax = 0;
        const int length = utf8::sequenceLength(lead, &secondMin, &secondMax);
        if (length > 0 && utf8::sequenceIsComplete(bytes + i, size - i, length, secondMin, secondMax)) {
            const uint code = decodeSequence(bytes + i, length);
            if (QChar::requiresSurrogates(code)) {
                text += QChar(QChar::highSurrogate(code));
                text += QChar(QChar::lowSurrogate(code));
            } else {
                text += QChar(ushort(code));
            }
            i += length;
            continue;
        }
        // Only the first byte is escaped here: the bytes after it may start a valid sequence.
        text += QChar(ushort(kFirstEscapedByte + (lead - 0x80)));
        ++i;
    }
    return text;
}

// UTF-8 for valid bytes, an escaped code point for each other byte; see the header.
class FileNameCodec : public QTextCodec
{
public:
    explicit FileNameCodec(QTextCodec *utf8)
        : m_utf8(utf8)
    {
    }

    // A name and number of its own: looking up "UTF-8" by name or number still finds the toolkit's
    // codec, which the file services decode contents with (invalid bytes there stay U+FFFD). The
    // toolkit's folder walk also takes the number 106 to mean strict UTF-8 and skips every name
    // that is not; under any other number it keeps a name that decodes without invalid characters
    // and encodes back to the same bytes, which every name does here.
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 (file names, other bytes kept)"); }
    int mibEnum() const override { return kFileNameCodecMib; }

protected:
    // Each piece is decoded whole: a character whose bytes a stream splits between two pieces
    // comes out as escaped bytes, which still encode back to the same bytes. A name is always
    // decoded in one piece, and the program reads no stream through the locale's codec.
    QString convertToUnicode(const char *in, int length, ConverterState *) const override
    {
        const uchar *bytes = reinterpret_cast<const uchar *>(in);
        if (!isValidUtf8(bytes, length))
            return decodeWithEscapes(bytes, length);
        // Valid names, nearly all of them, go through the toolkit's fast decoder; told that the
        // header is done, it keeps a leading U+FEFF as part of the name.
        ConverterState whole(IgnoreHeader);
        return m_utf8->toUnicode(in, length, &whole);
    }

    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        // Everything but the escaped bytes goes through the toolkit's own UTF-8 encoder, so text
        // without them is encoded exactly as before (an unpaired surrogate becomes '?', a state
        // asks for the byte-order mark as it always did).
        QByteArray bytes;
        int start = 0;
        bool afterHighSurrogate = state && state->remainingChars > 0;
        for (int i = 0; i < length; ++i) {
            const ushort c = in[i].unicode();
            if (isEscapedByte(c) && !afterHighSurrogate) {
                if (i > start || (state && !(state->flags & IgnoreHeader)))
                    bytes += m_utf8->fromUnicode(in + start, i - start, state);
                bytes += char(c - kFirstEscapedByte + 0x80);
                start = i + 1;
            }
            afterHighSurrogate = QChar::isHighSurrogate(c);
        }
        if (start == 0)
            return m_utf8->fromUnicode(in, length, state);
        if (start < length)
            bytes += m_utf8->fromUnicode(in + start, length - start, state);
        return bytes;
    }

private:
    QTextCodec *m_utf8;
};

FileNameCodec *fileNameCodec()
{
    // Codecs registered with the toolkit live until the program ends.
    static FileNameCodec *codec = new FileNameCodec(QTextCodec::codecForMib(kUtf8Mib));
    return codec;
}

QByteArray localeCodeset()
{
#ifdef Q_OS_UNIX
    // The toolkit has set the locale from the environment once it built its locale codec.
    return QByteArray(::nl_langinfo(CODESET));
#else
    return QByteArray();
#endif
}

}  // namespace

bool fileNameCodecSuitsCodeset(const QByteArray &codeset)
{
    const QByteArray name = codeset.toUpper();
    return name == "UTF-8" || name == "UTF8" || name == "ANSI_X3.4-1968" || name == "US-ASCII" || name == "ASCII";
}

bool installFileNameCodec()
{
#ifdef Q_OS_UNIX
    QTextCodec *current = QTextCodec::codecForLocale();
    if (current == fileNameCodec())
        return true;
    if (!fileNameCodecSuitsCodeset(localeCodeset()))
        return false;
    QTextCodec::setCodecForLocale(fileNameCodec());
    return true;
#else
    // Windows hands the toolkit its names as UTF-16; there is nothing to keep.
    return false;
#endif
}

QByteArray encodeFileNameBytes(const QString &name)
{
    return fileNameCodec()->fromUnicode(name);
}

bool isEscapedByteAt(const QString &text, int index)
{
    return isEscapedByte(text.at(index).unicode()) && (index == 0 || !text.at(index - 1).isHighSurrogate());
}

bool hasEscapedBytes(const QString &text)
{
    // Every log line and list row asks this of its text: one plain pass over the characters.
    const ushort *chars = text.utf16();
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        if (isEscapedByte(chars[i]) && (i == 0 || !QChar::isHighSurrogate(chars[i - 1])))
            return true;
    }
    return false;
}
