#include "text/readablenames.h"

#include "text/charsetcodec.h"
#include "text/filenamecodec.h"
#include "text/namecharset.h"

#include <QCoreApplication>
#include <QTextCodec>
#include <QVector>

#include <algorithm>

namespace {

// A run of non-ASCII characters in the text that holds escaped bytes.
struct ForeignRun
{
    int start = 0;
    int length = 0;
    QByteArray bytes;  // the run's bytes as they are on disk
};

// A legacy name's bytes are all 0x80 or above, so its letters lie in runs between ASCII
// characters (slashes, dots, spaces, digits). Some of its bytes may happen to form valid UTF-8 (in
// cp866 "Документ" the bytes of "уме" are the CJK character U+3B25), so the whole run is taken
// back to its bytes.
QVector<ForeignRun> foreignRuns(const QString &text)
{
    QVector<ForeignRun> runs;
    int i = 0;
    while (i < text.size()) {
        if (text.at(i).unicode() < 0x80) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < text.size() && text.at(i).unicode() >= 0x80)
            ++i;
        const QString run = text.mid(start, i - start);
        if (hasEscapedBytes(run))
            runs.append({start, i - start, encodeFileNameBytes(run)});
    }
    return runs;
}

// Where the name that holds the text up to `from` ends: the name goes on over the following
// characters, spaces between its words included, up to the end of its line, a ": " or ", " that
// parts it from the text after it, or a word of the program's own text (letters that are not
// ASCII and hold no escaped bytes). So "/архив/Отчёт за май.txt: причина" ends before the colon
// and "файл Отчёт.txt уже перекодирован" before "уже".
int nameEnd(const QString &text, int from)
{
    int end = from;
    int i = from;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n'))
            break;
        const bool atWordEnd = i + 1 == text.size() || text.at(i + 1).isSpace();
        if ((c == QLatin1Char(':') || c == QLatin1Char(',')) && atWordEnd)
            break;
        if (c.isSpace()) {
            int wordStart = i;
            while (wordStart < text.size() && text.at(wordStart).isSpace() && text.at(wordStart) != QLatin1Char('\n'))
                ++wordStart;
            int wordEnd = wordStart;
            while (wordEnd < text.size() && !text.at(wordEnd).isSpace())
                ++wordEnd;
            const QString word = text.mid(wordStart, wordEnd - wordStart);
            const bool nonAscii = std::any_of(word.begin(), word.end(), [](QChar wc) { return wc.unicode() >= 0x80; });
            if (word.isEmpty() || word.startsWith(QLatin1Char('[')) || (nonAscii && !hasEscapedBytes(word))) {
                // A full stop before the program's next sentence ends that sentence, not the name.
                if (end > from && text.at(end - 1) == QLatin1Char('.') && nonAscii)
                    --end;
                break;
            }
            i = wordStart;
            continue;
        }
        ++i;
        end = i;
    }
    return end;
}

}  // namespace

QString readableFileNames(const QString &text)
{
    if (!hasEscapedBytes(text))
        return text;
    const QVector<ForeignRun> runs = foreignRuns(text);
    // The runs of one name lie between its start and its end; each name gets its own guess,
    // since names from different places may be in different charsets.
    struct Name
    {
        QVector<ForeignRun> runs;
        int end = 0;
    };
    QVector<Name> names;
    for (const ForeignRun &run : runs) {
        if (names.isEmpty() || names.last().end < run.start)
            names.append(Name());
        names.last().runs.append(run);
        names.last().end = nameEnd(text, run.start + run.length);
    }

    QString readable = text;
    // From the end, so that the earlier names keep their places.
    for (int n = names.size() - 1; n >= 0; --n) {
        const Name &name = names.at(n);
        // The runs are words of the name; apart, no two of them join into a valid sequence.
        QByteArray allBytes;
        for (const ForeignRun &run : name.runs)
            allBytes += run.bytes + ' ';
        const QString charset = likelyNameCharset(allBytes);
        QTextCodec *codec = codecForCharset(charset);
        if (!codec)
            continue;
        readable.insert(name.end, QCoreApplication::translate("FileNames", " [имя в %1]").arg(charset));
        for (int r = name.runs.size() - 1; r >= 0; --r)
            readable.replace(name.runs.at(r).start, name.runs.at(r).length, codec->toUnicode(name.runs.at(r).bytes));
    }
    return readable;
}
