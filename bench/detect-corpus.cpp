// Counts the confident wrong answers of detectCharset() on the labelled test corpora of other
// charset detectors (chardet's tests/, uchardet's test/, enca's test/ in a folder named enca),
// which are not part of this project.
//
//   detect-corpus FOLDER [--windows N] [--list] [--all-pieces] [--write-pieces DIR] [--peer-answers FILE]
//
// Every file under FOLDER is labelled by its folder (chardet: "windows-1251-russian",
// "KOI8-R", ...), by its own name (uchardet: "ru/koi8-r.txt") or by its extension (enca:
// "ru-s.koi8r"). An answer is wrong when it is
// confident and names a charset that decodes the bytes to another text than the labelled one.
// Files in the five charsets the program recodes (and plain ASCII) are examined whole and in
// pieces: the first 16, 32, 64 and 128 bytes from the start of the word that holds the first
// non-ASCII byte, and N seeded 32-byte windows (default 20 per file) that hold at least 8
// non-ASCII bytes; UTF-8 pieces begin and end on character boundaries. Every other file is
// examined whole. --list prints each wrong answer and each in-scope piece of 32 bytes or more
// that was not confident. --all-pieces cuts the same pieces from the files in other charsets too
// (a confident answer there is right only when it decodes the piece as the label does).
// --write-pieces DIR writes every input it judges to DIR, one file each, named by its number;
// --peer-answers FILE then judges another detector's answers for those files instead, given
// as uchardet prints them ("DIR/000123: WINDOWS-1251"); any answer but "unknown" is taken as
// confident, and a name Qt has no codec for is checked with iconv:
//   detect-corpus FOLDER --all-pieces --write-pieces /tmp/p
//   (cd /tmp/p && ls | xargs uchardet) > answers.txt   # prints "000123: WINDOWS-1251"
//   detect-corpus FOLDER --all-pieces --peer-answers answers.txt
#include "text/charsetcodec.h"
#include "text/charsetdetector.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTextCodec>

#include <cstdio>

