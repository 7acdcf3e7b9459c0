#include "text/readablenames.h"

#include "text/charsetcodec.h"
#include "text/filenamecodec.h"
#include "text/namecharset.h"

#include <QCoreApplication>
#include <QTextCodec>
#include <QVector>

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

}  // namespace

QString readableFileNames(const QString &text)
{
    if (!hasEscapedBytes(text))
        return text;
    const QVector<ForeignRun> runs = foreignRuns(text);
    // The runs are words of one or more names; apart, no two of them join into a valid sequence.
    QByteArray allBytes;
    for (const ForeignRun &run : runs)
        allBytes += run.bytes + ' ';
    const QString charset = likelyNameCharset(allBytes);
    QTextCodec *codec = codecForCharset(charset);
    if (!codec)
        return text;

    QString readable = text;
    // From the end, so that the earlier runs keep their places.
    for (int r = runs.size() - 1; r >= 0; --r)
        readable.replace(runs.at(r).start, runs.at(r).length, codec->toUnicode(runs.at(r).bytes));
    return readable + QCoreApplication::translate("FileNames", " [имя в %1]").arg(charset);
}
