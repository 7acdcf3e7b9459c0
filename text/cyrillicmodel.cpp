#include "text/cyrillicmodel.h"

#include "text/cyrillicbigrams.h"
#include "text/foreigncharsets.h"

namespace {

constexpr int nats(double value)
{
    return int(value * kCyrillicLogScale + (value < 0 ? -0.5 : 0.5));
}

// A letter pair of real text has ln P around -2.5; the reward makes it positive, so that text
// holding more plausible letters beats a reading that turns them into symbols.
const int kLetterPairReward = nats(2.5);
const int kCommonPunctuationCost = nats(1.0);  // « » — № and the like: usual in Cyrillic text
// A closing mark, a dash or a bullet stands before a space, not glued to the next word: what
// tells "Хм" from the "’м" that the same bytes are in MacCyrillic.
const int kGluedMarkCost = nats(1.5);
// Before a Cyrillic letter the same mark is nearly as unlikely as a capital inside a word: it is
// how a capital of the text reads in the charset of a neighbour ("”краины", "—борник" are
// "Украины", "Сборник" in windows-1251 read as MacCyrillic, "’билиси" is "Тбилиси" the other way).
const int kMarkBeforeLetterCost = nats(3.5);
constexpr quint8 kClosingMark = 1;  // the token of such a Gap
const int kOtherLanguageLetterCost = nats(2.0);  // і ї є ґ ў ј љ њ ћ џ ђ ѓ ќ ѕ
const int kSymbolCost = nats(6.0);  // box drawing, maths, currency, ...
const int kForeignLetterCost = nats(6.0);  // letters of other scripts: Ð, é, Greek, ...
const int kInvalidCost = nats(10.0);  // control characters, U+FFFD, undefined bytes
const int kCapitalInsideWordCost = nats(4.0);  // after a small letter
// Most letters are small: a reading in capitals is the less likely one.
const int kCapitalStartCost = nats(0.5);  // at the start of a word
const int kCapitalAfterCapitalCost = nats(1.0);
const int kScriptMixCost = nats(5.0);  // a Cyrillic letter touching a Latin or foreign one
// Box drawing frames DOS tables: one piece costs less than another symbol, and a frame's pieces
// follow each other, a line's piece repeating. A row of distinct pieces still costs more than
// the capitals that the same bytes are in other charsets.
const int kBoxCost = nats(3.0);
const int kBoxJoinGain = nats(1.0);  // after another piece
const int kBoxRepeatGain = nats(3.5);  // after the same piece
// A frame's line may touch the text it frames ("│Итого│"), but its corners, tees, crosses and
// blocks join other pieces: glued to a letter they are letters of another charset ("и╦╩└" is
// "ЁЛКА" in windows-1251 read as cp866, "м╕сто" is Ukrainian "місто" in KOI8-U read as koi8-r).
const int kBoxGluedToLetterCost = nats(3.0);

bool isBoxDrawing(uint ucs)
{
    return ucs >= 0x2500 && ucs <= 0x259F;
}

constexpr quint8 kBoxTokenLine = 0x02;  // │
constexpr quint8 kBoxTokenHeavyLine = 0x03;  // ┃
constexpr quint8 kBoxTokenDoubleLine = 0x51;  // ║

bool isVerticalLine(quint8 boxToken)
{
    return boxToken == kBoxTokenLine || boxToken == kBoxTokenHeavyLine || boxToken == kBoxTokenDoubleLine;
}

CyrillicChar box(uint ucs)
{
    CyrillicChar c;
    c.kind = CyrillicChar::Box;
    c.token = quint8(ucs - 0x2500);
    c.cost = qint16(kBoxCost);
    return c;
}

// ё is the seventh Russian letter; the others follow in order from а.
quint8 russianToken(uint lower)
{
    if (lower == 0x0451)
        return 7;
    const uint index = lower - 0x0430;
    return quint8(index < 6 ? index + 1 : index + 2);
}

// The Russian letter whose place in words is closest to a letter Russian lacks.
uint russianAnalog(uint lower)
{
    switch (lower) {
    case 0x0450: return 0x0435;  // ѐ -> е
    case 0x0452: return 0x0434;  // ђ -> д
    case 0x0453: return 0x0433;  // ѓ -> г
    case 0x0454: return 0x0435;  // є -> е
    case 0x0455: return 0x0437;  // ѕ -> з
    case 0x0456: return 0x0438;  // і -> и
    case 0x0457: return 0x0438;  // ї -> и
    case 0x0458: return 0x0439;  // ј -> й
    case 0x0459: return 0x043B;  // љ -> л
    case 0x045A: return 0x043D;  // њ -> н
    case 0x045B: return 0x0447;  // ћ -> ч
    case 0x045C: return 0x043A;  // ќ -> к
    case 0x045D: return 0x0438;  // ѝ -> и
    case 0x045E: return 0x0443;  // ў -> у
    case 0x045F: return 0x0447;  // џ -> ч
    case 0x0491: return 0x0433;  // ґ -> г
    default: return 0;
    }
}

bool isCommonPunctuation(uint ucs)
{
    switch (ucs) {
    case 0x00A0:  // no-break space
    case 0x00A7:  // §
    case 0x00A9:  // ©
    case 0x00AB:  // «
    case 0x00AE:  // ®
    case 0x00B0:  // °
    case 0x00B1:  // ±
    case 0x00B7:  // ·
    case 0x00BB:  // »
    case 0x2013:  // –
    case 0x2014:  // —
    case 0x2018:  // ‘
    case 0x2019:  // ’
    case 0x201C:  // “
    case 0x201D:  // ”
    case 0x201E:  // „
    case 0x2022:  // •
    case 0x2026:  // …
    case 0x20AC:  // €
    case 0x2116:  // №
    case 0x2122:  // ™
        return true;
    default: return false;
    }
}

CyrillicChar letter(uint lower, bool upper, int cost)
{
    CyrillicChar c;
    c.kind = CyrillicChar::Letter;
    c.token = russianToken(lower);
    c.upper = upper;
    c.cost = qint16(cost);
    return c;
}

bool isClosingMark(uint ucs)
{
    switch (ucs) {
    case 0x00BB:  // »
    case 0x2013:  // –
    case 0x2014:  // —
    case 0x2019:  // ’
    case 0x201D:  // ”
    case 0x2022:  // •
    case 0x2026:  // …
    case 0x2116:  // №
    case 0x2122:  // ™
    case 0x20AC:  // €
    case 0x00B0:  // °
    case 0x00AE:  // ®
    case 0x00A9:  // ©
        return true;
    default: return false;
    }
}

// Signs that stand apart from words: glued to a letter on either side they are a letter of
// another charset ("M№ller" is "Müller" in cp866, "S°ren" "Søren").
bool isStandaloneSign(uint ucs)
{
    switch (ucs) {
    case 0x00A7:  // §
    case 0x00B0:  // °
    case 0x00B1:  // ±
    case 0x00B7:  // ·
    case 0x2022:  // •
    case 0x2116:  // №
        return true;
    default: return false;
    }
}
constexpr quint8 kStandaloneSign = 2;  // the token of such a Gap

// “ and ‘ open a quotation in English; Russian text opens with « or „ and closes with “, so
// glued before a Cyrillic letter they cost what a closing mark does: they are rarer there than
// the capitals that MacCyrillic has on the same bytes ("“частники" is "Участники", "‘борник"
// "Сборник" in windows-1251).
bool isEnglishOpeningQuote(uint ucs)
{
    return ucs == 0x2018 || ucs == 0x201C;
}
constexpr quint8 kEnglishOpeningQuote = 3;  // the token of such a Gap

CyrillicChar gap(int cost)
{
    CyrillicChar c;
    c.cost = qint16(cost);
    return c;
}

// What is neither ASCII nor a letter of the model.
CyrillicChar classifyOther(uint ucs)
{
    if (isCommonPunctuation(ucs)) {
        CyrillicChar c = gap(kCommonPunctuationCost);
        c.token = isStandaloneSign(ucs)  ? kStandaloneSign
            : isClosingMark(ucs)         ? kClosingMark
            : isEnglishOpeningQuote(ucs) ? kEnglishOpeningQuote
                                         : 0;
        return c;
    }
    if ((ucs >= 0x80 && ucs < 0xA0) || ucs == 0xFFFD)
        return gap(kInvalidCost);
    if (isBoxDrawing(ucs))
        return box(ucs);
    if (QChar::isLetter(ucs)) {
        CyrillicChar c;
        c.kind = CyrillicChar::Foreign;
        c.cost = qint16(kForeignLetterCost);
        return c;
    }
    return gap(kSymbolCost);
}

bool isGapLike(const CyrillicChar &c)
{
    return c.kind == CyrillicChar::Gap || c.kind == CyrillicChar::Box;
}

// The pair rules of every model, with its bigram table of `tokens` columns.
// With `capitalsCost` false (the Greek and Latin models), a capital at the start of a word or
// after another capital costs nothing, and so does an English opening quote before a letter.
int pairScoreWith(const qint16 *logP, int tokens, const CyrillicChar &prev, const CyrillicChar &cur,
                  bool capitalsCost = true)
{
    int score = -cur.cost;
    const bool prevLetter = prev.kind == CyrillicChar::Letter;
    const bool curLetter = cur.kind == CyrillicChar::Letter;
    if (prevLetter && curLetter) {
        score += logP[prev.token * tokens + cur.token] + kLetterPairReward;
        if (cur.upper && (!prev.upper || capitalsCost))
            score -= prev.upper ? kCapitalAfterCapitalCost : kCapitalInsideWordCost;
    } else if (prevLetter && isGapLike(cur)) {
        score += logP[prev.token * tokens] + kLetterPairReward;
    } else if (isGapLike(prev) && curLetter) {
        score += logP[cur.token] + kLetterPairReward;
        const bool markBefore = prev.kind == CyrillicChar::Gap &&
            (prev.token == kClosingMark || prev.token == kStandaloneSign ||
             (prev.token == kEnglishOpeningQuote && capitalsCost));
        if (markBefore)
            score -= kMarkBeforeLetterCost;
        if (cur.upper && capitalsCost)
            score -= kCapitalStartCost;
    } else if (prevLetter || curLetter) {
        score -= kScriptMixCost;  // one is a letter, the other Latin or foreign
    } else if ((prev.kind == CyrillicChar::Latin && cur.kind == CyrillicChar::Gap && cur.token == kStandaloneSign) ||
               (prev.kind == CyrillicChar::Gap && (prev.token == kClosingMark || prev.token == kStandaloneSign) &&
                cur.kind == CyrillicChar::Latin)) {
        score -= kGluedMarkCost;
    }
    if (prevLetter && cur.kind == CyrillicChar::Gap && cur.token == kStandaloneSign)
        score -= kGluedMarkCost;
    // A frame's piece glued to a Latin letter is a letter of another charset: "Zaż" in cp866
    // is "Za┐".
    const bool prevBox = prev.kind == CyrillicChar::Box;
    const bool curBox = cur.kind == CyrillicChar::Box;
    if ((prevBox && cur.kind == CyrillicChar::Latin) || (curBox && prev.kind == CyrillicChar::Latin))
        score -= kGluedMarkCost;
    if (prev.kind == CyrillicChar::Box && cur.kind == CyrillicChar::Box)
        score += prev.token == cur.token ? kBoxRepeatGain : kBoxJoinGain;
    if ((prevBox && curLetter && !isVerticalLine(prev.token)) || (curBox && prevLetter && !isVerticalLine(cur.token)))
        score -= kBoxGluedToLetterCost;
    return score;
}

}  // namespace

