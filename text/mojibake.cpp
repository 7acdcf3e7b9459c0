#include "text/mojibake.h"

#include "text/charsetcodec.h"
#include "text/cyrillicbigrams.h"
#include "text/conversionpieces.h"
#include "text/cyrillicmodel.h"
#include "text/utf8.h"

#include <QMutex>
#include <QTextCodec>

#include <map>
#include <memory>
#include <vector>

namespace {

const QString kPaneCharset = QStringLiteral("windows-1251");
const QStringList kCatalogue = {QStringLiteral("windows-1251"), QStringLiteral("koi8-r"), QStringLiteral("cp866"),
                                QStringLiteral("ISO 8859-5"), QStringLiteral("utf-8")};
const QString kLatin1 = QStringLiteral("ISO 8859-1");
const QString kWindows1252 = QStringLiteral("windows-1252");

// The byte-for-character mapping of a single-byte charset, read once from its codec: the search
// converts a few hundred times, and a codec call costs more than the conversion of a short text.
class ByteTable
{
public:
    explicit ByteTable(QTextCodec *codec)
        : m_byteOf(0x10000, -1)
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            QTextCodec::ConverterState state;
            const QString c = codec->toUnicode(&byte, 1, &state);
            m_charOf[b] = QChar::ReplacementCharacter;
            if (c.size() != 1 || state.invalidChars > 0 || c.at(0) == QChar::ReplacementCharacter)
                continue;
            m_charOf[b] = c.at(0);
            if (m_byteOf[c.at(0).unicode()] < 0)
                m_byteOf[c.at(0).unicode()] = qint16(b);
        }
    }
    QChar charOf(uchar byte) const { return m_charOf[byte]; }
    bool defines(uchar byte) const { return m_charOf[byte] != QChar::ReplacementCharacter; }
    // -1 when the charset lacks it.
    int byteOf(QChar c) const { return m_byteOf[c.unicode()]; }

private:
    QChar m_charOf[256];
    std::vector<qint16> m_byteOf;
};

// The table of a single-byte codec; nullptr for UTF-8.
const ByteTable *byteTable(QTextCodec *codec)
{
    if (codec->mibEnum() == utf8::kMib)
        return nullptr;
    static QMutex mutex;
    // Lives as long as the codecs; owned here so that the tables go with the program.
    static std::map<QTextCodec *, std::unique_ptr<const ByteTable>> tables;
    const QMutexLocker lock(&mutex);
    std::unique_ptr<const ByteTable> &table = tables[codec];
    if (!table)
        table = std::make_unique<const ByteTable>(codec);
    return table.get();
}

// The panes' charset. Qt's codec gives the byte 0x98, which windows-1251 leaves undefined, the
// character U+0098, so every byte has a character of its own in the panes.
const ByteTable &paneTable()
{
    static const ByteTable *table = byteTable(codecForCharset(kPaneCharset));
    return *table;
}

bool inPane(QChar c)
{
    return paneTable().byteOf(c) >= 0;
}

// Counts one more character of a kind, placing the first one in the source text.
void countFault(ConversionFault &fault, uint first, const QString &source, qint64 index)
{
    if (fault.isExact()) {
        fault.first = first;
        placeInText(source, qMin<qint64>(index, source.size()), fault);
    }
    ++fault.count;
}

int unitLength(const QString &text, int i)
{
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
}

uint codePointAt(const QString &text, int i)
{
    return unitLength(text, i) == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
}

// Appends how the panes show the UTF-8 bytes of a code point.
void appendUtf8Shown(uint ucs, QString &out)
{
    const ByteTable &pane = paneTable();
    uchar bytes[4];
    int count = 0;
    if (ucs < 0x80) {
        bytes[count++] = uchar(ucs);
    } else if (ucs < 0x800) {
        bytes[count++] = uchar(0xC0 | (ucs >> 6));
        bytes[count++] = uchar(0x80 | (ucs & 0x3F));
    } else if (ucs < 0x10000) {
        bytes[count++] = uchar(0xE0 | (ucs >> 12));
        bytes[count++] = uchar(0x80 | ((ucs >> 6) & 0x3F));
        bytes[count++] = uchar(0x80 | (ucs & 0x3F));
    } else {
        bytes[count++] = uchar(0xF0 | (ucs >> 18));
        bytes[count++] = uchar(0x80 | ((ucs >> 12) & 0x3F));
        bytes[count++] = uchar(0x80 | ((ucs >> 6) & 0x3F));
        bytes[count++] = uchar(0x80 | (ucs & 0x3F));
    }
    for (int i = 0; i < count; ++i)
        out += pane.charOf(bytes[i]);
}

