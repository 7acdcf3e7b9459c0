#include "text/charsetdetector.h"

#include "text/charsetcodec.h"
#include "text/cyrillicbigrams.h"
#include "text/cyrillicmodel.h"
#include "text/oserrors.h"
#include "text/specialfile.h"
#include "text/utf8.h"

#include <QFile>
#include <QTextCodec>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kSingleByteCount = 4;
const char *const kSingleByteCharsets[kSingleByteCount] = {"windows-1251", "koi8-r", "cp866", "ISO 8859-5"};

// A single-byte answer is confident when its reading beats the next one by this many nats, no
// block of the text clearly reads better in another charset, and it scores at least
// kMinNatsPerByte per non-ASCII byte: real Cyrillic text scores about 0 (at worst -2 on 8-byte
// pieces), random bytes -5 and less. Tuned on bench/detect-accuracy's samples: the wrong answers
// there had margins under 4 nats, and none of them was confident.
constexpr double kConfidentMargin = 4.0;
constexpr double kMinNatsPerByte = -3.0;

// The score of every byte pair for the four single-byte charsets side by side, so that scoring
// is one table load and one addition per byte and never decodes a character. Each pair holds the
// four scores as 16-bit lanes of one 64-bit word, each raised by kLaneBias so that it is never
// negative: kLaneSteps of them add up without a carry from one lane into the next.
constexpr int kLaneBias = 2048;
constexpr int kLaneSteps = 16;  // 16 * 4095 < 65536
struct PairTables
{
    quint64 pair[256 * 256];
    qint16 first[256][kSingleByteCount];  // the cost of the text's first byte
};

const PairTables &pairTables()
{
    static const PairTables *tables = [] {
        auto *t = new PairTables;
        for (int k = 0; k < kSingleByteCount; ++k) {
            QTextCodec *codec = codecForCharset(QString::fromLatin1(kSingleByteCharsets[k]));
            CyrillicChar chars[256];
            for (int b = 0; b < 256; ++b) {
                const char byte = char(b);
                const QString decoded = codec ? codec->toUnicode(&byte, 1) : QString(QChar(0xFFFD));
                chars[b] = classifyCyrillicChar(decoded.size() == 1 ? decoded.at(0).unicode() : 0xFFFD);
            }
            for (int a = 0; a < 256; ++a) {
                t->first[a][k] = qint16(-chars[a].cost);
                for (int b = 0; b < 256; ++b) {
                    const int score = qBound(-kLaneBias, cyrillicPairScore(chars[a], chars[b]), kLaneBias - 1);
                    if (k == 0)
                        t->pair[a * 256 + b] = 0;
                    t->pair[a * 256 + b] |= quint64(score + kLaneBias) << (16 * k);
                }
            }
        }
        return t;
    }();
    return *tables;
}

// UTF-16 or UTF-32 text: its byte-order mark, and then (since UTF-32 and any UTF-16 text with a
// space or a line end hold NUL bytes anyway) a text of whole Cyrillic UTF-16 units. The mark
// alone is no proof: "яю" and "юя" begin windows-1251 texts with the same two bytes.
bool isUtf16Or32(const QByteArray &bytes)
{
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (!littleEndian && !bytes.startsWith("\xFE\xFF"))
        return bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
    if (bytes.size() % 2 != 0)
        return false;
    for (int i = littleEndian ? 3 : 2; i < bytes.size(); i += 2) {
        if (bytes.at(i) != 0x04)
            return false;
    }
    return true;
}

using utf8::firstNonAscii;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. With `truncatedEnd`
// the data may stop inside its last sequence.
bool isValidUtf8(const uchar *data, qsizetype size, bool truncatedEnd)
{
    const qint64 bad = utf8::firstIllFormed(reinterpret_cast<const char *>(data), size);
    return bad < 0 || (truncatedEnd && utf8::isCutSequence(data + bad, size - bad));
}

// Sums the pair scores of the bytes from `start` on for the four charsets. Pairs of two ASCII
// bytes read the same in every charset and score nothing, so the scan begins just before the
// first non-ASCII byte. Returns the set (bit k for charset k) of the charsets that clearly win
// some block of kMixBlock bytes: a text mixed from two charsets has two.
constexpr qsizetype kMixBlock = 1024;
constexpr qint32 kMixBlockMargin = qint32(2 * kConfidentMargin * kCyrillicLogScale);

unsigned scoreSingleByte(const uchar *data, qsizetype size, qsizetype start, qint64 totals[kSingleByteCount])
{
    const PairTables &t = pairTables();
    for (int k = 0; k < kSingleByteCount; ++k)
        totals[k] = start == 0 ? t.first[data[0]][k] : 0;
    unsigned blockWinners = 0;
    qsizetype i = start + 1;
    unsigned prev = data[start];
    while (i < size) {
        // Sums of a block fit in 32 bits: no pair scores more than 2^11 either way.
        const qsizetype end = std::min(size, i + kMixBlock);
        qint32 sums[kSingleByteCount] = {0, 0, 0, 0};
        while (i < end) {
            const qsizetype stop = std::min(end, i + kLaneSteps);
            const qint32 bias = qint32(stop - i) * kLaneBias;
            quint64 lanes = 0;
            for (; i < stop; ++i) {
                const unsigned cur = data[i];
                lanes += t.pair[(prev << 8) | cur];
                prev = cur;
            }
            for (int k = 0; k < kSingleByteCount; ++k)
                sums[k] += qint32((lanes >> (16 * k)) & 0xFFFF) - bias;
        }
        int best = 0;
        for (int k = 0; k < kSingleByteCount; ++k) {
            totals[k] += sums[k];
            if (sums[k] > sums[best])
                best = k;
        }
        bool clear = true;
        for (int k = 0; k < kSingleByteCount; ++k)
            clear = clear && (k == best || sums[best] - sums[k] >= kMixBlockMargin);
        if (clear)
            blockWinners |= 1u << best;
    }
    return blockWinners;
}