CyrillicChar classifyCyrillicChar(uint ucs)
{
    if (ucs < 0x80) {
        if ((ucs >= 'a' && ucs <= 'z') || (ucs >= 'A' && ucs <= 'Z')) {
            CyrillicChar c;
            c.kind = CyrillicChar::Latin;
            return c;
        }
        const bool control = ucs < 0x20 && ucs != '\t' && ucs != '\n' && ucs != '\r' && ucs != '\f' && ucs != 0x1A;
        return gap(control || ucs == 0x7F ? kInvalidCost : 0);
    }
    if (ucs >= 0x0410 && ucs <= 0x044F)
        return letter(ucs >= 0x0430 ? ucs : ucs + 0x20, ucs < 0x0430, 0);
    if (ucs == 0x0401 || ucs == 0x0451)
        return letter(0x0451, ucs == 0x0401, 0);
    if ((ucs >= 0x0400 && ucs <= 0x045F) || ucs == 0x0490 || ucs == 0x0491) {
        const bool upper = ucs < 0x0450 || ucs == 0x0490;
        const uint lower = ucs == 0x0490 ? 0x0491 : (upper ? ucs + 0x50 : ucs);
        const uint analog = russianAnalog(lower);
        if (analog)
            return letter(analog, upper, kOtherLanguageLetterCost);
    }
    return classifyOther(ucs);
}

