#include "text/namecharset.h"

#include "text/charsetcodec.h"

#include <QTextCodec>

namespace {

// How often a Russian letter occurs, in three steps: 2 for о е а и н т с р в л, 1 for the
// letters that follow in frequency, 0 for the rare ones.
int letterFrequency(QChar lower)
{
    static const QString common = QStringLiteral("оеаинтсрвл");
    static const QString middle = QStringLiteral("кмдпуяыьгзб");
    if (common.contains(lower))
        return 2;
    if (middle.contains(lower))
        return 1;
    return 0;
}

bool isRussianLower(QChar c)
{
    return (c >= QChar(0x0430) && c <= QChar(0x044F)) || c == QChar(0x0451);
}

bool isRussianUpper(QChar c)
{
    return (c >= QChar(0x0410) && c <= QChar(0x042F)) || c == QChar(0x0401);
}

int plausibility(const QString &text)
{
    int score = 0;
    QChar previous;
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            // ASCII reads the same in every candidate.
        } else if (isRussianLower(c)) {
            score += 4 + letterFrequency(c);
        } else if (isRussianUpper(c)) {
            // A capital right after a small letter is rare in real names and common in a name
            // read in the wrong one of windows-1251 and koi8-r, whose cases are swapped.
            score += isRussianLower(previous) ? -4 : 2 + letterFrequency(c.toLower());
        } else if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) {
            score += 1;  // Ukrainian, Belarusian and other Cyrillic letters
        } else {
            score -= 6;  // punctuation, symbols, box drawing, control codes
        }
        previous = c;
    }
    return score;
}

}  // namespace

QString likelyNameCharset(const QByteArray &bytes)
{
    QString best;
    int bestScore = 0;
    for (const char *name : {"windows-1251", "cp866", "koi8-r"}) {
        const QString charset = QString::fromLatin1(name);
        QTextCodec *codec = codecForCharset(charset);
        if (!codec)
            continue;
        const int score = plausibility(codec->toUnicode(bytes));
        if (best.isEmpty() || score > bestScore) {
            best = charset;
            bestScore = score;
        }
    }
    return best;
}
