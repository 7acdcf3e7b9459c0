// The content hash that the journal and undo compare is SHA-1, byte for byte the toolkit's.

#include "text/contenthash.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

class TestContentHash : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheToolkit_data();
    void sameAsTheToolkit();
    void processorExtensionsUsed();
};

void TestContentHash::sameAsTheToolkit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pieceSize");  // fed in pieces of this many bytes; 0: at once
    // Around the ends of a block (64 bytes) and of its last 8 bytes, which hold the length.
    for (const int size : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 7163, 100003}) {
        QTest::addRow("%d bytes", size) << size << 0;
        for (const int piece : {1, 7, 63, 64, 65, 1000})
            QTest::addRow("%d bytes in pieces of %d", size, piece) << size << piece;
    }
}

void TestContentHash::sameAsTheToolkit()
{
    QFETCH(int, size);
    QFETCH(int, pieceSize);
    QByteArray content(size, Qt::Uninitialized);
    quint32 seed = 2463534242u + quint32(size);
    for (int i = 0; i < size; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        content[i] = char(seed);
    }
    ContentHasher hasher;
    if (pieceSize == 0) {
        hasher.addData(content);
    } else {
        for (int at = 0; at < size; at += pieceSize)
            hasher.addData(content.constData() + at, std::min(pieceSize, size - at));
    }
    QCOMPARE(hasher.result().toHex(), QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex());
    QCOMPARE(ContentHasher::hash(content), QCryptographicHash::hash(content, QCryptographicHash::Sha1));
}

// Where the processor has the SHA extensions they are used (and so tested above), not passed by.
void TestContentHash::processorExtensionsUsed()
{
    QFile cpuInfo(QStringLiteral("/proc/cpuinfo"));
    if (!cpuInfo.open(QIODevice::ReadOnly))
        QSKIP("no /proc/cpuinfo to ask");
    const bool hasSha = cpuInfo.readAll().contains(" sha_ni");
    QCOMPARE(ContentHasher::isAccelerated(), hasSha);
}

QTEST_GUILESS_MAIN(TestContentHash)
#include "tst_contenthash.moc"
