#pragma once

#include <QByteArray>
#include <QString>

// Deterministic test data: Russian text in windows-1251 (or UTF-8), lines of about 80 characters.
class RussianTextGenerator
{
public:
    explicit RussianTextGenerator(quint32 seed = 1)
        : m_state(seed)
    {
    }
    // About `bytes` bytes of windows-1251 text, ending with a line feed.
    QByteArray cp1251(qint64 bytes);

private:
    quint32 next();
    quint32 m_state;
};

bool writeFile(const QString &path, const QByteArray &content);
// Writes `count` files of about `size` bytes, spread over `folders` folders below `root`,
// named NNNNN.txt, or NNNNN.dat for the third of them when `mixedNames` is set.
// With `withBom` each file is UTF-8 with the mark, else windows-1251.
bool makeTree(const QString &root, int count, int folders, int size, bool withBom, bool mixedNames);
// A big windows-1251 file written piece by piece, so generating it holds no copy in memory.
bool makeBigFile(const QString &path, qint64 bytes);