bool hasTwoByteSequence(const uchar *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] >= 0xC2 && data[i] <= 0xDF)
            return true;
    }
    return false;
}

qsizetype countNonAscii(const uchar *data, qsizetype size)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < size; ++i)
        count += data[i] >> 7;
    return count;
}

}  // namespace

namespace {

// The single-byte readings' scores, once computed.
struct SingleByteScores
{
    bool done = false;
    qint64 totals[kSingleByteCount] = {0, 0, 0, 0};
    unsigned blockWinners = 0;

    void compute(const uchar *data, qsizetype size, qsizetype firstHigh)
    {
        blockWinners = scoreSingleByte(data, size, firstHigh > 0 ? firstHigh - 1 : 0, totals);
        done = true;
    }
};

// The UTF-8 rule, for bytes with their first non-ASCII byte at `firstHigh`: valid UTF-8 is utf-8.
// UTF-8 of Cyrillic, Latin or Greek letters always holds two-byte sequences. Without one, the
// bytes may be a short cp866 text that is valid UTF-8 by chance ("рад" is E0 A0 A4, a Samaritan
// letter): then the readings decide, and `scores` keeps the single-byte ones.
bool followsUtf8Rule(const QByteArray &bytes, qsizetype firstHigh, CharsetInput input, SingleByteScores &scores)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (!isValidUtf8(data + firstHigh, size - firstHigh, input == CharsetInput::Prefix))
        return false;
    if (hasTwoByteSequence(data + firstHigh, size - firstHigh))
        return true;
    scores.compute(data, size, firstHigh);
    const double utf8Score = double(cyrillicTextScore(QString::fromUtf8(bytes))) / kCyrillicLogScale;
    return double(*std::max_element(scores.totals, scores.totals + kSingleByteCount)) / kCyrillicLogScale <= utf8Score;
}

bool isBinaryText(const QByteArray &bytes)
{
    return std::memchr(bytes.constData(), 0, size_t(bytes.size())) || isUtf16Or32(bytes);
}

}  // namespace

bool isUtf8Text(const QByteArray &bytes, CharsetInput input)
{
    if (isBinaryText(bytes))
        return false;
    const qsizetype firstHigh = firstNonAscii(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
    if (firstHigh == bytes.size())
        return false;
    SingleByteScores scores;
    return followsUtf8Rule(bytes, firstHigh, input, scores);
}

CharsetDetection detectCharset(const QByteArray &bytes, CharsetInput input)
{
    CharsetDetection result;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (isBinaryText(bytes)) {
        result.isBinary = true;
        result.confidence = 1;
        result.confident = true;
        return result;
    }
    const qsizetype firstHigh = firstNonAscii(data, size);
    if (firstHigh == size) {
        result.isAscii = true;
        result.confidence = 1;
        result.confident = true;
        return result;
    }
    SingleByteScores scores;
    if (followsUtf8Rule(bytes, firstHigh, input, scores)) {
        result.charset = QStringLiteral("utf-8");
        result.confidence = 1;
        result.confident = true;
        result.candidates.append({result.charset, 0});
        return result;
    }
    if (!scores.done)
        scores.compute(data, size, firstHigh);
    const qint64 *totals = scores.totals;
    const unsigned blockWinners = scores.blockWinners;

    int bestIndex = 0;
    for (int k = 0; k < kSingleByteCount; ++k) {
        result.candidates.append({QString::fromLatin1(kSingleByteCharsets[k]), double(totals[k]) / kCyrillicLogScale});
        if (totals[k] > totals[bestIndex])
            bestIndex = k;
    }
    // Stable: on a tie the catalogue's order decides, windows-1251 first.
    std::stable_sort(result.candidates.begin(), result.candidates.end(),
                     [](const CharsetCandidate &a, const CharsetCandidate &b) { return a.score > b.score; });

    const double best = result.candidates.first().score;
    double others = 0;
    for (int k = 1; k < result.candidates.size(); ++k)
        others += std::exp(result.candidates.at(k).score - best);
    result.charset = result.candidates.first().charset;
    result.confidence = 1 / (1 + others);
    const double margin = best - result.candidates.at(1).score;
    const qsizetype nonAscii = countNonAscii(data + firstHigh, size - firstHigh);
    const bool mixed = (blockWinners & ~(1u << bestIndex)) != 0;
    result.confident = margin >= kConfidentMargin && best >= kMinNatsPerByte * double(nonAscii) && !mixed;
    return result;
}

FileCharsetDetection detectFileCharset(const QString &path)
{
    FileCharsetDetection result;
    if (isSpecialFile(path)) {
        result.errorString = specialFileError();
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.errorString = fileErrorText(file);
        return result;
    }
    QByteArray piece = file.read(kCharsetDetectionPrefix);
    // Plain ASCII reads the same in every charset: skip it until the text shows more.
    while (piece.size() == kCharsetDetectionPrefix && !std::memchr(piece.constData(), 0, size_t(piece.size())) &&
           firstNonAscii(reinterpret_cast<const uchar *>(piece.constData()), piece.size()) == piece.size()) {
        QByteArray next = file.read(kCharsetDetectionPrefix);
        if (next.isEmpty())
            break;
        piece = next;
    }
    if (file.error() != QFileDevice::NoError) {
        result.errorString = fileErrorText(file);
        return result;
    }
    result.ok = true;
    result.detection = detectCharset(piece, file.atEnd() ? CharsetInput::WholeText : CharsetInput::Prefix);
    return result;
}
