#include "text/charsetdetector.h"

#include "text/byterecoder.h"
#include "text/charsetcodec.h"
#include "text/charsetdeclaration.h"
#include "text/cyrillicbigrams.h"
#include "text/cyrillicmodel.h"
#include "text/foreigncharsets.h"
#include "text/oserrors.h"
#include "text/specialfile.h"
#include "text/utf8.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextCodec>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CharsetDetector", text);
}

constexpr int kSingleByteCount = 4;
const char *const kSingleByteCharsets[kSingleByteCount] = {"windows-1251", "koi8-r", "cp866", "ISO 8859-5"};

// A single-byte answer is confident when its reading beats the next one by this many nats, no
// part of the text clearly reads better in another charset, no charset that the program doesn't
// recode reads it about as well, it holds enough letters, and it scores at least kMinNatsPerByte
// per non-ASCII byte: real Cyrillic text scores about 0 (at worst -2 on 8-byte pieces), random
// bytes -5 and less. Tuned on bench/detect-accuracy's samples and bench/detect-corpus's files.
constexpr double kConfidentMargin = 4.0;
constexpr double kMinNatsPerByte = -1.5;
// A lone word or a title says too little: "ПОНЯЛ" in koi8-r reads as a plausible windows-1251
// word too. Text in capitals only needs twice as many letters, since capitals of one charset are
// small letters of another.
constexpr int kMinLetters = 8;
constexpr int kMinCapitalLetters = 16;

// A line or a run of letters in another charset makes the text mixed: a chunk of kLaneSteps
// bytes whose best reading beats every other one by kMixChunkMargin nats, when that reading is
// not the best of the whole text, and reads there as text or as a frame: kMinChunkLetters
// letters (kMinChunkCapitals when all are capitals, which are small letters of another charset,
// so that lone initials don't count), or kMinChunkBoxPieces pieces of box drawing. Every line of
// 31 bytes or more holds a whole chunk; a run of a dozen letters in another charset gains 30 nats
// and more there, a rare word or an abbreviation in capitals under 15. A few stray signs or lone
// letters that read better elsewhere ("ъ" alone is "·" in cp866) gain as much but make no run of
// letters.
constexpr int kLaneSteps = 16;  // 16 * 4095 < 65536
constexpr double kForeignReadsAllNatsPerByte = 1.0;
// How close another Cyrillic charset's reading must come to the best one's for a closer look.
constexpr double kCloseCallNats = 12.0;
// A Hebrew reading that comes within kNearHebrewNats of a weak best reading, one that scores
// below kWeakNatsPerByte per non-ASCII byte (real Cyrillic text scores about 0), is too close to
// call: a short Hebrew title of names reads as a run of small Russian letters about as well as in
// Hebrew ("רפאל פוגל: גוגל" is "шфам февм: вевм" in windows-1251).
constexpr double kNearHebrewNats = 4.0;
constexpr double kWeakNatsPerByte = -0.8;
constexpr double kMixChunkMargin = 16.0;
constexpr int kMinChunkLetters = 8;
constexpr int kMinChunkCapitals = 12;
constexpr int kMinChunkBoxPieces = 12;

// The score of every byte pair for the four single-byte charsets side by side, so that scoring
// is one table load and one addition per byte and never decodes a character. Each pair holds the
// four scores as 16-bit lanes of one 64-bit word, each raised by kLaneBias so that it is never
// negative: kLaneSteps of them add up without a carry from one lane into the next.
constexpr int kLaneBias = 2048;

// Every reading the detector weighs: the four it recodes, then the foreign ones.
constexpr int kReadingCount = kSingleByteCount + kForeignCharsetCount;
constexpr int kReadingWords = kReadingCount / 4;
static_assert(kReadingCount % 4 == 0, "readings come in 64-bit words of four lanes");

struct PairTables
{
    quint64 pair[256 * 256];
    qint16 first[256][kSingleByteCount];  // the cost of the text's first byte
    qint16 firstAll[256][kReadingCount];  // the same for every reading
    // All readings, for the pairs that hold a non-ASCII byte (pairs of ASCII bytes read the same
    // in every charset and are 0 here).
    quint64 all[256 * 256][kReadingWords];
    char16_t decoded[kReadingCount][256];
    bool letter[kReadingCount][256];
    bool capital[kReadingCount][256];
    bool box[kSingleByteCount][256];
};

