#include "text/charsetcodec.h"
#include "text/charsetdetector.h"

#include "testsupport/testsupport.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <sys/stat.h>

using testsupport::writeBytes;

namespace {

const QString kShort = QStringLiteral("Привет, мир");  // 11 bytes in a single-byte charset
const QString kRussian =
    QStringLiteral("В начале было слово, и слово было у Бога. Съешь же ещё этих мягких французских булок да выпей чаю. "
                   "Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства.");
const QString kUkrainian =
    QStringLiteral("Ще не вмерла України і слава, і воля, ще нам, браття молодії, усміхнеться доля. Згинуть наші "
                   "вороженьки, як роса на сонці; запануєм і ми, браття, у своїй сторонці. Ґанок і ґудзик.");
const QString kBelarusian =
    QStringLiteral("Беларусь — краіна ва Усходняй Еўропе. Мы, беларусы, мірныя людзі, сэрцам адданыя роднай зямлі, "
                   "шчыра сябруем, сілы гартуем мы ў працавітай, вольнай сям’і.");
const QString kBulgarian =
    QStringLiteral("Българският език е индоевропейски език от групата на южнославянските езици. Той е официалният "
                   "език на Република България и един от официалните езици на Европейския съюз.");
const QString kSerbian =
    QStringLiteral("Србија је држава у југоисточној Европи. Њена престоница је Београд, а највећи градови су Нови "
                   "Сад и Ниш. Љубав према ђацима и учењу је стара; џеп и ћуприја су њихове речи.");

QByteArray encoded(const QString &text, const QString &charset)
{
    return codecForCharset(charset)->fromUnicode(text);
}

}  // namespace

class TestCharsetDetector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::prepareApp(); }

    void detectsTheCharset_data();
    void detectsTheCharset();
    void utf8();
    void utf8_data();
    void asciiAndBinary_data();
    void asciiAndBinary();
    void garbageIsNotConfident_data();
    void garbageIsNotConfident();
    void fileDetection();
    void fileDetectionRefusesSpecialFiles();
};

void TestCharsetDetector::detectsTheCharset_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("charset");
    for (const char *charset : {"windows-1251", "koi8-r", "cp866", "ISO 8859-5", "utf-8"}) {
        QTest::addRow("short %s", charset) << kShort << charset;
        QTest::addRow("long %s", charset) << kRussian << charset;
        QTest::addRow("capitals %s", charset) << kRussian.toUpper() << charset;
    }
    // Languages whose letters Russian lacks, in the charset their texts are usually saved in.
    QTest::newRow("Ukrainian") << kUkrainian << "windows-1251";
    QTest::newRow("Belarusian") << kBelarusian << "windows-1251";
    QTest::newRow("Bulgarian") << kBulgarian << "windows-1251";
    QTest::newRow("Serbian") << kSerbian << "windows-1251";
    // "яю" is FF FE, the UTF-16 byte-order mark; a text that begins with it is still text.
    QTest::newRow("1251 starting with яю") << QStringLiteral("яют, что так и было") << "windows-1251";
    // Source code with a Russian comment: mostly ASCII.
    QTest::newRow("code line") << QStringLiteral("    return parse(input, &error);  // разбор строки") << "koi8-r";
}

void TestCharsetDetector::detectsTheCharset()
{
    QFETCH(QString, text);
    QFETCH(QString, charset);
    const QByteArray bytes = encoded(text, charset);
    QVERIFY(!bytes.contains('?'));  // the sample is representable
    const CharsetDetection d = detectCharset(bytes);
    QCOMPARE(d.charset, charset);
    QVERIFY(!d.isAscii);
    QVERIFY(!d.isBinary);
    QVERIFY(d.confident);
    QVERIFY(d.confidence > 0.99);
    QCOMPARE(d.candidates.first().charset, charset);
    if (charset != QLatin1String("utf-8")) {
        QCOMPARE(d.candidates.size(), 4);
        for (int i = 1; i < d.candidates.size(); ++i)
            QVERIFY(d.candidates.at(i - 1).score >= d.candidates.at(i).score);
    }
}

void TestCharsetDetector::utf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("charset");
    QTest::newRow("with BOM") << QByteArray("\xEF\xBB\xBF") + kRussian.toUtf8() << "utf-8";
    QTest::newRow("one accented Latin letter") << QString::fromUtf8("café au lait").toUtf8() << "utf-8";
    QTest::newRow("only a dash") << QStringLiteral("a — b").toUtf8() << "utf-8";
    // Three-byte sequences only: no Cyrillic at all, still UTF-8.
    QTest::newRow("Chinese") << QStringLiteral("我们都是中国人，今天天气很好。").toUtf8() << "utf-8";
    QTest::newRow("Japanese") << QStringLiteral("これは日本語のテキストです。").toUtf8() << "utf-8";
    // A cp866 word that happens to be valid UTF-8 (E0 A0 A4, a Samaritan letter).
    QTest::newRow("cp866 valid as UTF-8") << encoded(QStringLiteral("рад"), "cp866") << "cp866";
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") + encoded(kShort, "koi8-r") << "koi8-r";
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") + encoded(kShort, "cp866") << "cp866";
}

void TestCharsetDetector::utf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, charset);
    QCOMPARE(detectCharset(bytes).charset, charset);
}