namespace {

// The catalogue's name of a label, or an empty string when it is not one of the five.
QString inScopeName(const QString &label)
{
    const QString l = label.toLower();
    if (l.startsWith(QLatin1String("windows-1251")))
        return QStringLiteral("windows-1251");
    if (l == QLatin1String("koi8-r"))
        return QStringLiteral("koi8-r");
    if (l == QLatin1String("ibm866"))
        return QStringLiteral("cp866");
    if (l.startsWith(QLatin1String("iso-8859-5")))
        return QStringLiteral("ISO 8859-5");
    if (l == QLatin1String("utf-8") || l == QLatin1String("utf-8-sig") || l == QLatin1String("ascii"))
        return QStringLiteral("utf-8");
    return QString();
}

// enca names a sample "LANG-s.CHARSET" (its conversion to UTF-8 is "LANG-utf8.CHARSET", a
// quoted-printable copy ends in ".qp"); its charset names, as the codecs know them.
QString encaLabel(const QString &fileName)
{
    static const QMap<QString, QString> names = {{"cp1251", "windows-1251"},
                                                 {"koi8r", "KOI8-R"},
                                                 {"cp866", "IBM866"},
                                                 {"ibm866", "IBM866"},
                                                 {"iso88595", "ISO-8859-5"},
                                                 {"utf8", "utf-8"},
                                                 {"ibm855", "IBM855"},
                                                 {"maccyr", "x-mac-cyrillic"},
                                                 {"koi8u", "KOI8-U"},
                                                 {"koi8uni", "KOI8-RU"},
                                                 {"ecma113", "ISO-IR-111"},
                                                 {"cp1125", "CP1125"},
                                                 {"cp1250", "windows-1250"},
                                                 {"iso88592", "ISO-8859-2"},
                                                 {"ibm852", "IBM852"},
                                                 {"macce", "x-mac-centraleurroman"},
                                                 {"iso88594", "ISO-8859-4"},
                                                 {"iso885913", "ISO-8859-13"},
                                                 {"iso885916", "ISO-8859-16"},
                                                 {"ibm775", "IBM775"},
                                                 {"cp1257", "windows-1257"},
                                                 {"baltic", "ISO-IR-179"},
                                                 {"ucs2", "UTF-16BE"},
                                                 {"ucs2be", "UTF-16BE"},
                                                 {"ucs2le", "UTF-16LE"},
                                                 {"ucs4", "UTF-32BE"},
                                                 {"ucs4le", "UTF-32LE"},
                                                 {"utf7", "UTF-7"},
                                                 {"gbk", "GBK"},
                                                 {"big5", "Big5"},
                                                 {"hz", "HZ-GB-2312"}};
    if (fileName.endsWith(QLatin1String(".qp")) || fileName.endsWith(QLatin1String(".tex")))
        return QStringLiteral("ascii");
    if (fileName == QLatin1String("binary"))
        return fileName;
    const int dot = fileName.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    if (fileName.left(dot).endsWith(QLatin1String("-utf8")))
        return QStringLiteral("utf-8");
    const QString charset = fileName.mid(dot + 1).section(QLatin1Char('.'), 0, 0);
    return names.value(charset, charset);
}

// The label of a corpus file: chardet names the folder, uchardet the file, enca the extension.
QString labelOf(const QString &path)
{
    const QFileInfo info(path);
    if (path.contains(QLatin1String("/enca/")))
        return encaLabel(info.fileName());
    if (path.contains(QLatin1String("/tests/")))
        return info.dir().dirName();
    return info.completeBaseName();
}

// A codec for a label: chardet's folder names carry a language after the charset.
QTextCodec *codecForLabel(const QString &label)
{
    static const QMap<QString, QString> aliases = {{"maccyrillic", "x-mac-cyrillic"},
                                                   {"mac-cyrillic", "x-mac-cyrillic"},
                                                   {"macroman", "macintosh"},
                                                   {"mac-centraleurope", "x-mac-centraleurroman"},
                                                   {"ascii", "utf-8"},
                                                   {"utf-8-sig", "utf-8"}};
    QString name = label.toLower();
    name = aliases.value(name, name);
    if (QTextCodec *codec = QTextCodec::codecForName(name.toLatin1()))
        return codec;
    // "iso-8859-2-czech", "windows-1250-polish": drop the language.
    const int dash = name.lastIndexOf(QLatin1Char('-'));
    if (dash > 0)
        return QTextCodec::codecForName(name.left(dash).toLatin1());
    return nullptr;
}

struct Tally
{
    int inputs = 0;
    int confidentRight = 0;
    int confidentWrong = 0;
};

struct Random
{
    quint64 state = 0x2545F4914F6CDD1DULL;
    quint32 next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    }
};

bool list = false;

// The labelled text of bytes whose label Qt has no codec for (ISO-IR-111, CP1125, Johab, ...),
// by the iconv command, if it knows the label; a null string otherwise.
QString decodeWithIconv(const QByteArray &bytes, const QString &label)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), label, QStringLiteral("-t"), QStringLiteral("UTF-8")});
    if (!iconv.waitForStarted())
        return QString();
    iconv.write(bytes);
    iconv.closeWriteChannel();
    if (!iconv.waitForFinished() || iconv.exitStatus() != QProcess::NormalExit || iconv.exitCode() != 0)
        return QString();
    return QString::fromUtf8(iconv.readAllStandardOutput());
}

// With --write-pieces, every input judged is also written to this folder, named by its number;
// with --peer-answers, the answers of another detector for those files are judged instead of
// detectCharset()'s (any answer but "unknown" counts as confident).
QString piecesFolder;
bool judgePeer = false;
QMap<int, QString> peerAnswers;
int inputNumber = 0;

QString pieceName(int number)
{
    return QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
}

