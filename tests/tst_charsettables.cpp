// Every byte of the four single-byte charsets of the catalogue against the standard mapping
// tables, through the program's own codec lookup and through the whole file pipeline. The
// reference is read at run time from the C library's charmaps (Debian's `locales` package),
// so no table is copied into the test.

#include "testsupport/testsupport.h"
#include "text/charsetcodec.h"
#include "text/foreigncharsets.h"
#include "text/singlebytecharset.h"
#include "text/textfile.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <array>
#include <memory>

namespace {

const QString kCharmapDir = QStringLiteral("/usr/share/i18n/charmaps/");

// The code point of each byte as the reference gives it; -1 where it leaves the byte undefined.
using ByteTable = std::array<int, 256>;

struct Reference
{
    ByteTable table;
    QString error;  // why the reference could not be read
};

// Reads a gzip-compressed glibc charmap and keeps its one-byte lines, such as
// "<U0410>     /xc0         CYRILLIC CAPITAL LETTER A".
Reference readCharmap(const QString &fileName)
{
    Reference reference;
    reference.table.fill(-1);
    const QString path = kCharmapDir + fileName;
    if (!QFile::exists(path)) {
        reference.error = path + QLatin1String(" is missing: install Debian's locales package");
        return reference;
    }
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    if (!gzip.waitForFinished(60000) || gzip.exitCode() != 0) {
        reference.error = QLatin1String("gzip could not read ") + path;
        return reference;
    }
    const QString text = QString::fromLatin1(gzip.readAllStandardOutput());
    static const QRegularExpression line(QStringLiteral("^<U([0-9A-Fa-f]{4,8})>\\s+/x([0-9A-Fa-f]{2})(?=\\s|$)"),
                                         QRegularExpression::MultilineOption);
    int lines = 0;
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int byte = match.captured(2).toInt(nullptr, 16);
        const int codePoint = match.captured(1).toInt(nullptr, 16);
        if (reference.table[size_t(byte)] != -1 && reference.table[size_t(byte)] != codePoint) {
            reference.error = QStringLiteral("%1 maps byte %2 twice").arg(fileName).arg(byte, 2, 16);
            return reference;
        }
        reference.table[size_t(byte)] = codePoint;
        ++lines;
    }
    if (lines < 128)
        reference.error = QStringLiteral("%1 holds only %2 one-byte lines").arg(fileName).arg(lines);
    return reference;
}

QByteArray allBytes()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    return bytes;
}

QString hex(int value, int digits = 4)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// The text the reference expects for all 256 bytes; an undefined byte stands for whatever the
// program's codec makes of it (it only has to come back as itself).
QString expectedText(const ByteTable &table, QTextCodec *codec)
{
    QString text;
    for (int byte = 0; byte < 256; ++byte) {
        if (table[size_t(byte)] >= 0)
            text += QChar(table[size_t(byte)]);
        else
            text += codec->toUnicode(QByteArray(1, char(byte)));
    }
    return text;
}

// Byte -> the character the toolkit's codec gives it, where that differs from the table.
using Differences = QMap<int, int>;

// The toolkit's own codec for a charset, not the program's table codec.
QTextCodec *toolkitCodec(const QString &charset)
{
    for (const QByteArray &name : QTextCodec::availableCodecs()) {
        QTextCodec *codec = QTextCodec::codecForName(name);
        if (codec && codec->mibEnum() >= 0 &&
            (codec->name() == charset.toLatin1() || codec->aliases().contains(charset.toLatin1())))
            return codec;
    }
    return QTextCodec::codecForName(charset.toLatin1());
}

// The table's character of a byte, -1 where it has none.
int tableCodePoint(const SingleByteCharset *charset, int byte)
{
    return charset->isDefined(uchar(byte)) ? int(charset->codePoint(uchar(byte))) : -1;
}

// Runs iconv over `input` and gives its output; -c drops what it can't convert.
QString runIconv(const QString &from, const QString &to, const QByteArray &input, QByteArray &output)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-c"), QStringLiteral("-f"), from, QStringLiteral("-t"), to});
    if (!iconv.waitForStarted(30000))
        return QStringLiteral("iconv is missing");
    iconv.write(input);
    iconv.closeWriteChannel();
    if (!iconv.waitForFinished(60000))
        return QStringLiteral("iconv did not finish");
    output = iconv.readAllStandardOutput();
    return QString();
}