void TestCharsetDetector::asciiAndBinary_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<bool>("binary");
    QTest::newRow("empty") << QByteArray() << true << false;
    QTest::newRow("ASCII") << QByteArray("int main() { return 0; }\n") << true << false;
    QTest::newRow("ASCII with controls") << QByteArray("a\tb\r\n\x1A") << true << false;
    QTest::newRow("NUL at the end") << encoded(kRussian, "windows-1251") + QByteArray(1, '\0') << false << true;
    QTest::newRow("UTF-16LE with BOM") << QByteArray("\xFF\xFE") +
            QByteArray(reinterpret_cast<const char *>(kRussian.utf16()), kRussian.size() * 2)
                                       << false << true;
    // No NUL at all: one Cyrillic word in UTF-16 with its mark.
    const QString word = QStringLiteral("Привет");
    QByteArray utf16be("\xFE\xFF");
    for (QChar c : word)
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    QTest::newRow("UTF-16BE word, no NUL") << utf16be << false << true;
    QTest::newRow("UTF-32 BOM") << QByteArray("\x00\x00\xFE\xFF\x00\x00\x04\x1F", 8) << false << true;
}

void TestCharsetDetector::asciiAndBinary()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ascii);
    QFETCH(bool, binary);
    const CharsetDetection d = detectCharset(bytes);
    QCOMPARE(d.isAscii, ascii);
    QCOMPARE(d.isBinary, binary);
    QVERIFY(d.charset.isEmpty());
    QVERIFY(d.candidates.isEmpty());
    QVERIFY(d.confident);
}

void TestCharsetDetector::garbageIsNotConfident_data()
{
    QTest::addColumn<QByteArray>("bytes");
    quint32 seed = 12345;
    QByteArray random(4096, Qt::Uninitialized);
    for (char &c : random) {
        seed = seed * 1664525u + 1013904223u;
        c = char(1 + (seed >> 24) % 255);
    }
    QTest::newRow("random bytes") << random;
    QByteArray highBytes;
    for (int i = 0; i < 64; ++i)
        highBytes.append(char(0x80 + (i * 37) % 128));
    QTest::newRow("high bytes in a row") << highBytes;
    // One letter among figures says too little to act on.
    QTest::newRow("one letter") << encoded(QStringLiteral("3.1.6 ж 12.4"), "windows-1251");
    // A UTF-8 text spoilt by one windows-1251 letter is no longer UTF-8, and no single-byte
    // reading of it is plausible.
    QTest::newRow("UTF-8 and one 1251 byte") << kRussian.toUtf8() + encoded(QStringLiteral(" ж"), "windows-1251");
    // Halves in two charsets, a few kilobytes each: no answer is right for the whole.
    const QString longer = kRussian.repeated(12);
    QTest::newRow("1251 and koi8-r halves") << encoded(longer, "windows-1251") + encoded(longer, "koi8-r");
}

void TestCharsetDetector::garbageIsNotConfident()
{
    QFETCH(QByteArray, bytes);
    const CharsetDetection d = detectCharset(bytes);
    QVERIFY(!d.isBinary);
    QVERIFY2(!d.confident, qPrintable(d.charset));
    QVERIFY(d.confidence < 1.0 || d.candidates.size() == 4);
}

void TestCharsetDetector::fileDetection()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A long English header hides the Cyrillic text behind the prefix.
    const QString headed = dir.filePath("headed.txt");
    QByteArray header;
    while (header.size() < 3 * kCharsetDetectionPrefix)
        header += "This line is plain ASCII and says nothing about the charset.\n";
    QVERIFY(writeBytes(headed, header + encoded(kRussian, "cp866")));
    FileCharsetDetection f = detectFileCharset(headed);
    QVERIFY(f.ok);
    QCOMPARE(f.detection.charset, QStringLiteral("cp866"));

    // A prefix may end inside a UTF-8 sequence: still UTF-8.
    const QString big = dir.filePath("big.txt");
    QByteArray utf8;
    while (utf8.size() < 2 * kCharsetDetectionPrefix)
        utf8 += kRussian.toUtf8();
    while (uchar(utf8.at(kCharsetDetectionPrefix - 1)) < 0xC0)  // cut after a lead byte
        utf8.prepend('x');
    QVERIFY(writeBytes(big, utf8));
    f = detectFileCharset(big);
    QVERIFY(f.ok);
    QCOMPARE(f.detection.charset, QStringLiteral("utf-8"));

    const QString ascii = dir.filePath("ascii.txt");
    QVERIFY(writeBytes(ascii, header));
    f = detectFileCharset(ascii);
    QVERIFY(f.ok);
    QVERIFY(f.detection.isAscii);

    f = detectFileCharset(dir.filePath("missing.txt"));
    QVERIFY(!f.ok);
    QVERIFY(!f.errorString.isEmpty());
}

void TestCharsetDetector::fileDetectionRefusesSpecialFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // Opening a FIFO would wait for a writer for ever; it is refused instead.
    const FileCharsetDetection f = detectFileCharset(fifo);
    QVERIFY(!f.ok);
    QVERIFY(!f.errorString.isEmpty());
    const FileCharsetDetection device = detectFileCharset(QStringLiteral("/dev/zero"));
    QVERIFY(!device.ok);
}

QTEST_GUILESS_MAIN(TestCharsetDetector)
#include "tst_charsetdetector.moc"
