// The text services convert exactly or say what they lost: which byte or character, where, and
// how many.

#include "testsupport/testsupport.h"
#include "text/byterecoder.h"
#include "text/conversion.h"
#include "text/lookalikes.h"
#include "text/singlebytecharset.h"
#include "text/textfile.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

namespace {

// Source bytes for the rows are made by the toolkit's own codec for the named charset, not by the
// services under test.
QByteArray encoded(const QString &text, const char *charset)
{
    return QTextCodec::codecForName(charset)->fromUnicode(text);
}

// The sample has both a CRLF and an LF line end, so the rows that recode it also show that line
// ends come through unchanged.
const QString kRussian = QStringLiteral("Съешь же ещё этих булок\r\nда выпей чаю\n");

}  // namespace

// Registers the Outcome enum so it can be a data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(ContentRecodeResult::Outcome)

class TestExactRecode : public QObject
{
    Q_OBJECT

private slots:
    void recodeContent_data();
    void recodeContent();
    void everySingleByteTargetCountsWhatItLacks_data();
    void everySingleByteTargetCountsWhatItLacks();
    void invalidUtf8FoundWhereTheDecoderFindsIt_data();
    void invalidUtf8FoundWhereTheDecoderFindsIt();
    void lookAlikes_data();
    void lookAlikes();
    void readAndWriteCountTheirLosses();
    void piecesMayEndAnywhere_data();
    void piecesMayEndAnywhere();
    void longTextsToUtf8_data();
    void longTextsToUtf8();
};

