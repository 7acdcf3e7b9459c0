#include "text/charsetcodec.h"

#include <QHash>
#include <QTextCodec>

namespace {

// Some codec back ends give "cp866" IBM's control-character convention, which swaps three
// control codes (0x1A, 0x1C and 0x7F) around. A DOS text ending in its usual 0x1A end-of-file
// byte would then come out with 0x1C. This codec keeps the rest of the table and undoes the swap,
// so that every byte maps as in the standard CP866 table.
class StandardCp866Codec : public QTextCodec
{
public:
    explicit StandardCp866Codec(QTextCodec *ibmCodec)
        : m_ibm(ibmCodec)
    {
    }

    QByteArray name() const override { return QByteArrayLiteral("cp866 (standard)"); }
    int mibEnum() const override { return -2086; }

    // The control character the back end gives for a byte, mapped to the standard one.
    static ushort toStandard(ushort c)
    {
        switch (c) {
        case 0x1C: return 0x1A;
        case 0x7F: return 0x1C;
        case 0x1A: return 0x7F;
        default: return c;
        }
    }
    static ushort fromStandard(ushort c)
    {
        switch (c) {
        case 0x1A: return 0x1C;
        case 0x1C: return 0x7F;
        case 0x7F: return 0x1A;
        default: return c;
        }
    }
    static bool isSwapped(ushort c) { return c == 0x1A || c == 0x1C || c == 0x7F; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        QString text = m_ibm->toUnicode(in, length, state);
        for (QChar &c : text) {
            if (isSwapped(c.unicode()))
                c = QChar(toStandard(c.unicode()));
        }
        return text;
    }

    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        int i = 0;
        while (i < length && !isSwapped(in[i].unicode()))
            ++i;
        if (i == length)
            return m_ibm->fromUnicode(in, length, state);
        QString mapped(in, length);
        for (QChar &c : mapped) {
            if (isSwapped(c.unicode()))
                c = QChar(fromStandard(c.unicode()));
        }
        return m_ibm->fromUnicode(mapped.constData(), mapped.size(), state);
    }

private:
    QTextCodec *m_ibm;
};

// Tells whether the back end's cp866 needs the swap undone, by its own answer for byte 0x1A.
bool usesIbmControlCodes(QTextCodec *codec)
{
    return codec->toUnicode(QByteArray("\x1A", 1)) != QString(QChar(0x1A));
}

}  // namespace

QTextCodec *codecForCharset(const QString &name)
{
    // The toolkit's lookup compares the name with every codec it knows, which costs more than
    // recoding a small file; a batch asks for the same few names once per file.
    static QHash<QString, QTextCodec *> known;
    const auto found = known.constFind(name);
    if (found != known.constEnd())
        return found.value();

    QTextCodec *codec = QTextCodec::codecForName(name.toLatin1());
    if (codec && name == QLatin1String("cp866") && usesIbmControlCodes(codec)) {
        // Codecs registered with the toolkit live until the program ends.
        static QTextCodec *standard = new StandardCp866Codec(codec);
        codec = standard;
    }
    known.insert(name, codec);
    return codec;
}