// iconv's character of every byte (-1 where iconv refuses the byte), from one run over all of
// them: each byte follows an "X", so that a byte iconv drops leaves two markers in a row.
QString iconvByteTable(const QString &iconvName, ByteTable &table)
{
    table.fill(-1);
    QByteArray input;
    for (int byte = 0; byte < 256; ++byte)
        input += 'X' + QByteArray(1, char(byte));
    QByteArray out;
    const QString error = runIconv(iconvName, QStringLiteral("UTF-32BE"), input, out);
    if (!error.isEmpty())
        return error;
    QVector<uint> chars;
    for (int i = 0; i + 4 <= out.size(); i += 4) {
        chars << (uint(uchar(out[i])) << 24 | uint(uchar(out[i + 1])) << 16 | uint(uchar(out[i + 2])) << 8 |
                  uchar(out[i + 3]));
    }
    int k = 0;
    for (int byte = 0; byte < 256; ++byte) {
        if (k >= chars.size() || chars[k] != 'X')
            return QStringLiteral("iconv's output is out of step at byte %1").arg(byte);
        ++k;
        // Only byte 0x58 is "X" itself; any other byte followed by a marker was dropped.
        if (k < chars.size() && (chars[k] != 'X' || byte == 'X'))
            table[size_t(byte)] = int(chars[k++]);
    }
    return QString();
}

// The byte iconv writes for every character of the Basic Multilingual Plane, -1 where it
// refuses one; surrogates are left out (no charset holds them).
QString iconvCharacterTable(const QString &iconvName, QVector<int> &bytes)
{
    bytes.fill(-1, 0x10000);
    QByteArray input;
    for (uint c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        for (const uint unit : {uint('X'), c}) {
            input += char(unit >> 24);
            input += char(unit >> 16);
            input += char(unit >> 8);
            input += char(unit);
        }
    }
    QByteArray out;
    const QString error = runIconv(QStringLiteral("UTF-32BE"), iconvName, input, out);
    if (!error.isEmpty())
        return error;
    int k = 0;
    for (uint c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (k >= out.size() || out[k] != 'X')
            return QStringLiteral("iconv's output is out of step at U+%1").arg(hex(int(c)));
        ++k;
        if (k < out.size() && (out[k] != 'X' || c == 'X'))
            bytes[int(c)] = uchar(out[k++]);
    }
    return QString();
}

}  // namespace

class TestCharsetTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void decodeEveryByte_data();
    void decodeEveryByte();
    void encodeEveryCharacter_data();
    void encodeEveryCharacter();
    void everyByteThroughTheFiles_data();
    void everyByteThroughTheFiles();
    void dosTextKeepsItsEndOfFileByte();
    void tablesAgainstToolkitAndIconv_data();
    void tablesAgainstToolkitAndIconv();
    void foreignTablesAgainstIconv_data();
    void foreignTablesAgainstIconv();

private:
    void addCharsetRows();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCharsetTables::initTestCase()
{
    testsupport::prepareApp();
}

void TestCharsetTables::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCharsetTables::cleanup()
{
    m_dir.reset();
}

void TestCharsetTables::addCharsetRows()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("charmap");

    // The catalogue's names and the glibc charmaps of the same tables (glibc keeps the
    // IBM/Microsoft code page 866 under the name IBM866, with CP866 as an alias).
    QTest::newRow("windows-1251") << "windows-1251"
                                  << "CP1251.gz";
    QTest::newRow("koi8-r") << "koi8-r"
                            << "KOI8-R.gz";
    QTest::newRow("cp866") << "cp866"
                           << "IBM866.gz";
    QTest::newRow("ISO 8859-5") << "ISO 8859-5"
                                << "ISO-8859-5.gz";
}

void TestCharsetTables::decodeEveryByte_data()
{
    addCharsetRows();
}

