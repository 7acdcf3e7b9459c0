#include "text/charsetcodec.h"

#include "text/singlebytecharset.h"

#include <QHash>
#include <QMutex>
#include <QTextCodec>

namespace {

// A codec over the program's own table of a single-byte charset, so that every text of the
// program decodes and encodes these charsets exactly as the batch recodes them, whatever tables
// the toolkit's back end has. A byte the charset leaves undefined (0x98 of windows-1251) decodes
// as the control character of the same number and encodes back to itself, so that a text read
// with the codec always writes back as the bytes it came from; the batch refuses such a byte.
class TableCodec : public QTextCodec
{
public:
    TableCodec(const SingleByteCharset *charset, int mib)
        : m_charset(charset)
        , m_mib(mib)
    {
    }

    QByteArray name() const override { return m_charset->name().toLatin1() + QByteArrayLiteral(" (table)"); }
    int mibEnum() const override { return m_mib; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *) const override
    {
        QString text(length, Qt::Uninitialized);
        QChar *out = text.data();
        for (int i = 0; i < length; ++i) {
            const uchar byte = uchar(in[i]);
            out[i] = QChar(m_charset->isDefined(byte) ? ushort(m_charset->codePoint(byte)) : ushort(byte));
        }
        return text;
    }

    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        const char replacement = state && (state->flags & ConvertInvalidToNull) ? '\0' : '?';
        QByteArray bytes(length, Qt::Uninitialized);
        char *out = bytes.data();
        int written = 0;
        int invalid = 0;
        for (int i = 0; i < length; ++i) {
            const ushort c = in[i].unicode();
            int byte = m_charset->byteFor(c);
            if (byte < 0 && c >= 0x80 && c < 0x100 && !m_charset->isDefined(uchar(c)))
                byte = c;  // an undefined byte read with this codec
            if (byte < 0) {
                ++invalid;
                // A surrogate pair is one character the charset lacks.
                if (QChar::isHighSurrogate(c) && i + 1 < length && in[i + 1].isLowSurrogate())
                    ++i;
                byte = uchar(replacement);
            }
            out[written++] = char(byte);
        }
        bytes.resize(written);
        if (state)
            state->invalidChars += invalid;
        return bytes;
    }

private:
    const SingleByteCharset *m_charset;
    int m_mib;
};

}  // namespace

QTextCodec *codecForCharset(const QString &name)
{
    // The toolkit's lookup compares the name with every codec it knows, which costs more than
    // recoding a small file; a batch asks for the same few names once per file.
    // The preview's reading threads and the batch's piece judges ask for codecs too.
    static QMutex guard;
    const QMutexLocker locker(&guard);
    static QHash<QString, QTextCodec *> known;
    const auto found = known.constFind(name);
    if (found != known.constEnd())
        return found.value();

    QTextCodec *codec = nullptr;
    if (const SingleByteCharset *charset = SingleByteCharset::forName(name)) {
        // Codecs register themselves with the toolkit and live until the program ends. Their
        // numbers are private ones, below any the toolkit gives out.
        codec = new TableCodec(charset, -3000 - known.size());
    } else {
        codec = QTextCodec::codecForName(name.toLatin1());
    }
    known.insert(name, codec);
    return codec;
}