// A Changed row gives the new bytes and no reason. A Refused row gives the reason and no bytes. An
// Unchanged row gives neither.
void TestExactRecode::recodeContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("lookAlikes");
    QTest::addColumn<ContentRecodeResult::Outcome>("outcome");
    QTest::addColumn<QByteArray>("bytes");  // the new content, when changed
    QTest::addColumn<QString>("reason");  // when refused

    const auto changed = ContentRecodeResult::Changed;
    const auto unchanged = ContentRecodeResult::Unchanged;
    const auto refused = ContentRecodeResult::Refused;
    // The UTF-8 byte order mark, used to build the marked inputs and the expected "utf-8 (BOM)"
    // output.
    const QByteArray mark("\xEF\xBB\xBF");

    QTest::newRow("windows-1251 to utf-8") << encoded(kRussian, "windows-1251") << "windows-1251"
                                           << "utf-8" << false << changed << kRussian.toUtf8() << QString();
    // A "utf-8 (BOM)" target differs from plain utf-8 only by the mark, so adding the mark counts
    // as a change.
    QTest::newRow("utf-8 to utf-8 (BOM)") << kRussian.toUtf8() << "utf-8"
                                          << "utf-8 (BOM)" << false << changed << mark + kRussian.toUtf8() << QString();
    // In the other direction, dropping the mark alone is also a change.
    QTest::newRow("marked utf-8 to utf-8 drops the mark")
        << mark + kRussian.toUtf8() << "utf-8"
        << "utf-8" << false << changed << kRussian.toUtf8() << QString();
    // Pure ASCII is the same bytes in both charsets, so nothing is written even though the
    // charsets differ.
    QTest::newRow("ASCII only") << QByteArray("plain text\r\n") << "windows-1251"
                                << "koi8-r" << false << unchanged << QByteArray() << QString();
    QTest::newRow("same charset") << encoded(kRussian, "koi8-r") << "koi8-r"
                                  << "koi8-r" << false << unchanged << QByteArray() << QString();
    // The content already carries the mark the target asks for, so it stays unchanged.
    QTest::newRow("marked utf-8 to utf-8 (BOM)") << mark + kRussian.toUtf8() << "utf-8"
                                                 << "utf-8 (BOM)" << false << unchanged << QByteArray() << QString();
    // Empty content is unchanged rather than refused, and it gives no reason.
    QTest::newRow("empty") << QByteArray() << "cp866"
                           << "utf-8" << false << unchanged << QByteArray() << QString();

    // Lossy targets.
    QTest::newRow("euro sign in koi8-r")
        << QStringLiteral("цена\n10 € и 5 €\n").toUtf8() << "utf-8"
        << "koi8-r" << false << refused << QByteArray()
        << QStringLiteral("символов, которых нет в кодировке koi8-r: 2, первый — «€» (U+20AC) в строке 2, столбце 4");
    // The mark takes no column and the four-byte emoji counts as one: in "ab😀" the emoji is at
    // column 3. Look-alikes are on but emoji have none, so the reason ends by saying so.
    QTest::newRow("emoji after a marked start")
        << mark + QStringLiteral("ab😀c😀").toUtf8() << "utf-8"
        << "cp866" << true << refused << QByteArray()
        << QStringLiteral("символов, которых нет в кодировке cp866: 2, первый — "
                          "«😀» (U+1F600) в строке 1, столбце 3 (похожей "
                          "замены для них нет)");
    // windows-1251 leaves 0x98 undefined, whatever the toolkit's table makes of it.
    QTest::newRow("undefined 0x98 in a windows-1251 source")
        << QByteArray("\xc0\n\xc0\x98\x98") << "windows-1251"
        << "utf-8" << false << refused << QByteArray()
        << QStringLiteral("байтов, недопустимых в кодировке windows-1251: 2, первый — 0x98 в строке 2, столбце 2");
    // A control character with no visible form is named by its code point alone, without the
    // quoted glyph the euro row shows.
    QTest::newRow("U+0098 into windows-1251") << QByteArray("Я\n\xc2\x98") << "utf-8"
                                              << "windows-1251" << false << refused << QByteArray()
                                              << QStringLiteral("символов, которых нет в кодировке windows-1251: 1, "
                                                                "первый — U+0098 в строке 2, столбце 1");

    // Invalid sources: a windows-1251 file taken for utf-8, a sequence cut off at the end.
    QTest::newRow("windows-1251 read as utf-8")
        << QByteArray("ok\nok ") + encoded(QStringLiteral("Привет"), "windows-1251") << "utf-8"
        << "windows-1251" << false << refused << QByteArray()
        << QStringLiteral("байтов, недопустимых в кодировке utf-8: 6, первый — 0xCF в строке 2, столбце 4");
    QTest::newRow("cut sequence at the end") << QByteArray("Я\n\xd0", 4) << "utf-8"
                                             << "koi8-r" << false << refused << QByteArray()
                                             << QStringLiteral("байтов, недопустимых в кодировке utf-8: 1, первый "
                                                               "— 0xD0 в строке 2, столбце 1");
    // Columns count characters, not bytes or UTF-16 units: the emoji takes four bytes and two
    // units but one column, so 0xFF is at column 2.
    QTest::newRow("four-byte character before the offender is one column")
        << QByteArray("😀\xff") << "utf-8"
        << "utf-8" << false << refused << QByteArray()
        << QStringLiteral("байтов, недопустимых в кодировке utf-8: 1, первый — 0xFF в строке 1, столбце 2");

    // Not text at all.
    QTest::newRow("NUL byte") << QByteArray("text\0more", 9) << "windows-1251"
                              << "utf-8" << false << refused << QByteArray()
                              << QStringLiteral("это двоичный файл, а не текст: нулевой байт по смещению 4");
    // The UTF-16 mark refuses the content whatever source charset is declared, here windows-1251.
    QTest::newRow("UTF-16 LE mark") << QByteArray("\xff\xfe\x1f\x04", 4) << "windows-1251"
                                    << "utf-8" << false << refused << QByteArray()
                                    << QStringLiteral("файл в кодировке UTF-16 (начинается с метки FF FE), это не "
                                                      "текст в кодировках программы");
    QTest::newRow("UTF-16 BE mark") << QByteArray("\xfe\xff\x04\x1f", 4) << "koi8-r"
                                    << "utf-8" << false << refused << QByteArray()
                                    << QStringLiteral("файл в кодировке UTF-16 (начинается с метки FE FF), это не "
                                                      "текст в кодировках программы");
    // FF FE 00 00 starts with the UTF-16 LE mark, yet the reason says UTF-32, so the longer mark
    // must be recognised first.
    QTest::newRow("UTF-32 LE mark") << QByteArray("\xff\xfe\0\0\x1f\x04\0\0", 8) << "utf-8"
                                    << "cp866" << false << refused << QByteArray()
                                    << QStringLiteral("файл в кодировке UTF-32 (начинается с метки FF FE 00 00), это "
                                                      "не текст в кодировках программы");
    QTest::newRow("UTF-32 BE mark") << QByteArray("\0\0\xfe\xff\0\0\x04\x1f", 8) << "utf-8"
                                    << "cp866" << false << refused << QByteArray()
                                    << QStringLiteral("файл в кодировке UTF-32 (начинается с метки 00 00 FE FF), "
                                                      "это не текст в кодировках программы");

    // Look-alikes, only when asked for.
    const QString typographic = QStringLiteral("«Київ» — №1, 5 €…\n");
    // Seven characters are missing from koi8-r: «, ї, », —, №, € and …. The first of them, «, is
    // reported at column 1.
    QTest::newRow("look-alikes off") << typographic.toUtf8() << "utf-8"
                                     << "koi8-r" << false << refused << QByteArray()
                                     << QStringLiteral("символов, которых нет в кодировке koi8-r: 7, первый — ««» "
                                                       "(U+00AB) в строке 1, столбце 1");
    // Each missing character is replaced: « and » become ", ї becomes и, — becomes -, № becomes N,
    // € becomes EUR and … becomes "...". That gives the 7 substitutions counted below.
    QTest::newRow("look-alikes on") << typographic.toUtf8() << "utf-8"
                                    << "koi8-r" << true << changed
                                    << encoded(QStringLiteral("\"Киив\" - N1, 5 EUR...\n"), "koi8-r") << QString();
}