// Writes decoded text in the target charset and shows the bytes through windows-1251. What the
// target lacks becomes "?", unless windows-1251 lacks it too: such a character can't be taken
// for a byte, so it is left as it was.
class ShownWriter
{
public:
    ShownWriter(QTextCodec *target, const QString &source, ShownRecode &result)
        : m_target(byteTable(target))
        , m_source(source)
        , m_result(result)
    {
    }

    // `sourceIndex(k)` tells where the k-th character of `decoded` came from in the source text;
    // it is asked only for the first fault.
    template <typename SourceIndex> void write(const QString &decoded, SourceIndex sourceIndex)
    {
        const ByteTable &pane = paneTable();
        QString &out = m_result.text;
        for (int k = 0; k < decoded.size();) {
            const int length = unitLength(decoded, k);
            const QChar c = decoded.at(k);
            if (!m_target) {
                // UTF-8 writes every character but a lone surrogate.
                if (length == 2 || !c.isSurrogate()) {
                    appendUtf8Shown(codePointAt(decoded, k), out);
                    k += length;
                    continue;
                }
            } else if (length == 1 && m_target->byteOf(c) >= 0) {
                out += pane.charOf(uchar(m_target->byteOf(c)));
                k += length;
                continue;
            }
            if (!inPane(c)) {
                out.append(decoded.constData() + k, length);
                // A replacement character stands for bytes already counted as undecodable.
                if (c != QChar::ReplacementCharacter) {
                    if (m_result.keptAsIs.isExact())
                        countFault(m_result.keptAsIs, codePointAt(decoded, k), m_source, sourceIndex(k));
                    else
                        ++m_result.keptAsIs.count;
                }
            } else {
                out += QLatin1Char('?');
                if (m_result.unmappable.isExact())
                    countFault(m_result.unmappable, c.unicode(), m_source, sourceIndex(k));
                else
                    ++m_result.unmappable.count;
            }
            k += length;
        }
    }

private:
    const ByteTable *m_target;
    const QString &m_source;
    ShownRecode &m_result;
};

// Enough text to tell readings apart with certainty, small enough that the few hundred chains
// take a few tens of milliseconds.
constexpr int kSearchChars = 2000;
// Each character lost on the way (undecodable bytes, characters a charset can't encode).
const qint64 kLostCharCost = 10 * kCyrillicLogScale;
// A longer chain must be this much more plausible per extra step to win.
const qint64 kStepCost = 2 * kCyrillicLogScale;
// Below this gain the text is left as it is.
const qint64 kMinGain = 6 * kCyrillicLogScale;
// A repair whose result is mostly Latin letters must gain this much. Latin text with a few
// accented letters (Portuguese capitals, "è", "£") read as windows-1251 bytes gains up to
// 15 nats by turning them into Cyrillic letters among Latin words; a Cyrillic word repaired in
// such a text gains more than 40.
const qint64 kLatinMinGain = 20 * kCyrillicLogScale;
// The Cyrillic letters of a repaired text must read as Cyrillic: Russian prose scores about -0.4
// nats per Cyrillic letter, short pieces with symbols about -0.6, while Cyrillic letters made out
// of Latin, Greek or Thai bytes score -2.7 to -6 per letter.
const qint64 kMinScorePerCyrillicLetter = -2 * kCyrillicLogScale;

