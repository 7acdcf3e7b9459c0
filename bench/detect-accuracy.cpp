// Measures detectCharset() on samples cut from Russian prose, and its speed.
//
//   detect-accuracy --prose FILE --code FILE [--samples N] [--write-samples DIR]
//                   [--peer-answers FILE] [--peer-name NAME]
//   detect-accuracy --speed --prose FILE
//   detect-accuracy --speed-file OUT --prose FILE   (writes a 64 MiB windows-1251 text)
//
// --prose: UTF-8 text; its lines that hold Cyrillic letters and no Latin ones are the prose.
// --code: lines of ASCII source code; each gets a Russian comment cut from the prose.
// Samples: N per charset and length (8, 16, 32, 128, 4096 bytes), cut at a character boundary
// at a random place of the prose; source lines with a comment, 32 bytes or more; plain ASCII of
// each length. --write-samples writes every sample to a file of its own and a list of them, so
// that another detector can be run on the same bytes; --peer-answers reads its answers back as
// lines "FILE: CHARSET" (what the uchardet command prints) and prints them next to ours.
// Tuning aids: SHOW_WRONG=N prints up to N wrong answers per group; SHOW_PER_BYTE=1 prints each
// sample's best score per non-ASCII byte and its margin over the second reading.
#include "text/charsetdetector.h"
#include "text/charsetcodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>

#include <cstdio>

namespace {

const QStringList kCharsets = {"windows-1251", "koi8-r", "cp866", "ISO 8859-5", "utf-8"};
const QList<int> kLengths = {8, 16, 32, 128, 4096};
const QString kAscii = QStringLiteral("ASCII");

struct Random
{
    quint64 state = 0x9E3779B97F4A7C15ULL;
    quint32 next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    }
    int below(int n) { return int(next() % quint32(n)); }
};

struct Sample
{
    QString group;  // "8", ..., "4096", "code", "ascii"
    QString expected;  // a catalogue name, or "ASCII"
    QByteArray bytes;
};

QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return QString::fromUtf8(file.readAll());
}

QString proseOf(const QString &text)
{
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.contains(cyrillic) && !line.contains(latin))
            lines.append(line.simplified());
    }
    return lines.join(QLatin1Char(' '));
}

// The longest run of characters from `start` whose encoding fits in `length` bytes.
QByteArray cut(const QString &prose, int start, int length, QTextCodec *codec)
{
    QByteArray out;
    for (int i = start; i < prose.size(); ++i) {
        const QByteArray one = codec->fromUnicode(prose.mid(i, 1));
        if (out.size() + one.size() > length)
            break;
        out += one;
    }
    return out;
}

bool hasNonAscii(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return true;
    }
    return false;
}

QVector<Sample> makeSamples(const QString &prose, const QStringList &codeLines, int perCell, int *skipped)
{
    Random random;
    QVector<Sample> samples;
    for (int length : kLengths) {
        for (const QString &charset : kCharsets) {
            QTextCodec *codec = codecForCharset(charset);
            int made = 0;
            while (made < perCell) {
                const QByteArray bytes = cut(prose, random.below(prose.size() - 1), length, codec);
                // A piece of only spaces, digits and punctuation reads the same in every charset.
                if (!hasNonAscii(bytes)) {
                    ++*skipped;
                    continue;
                }
                samples.append({QString::number(length), charset, bytes});
                ++made;
            }
        }
    }
    // Source lines with a Russian comment of two to six words.
    const QStringList words = prose.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &charset : kCharsets) {
        QTextCodec *codec = codecForCharset(charset);
        int made = 0;
        while (made < perCell) {
            const QString code = codeLines.at(random.below(codeLines.size()));
            const int first = random.below(words.size() - 6);
            const QString comment = QStringList(words.mid(first, 2 + random.below(5))).join(QLatin1Char(' '));
            const QByteArray bytes = codec->fromUnicode(code + QStringLiteral("  // ") + comment);
            if (bytes.size() < 32 || !hasNonAscii(bytes))
                continue;
            samples.append({QStringLiteral("code"), charset, bytes});
            ++made;
        }
    }
    // Plain ASCII: source code cut to each length.
    const QString code = codeLines.join(QLatin1Char('\n'));
    for (int length : kLengths) {
        for (int i = 0; i < perCell; ++i)
            samples.append(
                {QStringLiteral("ascii"), kAscii, code.mid(random.below(code.size() - length), length).toLatin1()});
    }
    return samples;
}

QString ourAnswer(const QByteArray &bytes, bool *confident)
{
    const CharsetDetection d = detectCharset(bytes);
    *confident = d.confident;
    return d.isAscii ? kAscii : d.charset;
}