void TestExactRecode::recodeContent()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, lookAlikes);
    QFETCH(ContentRecodeResult::Outcome, outcome);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    // The leading :: reaches the free function, which the slot of the same name would otherwise
    // hide.
    const ContentRecodeResult result = ::recodeContent(content, from, to, lookAlikes);
    // The reason is compared first, so a wrong row fails showing the message it produced.
    QCOMPARE(result.reason, reason);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.bytes, bytes);
    // Of the rows with look-alikes on, only the typographic one ends Changed, and it replaces 7
    // characters.
    if (outcome == ContentRecodeResult::Changed && lookAlikes)
        QCOMPARE(result.lookAlikes, qint64(7));
}

void TestExactRecode::everySingleByteTargetCountsWhatItLacks_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("lacking");  // characters the charset has no byte for
    QTest::newRow("windows-1251") << "windows-1251" << QStringLiteral("😀ї⁂");  // ї is there, ⁂ and 😀 not
    QTest::newRow("koi8-r") << "koi8-r" << QStringLiteral("€«№");
    QTest::newRow("cp866") << "cp866" << QStringLiteral("€«—");
    QTest::newRow("ISO 8859-5") << "ISO 8859-5" << QStringLiteral("€«ґ");
}

void TestExactRecode::everySingleByteTargetCountsWhatItLacks()
{
    // The codec behind each name must report every character it can't write; the batch relies on
    // that count instead of looking at every character itself.
    QFETCH(QString, charset);
    QFETCH(QString, lacking);
    const EncodedText result = encodeText(QStringLiteral("Да ") + lacking, charset);
    QVERIFY(result.ok);
    // windows-1251 has ї, so only two of its row's three characters are lacking. Every other
    // charset lacks all three.
    const int expected = charset == "windows-1251" ? 2 : 3;
    QCOMPARE(result.unmappable.count, qint64(expected));
    QCOMPARE(result.unmappable.line, qint64(1));
    QCOMPARE(result.unmappable.column, qint64(4));
    // Each lacking character is written as one '?', and the prefix has none, so the '?' count
    // equals the unmappable count.
    QCOMPARE(result.bytes.count('?'), expected);
}