void TestCharsetTables::decodeEveryByte()
{
    QFETCH(QString, charset);
    QFETCH(QString, charmap);
    const Reference reference = readCharmap(charmap);
    QVERIFY2(reference.error.isEmpty(), qPrintable(reference.error));
    QTextCodec *codec = codecForCharset(charset);
    QVERIFY(codec);

    QStringList wrong;
    for (int byte = 0; byte < 256; ++byte) {
        const QByteArray one(1, char(byte));
        const QString decoded = codec->toUnicode(one);
        const int expected = reference.table[size_t(byte)];
        if (expected < 0) {
            // Undefined in the reference: whatever the codec gives must encode back to the byte.
            if (decoded.size() != 1 || codec->fromUnicode(decoded) != one)
                wrong << QStringLiteral("byte %1 (undefined) does not come back as itself").arg(hex(byte, 2));
            continue;
        }
        if (decoded.size() != 1 || decoded.at(0).unicode() != expected) {
            wrong << QStringLiteral("byte %1 decodes to U+%2, not U+%3")
                         .arg(hex(byte, 2), decoded.isEmpty() ? QStringLiteral("none") : hex(decoded.at(0).unicode()),
                              hex(expected));
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));

    // All bytes in one piece give the same as one at a time.
    QCOMPARE(codec->toUnicode(allBytes()), expectedText(reference.table, codec));
}

void TestCharsetTables::encodeEveryCharacter_data()
{
    addCharsetRows();
}