// The peer's answers, one "FOLDER/NUMBER: CHARSET" line per file as uchardet prints them.
bool readPeerAnswers(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const int colon = line.lastIndexOf(QLatin1String(": "));
        if (colon > 0)
            peerAnswers.insert(QFileInfo(line.left(colon)).fileName().toInt(), line.mid(colon + 2));
    }
    return true;
}

// The peer's answer as a detection: a charset name, confident unless it is "unknown".
CharsetDetection peerDetection(int number)
{
    CharsetDetection d;
    const QString answer = peerAnswers.value(number);
    d.confident = !answer.isEmpty() && answer.compare(QLatin1String("unknown"), Qt::CaseInsensitive) != 0;
    d.charset = answer;
    return d;
}

// Whether a confident answer decodes the bytes as the label does.
void judge(Tally &tally, const QByteArray &bytes, QTextCodec *labelCodec, const QString &label, const QString &what,
           bool inScope)
{
    ++tally.inputs;
    const int number = inputNumber++;
    if (!piecesFolder.isEmpty()) {
        QFile out(piecesFolder + QLatin1Char('/') + pieceName(number));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            std::fprintf(stderr, "can't write %s\n", qPrintable(out.fileName()));
    }
    const CharsetDetection d = judgePeer ? peerDetection(number) : detectCharset(bytes);
    if (!d.confident) {
        if (list && inScope && bytes.size() >= 32)
            std::printf("unsure %s: %s %s\n", qPrintable(what), qPrintable(d.charset), qPrintable(d.reason));
        return;
    }
    if (d.isAscii || d.isBinary) {
        ++tally.confidentRight;  // nothing to recode: no charset is named
        return;
    }
    QTextCodec *answer = codecForCharset(d.charset);
    if (!answer && judgePeer)
        answer = QTextCodec::codecForName(d.charset.toLatin1());
    bool same = answer && labelCodec && answer->toUnicode(bytes) == labelCodec->toUnicode(bytes);
    if (answer && !labelCodec) {
        const QString labelled = decodeWithIconv(bytes, label);
        same = !labelled.isNull() && answer->toUnicode(bytes) == labelled;
    }
    if (!answer && judgePeer) {
        // A peer's name that Qt doesn't know (MAC-CYRILLIC, ...): both sides through iconv.
        const QString answered = decodeWithIconv(bytes, d.charset);
        const QString labelled = labelCodec ? labelCodec->toUnicode(bytes) : decodeWithIconv(bytes, label);
        same = !answered.isNull() && answered == labelled;
    }
    if (same) {
        ++tally.confidentRight;
        return;
    }
    ++tally.confidentWrong;
    std::printf("WRONG %s: %s\n", qPrintable(what), qPrintable(d.charset));
}

// The start of the UTF-8 character at or after `at`.
int charStart(const QByteArray &bytes, int at)
{
    while (at < bytes.size() && (uchar(bytes.at(at)) & 0xC0) == 0x80)
        ++at;
    return at;
}