// Whether a repaired text passes for text: see the two limits above.
bool looksRepaired(const QString &repaired, qint64 gain)
{
    qint64 cyrillic = 0;
    qint64 latin = 0;
    for (QChar c : repaired) {
        if (!c.isLetter())
            continue;
        if (c.script() == QChar::Script_Cyrillic)
            ++cyrillic;
        else if (c.script() == QChar::Script_Latin)
            ++latin;
    }
    if (latin > cyrillic && gain < kLatinMinGain)
        return false;
    return cyrillic == 0 || cyrillicTextScore(repaired) >= kMinScorePerCyrillicLetter * cyrillic;
}

struct Decoded
{
    QString text;
    int lost = 0;
};

QByteArray encode(QTextCodec *codec, const QString &text, int *lost)
{
    QTextCodec::ConverterState state;
    const QByteArray bytes = codec->fromUnicode(text.constData(), text.size(), &state);
    *lost += state.invalidChars;
    return bytes;
}

QString decode(QTextCodec *codec, const QByteArray &bytes, int *lost)
{
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    *lost += state.invalidChars + state.remainingChars;
    return text;
}

// The bytes that a Western viewer shows as `text`. windows-1252 leaves five bytes undefined;
// viewers show them as the C1 control of the same number, so those map back too.
bool viewBytes(const QString &text, const QString &view, QByteArray *bytes)
{
    bytes->clear();
    bytes->reserve(text.size());
    if (view == kLatin1) {
        for (QChar c : text) {
            if (c.unicode() > 0xFF)
                return false;
            bytes->append(char(c.unicode()));
        }
        return true;
    }
    QTextCodec *codec = QTextCodec::codecForName("windows-1252");
    if (!codec)
        return false;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D) {
            bytes->append(char(u));
            continue;
        }
        int lost = 0;
        const QByteArray one = encode(codec, QString(c), &lost);
        if (lost || one.size() != 1)
            return false;
        bytes->append(one);
    }
    return true;
}

// The bytes that windows-1252 leaves undefined. A viewer shows them as invisible control
// characters, which copying the text usually drops: of Cyrillic UTF-8 that loses the second byte
// of с, э, я (D1 81, D1 8D, D1 8F), А and Н (D0 90, D0 9D).
const uchar kUndefinedIn1252[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

uint twoByteChar(uchar lead, uchar continuation)
{
    return (uint(lead & 0x1F) << 6) | (continuation & 0x3F);
}

bool isContinuation(const QByteArray &bytes, int i)
{
    return i < bytes.size() && (uchar(bytes.at(i)) & 0xC0) == 0x80;
}

// The character that the UTF-8 at `i` begins, as far as the filling needs to know it.
uint nextChar(const QByteArray &bytes, int i)
{
    if (i >= bytes.size())
        return ' ';
    const uchar b = uchar(bytes.at(i));
    if (b < 0x80)
        return b;
    if (b >= 0xC2 && b <= 0xDF && isContinuation(bytes, i + 1))
        return twoByteChar(b, uchar(bytes.at(i + 1)));
    return 0xFFFD;
}

// UTF-8 bytes that came through a windows-1252 view: where a two-byte sequence lacks its second
// byte, the undefined byte that gives the most plausible letter between its neighbours is put back.
Decoded decodeUtf8SeenAs1252(const QByteArray &bytes)
{
    Decoded out;
    QByteArray repaired;
    repaired.reserve(bytes.size() + 16);
    uint prev = ' ';
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        repaired.append(char(b));
        if (b >= 0xC2 && b <= 0xDF) {
            if (isContinuation(bytes, i + 1)) {
                prev = twoByteChar(b, uchar(bytes.at(i + 1)));
                repaired.append(bytes.at(++i));
                continue;
            }
            const CyrillicChar before = classifyCyrillicChar(prev);
            const CyrillicChar after = classifyCyrillicChar(nextChar(bytes, i + 1));
            int bestScore = 0;
            uchar best = 0;
            for (uchar hole : kUndefinedIn1252) {
                const CyrillicChar c = classifyCyrillicChar(twoByteChar(b, hole));
                const int score = cyrillicPairScore(before, c) + cyrillicPairScore(c, after);
                if (!best || score > bestScore) {
                    best = hole;
                    bestScore = score;
                }
            }
            repaired.append(char(best));
            prev = twoByteChar(b, best);
            continue;
        }
        prev = b < 0x80 ? b : 0xFFFD;
    }
    out.text = decode(QTextCodec::codecForName("UTF-8"), repaired, &out.lost);
    return out;
}