void TestCharsetTables::encodeEveryCharacter()
{
    QFETCH(QString, charset);
    QFETCH(QString, charmap);
    const Reference reference = readCharmap(charmap);
    QVERIFY2(reference.error.isEmpty(), qPrintable(reference.error));
    QTextCodec *codec = codecForCharset(charset);
    QVERIFY(codec);

    QStringList wrong;
    for (int byte = 0; byte < 256; ++byte) {
        const int codePoint = reference.table[size_t(byte)];
        if (codePoint < 0)
            continue;
        const QByteArray encoded = codec->fromUnicode(QString(QChar(codePoint)));
        if (encoded != QByteArray(1, char(byte))) {
            wrong << QStringLiteral("U+%1 encodes to %2, not %3")
                         .arg(hex(codePoint), QString::fromLatin1(encoded.toHex()), hex(byte, 2));
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
    QCOMPARE(codec->fromUnicode(expectedText(reference.table, codec)), allBytes());
}

void TestCharsetTables::everyByteThroughTheFiles_data()
{
    addCharsetRows();
}

void TestCharsetTables::everyByteThroughTheFiles()
{
    QFETCH(QString, charset);
    QFETCH(QString, charmap);
    const Reference reference = readCharmap(charmap);
    QVERIFY2(reference.error.isEmpty(), qPrintable(reference.error));
    const QString expected = expectedText(reference.table, codecForCharset(charset));

    // Decoding: a file of all 256 bytes reads as the reference's characters.
    const QString source = m_dir->filePath(QStringLiteral("all-bytes.txt"));
    QVERIFY(testsupport::writeBytes(source, allBytes()));
    const TextFileReadResult read = readTextFile(source, charset);
    QVERIFY2(read.ok, qPrintable(read.errorString));
    QCOMPARE(read.text.size(), 256);
    for (int byte = 0; byte < 256; ++byte) {
        QVERIFY2(
            read.text.at(byte) == expected.at(byte),
            qPrintable(QStringLiteral("byte %1 read as U+%2, expected U+%3")
                           .arg(hex(byte, 2), hex(read.text.at(byte).unicode()), hex(expected.at(byte).unicode()))));
    }

    // Encoding: the reference's characters write as the 256 bytes, in place over the source.
    const QString target = m_dir->filePath(QStringLiteral("written.txt"));
    QVERIFY(writeTextFile(target, expected, charset, false).ok);
    QCOMPARE(testsupport::readBytes(target), allBytes());

    // A recode to UTF-8 and back, as the batch does it, gives the UTF-8 of the reference's
    // characters and then the original bytes.
    QVERIFY(writeTextFile(source, read.text, QStringLiteral("utf-8"), false).ok);
    QCOMPARE(testsupport::readBytes(source), expected.toUtf8());
    const TextFileReadResult utf8 = readTextFile(source, QStringLiteral("utf-8"));
    QVERIFY(utf8.ok);
    QVERIFY(writeTextFile(source, utf8.text, charset, false).ok);
    QCOMPARE(testsupport::readBytes(source), allBytes());
}

void TestCharsetTables::dosTextKeepsItsEndOfFileByte()
{
    // "Привет", CR LF and the DOS end-of-file byte 0x1A, recoded cp866 -> utf-8.
    const QString path = m_dir->filePath(QStringLiteral("dos.txt"));
    QVERIFY(testsupport::writeBytes(path, QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2\r\n\x1A", 9)));
    const TextFileReadResult read = readTextFile(path, QStringLiteral("cp866"));
    QVERIFY(read.ok);
    QVERIFY(writeTextFile(path, read.text, QStringLiteral("utf-8"), false).ok);
    QCOMPARE(testsupport::readBytes(path), QStringLiteral("Привет\r\n").toUtf8() + QByteArray("\x1A", 1));
}

void TestCharsetTables::foreignTablesAgainstIconv_data()
{
    QTest::addColumn<int>("index");  // in kForeignCharsets
    QTest::addColumn<QString>("iconvName");
    const QHash<QString, QString> iconvNames = {
        {QStringLiteral("windows-1252"), QStringLiteral("CP1252")},
        {QStringLiteral("ISO 8859-1"), QStringLiteral("ISO-8859-1")},
        {QStringLiteral("windows-1250"), QStringLiteral("CP1250")},
        {QStringLiteral("ISO 8859-2"), QStringLiteral("ISO-8859-2")},
        {QStringLiteral("windows-1253"), QStringLiteral("CP1253")},
        {QStringLiteral("ISO 8859-7"), QStringLiteral("ISO-8859-7")},
        {QStringLiteral("windows-1255"), QStringLiteral("CP1255")},
        {QStringLiteral("ISO 8859-8"), QStringLiteral("ISO-8859-8")},
        {QStringLiteral("MacCyrillic"), QStringLiteral("MAC-CYRILLIC")},
        {QStringLiteral("KOI8-U"), QStringLiteral("KOI8-U")},
        {QStringLiteral("cp1125"), QStringLiteral("CP1125")},
        {QStringLiteral("IBM855"), QStringLiteral("IBM855")},
    };
    for (int i = 0; i < kForeignCharsetCount; ++i) {
        const QString name = QString::fromLatin1(kForeignCharsets[i].name);
        QVERIFY2(iconvNames.contains(name), qPrintable(name));
        QTest::newRow(kForeignCharsets[i].name) << i << iconvNames.value(name);
    }
}

// The charsets the detector weighs but doesn't recode read every byte as the system's converter
// does, so that "похоже на MacCyrillic" is said of what MacCyrillic text really holds.
void TestCharsetTables::foreignTablesAgainstIconv()
{
    QFETCH(int, index);
    QFETCH(QString, iconvName);
    ByteTable iconvTable;
    const QString iconvError = iconvByteTable(iconvName, iconvTable);
    QVERIFY2(iconvError.isEmpty(), qPrintable(iconvError));
    QStringList wrong;
    for (int byte = 0x80; byte < 256; ++byte) {
        const char16_t c = kForeignCharsets[index].upperHalf[byte - 0x80];
        const int ours = c == 0xFFFD ? -1 : int(c);
        if (ours != iconvTable[size_t(byte)])
            wrong << QStringLiteral("byte %1: table %2, iconv %3")
                         .arg(byte, 2, 16)
                         .arg(ours, 0, 16)
                         .arg(iconvTable[size_t(byte)], 0, 16);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
}

void TestCharsetTables::tablesAgainstToolkitAndIconv_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("iconvName");
    // Where the toolkit's codec differs from the table, byte by byte (the character it gives),
    // and why the table is right.
    QTest::addColumn<Differences>("toolkitDiffers");

    // windows-1251 has no character at 0x98: Microsoft's table and the C library's leave it out.
    // The toolkit makes it U+0098, a C1 control that no windows-1251 text holds.
    QTest::newRow("windows-1251") << "windows-1251"
                                  << "CP1251" << Differences{{0x98, 0x98}};
    QTest::newRow("koi8-r") << "koi8-r"
                            << "KOI8-R" << Differences();
    // The toolkit's back end may give cp866 IBM's control-code convention, which rotates 0x1A,
    // 0x1C and 0x7F; a DOS text's end-of-file byte 0x1A is SUBSTITUTE (U+001A) in the standard
    // table and in every DOS text. Where the back end keeps the standard table, nothing differs.
    Differences ibm;
    QTextCodec *qtCp866 = toolkitCodec(QStringLiteral("cp866"));
    if (qtCp866 && qtCp866->toUnicode(QByteArray("\x1A", 1)) != QString(QChar(0x1A)))
        ibm = {{0x1A, 0x1C}, {0x1C, 0x7F}, {0x7F, 0x1A}};
    QTest::newRow("cp866") << "cp866"
                           << "CP866" << ibm;
    QTest::newRow("ISO 8859-5") << "ISO 8859-5"
                                << "ISO-8859-5" << Differences();
}

void TestCharsetTables::tablesAgainstToolkitAndIconv()
{
    QFETCH(QString, charset);
    QFETCH(QString, iconvName);
    QFETCH(Differences, toolkitDiffers);
    const SingleByteCharset *table = SingleByteCharset::forName(charset);
    QVERIFY(table);
    QTextCodec *toolkit = toolkitCodec(charset);
    QVERIFY(toolkit);
    QVERIFY(toolkit != codecForCharset(charset));

    // Every byte: the table, the toolkit and iconv.
    ByteTable iconvTable;
    const QString iconvError = iconvByteTable(iconvName, iconvTable);
    QVERIFY2(iconvError.isEmpty(), qPrintable(iconvError));
    QStringList wrong;
    for (int byte = 0; byte < 256; ++byte) {
        const int ours = tableCodePoint(table, byte);
        if (ours != iconvTable[size_t(byte)]) {
            wrong << QStringLiteral("byte %1: table %2, iconv %3")
                         .arg(hex(byte, 2))
                         .arg(ours)
                         .arg(iconvTable[size_t(byte)]);
        }
        const QString theirs = toolkit->toUnicode(QByteArray(1, char(byte)));
        const int expected = toolkitDiffers.value(byte, ours);
        if (theirs.size() != 1 || theirs.at(0).unicode() != expected) {
            wrong << QStringLiteral("byte %1: table %2, toolkit U+%3")
                         .arg(hex(byte, 2))
                         .arg(ours)
                         .arg(theirs.isEmpty() ? QStringLiteral("none") : hex(theirs.at(0).unicode()));
        }
        // The UTF-8 the table gives a byte is its character's.
        const QByteArray utf8(table->utf8(uchar(byte)), table->utf8Length(uchar(byte)));
        if (utf8 != (ours < 0 ? QByteArray() : QString(QChar(ours)).toUtf8()))
            wrong << QStringLiteral("byte %1: wrong UTF-8").arg(hex(byte, 2));
    }

    // Every character of the Basic Multilingual Plane: the table's byte, the toolkit's and iconv's.
    QVector<int> iconvBytes;
    const QString iconvCharError = iconvCharacterTable(iconvName, iconvBytes);
    QVERIFY2(iconvCharError.isEmpty(), qPrintable(iconvCharError));
    QHash<int, int> toolkitBytesDiffer;  // character -> the toolkit's byte where they differ
    for (auto it = toolkitDiffers.cbegin(); it != toolkitDiffers.cend(); ++it)
        toolkitBytesDiffer.insert(it.value(), it.key());
    for (uint c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const int ours = table->byteFor(c);
        if (ours != iconvBytes[int(c)])
            wrong << QStringLiteral("U+%1: table %2, iconv %3").arg(hex(int(c))).arg(ours).arg(iconvBytes[int(c)]);
        QTextCodec::ConverterState state;
        const QChar one(c);
        const QByteArray theirs = toolkit->fromUnicode(&one, 1, &state);
        const int toolkitByte = state.invalidChars == 0 && theirs.size() == 1 ? uchar(theirs[0]) : -1;
        const int expected = toolkitBytesDiffer.value(int(c), ours);
        if (toolkitByte != expected)
            wrong << QStringLiteral("U+%1: table %2, toolkit %3").arg(hex(int(c))).arg(ours).arg(toolkitByte);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
}

QTEST_GUILESS_MAIN(TestCharsetTables)
#include "tst_charsettables.moc"