// `bytes` cut to at most `length` bytes, on a character boundary for UTF-8.
QByteArray piece(const QByteArray &bytes, int from, int length, bool utf8)
{
    QByteArray p = bytes.mid(from, length);
    if (utf8 && from + p.size() < bytes.size())
        p.truncate(charStart(bytes, from + p.size()) == from + p.size() ? p.size() : [&] {
            int end = from + p.size();
            while (end > from && (uchar(bytes.at(end)) & 0xC0) == 0x80)
                --end;
            return end - from;
        }());
    return p;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString folder;
    int windowsPerFile = 20;
    bool allPieces = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--windows") && i + 1 < argc)
            windowsPerFile = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (a == QLatin1String("--list"))
            list = true;
        else if (a == QLatin1String("--all-pieces"))
            allPieces = true;
        else if (a == QLatin1String("--write-pieces") && i + 1 < argc)
            piecesFolder = QString::fromLocal8Bit(argv[++i]);
        else if (a == QLatin1String("--peer-answers") && i + 1 < argc)
            judgePeer = readPeerAnswers(QString::fromLocal8Bit(argv[++i]));
        else
            folder = a;
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr,
                     "usage: detect-corpus FOLDER [--windows N] [--list] [--all-pieces] [--write-pieces DIR] "
                     "[--peer-answers FILE]\n");
        return 2;
    }
    QMap<QString, Tally> tallies;
    QStringList unknownLabels;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();
    Random random;
    Random otherRandom;  // the in-scope windows stay the same with --all-pieces
    for (const QString &path : paths) {
        if (path.endsWith(QLatin1String(".md")) || path.endsWith(QLatin1String("README.txt")) ||
            path.endsWith(QLatin1String("CMakeLists.txt")))
            continue;
        // enca's test scripts, makefiles and expected outputs are not samples.
        if (path.contains(QLatin1String("/enca/")) &&
            ((!QFileInfo(path).fileName().contains(QLatin1Char('-')) && !path.endsWith(QLatin1String("/binary"))) ||
             path.endsWith(QLatin1String(".sh")) || path.endsWith(QLatin1String(".expected")) ||
             path.endsWith(QLatin1String(".am")) || path.endsWith(QLatin1String(".in")) ||
             path.endsWith(QLatin1String(".c"))))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const QString label = labelOf(path);
        QTextCodec *codec = codecForLabel(label);
        if (!codec && !unknownLabels.contains(label))
            unknownLabels.append(label);
        const QString name = inScopeName(label);
        const QString what = QFileInfo(path).fileName() + QLatin1String(" [") + label + QLatin1Char(']');
        if (name.isEmpty()) {
            judge(tallies[QStringLiteral("other charsets, whole files")], bytes, codec, label, what, false);
            if (!allPieces)
                continue;
        } else {
            judge(tallies[QStringLiteral("in scope, whole files")], bytes, codec, label, what, true);
        }
        const bool inScope = !name.isEmpty();
        const QString group = inScope ? QStringLiteral("in scope") : QStringLiteral("other charsets");
        const bool utf8 = name == QLatin1String("utf-8");
        int firstHigh = 0;
        while (firstHigh < bytes.size() && uchar(bytes.at(firstHigh)) < 0x80)
            ++firstHigh;
        if (firstHigh == bytes.size())
            continue;
        int wordStart = firstHigh;
        while (wordStart > 0 && !QChar::isSpace(uchar(bytes.at(wordStart - 1))))
            --wordStart;
        for (int length : {16, 32, 64, 128}) {
            judge(tallies[group + QStringLiteral(", first %1 bytes").arg(length, 3)],
                  piece(bytes, wordStart, length, utf8), codec, label, what + QStringLiteral(" first %1").arg(length),
                  inScope);
        }
        int found = 0;
        for (int attempt = 0; attempt < windowsPerFile * 20 && found < windowsPerFile && bytes.size() > 32; ++attempt) {
            int from = int((inScope ? random : otherRandom).next() % quint32(bytes.size() - 32));
            if (utf8)
                from = charStart(bytes, from);
            const QByteArray window = piece(bytes, from, 32, utf8);
            int high = 0;
            for (char c : window)
                high += uchar(c) >> 7;
            if (high < 8)
                continue;
            ++found;
            judge(tallies[group + QStringLiteral(", 32-byte windows")], window, codec, label,
                  what + QStringLiteral(" @%1").arg(from), inScope);
        }
    }
    std::printf("\n| inputs | count | confident and right | confident and wrong |\n|---|---:|---:|---:|\n");
    for (auto t = tallies.cbegin(); t != tallies.cend(); ++t) {
        std::printf("| %s | %d | %d (%.2f%%) | %d |\n", qPrintable(t.key()), t->inputs, t->confidentRight,
                    t->inputs ? 100.0 * t->confidentRight / t->inputs : 0.0, t->confidentWrong);
    }
    if (!unknownLabels.isEmpty())
        std::printf("labels without a Qt codec (a confident answer is checked with iconv, and counts as wrong if "
                    "iconv can't decode the label): %s\n",
                    qPrintable(unknownLabels.join(QLatin1String(", "))));
    return 0;
}