Decoded recodeOnce(const QString &text, const CharsetRecode &step)
{
    const ShownRecode shown = recodeShownText(text, step.from, step.to);
    return {shown.text, int(shown.invalid.count + shown.unmappable.count)};
}

Decoded apply(const QString &text, const QString &view, const QVector<CharsetRecode> &recodes)
{
    Decoded current{text, 0};
    int first = 0;
    if (!view.isEmpty()) {
        QByteArray bytes;
        QTextCodec *source = recodes.isEmpty() ? nullptr : codecForCharset(recodes.first().from);
        if (!source || !viewBytes(text, view, &bytes)) {
            current.lost = text.size() + 1;
            return current;
        }
        if (view == kWindows1252 && recodes.first().from == QLatin1String("utf-8"))
            current = decodeUtf8SeenAs1252(bytes);
        else
            current.text = decode(source, bytes, &current.lost);
        first = 1;
    }
    for (int i = first; i < recodes.size(); ++i) {
        const Decoded next = recodeOnce(current.text, recodes.at(i));
        current.text = next.text;
        current.lost += next.lost;
    }
    return current;
}

struct Candidate
{
    QString view;
    QVector<CharsetRecode> recodes;
    qint64 score = 0;  // plausibility less the cost of lost characters and extra steps
};

qint64 plausibility(const Decoded &decoded, int steps)
{
    return cyrillicTextScore(decoded.text) - decoded.lost * kLostCharCost - (steps - 1) * kStepCost;
}

}  // namespace

ShownRecode recodeShownText(const QString &text, const QString &from, const QString &to)
{
    ShownRecode result;
    QTextCodec *pane = codecForCharset(kPaneCharset);
    QTextCodec *source = codecForCharset(from);
    QTextCodec *target = codecForCharset(to);
    if (!pane || !source || !target) {
        result.text = text;
        return result;
    }
    result.text.reserve(text.size());
    ShownWriter writer(target, text, result);
    if (source->mibEnum() == pane->mibEnum()) {
        // Reading the panes' bytes in windows-1251 gives the text itself.
        writer.write(text, [](int k) { return qint64(k); });
        return result;
    }
    const ByteTable &paneBytes = paneTable();
    const ByteTable *sourceTable = byteTable(source);
    QByteArray bytes;
    QString decoded;
    for (int i = 0; i < text.size();) {
        int end = i;
        while (end < text.size() && inPane(text.at(end)))
            ++end;
        if (end > i) {
            const int runStart = i;
            bytes.resize(end - i);
            for (int k = i; k < end; ++k)
                bytes[k - i] = char(paneBytes.byteOf(text.at(k)));
            decoded.clear();
            if (sourceTable) {
                // One byte is one character of the source.
                for (int k = 0; k < bytes.size(); ++k) {
                    const uchar byte = uchar(bytes.at(k));
                    decoded += sourceTable->charOf(byte);
                    if (!sourceTable->defines(byte)) {
                        if (result.invalid.isExact())
                            countFault(result.invalid, byte, text, runStart + k);
                        else
                            ++result.invalid.count;
                    }
                }
                writer.write(decoded, [runStart](int k) { return qint64(runStart + k); });
            } else {
                QTextCodec::ConverterState state;
                decoded = source->toUnicode(bytes.constData(), bytes.size(), &state);
                if (state.remainingChars > 0)
                    decoded += QString(state.remainingChars, QChar::ReplacementCharacter);
                const int invalid = state.invalidChars + state.remainingChars;
                if (invalid > 0) {
                    const qint64 at = qMax<qint64>(utf8::firstIllFormed(bytes.constData(), bytes.size()), 0);
                    if (result.invalid.isExact()) {
                        countFault(result.invalid, uchar(bytes.at(int(at))), text, runStart + at);
                        result.invalid.count += invalid - 1;
                    } else {
                        result.invalid.count += invalid;
                    }
                }
                // A UTF-8 character took as many bytes as it has in UTF-8, a replacement one.
                writer.write(decoded, [&decoded, runStart](int k) {
                    qint64 at = runStart;
                    for (int j = 0; j < k; ++j) {
                        const ushort u = decoded.at(j).unicode();
                        at += u < 0x80 || u == 0xFFFD ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
                    }
                    return at;
                });
            }
        }
        i = end;
        while (end < text.size() && !inPane(text.at(end)))
            ++end;
        if (end > i) {
            // No byte of the panes: left as it was.
            result.text.append(text.constData() + i, end - i);
            for (int k = i; k < end; k += unitLength(text, k)) {
                if (result.keptAsIs.isExact())
                    countFault(result.keptAsIs, codePointAt(text, k), text, k);
                else
                    ++result.keptAsIs.count;
            }
        }
        i = end;
    }
    return result;
}