int cyrillicPairScore(const CyrillicChar &prev, const CyrillicChar &cur)
{
    return pairScoreWith(&kCyrillicBigramLogP[0][0], kCyrillicTokens, prev, cur);
}

CyrillicChar classifyModelChar(int model, uint ucs)
{
    if (model == 0)
        return classifyCyrillicChar(ucs);
    const ForeignLetterModel &m = kForeignLetterModels[model];
    const bool latinModel = m.letters[0] == u'a';
    if (ucs < 0x80 && !latinModel)
        return classifyCyrillicChar(ucs);
    if (ucs < 0x80 && !((ucs >= 'a' && ucs <= 'z') || (ucs >= 'A' && ucs <= 'Z')))
        return classifyCyrillicChar(ucs);
    const uint lower = QChar::toLower(ucs);
    for (int i = 0; i < m.letterCount; ++i) {
        if (m.letters[i] == lower) {
            CyrillicChar c;
            c.kind = CyrillicChar::Letter;
            c.token = quint8(i + 1);
            c.upper = lower != ucs;
            return c;
        }
    }
    return classifyOther(ucs);
}

int modelPairScore(int model, const CyrillicChar &prev, const CyrillicChar &cur)
{
    if (model == 0)
        return cyrillicPairScore(prev, cur);
    const ForeignLetterModel &m = kForeignLetterModels[model];
    // Headlines in Greek or in a Latin language are often written in capitals, which read as
    // small letters in koi8-r ("ΝΑΥΤΕΜΠΟΡΙΚΗ" is "маутелпоя..."). These readings only ever
    // doubt an answer, so a run of capitals costs them nothing; a capital after a small letter
    // still does.
    return pairScoreWith(m.logP, m.letterCount + 1, prev, cur, false);
}

qint64 cyrillicTextScore(const QString &text)
{
    qint64 total = 0;
    CyrillicChar prev;
    bool first = true;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        uint ucs = text.at(i).unicode();
        if (QChar::isHighSurrogate(ucs) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            ucs = QChar::surrogateToUcs4(ushort(ucs), text.at(i + 1).unicode());
            ++i;
        }
        const CyrillicChar cur = classifyCyrillicChar(ucs);
        total += first ? -cur.cost : cyrillicPairScore(prev, cur);
        prev = cur;
        first = false;
    }
    return total;
}
