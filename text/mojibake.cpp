#include "text/mojibake.h"

#include "text/charsetcodec.h"
#include "text/cyrillicbigrams.h"
#include "text/cyrillicmodel.h"

#include <QTextCodec>

namespace {

const QString kPaneCharset = QStringLiteral("windows-1251");
const QStringList kCatalogue = {QStringLiteral("windows-1251"), QStringLiteral("koi8-r"), QStringLiteral("cp866"),
                                QStringLiteral("ISO 8859-5"), QStringLiteral("utf-8")};
const QString kLatin1 = QStringLiteral("ISO 8859-1");
const QString kWindows1252 = QStringLiteral("windows-1252");

// Enough text to tell readings apart with certainty, small enough that the few hundred chains
// take a few tens of milliseconds.
constexpr int kSearchChars = 2000;
// Each character lost on the way (undecodable bytes, characters a charset can't encode).
const qint64 kLostCharCost = 10 * kCyrillicLogScale;
// A longer chain must be this much more plausible per extra step to win.
const qint64 kStepCost = 2 * kCyrillicLogScale;
// Below this gain the text is left as it is.
const qint64 kMinGain = 6 * kCyrillicLogScale;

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
    Decoded out;
    QTextCodec *pane = codecForCharset(kPaneCharset);
    QTextCodec *from = codecForCharset(step.from);
    QTextCodec *to = codecForCharset(step.to);
    if (!pane || !from || !to) {
        out.lost = text.size() + 1;
        return out;
    }
    const QString read = decode(from, encode(pane, text, &out.lost), &out.lost);
    out.text = decode(pane, encode(to, read, &out.lost), &out.lost);
    return out;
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
    repair.found = true;
    repair.view = best.view;
    repair.recodes = best.recodes;
    repair.text = applyMojibakeRepair(text, best.view, best.recodes);
    repair.gain = double(best.score - original) / kCyrillicLogScale;
    return repair;
}
