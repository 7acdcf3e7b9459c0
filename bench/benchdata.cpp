/*
 * Generates repeatable Russian benchmark text in windows-1251. A linear congruential generator
 * picks words from a fixed list and ends lines at 72 to 81 bytes. The tree and big-file writers
 * each start from a fixed seed, so every run writes the same bytes.
 */
#include "benchdata.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>

namespace {
const char *const kWords[] = {
    "привет",    "мир",    "текст", "кодировка", "файл",   "строка",  "перекодировать",
    "программа", "работа", "время", "человек",   "жизнь",  "день",    "рука",
    "дело",      "глаз",   "слово", "место",     "лицо",   "друг",    "сторона",
    "дом",       "вопрос", "сила",  "война",     "голова", "ребёнок", "система",
    "Москва",    "Россия", "ЁЛКА",  "щука",      "эхо",    "юла",     "ящик",
    "цифра",     "чай",    "шум",   "ъ",         "ь",      "и",       "в",
    "не",        "на",     "что",   "с",         "он",     "как",     "это",
    "по",        "но",     "они",   "к",         "у",      "же",
};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));
}

quint32 RussianTextGenerator::next()
{
    // Linear congruential step; the quint32 state wraps modulo 2^32.
    m_state = m_state * 1664525u + 1013904223u;
    // The low bits of a power-of-two-modulus generator repeat with short periods, so they are
    // dropped; results lie below 2^24.
    return m_state >> 8;
}

QByteArray RussianTextGenerator::cp1251(qint64 bytes)
{
    static QTextCodec *codec = QTextCodec::codecForName("windows-1251");
    static QByteArray words[kWordCount];
    // The encoded words are cached on the first call and shared by every generator.
    if (words[0].isEmpty()) {
        for (int i = 0; i < kWordCount; ++i)
            words[i] = codec->fromUnicode(QString::fromUtf8(kWords[i]));
    }
    QByteArray out;
    // Extra room covers the overshoot: the loop stops only after passing `bytes`, adding a word, a
    // separator and the final line feed.
    out.reserve(int(bytes + 100));
    int lineLength = 0;
    while (out.size() < bytes) {
        const QByteArray &word = words[next() % kWordCount];
        out += word;
        lineLength += word.size();
        // For example, next() % 10 == 3 makes the limit 75, so the line breaks once it holds more
        // than 75 bytes.
        if (lineLength > 72 + int(next() % 10)) {
            out += next() % 7 == 0 ? ".\n" : "\n";
            lineLength = 0;
        } else {
            out += next() % 9 == 0 ? ", " : " ";
            lineLength += 1;
        }
    }
    out += '\n';
    return out;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool makeTree(const QString &root, int count, int folders, int size, bool withBom, bool mixedNames)
{
    static QTextCodec *codec = QTextCodec::codecForName("windows-1251");
    RussianTextGenerator generator(42);
    for (int f = 0; f < folders; ++f) {
        if (!QDir().mkpath(QStringLiteral("%1/d%2").arg(root).arg(f, 4, 10, QLatin1Char('0'))))
            return false;
    }
    for (int i = 0; i < count; ++i) {
        QByteArray content = generator.cp1251(size);
        // Cyrillic takes two bytes in UTF-8, so these files come out larger than `size`.
        if (withBom)
            content = "\xEF\xBB\xBF" + codec->toUnicode(content).toUtf8();
        // Files 2, 5, 8 and so on get .dat.
        const bool other = mixedNames && i % 3 == 2;
        // For example, i = 1234 with 100 folders gives d0034/001234.txt.
        const QString path = QStringLiteral("%1/d%2/%3.%4")
                                 .arg(root)
                                 .arg(i % folders, 4, 10, QLatin1Char('0'))
                                 .arg(i, 6, 10, QLatin1Char('0'))
                                 .arg(other ? QStringLiteral("dat") : QStringLiteral("txt"));
        if (!writeFile(path, content))
            return false;
    }
    return true;
}

bool makeBigFile(const QString &path, qint64 bytes)
{
    RussianTextGenerator generator(7);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 piece = 4 * 1024 * 1024;
    for (qint64 done = 0; done < bytes;) {
        // Each piece asks for the remaining bytes, at most 4 MiB. It can return a little more, and
        // `done` counts what was actually written.
        const QByteArray content = generator.cp1251(std::min(piece, bytes - done));
        if (file.write(content) != content.size())
            return false;
        done += content.size();
    }
    return true;
}