void TestExactRecode::invalidUtf8FoundWhereTheDecoderFindsIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("count");  // as the toolkit's decoder counts: one per byte it drops
    QTest::addColumn<uint>("first");
    QTest::addColumn<qint64>("column");

    // After "ab" the stray byte is the third character.
    QTest::newRow("stray continuation") << QByteArray("ab\x80") << qint64(1) << 0x80u << qint64(3);
    // The overlong pair is rejected as a whole, so both bytes count and the first, 0xC0, is
    // reported.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << qint64(2) << 0xC0u << qint64(1);
    // "я" takes two bytes but one column, so the encoded surrogate starts at column 2 and all
    // three of its bytes count.
    QTest::newRow("encoded surrogate") << QByteArray("я\xed\xa0\x80") << qint64(3) << 0xEDu << qint64(2);
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << qint64(4) << 0xF4u << qint64(1);
    // The letter cuts the three-byte sequence after two bytes. Those two count, and "y" itself
    // decodes normally.
    QTest::newRow("cut by a letter") << QByteArray("x\xe0\xa0y") << qint64(2) << 0xE0u << qint64(2);
    // EF BF BE decodes to a noncharacter that is still valid and takes column 1, so only 0xFE at
    // column 2 counts.
    QTest::newRow("noncharacter is valid, the byte after is not")
        << QByteArray("\xef\xbf\xbe\xfe") << qint64(1) << 0xFEu << qint64(2);
}

void TestExactRecode::invalidUtf8FoundWhereTheDecoderFindsIt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, count);
    QFETCH(uint, first);
    QFETCH(qint64, column);
    const DecodedText result = decodeBytes(bytes, QStringLiteral("utf-8"));
    QCOMPARE(result.invalid.count, count);
    QCOMPARE(result.invalid.first, first);
    QCOMPARE(result.invalid.line, qint64(1));
    QCOMPARE(result.invalid.column, column);
    // Each dropped byte becomes one replacement character, so their number equals the count.
    QCOMPARE(result.text.count(QChar::ReplacementCharacter), int(count));
}

void TestExactRecode::lookAlikes_data()
{
    QTest::addColumn<uint>("character");
    QTest::addColumn<QString>("alike");
    QTest::newRow("«") << 0xABu << "\"";
    QTest::newRow("„") << 0x201Eu << "\"";
    QTest::newRow("—") << 0x2014u << "-";
    QTest::newRow("…") << 0x2026u << "...";
    QTest::newRow("№") << 0x2116u << "N";
    QTest::newRow("€") << 0x20ACu << "EUR";
    QTest::newRow("‰") << 0x2030u << "%o";
    QTest::newRow("Ukrainian і") << 0x456u << QStringLiteral("и");
    QTest::newRow("Ukrainian Ґ") << 0x490u << QStringLiteral("Г");
    QTest::newRow("Belarusian ў") << 0x45Eu << QStringLiteral("у");
    QTest::newRow("é") << 0xE9u << "e";
    QTest::newRow("box line") << 0x2550u << "=";
    QTest::newRow("box cross") << 0x253Cu << "+";
    // An empty string means the character has no look-alike.
    QTest::newRow("emoji has none") << 0x1F600u << "";
    QTest::newRow("CJK has none") << 0x4E2Du << "";
    QTest::newRow("ø has none") << 0xF8u << "";
}