QString applyMojibakeRepair(const QString &text, const QString &view, const QVector<CharsetRecode> &recodes)
{
    return apply(text, view, recodes).text;
}

MojibakeRepair findMojibakeRepair(const QString &text)
{
    MojibakeRepair repair;
    const QString sample = text.left(kSearchChars);
    const qint64 original = cyrillicTextScore(sample);

    Candidate best;
    best.score = original;
    const auto consider = [&best](const QString &view, const QVector<CharsetRecode> &recodes, const Decoded &decoded) {
        const qint64 score = plausibility(decoded, recodes.size());
        if (score > best.score)
            best = {view, recodes, score};
    };

    QVector<CharsetRecode> steps;
    for (const QString &from : kCatalogue) {
        for (const QString &to : kCatalogue) {
            if (from != to)
                steps.append({from, to});
        }
    }
    for (const CharsetRecode &first : steps) {
        const Decoded once = recodeOnce(sample, first);
        consider(QString(), {first}, once);
        for (const CharsetRecode &second : steps) {
            // Undoing the step just made can't do better than not making it.
            if (second.from == first.to && second.to == first.from)
                continue;
            Decoded twice = recodeOnce(once.text, second);
            twice.lost += once.lost;
            consider(QString(), {first, second}, twice);
        }
    }
    for (const QString &view : {kLatin1, kWindows1252}) {
        QByteArray bytes;
        if (!viewBytes(sample, view, &bytes))
            continue;
        for (const QString &charset : kCatalogue) {
            const QVector<CharsetRecode> recodes = {{charset, kPaneCharset}};
            consider(view, recodes, apply(sample, view, recodes));
        }
    }

    if (best.recodes.isEmpty() || best.score - original < kMinGain)
        return repair;
    if (!looksRepaired(apply(sample, best.view, best.recodes).text, best.score - original))
        return repair;
    repair.found = true;
    repair.view = best.view;
    repair.recodes = best.recodes;
    repair.text = applyMojibakeRepair(text, best.view, best.recodes);
    repair.gain = double(best.score - original) / kCyrillicLogScale;
    return repair;
}

bool mojibakeRepairNeedless(const QString &text)
{
    const QString sample = text.left(kSearchChars);
    qint64 cyrillic = 0;
    qint64 latin = 0;
    for (int i = 0; i < sample.size(); ++i) {
        const QChar c = sample.at(i);
        const ushort u = c.unicode();
        // Control characters, box drawing and replacement characters are what wrong readings
        // leave; so is a Latin-1 letter followed by a byte of a UTF-8 sequence ("Ã©").
        if ((u >= 0x80 && u <= 0x9F) || (u >= 0x2500 && u <= 0x259F) || u == 0xFFFD)
            return false;
        if ((u == 0xC3 || u == 0xC2 || u == 0xD0 || u == 0xD1) && i + 1 < sample.size() &&
            sample.at(i + 1).unicode() >= 0xA0 && sample.at(i + 1).unicode() <= 0xBF)
            return false;
        if (c.isLetter() && c.script() == QChar::Script_Cyrillic)
            ++cyrillic;
        else if (c.isLetter() && c.script() == QChar::Script_Latin)
            ++latin;
    }
    return cyrillic == 0 || cyrillic < latin || cyrillicTextScore(sample) >= kMinScorePerCyrillicLetter * cyrillic;
}
