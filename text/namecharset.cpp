#include "text/namecharset.h"

#include "text/charsetcodec.h"

#include <QTextCodec>

#include <cmath>

namespace {

// How often each letter а..я and ё occurs in Russian text, in percent (ё as often as ъ).
constexpr double kLetterPercent[33] = {8.01, 1.59, 4.54, 1.70,  2.98, 8.45, 0.94, 1.65, 7.35, 1.21, 3.49,
                                       4.40, 3.21, 6.70, 10.97, 2.81, 4.73, 5.47, 6.26, 2.62, 0.26, 0.97,
                                       0.48, 1.44, 0.73, 0.36,  0.04, 1.90, 1.74, 0.32, 0.64, 2.01, 0.04};

bool isRussianLower(QChar c)
{
    return (c >= QChar(0x0430) && c <= QChar(0x044F)) || c == QChar(0x0451);
}

bool isRussianUpper(QChar c)
{
    return (c >= QChar(0x0410) && c <= QChar(0x042F)) || c == QChar(0x0401);
}

// The letter's weight: the log of its frequency, shifted so that even the rarest letter
// counts for a charset and a common one counts several times as much.
double letterWeight(QChar c)
{
    const QChar lower = c.toLower();
    const int index = lower == QChar(0x0451) ? 32 : lower.unicode() - 0x0430;
    return 4.0 + std::log(kLetterPercent[index]);
}

double plausibility(const QString &text)
{
    double score = 0;
    QChar previous;
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            // ASCII reads the same in every candidate.
        } else if (isRussianLower(c)) {
            score += letterWeight(c) + 0.5;  // names are more often in small letters
        } else if (isRussianUpper(c)) {
            // A capital right after a small letter is rare in real names and common in a name
            // read in the wrong one of windows-1251 and koi8-r, whose cases are swapped.
            score += isRussianLower(previous) ? -4.0 : letterWeight(c);
        } else if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) {
            score += 1.0;  // Ukrainian, Belarusian and other Cyrillic letters
        } else {
            score -= 6.0;  // punctuation, symbols, box drawing, control codes
        }
        previous = c;
    }
    return score;
}

}  // namespace

QString likelyNameCharset(const QByteArray &bytes)
{
    QString best;
    double bestScore = 0;
    for (const char *name : {"windows-1251", "cp866", "koi8-r"}) {
        const QString charset = QString::fromLatin1(name);
        QTextCodec *codec = codecForCharset(charset);
        if (!codec)
            continue;
        const double score = plausibility(codec->toUnicode(bytes));
        if (best.isEmpty() || score > bestScore) {
            best = charset;
            bestScore = score;
        }
    }
    return best;
}