void TestExactRecode::lookAlikes()
{
    QFETCH(uint, character);
    QFETCH(QString, alike);
    QCOMPARE(lookAlikeFor(character), alike);
}

void TestExactRecode::readAndWriteCountTheirLosses()
{
    // The whole-file services still read and write as before, and now also say what was lost.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    // Big enough to be read in several pieces, the offender in a later one.
    QByteArray content = QByteArray(100000, 'a') + "\n\xd0\x9f\xff\xfe";
    QVERIFY(testsupport::writeBytes(path, content));
    const TextFileReadResult read = readTextFile(path, QStringLiteral("utf-8"));
    QVERIFY(read.ok);
    QCOMPARE(read.invalid.count, qint64(2));
    QCOMPARE(read.invalid.first, 0xFFu);
    QCOMPARE(read.invalid.line, qint64(2));
    QCOMPARE(read.invalid.column, qint64(2));
    QCOMPARE(read.text.right(3), QStringLiteral("П\uFFFD\uFFFD"));

    const QString text = QString(70000, QLatin1Char('b')) + QStringLiteral("\nx€y€");
    const TextFileWriteResult written = writeTextFile(path, text, QStringLiteral("koi8-r"), false);
    QVERIFY(written.ok);
    QCOMPARE(written.unmappable.count, qint64(2));
    QCOMPARE(written.unmappable.first, 0x20ACu);
    QCOMPARE(written.unmappable.line, qint64(2));
    QCOMPARE(written.unmappable.column, qint64(2));
    QVERIFY(testsupport::readBytes(path).endsWith("\nx?y?"));

    // Cyrillic alone maps fully into koi8-r and reads back with nothing invalid, so both reports
    // are exact.
    QVERIFY(writeTextFile(path, QStringLiteral("Привет"), QStringLiteral("koi8-r"), false).unmappable.isExact());
    QVERIFY(readTextFile(path, QStringLiteral("koi8-r")).invalid.isExact());
}

void TestExactRecode::piecesMayEndAnywhere_data()
{
    // Reuses every recodeContent row as a case for cutting the input into pieces.
    recodeContent_data();
}

void TestExactRecode::piecesMayEndAnywhere()
{
    // A big file is recoded piece by piece: wherever the pieces end (inside a mark, inside a
    // UTF-8 sequence, on an invalid byte), the output and what is counted are those of one piece.
    QFETCH(QByteArray, content);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, lookAlikes);
    // Content that binaryContentReason flags is not fed to the recoder.
    if (!binaryContentReason(content).isEmpty())
        return;
    // The reference run: all the content in one feed, then finish into the same buffer.
    ByteRecoder whole(from, to, lookAlikes);
    QVERIFY(whole.isValid());
    QByteArray expected;
    whole.feed(content.constData(), content.size(), &expected);
    whole.finish(&expected);
    // Pieces of 1 and 2 bytes split the three-byte mark, and sizes 1, 2, 3 and 5 cut multi-byte
    // sequences at different points.
    for (const int pieceSize : {1, 2, 3, 5}) {
        ByteRecoder pieces(from, to, lookAlikes);
        QByteArray out;
        // The last piece is shorter when the size doesn't divide the length: 10 bytes in threes
        // are fed as 3, 3, 3 and 1.
        for (int offset = 0; offset < content.size(); offset += pieceSize)
            pieces.feed(content.constData() + offset, std::min(pieceSize, content.size() - offset), &out);
        pieces.finish(&out);
        QCOMPARE(out, expected);
        // Every count, offset and flag must match the reference, not only the bytes written.
        QCOMPARE(pieces.invalid().count, whole.invalid().count);
        QCOMPARE(pieces.invalidOffset(), whole.invalidOffset());
        QCOMPARE(pieces.unmappable().count, whole.unmappable().count);
        QCOMPARE(pieces.unmappable().first, whole.unmappable().first);
        QCOMPARE(pieces.unmappableOffset(), whole.unmappableOffset());
        QCOMPARE(pieces.lookAlikes(), whole.lookAlikes());
        QCOMPARE(pieces.outputIsInput(), whole.outputIsInput());
        QCOMPARE(pieces.textStart(), whole.textStart());
    }
}