const PairTables &pairTables()
{
    static const PairTables *tables = [] {
        auto *t = new PairTables;
        std::memset(t->all, 0, sizeof t->all);
        for (int k = 0; k < kReadingCount; ++k) {
            int model = 0;
            QTextCodec *codec = nullptr;
            if (k < kSingleByteCount)
                codec = codecForCharset(QString::fromLatin1(kSingleByteCharsets[k]));
            else
                model = kForeignCharsets[k - kSingleByteCount].model;
            CyrillicChar chars[256];
            for (int b = 0; b < 256; ++b) {
                uint ucs = 0xFFFD;
                if (b < 0x80) {
                    ucs = uint(b);
                } else if (k >= kSingleByteCount) {
                    ucs = kForeignCharsets[k - kSingleByteCount].upperHalf[b - 0x80];
                } else if (codec) {
                    const char byte = char(b);
                    const QString decoded = codec->toUnicode(&byte, 1);
                    ucs = decoded.size() == 1 ? decoded.at(0).unicode() : 0xFFFD;
                }
                t->decoded[k][b] = char16_t(ucs);
                chars[b] = classifyModelChar(model, ucs);
                t->letter[k][b] = b >= 0x80 && chars[b].kind == CyrillicChar::Letter;
                t->capital[k][b] = t->letter[k][b] && chars[b].upper;
                if (k < kSingleByteCount)
                    t->box[k][b] = chars[b].kind == CyrillicChar::Box;
            }
            for (int a = 0; a < 256; ++a) {
                if (k < kSingleByteCount)
                    t->first[a][k] = qint16(-chars[a].cost);
                t->firstAll[a][k] = qint16(-chars[a].cost);
                for (int b = 0; b < 256; ++b) {
                    const int score = qBound(-kLaneBias, modelPairScore(model, chars[a], chars[b]), kLaneBias - 1);
                    const quint64 lane = quint64(score + kLaneBias) << (16 * (k % 4));
                    if (k < kSingleByteCount) {
                        if (k == 0)
                            t->pair[a * 256 + b] = 0;
                        t->pair[a * 256 + b] |= lane;
                    }
                    if (a >= 0x80 || b >= 0x80)
                        t->all[a * 256 + b][k / 4] |= lane;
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

// What the bytes hold as UTF-8 (strict: no overlong forms, no surrogates, nothing above
// U+10FFFF; with `truncatedEnd` the data may stop inside its last sequence).
struct Utf8Survey
{
    // Multi-byte sequences that the single-byte text around them makes by chance only rarely:
    // those of a stretch between two invalid bytes that holds two convincing ones, or one of a
    // character that real text uses (punctuation, symbols, CJK, ...). A sequence whose every byte
    // is a letter in the single-byte charset convinces no one: "её" in koi8-r is C5 A3, "ённо" in
    // cp866 a four-byte sequence, "ЧН" in ISO 8859-5 the UTF-8 of "ǽ". Their bytes count too.
    qsizetype clearSequences = 0;
    qsizetype clearBytes = 0;
};

// Characters that UTF-8 text often holds alone among ASCII (dashes, quotes, arrows, ✓, ℃, box
// drawing, emoji) and that a single-byte text makes by chance only rarely: as windows-1251 they
// are "в" and two of its rarer punctuation marks or capitals of other Cyrillic languages.
bool isCommonWideChar(uint ucs)
{
    return (ucs >= 0x2010 && ucs <= 0x206F) || (ucs >= 0x20A0 && ucs <= 0x214F) || (ucs >= 0x2190 && ucs <= 0x22FF) ||
        (ucs >= 0x2500 && ucs <= 0x27BF) || (ucs >= 0x1F300 && ucs <= 0x1FAFF);
}

// A three-byte sequence that reads in cp866 as three small letters, р..я and two of а..п
// ("рад" is E0 A0 A4, a Samaritan letter; "только" two sequences, U+2BAB and a Hangul
// syllable). No dash, quote, arrow, box drawing, mathematical operator, ✓, ℃ or Thai letter
// is one of them, and only one CJK or Hangul character in sixteen.
bool isCp866Lookalike(const uchar *sequence)
{
    return sequence[0] >= 0xE0 && sequence[0] <= 0xEF && sequence[1] >= 0xA0 && sequence[1] <= 0xAF &&
        sequence[2] >= 0xA0 && sequence[2] <= 0xAF;
}

// The length of the valid sequence at `p` (of `available` bytes) and its character, or 0.
inline int validSequence(const uchar *p, qsizetype available, uint *ucs)
{
    const uchar lead = p[0];
    if (lead < 0xC2 || lead > 0xF4 || available < 2 || (p[1] & 0xC0) != 0x80)
        return 0;
    if (lead < 0xE0) {
        *ucs = (uint(lead & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (available < 3 || (p[2] & 0xC0) != 0x80)
        return 0;
    if (lead < 0xF0) {
        *ucs = (uint(lead & 0x0F) << 12) | (uint(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return *ucs >= 0x800 && (*ucs < 0xD800 || *ucs > 0xDFFF) ? 3 : 0;
    }
    if (available < 4 || (p[3] & 0xC0) != 0x80)
        return 0;
    *ucs = (uint(lead & 0x07) << 18) | (uint(p[1] & 0x3F) << 12) | (uint(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return *ucs >= 0x10000 && *ucs <= 0x10FFFF ? 4 : 0;
}

// Surveys the bytes from `from` on.
Utf8Survey surveyUtf8(const uchar *data, qsizetype size, qsizetype from, const bool *letterInSingleByte)
{
    Utf8Survey s;
    qsizetype runSequences = 0;
    qsizetype runBytes = 0;
    bool runHasWide = false;
    auto endRun = [&] {
        if (runSequences >= 2 || runHasWide) {
            s.clearSequences += runSequences;
            s.clearBytes += runBytes;
        }
        runSequences = 0;
        runBytes = 0;
        runHasWide = false;
    };
    qsizetype i = from;
    while (i < size) {
        // Eight bytes at a time where none of them starts a sequence, which needs a continuation
        // byte (10xxxxxx) right after it: the high bytes among them are invalid.
        if (i + 9 <= size) {
            quint64 word;
            std::memcpy(&word, data + i + 1, sizeof word);
            if ((word & ~(word << 1) & 0x8080808080808080ULL) == 0) {
                std::memcpy(&word, data + i, sizeof word);
                if ((word & 0x8080808080808080ULL) && (runSequences > 0 || runHasWide))
                    endRun();
                i += 8;
                continue;
            }
        }
        const uchar lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Most bytes of a single-byte text are letters followed by letters: no sequence.
        uint ucs = 0;
        const int length = i + 1 < size && (data[i + 1] & 0xC0) == 0x80 ? validSequence(data + i, size - i, &ucs) : 0;
        if (length == 0) {
            if (runSequences > 0 || runHasWide)
                endRun();
            ++i;
            continue;
        }
        bool convincing = false;
        for (int k = 0; k < length; ++k)
            convincing = convincing || !letterInSingleByte[data[i + k]];
        if (convincing) {
            ++runSequences;
            runBytes += length;
            runHasWide = runHasWide || (length >= 3 && isCommonWideChar(ucs));
        }
        i += length;
    }
    endRun();
    return s;
}

// Letters that UTF-8 text seldom holds but that IBM855's small letters make in pairs: the
// Cyrillic Supplement (U+0500..U+052F, letters of Komi, Abkhaz and the like; "на" is D4 A0,
// U+0520) and the rarer CJK ideographs of Extension A (U+3400..U+4DBF). Real text that holds
// them holds other characters too.
bool isRareInUtf8Text(uint ucs)
{
    return (ucs >= 0x0500 && ucs <= 0x052F) || (ucs >= 0x3400 && ucs <= 0x4DBF);
}

// Whether well-formed UTF-8 holds a sequence other than a cp866 lookalike, a stray combining
// mark or a letter that is rare in UTF-8 text.
bool hasPlainUtf8Sequence(const uchar *data, qsizetype size, qsizetype from)
{
    for (qsizetype i = from; i < size;) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        uint ucs = 0;
        const int length = validSequence(data + i, size - i, &ucs);
        if (length == 3 && isCp866Lookalike(data + i)) {
            i += length;
            continue;
        }
        // A combining mark with no letter to sit on is no text: a frame line of a Korean Johab
        // file is valid UTF-8 made of one Arabic mark, U+06EC, over and over.
        const bool afterLatinLetter = i > 0 && data[i - 1] < 0x80 && QChar::isLetter(data[i - 1]);
        const bool strayMark = length > 0 && !afterLatinLetter &&
            (QChar::category(ucs) == QChar::Mark_NonSpacing || QChar::category(ucs) == QChar::Mark_Enclosing);
        if (!strayMark && !(length > 0 && isRareInUtf8Text(ucs)))
            return true;  // a cut sequence at the end of a prefix counts too
        i += length;
    }
    return false;
}

// Sums of the four single-byte readings, and which of them clearly win some window.
struct SingleByteScores
{
    qint64 totals[kSingleByteCount] = {0, 0, 0, 0};
    unsigned windowWinners = 0;  // bit k: reading k clearly wins some window
    // Where the first window that reading k clearly wins begins, for those in windowWinners: a
    // look for a chunk in another charset needn't read the text before it again.
    qsizetype firstWin[kSingleByteCount] = {0, 0, 0, 0};
};

// Whether the best of four sums beats the second by `margin`.
inline bool leadsBy(const qint32 *sums, qint32 margin)
{
    const qint32 high1 = std::max(sums[0], sums[1]);
    const qint32 low1 = std::min(sums[0], sums[1]);
    const qint32 high2 = std::max(sums[2], sums[3]);
    const qint32 low2 = std::min(sums[2], sums[3]);
    const qint32 top = std::max(high1, high2);
    const qint32 second = std::max(std::min(high1, high2), std::max(low1, low2));
    return top - second >= margin;
}

int leader(const qint32 *sums)
{
    int best = 0;
    for (int k = 1; k < kSingleByteCount; ++k) {
        if (sums[k] > sums[best])
            best = k;
    }
    return best;
}

// Sums the pair scores of the bytes from `start` on for the four charsets. Pairs of two ASCII
// bytes read the same in every charset and score nothing, so the scan begins just before the
// first non-ASCII byte.
SingleByteScores scoreSingleByte(const uchar *data, qsizetype size, qsizetype start)
{
    SingleByteScores s;
    const PairTables &t = pairTables();
    for (int k = 0; k < kSingleByteCount; ++k)
        s.totals[k] = start == 0 ? t.first[data[0]][k] : 0;
    const qint32 chunkMargin = qint32(kMixChunkMargin * kCyrillicLogScale);
    qsizetype i = start + 1;
    unsigned prev = data[start];
    while (i < size) {
        const qsizetype from = i;
        const qsizetype stop = std::min(size, i + kLaneSteps);
        const qint32 bias = qint32(stop - i) * kLaneBias;
        quint64 lanes = 0;
        for (; i < stop; ++i) {
            const unsigned cur = data[i];
            lanes += t.pair[(prev << 8) | cur];
            prev = cur;
        }
        qint32 sums[kSingleByteCount];
        for (int k = 0; k < kSingleByteCount; ++k) {
            sums[k] = qint32((lanes >> (16 * k)) & 0xFFFF) - bias;
            s.totals[k] += sums[k];
        }
        if (leadsBy(sums, chunkMargin)) {
            const int k = leader(sums);
            if (!(s.windowWinners & (1u << k)))
                s.firstWin[k] = from;
            s.windowWinners |= 1u << k;
        }
    }
    return s;
}

// The reading other than `best` that a chunk of the text is clearly in (see kMixChunkMargin),
// or -1. Chunks are cut as scoreSingleByte() cuts them, from the first that it found won by
// another reading (`firstChunk`, never the text's first byte); it runs only when there is one,
// which real text of one charset rarely has.
int mixedChunkReading(const uchar *data, qsizetype size, qsizetype firstChunk, int best)
{
    const PairTables &t = pairTables();
    const qint32 chunkMargin = qint32(kMixChunkMargin * kCyrillicLogScale);
    qsizetype i = firstChunk;
    unsigned prev = data[firstChunk - 1];
    while (i < size) {
        const qsizetype from = i;
        const qsizetype stop = std::min(size, i + kLaneSteps);
        const qint32 bias = qint32(stop - i) * kLaneBias;
        quint64 lanes = 0;
        for (; i < stop; ++i) {
            const unsigned cur = data[i];
            lanes += t.pair[(prev << 8) | cur];
            prev = cur;
        }
        qint32 sums[kSingleByteCount];
        for (int k = 0; k < kSingleByteCount; ++k)
            sums[k] = qint32((lanes >> (16 * k)) & 0xFFFF) - bias;
        if (!leadsBy(sums, chunkMargin))
            continue;
        const int k = leader(sums);
        if (k == best)
            continue;
        int letters = 0;
        int capitals = 0;
        int boxPieces = 0;
        for (qsizetype j = from; j < stop; ++j) {
            letters += t.letter[k][data[j]];
            capitals += t.capital[k][data[j]];
            boxPieces += t.box[k][data[j]];
        }
        const bool text = letters >= (capitals < letters ? kMinChunkLetters : kMinChunkCapitals);
        if (text || boxPieces >= kMinChunkBoxPieces)
            return k;
    }
    return -1;
}

// Every reading scored on the first kForeignSpanBytes non-ASCII bytes of the text (from just
// before the first of them), the letters each reading makes of them, and which bytes occur.
// That many bytes tell a Greek, Hebrew, Latin or MacCyrillic text from a Russian one as surely
// as the whole, at a fraction of the cost of scoring sixteen readings of every byte. The span
// ends with the word its last byte is in (up to kForeignSpanWordTail bytes more): cut after the
// first letter of a word, a reading is judged on a lone letter with no context. A windows-1251
// "ЁЛКА" cut after "Ё" is a rare word start there and a "®" in MacCyrillic, which then reads the
// whole span better than windows-1251 does; the whole word reads as capitals in windows-1251
// and as "®Ћ ј" in MacCyrillic.
constexpr int kForeignSpanBytes = 256;
constexpr int kForeignSpanWordTail = 32;

struct SpanScores
{
    qint64 totals[kReadingCount] = {};
    quint32 count[256] = {};  // how often each byte occurs (non-ASCII ones only)
    qsizetype end = 0;  // where the span ends
};

SpanScores scoreSpan(const uchar *data, qsizetype size, qsizetype start)
{
    SpanScores s;
    const PairTables &t = pairTables();
    quint64 lanes[kReadingWords] = {};
    int steps = 0;
    int seen = 0;
    auto flush = [&] {
        for (int w = 0; w < kReadingWords; ++w) {
            for (int k = 0; k < 4; ++k)
                s.totals[w * 4 + k] += qint64((lanes[w] >> (16 * k)) & 0xFFFF) - qint64(steps) * kLaneBias;
            lanes[w] = 0;
        }
        steps = 0;
    };
    unsigned prev = data[start];
    if (prev >= 0x80) {
        ++s.count[prev];
        ++seen;
    }
    // A text that begins with a non-ASCII byte: that character's own cost, as the four
    // readings' sums count it ("Џеред" is "Перед" in MacCyrillic).
    if (start == 0) {
        for (int k = 0; k < kReadingCount; ++k)
            s.totals[k] += t.firstAll[prev][k];
    }
    for (qsizetype i = start + 1; i < size; ++i) {
        const unsigned cur = data[i];
        if ((prev | cur) & 0x80) {
            const quint64 *entry = t.all[(prev << 8) | cur];
            for (int w = 0; w < kReadingWords; ++w)
                lanes[w] += entry[w];
            if (++steps == kLaneSteps)
                flush();
        }
        prev = cur;
        if (cur >= 0x80) {
            ++s.count[cur];
            ++seen;
            const bool wordGoesOn = i + 1 < size && data[i + 1] >= 0x80;
            // The pair after the last counted byte belongs to it too.
            if (seen >= kForeignSpanBytes && i + 1 < size &&
                (!wordGoesOn || seen >= kForeignSpanBytes + kForeignSpanWordTail)) {
                const quint64 *entry = t.all[(cur << 8) | data[i + 1]];
                for (int w = 0; w < kReadingWords; ++w)
                    lanes[w] += entry[w];
                ++steps;
                s.end = i + 2;
                break;
            }
        }
    }
    if (s.end == 0)
        s.end = size;
    flush();
    return s;
}

// A closer look at two readings of one span that differ in a few characters only, such as
// windows-1251 and MacCyrillic (which differ in capitals and я): capitals of one are signs and
// letters of other languages in the other, and the letter pairs alone weigh them about equally.
// Where sentences begin and how words are written tell them apart. Each of these costs a
// reading what a rare letter pair does:
// - a sentence that begins without a capital where the other reading has one ("прикольно. ™ас"
//   for "Щас", "<p>«начи" for "Значи"); opening marks and dashes before it are skipped;
// - a word in capitals in the other reading whose letters are signs in this one ("ћ’“" for
//   "ЮТУ", "Ќ«ќ" for "НЗОК");
// - a sign glued between two letters ("но¤бр" for "ноябр"), but for an apostrophe or a dash;
// - a dash glued to the word after it in the middle of a sentence ("в –юрихе" for "Цюрихе");
// - a capital standing alone in the middle of a sentence where the other reading has a sign
//   ("bookworm С текущим" for "bookworm — текущим", "Debian?И" for "Debian?»");
// - a closing » glued to a word ending in a vowel, with the sentence going on after it, where
//   the other reading has the Ukrainian ї ("вашо» системи" for "вашої системи"), unless the text
//   holds a letter that Ukrainian lacks;
// - a Belarusian ў where the other reading has і ("слўд" in cp866 for "слід" in cp1125);
// - a ў standing alone before a sign, which the Belarusian preposition ў never does ("ў)," for
//   MacCyrillic's "Ґ),").
const int kCloserLookCost = 3 * kCyrillicLogScale;

// What may stand between the end of a sentence and its first letter.
bool mayPrecedeFirstLetter(char16_t c)
{
    return c == u'«' || c == u'„' || c == u'“' || c == u'‘' || c == u'(' || c == u'"' || c == u'\'' || c == u'–' ||
        c == u'—' || c == u'-' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0xA0;
}

// Signs that real text glues between two letters: an apostrophe, dashes and hyphens.
bool mayJoinLetters(char16_t c)
{
    return c == u'’' || c == 0x02BC || c == u'–' || c == u'—' || c == 0x2010 || c == 0x2011 || c == 0x00AD ||
        c == 0x00A0 || c == u'…';
}

// Capitals of Serbian and Macedonian only. Windows-1251 and MacCyrillic have them where the other
// has Russian capitals or signs ("ЗЊакинто" in windows-1251 is "«Макинто" in MacCyrillic), so a
// run of capitals that holds one is no word in capitals.
bool isSouthSlavicOnly(char16_t c)
{
    switch (c) {
    case u'Ђ':
    case u'Ѓ':
    case u'Ѕ':
    case u'Ј':
    case u'Љ':
    case u'Њ':
    case u'Ћ':
    case u'Ќ':
    case u'Џ': return true;
    default: return false;
    }
}

bool isVowel(char16_t c)
{
    switch (QChar::toLower(c)) {
    case u'а':
    case u'е':
    case u'ё':
    case u'и':
    case u'о':
    case u'у':
    case u'ы':
    case u'э':
    case u'ю':
    case u'я':
    case u'і':
    case u'ї':
    case u'є': return true;
    default: return false;
    }
}

// Letters of Russian that Ukrainian doesn't have.
bool isLackingInUkrainian(char16_t c)
{
    const char16_t lower = QChar::toLower(c);
    return lower == u'ы' || lower == u'э' || lower == u'ъ' || lower == u'ё';
}

// Whether the character at `i` stands in the middle of a sentence: after a word, a figure, a
// comma or a bracket and a space, or glued to a question or an exclamation mark.
bool isInsideSentence(const uchar *data, qsizetype i, int reading)
{
    const PairTables &t = pairTables();
    qsizetype j = i - 1;
    while (j >= 0 && data[j] == ' ')
        --j;
    if (j < 0)
        return false;
    const uchar before = data[j];
    if (j == i - 1)
        return before == '?' || before == '!';
    return t.letter[reading][before] || (before < 0x80 && QChar::isLetterOrNumber(before)) || before == ')' ||
        before == ',';
}

// The evidence for reading `a` over reading `b` in data[from, to), in 1/64 nat (positive when a
// reads better). The bytes before `from` are looked at as the context of the first ones.
qint64 closerLook(const uchar *data, qsizetype from, qsizetype to, int a, int b)
{
    // The end of a sentence just before the span.
    from = std::max<qsizetype>(0, from - 2);
    const PairTables &t = pairTables();
    const int readings[2] = {a, b};
    qint64 cost[2] = {0, 0};
    auto isLetter = [&](int k, qsizetype i) {
        return i >= 0 && i < to && (t.letter[k][data[i]] || (data[i] < 0x80 && QChar::isLetter(data[i])));
    };
    // The last run of capitals of the other reading met by each, and whether it is a word.
    qsizetype capitalRunEnd[2] = {-1, -1};
    bool capitalRunIsWord[2] = {false, false};
    // Whether the text holds a letter that Ukrainian lacks in each reading (-1: not looked at yet).
    int lacksUkrainian[2] = {-1, -1};
    auto holdsNonUkrainianLetter = [&](int r) {
        if (lacksUkrainian[r] < 0) {
            lacksUkrainian[r] = 0;
            for (qsizetype j = from; j < to && !lacksUkrainian[r]; ++j)
                lacksUkrainian[r] = isLackingInUkrainian(t.decoded[readings[r]][data[j]]);
        }
        return lacksUkrainian[r] != 0;
    };
    for (qsizetype i = from; i < to; ++i) {
        const uchar byte = data[i];
        // A sentence's or an element's first letter.
        if ((byte == '>' ||
             ((byte == '.' || byte == '!' || byte == '?') && i + 1 < to &&
              (data[i + 1] == ' ' || data[i + 1] == '\n'))) &&
            i + 1 < to) {
            bool capital[2] = {false, false};
            bool small[2] = {false, false};
            for (int r = 0; r < 2; ++r) {
                const int k = readings[r];
                qsizetype j = i + 1;
                while (j < to && mayPrecedeFirstLetter(t.decoded[k][data[j]]))
                    ++j;
                if (j < to && data[j] >= 0x80) {
                    capital[r] = t.capital[k][data[j]];
                    small[r] = !capital[r];
                }
            }
            for (int r = 0; r < 2; ++r) {
                if (small[r] && capital[1 - r])
                    cost[r] += kCloserLookCost;
            }
        }
        if (byte < 0x80 || t.decoded[a][byte] == t.decoded[b][byte])
            continue;
        for (int r = 0; r < 2; ++r) {
            const int k = readings[r];
            const char16_t c = t.decoded[k][byte];
            // A Belarusian ў where the other reading has і. Belarusian writes і as often as ў,
            // so ў at the bytes of і is Ukrainian or Belarusian text read in a charset without
            // і: cp866 has ў where cp1125 has і ("слўд" for "слід").
            if (QChar::toLower(c) == u'ў') {
                if (QChar::toLower(t.decoded[readings[1 - r]][byte]) == u'і')
                    cost[r] += kCloserLookCost;
                // A ў standing alone before a sign. Alone, ў is the Belarusian "in", which
                // always comes before a word ("ў)," for MacCyrillic's "Ґ),").
                if (!isLetter(k, i - 1) && i + 1 < to && !isLetter(k, i + 1) && data[i + 1] != ' ')
                    cost[r] += kCloserLookCost;
            }
            if (t.letter[k][byte])
                continue;
            // A sign glued between two letters.
            if (!mayJoinLetters(c) && isLetter(k, i - 1) && isLetter(k, i + 1))
                cost[r] += kCloserLookCost;
            // A dash glued to the next word in the middle of a sentence.
            if ((c == u'–' || c == u'—') && i >= 2 && data[i - 1] == ' ' && isLetter(k, i - 2) && isLetter(k, i + 1))
                cost[r] += kCloserLookCost;
            const int other = readings[1 - r];
            // A closing » between a word ending in a vowel and the rest of the sentence, where
            // the other reading ends that word with ї (as Ukrainian ends "вашої", "нової": ї
            // follows vowels only). A text with ы, э, ъ or ё isn't Ukrainian.
            if (c == u'»' && t.decoded[other][byte] == u'ї' && i >= 1 && data[i - 1] >= 0x80 &&
                t.letter[k][data[i - 1]] && isVowel(t.decoded[k][data[i - 1]]) && i + 2 < to && data[i + 1] == ' ' &&
                t.letter[k][data[i + 2]] && !t.capital[k][data[i + 2]] && !holdsNonUkrainianLetter(1 - r))
                cost[r] += kCloserLookCost;
            // A letter of a word in capitals in the other reading.
            if (t.capital[other][byte]) {
                // Each run of capitals is measured once.
                if (i > capitalRunEnd[r]) {
                    qsizetype first = i;
                    while (first > 0 && t.capital[other][data[first - 1]])
                        --first;
                    qsizetype last = i;
                    while (last + 1 < to && t.capital[other][data[last + 1]])
                        ++last;
                    bool distinct = false;
                    bool southSlavic = false;
                    for (qsizetype j = first; j <= last; ++j) {
                        distinct = distinct || data[j] != data[first];
                        southSlavic = southSlavic || isSouthSlavicOnly(t.decoded[other][data[j]]);
                    }
                    capitalRunEnd[r] = last;
                    capitalRunIsWord[r] = last > first && distinct && !southSlavic && !isLetter(other, first - 1);
                }
                if (capitalRunIsWord[r])
                    cost[r] += kCloserLookCost;
            }
            // A capital standing alone in the middle of a sentence in the other reading, where
            // this one has a sign: a dash between words, a closing quote after a question or an
            // exclamation mark.
            if (t.capital[other][byte] && !isLetter(other, i - 1) && !isLetter(other, i + 1) &&
                (i + 1 >= to || data[i + 1] != '.') && isInsideSentence(data, i, other))
                cost[1 - r] += kCloserLookCost;
        }
    }
    return cost[1] - cost[0];
}

bool isHebrewModel(int model)
{
    return model > 0 && kForeignLetterModels[model].letters[0] == 0x05D0;
}

// Whether `reading`, in Hebrew letters, breaks the rules of Hebrew spelling in data[from, to):
// a final form (ך ם ן ף ץ) between two letters, or a letter standing alone as a word (Hebrew
// writes its one-letter words glued to the next one). Both hold in logical and in visual order.
// Bulgarian read as Hebrew does both ("къде и как" is "ךתהו ט ךאך", "съдържание" "סתהתנזאםטו").
bool breaksHebrewSpelling(const uchar *data, qsizetype from, qsizetype to, int reading)
{
    const PairTables &t = pairTables();
    auto isLetter = [&](qsizetype i) {
        return t.letter[reading][data[i]] || (data[i] < 0x80 && QChar::isLetter(data[i]));
    };
    for (qsizetype i = std::max<qsizetype>(from, 1); i + 1 < to; ++i) {
        if (!t.letter[reading][data[i]])
            continue;
        const bool letterBefore = isLetter(i - 1);
        const bool letterAfter = isLetter(i + 1);
        const char16_t c = t.decoded[reading][data[i]];
        const bool finalForm = c == u'ך' || c == u'ם' || c == u'ן' || c == u'ף' || c == u'ץ';
        if ((finalForm && letterBefore && letterAfter) || (!letterBefore && !letterAfter))
            return true;
    }
    return false;
}

qsizetype countNonAscii(const uchar *data, qsizetype size)
{
    qsizetype count = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        // Each byte's top bit moved to its lowest bit, and the eight summed in the top byte.
        count += qsizetype((((word >> 7) & 0x0101010101010101ULL) * 0x0101010101010101ULL) >> 56);
    }
    for (; i < size; ++i)
        count += data[i] >> 7;
    return count;
}

bool isBinaryText(const QByteArray &bytes)
{
    return std::memchr(bytes.constData(), 0, size_t(bytes.size())) || isUtf16Or32(bytes);
}

// Well-formed UTF-8 holding a multi-byte sequence is utf-8; the one exception is a text whose
// every sequence is a cp866 lookalike: the single-byte readings decide, and a short one is
// never sure.
bool isUtf8Reading(const QByteArray &bytes, qsizetype firstHigh)
{
    return hasPlainUtf8Sequence(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), firstHigh);
}

bool isWellFormedUtf8(const uchar *data, qsizetype size, qsizetype firstHigh, CharsetInput input)
{
    const qint64 bad = utf8::firstIllFormed(reinterpret_cast<const char *>(data) + firstHigh, size - firstHigh);
    return bad < 0 ||
        (input == CharsetInput::Prefix && utf8::isCutSequence(data + firstHigh + bad, size - firstHigh - bad));
}

QString mixedReason(const QStringList &charsets)
{
    return tr("в файле смешаны %1 и %2").arg(charsets.value(0), charsets.value(1));
}

// The single-byte candidates of the scores, best first.
QVector<CharsetCandidate> rankedCandidates(const SingleByteScores &scores, int *bestIndex)
{
    QVector<CharsetCandidate> candidates;
    *bestIndex = 0;
    for (int k = 0; k < kSingleByteCount; ++k) {
        candidates.append({QString::fromLatin1(kSingleByteCharsets[k]), double(scores.totals[k]) / kCyrillicLogScale});
        if (scores.totals[k] > scores.totals[*bestIndex])
            *bestIndex = k;
    }
    // Stable: on a tie the catalogue's order decides, windows-1251 first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CharsetCandidate &a, const CharsetCandidate &b) { return a.score > b.score; });
    return candidates;
}

// A text of valid UTF-8 pieces and invalid bytes: the charset of the rest, read without the
// UTF-8 pieces, and which part is the larger.
void describeUtf8Mix(const uchar *data, qsizetype size, const Utf8Survey &survey, CharsetDetection &result)
{
    QByteArray rest(reinterpret_cast<const char *>(data), int(size));
    // The UTF-8 pieces become spaces: what is left is the single-byte part alone.
    auto *out = reinterpret_cast<uchar *>(rest.data());
    qsizetype i = 0;
    while (i < size) {
        uchar secondMin = 0;
        uchar secondMax = 0;
        const int length = data[i] >= 0x80 ? utf8::sequenceLength(data[i], &secondMin, &secondMax) : 0;
        if (length > 0 && utf8::sequenceIsComplete(data + i, size - i, length, secondMin, secondMax)) {
            std::memset(out + i, ' ', size_t(length));
            i += length;
        } else {
            ++i;
        }
    }
    const qsizetype firstHigh = firstNonAscii(out, size);
    QString single = QString::fromLatin1(kSingleByteCharsets[0]);
    if (firstHigh < size) {
        int best = 0;
        rankedCandidates(scoreSingleByte(out, size, firstHigh > 0 ? firstHigh - 1 : 0), &best);
        single = QString::fromLatin1(kSingleByteCharsets[best]);
    }
    const qsizetype singleBytes = countNonAscii(data, size) - survey.clearBytes;
    const QString utf8Name = QStringLiteral("utf-8");
    result.mixedCharsets =
        survey.clearBytes >= singleBytes ? QStringList{utf8Name, single} : QStringList{single, utf8Name};
}

}  // namespace

bool isUtf8Text(const QByteArray &bytes, CharsetInput input)
{
    if (isBinaryText(bytes))
        return false;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype firstHigh = firstNonAscii(data, bytes.size());
    if (firstHigh == bytes.size())
        return false;
    return isWellFormedUtf8(data, bytes.size(), firstHigh, input) && isUtf8Reading(bytes, firstHigh);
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
    if (isWellFormedUtf8(data, size, firstHigh, input) && isUtf8Reading(bytes, firstHigh)) {
        result.charset = QStringLiteral("utf-8");
        result.confidence = 1;
        result.confident = true;
        result.candidates.append({result.charset, 0});
        return result;
    }

    const qsizetype start = firstHigh > 0 ? firstHigh - 1 : 0;
    const SingleByteScores scores = scoreSingleByte(data, size, start);
    int bestIndex = 0;
    result.candidates = rankedCandidates(scores, &bestIndex);
    const double best = result.candidates.first().score;
    double others = 0;
    for (int k = 1; k < result.candidates.size(); ++k)
        others += std::exp(result.candidates.at(k).score - best);
    result.charset = result.candidates.first().charset;
    result.confidence = 1 / (1 + others);
    const double margin = best - result.candidates.at(1).score;
    const qsizetype nonAscii = countNonAscii(data + firstHigh, size - firstHigh);

    const PairTables &t = pairTables();
    // The charsets the program doesn't recode, on the first part of the text.
    const SpanScores span = scoreSpan(data, size, start);
    // One that reads the bytes at least as well as the best of the four, and differently.
    int foreign = -1;
    qint64 foreignTotal = 0;
    // One that reads the bytes nearly as well as a weak best reading: the answer can't be sure.
    int nearForeign = -1;
    qint64 spanBytes = 0;
    for (int b = 0x80; b < 256; ++b)
        spanBytes += span.count[b];
    const bool weakBest = span.totals[bestIndex] < qint64(kWeakNatsPerByte * kCyrillicLogScale) * spanBytes;
    const qint64 closeCall = qint64(kCloseCallNats * kCyrillicLogScale);
    for (int f = 0; f < kForeignCharsetCount; ++f) {
        const int k = kSingleByteCount + f;
        qint64 total = span.totals[k];
        if (total < span.totals[bestIndex] - closeCall)
            continue;
        bool differs = false;
        for (int b = 0x80; b < 256 && !differs; ++b)
            differs = span.count[b] && t.decoded[k][b] != t.decoded[bestIndex][b];
        if (!differs)
            continue;
        // Another Cyrillic charset that reads about as well: a closer look decides.
        if (kForeignCharsets[f].model == 0 && total < span.totals[bestIndex] + closeCall)
            total -= closerLook(data, start, span.end, bestIndex, k);
        if (total >= span.totals[bestIndex] && (foreign < 0 || total > foreignTotal)) {
            foreign = f;
            foreignTotal = total;
        } else if (weakBest && nearForeign < 0 && isHebrewModel(kForeignCharsets[f].model) &&
                   total >= span.totals[bestIndex] - qint64(kNearHebrewNats * kCyrillicLogScale) &&
                   !breaksHebrewSpelling(data, start, span.end, k)) {
            nearForeign = f;
        }
    }
    qsizetype letters = 0;
    qsizetype capitals = 0;
    for (int b = 0x80; b < 256; ++b) {
        letters += t.letter[bestIndex][b] ? span.count[b] : 0;
        capitals += t.capital[bestIndex][b] ? span.count[b] : 0;
    }

    const bool fewLetters = letters < kMinLetters || (capitals == letters && letters < kMinCapitalLetters);
    if (foreign >= 0 && fewLetters) {
        // Too few letters to say that either is right, unless the other reading has as many:
        // "Müller" is a name in Latin-1 and "M№ller" in cp866.
        qsizetype foreignLetters = 0;
        for (int b = 0x80; b < 256; ++b)
            foreignLetters += t.letter[kSingleByteCount + foreign][b] ? span.count[b] : 0;
        if (foreignLetters < letters)
            foreign = -1;
    }
    // UTF-8 next to bytes that aren't: two charsets, whatever the size of either part.
    // The survey judges the sequences by the letters of the reading that fits the rest best.
    const int restReading = foreign >= 0 ? kSingleByteCount + foreign : bestIndex;
    const Utf8Survey survey = surveyUtf8(data, size, firstHigh, t.letter[restReading]);
    if (survey.clearSequences > 0) {
        result.isMixed = true;
        describeUtf8Mix(data, size, survey, result);
        result.charset = result.mixedCharsets.first();
        result.reason = mixedReason(result.mixedCharsets);
        return result;
    }
    // Parts of the four charsets, unless one the program does not recode reads the text far better
    // than any of them (kForeignReadsAllNatsPerByte): a Greek or Hebrew text reads as a patchwork
    // of the four, and 2 to 3 nats per byte better in its own charset. A foreign reading that only
    // matches the best of the four is no such sign: MacCyrillic reads a windows-1251 line as well
    // as windows-1251 does, and a koi8-r line after it a little better.
    bool foreignReadsAll = foreign >= 0;
    for (int k = 0; k < kSingleByteCount && foreignReadsAll; ++k) {
        foreignReadsAll = span.totals[kSingleByteCount + foreign] - span.totals[k] >=
            qint64(kForeignReadsAllNatsPerByte * kCyrillicLogScale) * spanBytes;
    }
    const unsigned otherWinners = scores.windowWinners & ~(1u << bestIndex);
    qsizetype firstOtherWin = size;
    for (int k = 0; k < kSingleByteCount; ++k) {
        if (otherWinners & (1u << k))
            firstOtherWin = std::min(firstOtherWin, scores.firstWin[k]);
    }
    const int other = otherWinners && !foreignReadsAll ? mixedChunkReading(data, size, firstOtherWin, bestIndex) : -1;
    if (other >= 0) {
        result.isMixed = true;
        result.mixedCharsets = QStringList{result.charset, QString::fromLatin1(kSingleByteCharsets[other])};
        result.reason = mixedReason(result.mixedCharsets);
        return result;
    }

    auto nameForeign = [&](int f) {
        result.foreignCharset = QString::fromLatin1(kForeignCharsets[f].name);
        result.reason = tr("похоже на %1 — эту кодировку программа не перекодирует").arg(result.foreignCharset);
    };
    if (foreign >= 0) {
        nameForeign(foreign);
    } else if (fewLetters) {
        result.reason = tr("слишком мало текста, чтобы судить");
    } else if (margin < kConfidentMargin) {
        result.reason = tr("текст читается почти одинаково в %1 и %2")
                            .arg(result.candidates.at(0).charset, result.candidates.at(1).charset);
    } else if (best < kMinNatsPerByte * double(nonAscii)) {
        result.reason = tr("текст не похож на кириллический ни в одной кодировке");
    } else if (nearForeign >= 0) {
        nameForeign(nearForeign);
    }
    result.tooLittleText = fewLetters;
    result.confident = result.reason.isEmpty();
    return result;
}

DeclaredCharset charsetFromDeclaration(const QByteArray &bytes, const CharsetDetection &detection)
{
    DeclaredCharset result;
    if (detection.confident || detection.isBinary || detection.isAscii)
        return result;
    const QVector<CharsetDeclaration> declarations = findCharsetDeclarations(bytes);
    if (declarations.isEmpty())
        return result;
    QStringList described;
    QString declared;
    bool disagree = false;
    for (const CharsetDeclaration &declaration : declarations) {
        const QString description = describeDeclaration(declaration);
        const QString charset = catalogueCharsetOfDeclaredName(declaration.name);
        if (charset.isEmpty()) {
            result.refusal = tr("в файле объявлена кодировка, которую программа не перекодирует: %1").arg(description);
            return result;
        }
        described.append(description);
        if (declared.isEmpty())
            declared = charset;
        else if (charset != declared)
            disagree = true;
    }
    result.declaration = described.join(tr("; "));
    if (disagree) {
        result.refusal = tr("объявления кодировки в файле расходятся: %1").arg(result.declaration);
        return result;
    }
    // Only a lack of letters is made up for: a mixed text, a foreign charset that reads it as well
    // and a longer text that reads alike in two charsets stay unsure whatever the file says.
    if (!detection.tooLittleText || detection.isMixed || !detection.foreignCharset.isEmpty()) {
        result.refusal = tr("объявление кодировки в файле (%1) этого не меняет").arg(result.declaration);
        return result;
    }
    const CharsetCandidate *candidate = nullptr;
    for (const CharsetCandidate &c : detection.candidates) {
        if (c.charset == declared)
            candidate = &c;
    }
    if (!candidate) {
        result.refusal =
            tr("объявленная в файле кодировка %1 (%2) не подходит к его байтам").arg(declared, result.declaration);
        return result;
    }
    const double best = detection.candidates.first().score;
    if (candidate->score < best - kConfidentMargin) {
        result.refusal = tr("объявленная в файле кодировка %1 (%2) читает его заметно хуже, чем %3")
                             .arg(declared, result.declaration, detection.candidates.first().charset);
        return result;
    }
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype firstHigh = firstNonAscii(data, bytes.size());
    if (candidate->score < kMinNatsPerByte * double(countNonAscii(data + firstHigh, bytes.size() - firstHigh))) {
        result.refusal = tr("текст не похож на кириллический и в объявленной в файле кодировке %1 (%2)")
                             .arg(declared, result.declaration);
        return result;
    }
    ByteRecoder check(declared, QStringLiteral("utf-8"), false);
    check.feed(bytes.constData(), bytes.size(), nullptr);
    check.finish(nullptr);
    if (!check.isValid() || !check.isExact()) {
        result.refusal =
            tr("объявленная в файле кодировка %1 (%2) определяет не все его байты").arg(declared, result.declaration);
        return result;
    }
    result.charset = declared;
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