QString peerName(QString answer)
{
    answer = answer.trimmed().toUpper();
    static const QHash<QString, QString> names = {
        {"WINDOWS-1251", "windows-1251"}, {"KOI8-R", "koi8-r"}, {"IBM866", "cp866"},
        {"ISO-8859-5", "ISO 8859-5"},     {"UTF-8", "utf-8"},   {"ASCII", kAscii},
    };
    return names.value(answer, answer.toLower());
}

int speed(const QString &prose)
{
    struct Case
    {
        const char *name;
        QString charset;
    };
    const QList<Case> cases = {{"windows-1251", "windows-1251"}, {"koi8-r", "koi8-r"}, {"utf-8", "utf-8"}};
    for (const Case &c : cases) {
        const QByteArray text = codecForCharset(c.charset)->fromUnicode(prose);
        QByteArray big;
        while (big.size() < 64 * 1024 * 1024)
            big += text;
        // 4 KiB pieces from every place of the text, then the whole 64 MiB buffer.
        QVector<QByteArray> pieces;
        // UTF-8 pieces begin on a character, as files do.
        for (int at = 0; at + 4096 + 3 <= text.size(); at += 1024) {
            int from = at;
            while ((uchar(text.at(from)) & 0xC0) == 0x80)
                ++from;
            pieces.append(text.mid(from, 4096));
        }
        QElapsedTimer timer;
        qint64 bytes = 0;
        int found = 0;
        timer.start();
        while (timer.elapsed() < 1000) {
            for (const QByteArray &piece : pieces) {
                found += detectCharset(piece, CharsetInput::Prefix).charset == c.charset;
                bytes += piece.size();
            }
        }
        const double smallRate = bytes / 1e6 / (timer.nsecsElapsed() / 1e9);
        const double perCall = timer.nsecsElapsed() / 1e3 / (bytes / 4096.0);
        double bigRate = 0;
        for (int run = 0; run < 3; ++run) {
            timer.restart();
            found += detectCharset(big).charset == c.charset;
            bigRate = std::max(bigRate, big.size() / 1e6 / (timer.nsecsElapsed() / 1e9));
        }
        std::printf("speed.%s.4k_mb_per_s %.0f\nspeed.%s.4k_us_per_call %.1f\nspeed.%s.64m_mb_per_s %.0f\n", c.name,
                    smallRate, c.name, perCall, c.name, bigRate);
        if (found == 0)
            std::printf("(no right answer: %s)\n", c.name);
    }
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString prosePath, codePath, writeDir, peerPath, speedFile, peer = QStringLiteral("uchardet");
    int perCell = 2000;
    bool measureSpeed = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (a == "--prose")
            prosePath = value, ++i;
        else if (a == "--code")
            codePath = value, ++i;
        else if (a == "--samples")
            perCell = value.toInt(), ++i;
        else if (a == "--write-samples")
            writeDir = value, ++i;
        else if (a == "--peer-answers")
            peerPath = value, ++i;
        else if (a == "--peer-name")
            peer = value, ++i;
        else if (a == "--speed")
            measureSpeed = true;
        else if (a == "--speed-file")
            speedFile = value, ++i;
        else {
            std::fprintf(stderr, "unknown argument %s\n", qPrintable(a));
            return 2;
        }
    }
    if (prosePath.isEmpty()) {
        std::fprintf(stderr, "--prose FILE is needed\n");
        return 2;
    }
    const QString prose = proseOf(readUtf8(prosePath));
    if (!speedFile.isEmpty()) {
        // A 64 MiB windows-1251 text of the prose, for timing a peer on it.
        const QByteArray text = codecForCharset("windows-1251")->fromUnicode(prose);
        QFile file(speedFile);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (qint64 written = 0; written < 64 * 1024 * 1024; written += text.size())
            file.write(text);
        return 0;
    }
    if (measureSpeed)
        return speed(prose);
    if (codePath.isEmpty()) {
        std::fprintf(stderr, "--code FILE is needed\n");
        return 2;
    }
    QStringList codeLines;
    for (const QString &line : readUtf8(codePath).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        bool ascii = !trimmed.isEmpty();
        for (QChar c : trimmed)
            ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
        if (ascii)
            codeLines.append(line.left(80));
    }

    int skipped = 0;
    const QVector<Sample> samples = makeSamples(prose, codeLines, perCell, &skipped);
    const auto fileName = [](int index) { return QStringLiteral("s%1.txt").arg(index, 6, 10, QLatin1Char('0')); };

    if (!writeDir.isEmpty()) {
        QDir().mkpath(writeDir);
        for (int i = 0; i < samples.size(); ++i) {
            QFile file(writeDir + QLatin1Char('/') + fileName(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(samples.at(i).bytes) != samples.at(i).bytes.size())
                return 1;
        }
        std::printf("wrote %d samples to %s\n", int(samples.size()), qPrintable(writeDir));
        return 0;
    }

    QHash<QString, QString> peerAnswers;
    if (!peerPath.isEmpty()) {
        for (const QString &line : readUtf8(peerPath).split(QLatin1Char('\n'))) {
            const int colon = line.lastIndexOf(QStringLiteral(": "));
            if (colon > 0)
                peerAnswers.insert(QFileInfo(line.left(colon)).fileName(), peerName(line.mid(colon + 2)));
        }
    }

    struct Cell
    {
        int total = 0, right = 0, confident = 0, confidentWrong = 0, peerRight = 0;
    };
    QMap<QString, QMap<QString, Cell>> cells;  // group -> charset -> counts
    QMap<QString, int> wrongShown;
    for (int i = 0; i < samples.size(); ++i) {
        const Sample &s = samples.at(i);
        bool confident = false;
        const QString answer = ourAnswer(s.bytes, &confident);
        Cell &cell = cells[s.group][s.expected];
        ++cell.total;
        cell.right += answer == s.expected;
        cell.confident += confident;
        cell.confidentWrong += confident && answer != s.expected;
        cell.peerRight += peerAnswers.value(fileName(i)) == s.expected;
        if (answer != s.expected && wrongShown[s.group]++ < qEnvironmentVariableIntValue("SHOW_WRONG"))
            std::printf("wrong %s %s -> %s%s: %s\n", qPrintable(s.group), qPrintable(s.expected), qPrintable(answer),
                        confident ? " (confident)" : "",
                        qPrintable(codecForCharset(s.expected == kAscii ? "utf-8" : s.expected)->toUnicode(s.bytes)));
        if (qEnvironmentVariableIsSet("SHOW_PER_BYTE") && s.expected != kAscii && s.expected != "utf-8") {
            const CharsetDetection d = detectCharset(s.bytes);
            int high = 0;
            for (char c : s.bytes)
                high += uchar(c) >> 7;
            std::printf("perbyte %s %.3f margin %.2f %s\n", qPrintable(s.group), d.candidates.first().score / high,
                        d.candidates.first().score - d.candidates.at(1).score,
                        answer == s.expected ? "right" : "wrong");
        }
    }

    const bool withPeer = !peerAnswers.isEmpty();
    std::printf("%d samples per cell (%d prose pieces without a non-ASCII byte skipped)\n", perCell, skipped);
    std::printf("right answers in %%: ours%s; (c) = share of our answers marked confident\n\n",
                withPeer ? qPrintable(QStringLiteral(" / ") + peer) : "");
    std::printf("| sample | charset | ours | confident | confident but wrong |%s\n",
                withPeer ? qPrintable(" " + peer + " |") : "");
    std::printf("|---|---|---:|---:|---:|%s\n", withPeer ? "---:|" : "");
    QStringList groups;
    for (int length : kLengths)
        groups.append(QString::number(length));
    groups << "code"
           << "ascii";
    for (const QString &group : groups) {
        Cell sum;
        for (auto it = cells[group].cbegin(); it != cells[group].cend(); ++it) {
            const Cell &c = it.value();
            sum.total += c.total, sum.right += c.right, sum.confident += c.confident;
            sum.confidentWrong += c.confidentWrong, sum.peerRight += c.peerRight;
            const QString label = group == "code" ? "source line ≥ 32 B" : group == "ascii" ? "ASCII" : group + " B";
            std::printf("| %s | %s | %.2f | %.1f | %d |", qPrintable(label), qPrintable(it.key()),
                        100.0 * c.right / c.total, 100.0 * c.confident / c.total, c.confidentWrong);
            if (withPeer)
                std::printf(" %.2f |", 100.0 * c.peerRight / c.total);
            std::printf("\n");
        }
        if (cells[group].size() > 1) {
            std::printf("| %s | **all** | **%.2f** | %.1f | %d |", qPrintable(group), 100.0 * sum.right / sum.total,
                        100.0 * sum.confident / sum.total, sum.confidentWrong);
            if (withPeer)
                std::printf(" **%.2f** |", 100.0 * sum.peerRight / sum.total);
            std::printf("\n");
        }
    }

    // Garbage: random bytes with no NUL must not be taken for a confident charset.
    Random random;
    int garbageConfident = 0;
    for (int i = 0; i < 1000; ++i) {
        QByteArray bytes(64 + random.below(4000), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(1 + random.below(255));
        const CharsetDetection d = detectCharset(bytes);
        garbageConfident += d.confident && !d.charset.isEmpty() && d.charset != "utf-8";
        if (qEnvironmentVariableIsSet("SHOW_PER_BYTE") && !d.candidates.isEmpty() && d.charset != "utf-8") {
            int high = 0;
            for (char c : bytes)
                high += uchar(c) >> 7;
            std::printf("perbyte garbage %.3f margin %.2f\n", d.candidates.first().score / high,
                        d.candidates.first().score - d.candidates.at(1).score);
        }
    }
    std::printf("\nrandom bytes (64..4096, no NUL): %d of 1000 given a confident single-byte charset\n",
                garbageConfident);
    return 0;
}