void TestExactRecode::longTextsToUtf8_data()
{
    QTest::addColumn<QString>("from");
    // -1 means no undefined byte is planted.
    QTest::addColumn<int>("undefinedAt");  // where an undefined byte is put; -1: none
    for (const char *charset : {"windows-1251", "koi8-r", "cp866", "ISO 8859-5"}) {
        QTest::addRow("%s", charset) << charset << -1;
        // At an even and an odd place: the first or the second byte of a pair.
        if (!SingleByteCharset::forName(QLatin1String(charset))->undefinedBytes().empty()) {
            // 200000 is even, so the planted byte is the first of a pair, and 200001 makes it the
            // second.
            QTest::addRow("%s, undefined byte at an even place", charset) << charset << 200000;
            QTest::addRow("%s, undefined byte at an odd place", charset) << charset << 200001;
        }
    }
}

// A long text goes to UTF-8 two bytes at a time: every byte, at an even and at an odd place,
// comes out as the charset's table says, and an undefined one is counted where it is.
void TestExactRecode::longTextsToUtf8()
{
    QFETCH(QString, from);
    QFETCH(int, undefinedAt);
    const SingleByteCharset *charset = SingleByteCharset::forName(from);
    QVERIFY(charset);
    QByteArray content;
    // Pairs of all defined bytes, then an odd tail, so that each byte is both the first and the
    // second of a pair.
    const auto definedOrX = [charset](int byte) { return charset->isDefined(uchar(byte)) ? char(byte) : 'x'; };
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            content.append(definedOrX(first));
            content.append(definedOrX(second));
            // For second = 255 this is 256, which becomes byte 0 once cast to uchar or char.
            content.append(definedOrX(second + 1));
            content.append(definedOrX(first));
        }
    }
    // 65536 groups of four bytes make 262144. These three bytes bring the total to 262147, which
    // is odd and over 256 * 1024, as checked below.
    content.append("\xE0\xE1\xE2");
    // Used only when undefinedAt is set, which the data does only for charsets whose list is not
    // empty.
    const uchar undefinedByte = charset->undefinedBytes().empty() ? 0 : charset->undefinedBytes().front();
    QByteArray expected;
    qint64 firstUndefined = -1;
    // The undefined byte is planted in the same pass that builds the expected output, so the
    // expected output skips it and firstUndefined records where it sits.
    for (int i = 0; i < content.size(); ++i) {
        if (i == undefinedAt)
            content[i] = char(undefinedByte);
        const uchar byte = uchar(content.at(i));
        if (!charset->isDefined(byte)) {
            if (firstUndefined < 0)
                firstUndefined = i;
            continue;
        }
        // Each defined byte contributes its UTF-8 form from the charset's table, utf8Length bytes
        // long.
        expected.append(charset->utf8(byte), charset->utf8Length(byte));
    }
    QVERIFY(content.size() > 256 * 1024 && content.size() % 2 == 1);

    ByteRecoder recoder(from, QStringLiteral("utf-8"), false);
    QByteArray out;
    recoder.feed(content.constData(), content.size(), &out);
    recoder.finish(&out);
    QCOMPARE(out, expected);
    // Any negative offset is folded to -1 to match firstUndefined when nothing is undefined.
    QCOMPARE(recoder.invalidOffset() >= 0 ? recoder.invalidOffset() : -1, firstUndefined);
    // The recode is exact only when no undefined byte was met.
    QCOMPARE(recoder.isExact(), firstUndefined < 0);
}

QTEST_GUILESS_MAIN(TestExactRecode)
#include "tst_exactrecode.moc"
